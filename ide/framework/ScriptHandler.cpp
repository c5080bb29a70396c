/*
 * Handles scripting messages: HandleScriptingMessage recognises a verb, walks the message's
 * specifiers from a root handler to a target, lets the target perform the verb and sends the
 * reply. ResolveTarget does the walk, asking each handler for the next through GetPropertyHandler
 * and releasing the one it leaves. Handlers with a reference count delete themselves at the last
 * Release, while plain ones ignore counting and belong to whoever made them. Property handlers
 * read and write memory they don't own, converting input through one shared Coercions object. A
 * deferring handler keeps the message, and its SendReply must be called later to answer the
 * sender.
 */
#include "ScriptHandler.h"

#include "Coercions.h"

#include "Entry.h"
#include "GraphicsDefs.h"
#include "Rect.h"
#include "YHandler.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The closing 0 lets HandleScriptingMessage count the list itself; here it stops at 8.
const uint32 kDefaultVerbs[] = {'ssm!', 'sav!', 'bye!', 'set!', 'get?', 'mak+', 'del-', 'num?', 0};

namespace {

// The two counters are independent, so a handler ID and a property ID can be equal. Both start at
// 0.
std::atomic<int32> sHandlerIDs{0};
std::atomic<int32> sPropertyIDs{0};
Coercions* sCoercions = nullptr;
std::once_flag sCoercionsOnce;

void MakeCoercions()
{
    // call_once makes concurrent first constructions of handlers on different threads share one
    // fully filled object.
    std::call_once(sCoercionsOnce, [] {
        sCoercions = new Coercions;
        sCoercions->AddHandler(new StandardNumberCoercions);
        sCoercions->AddHandler(new StandardGraphicsCoercions);
        sCoercions->AddHandler(new StandardTextCoercions);
    });
}

char* CopyName(const char* name)
{
    // A null name becomes an empty string, so strlen and strcmp on a stored name need no null
    // check. The copy comes from malloc and must go back through free, not delete.
    return strdup(name == nullptr ? "" : name);
}

void SetErrorCode(YMessage* reply, status_t status)
{
    type_code type;
    // An int32 code already in the reply is overwritten, so the last status set wins instead of a
    // second item piling up behind the first.
    if (reply->GetInfo("error", &type) == Y_OK && type == Y_INT32_TYPE)
        reply->ReplaceInt32("error", status);
    else
        reply->AddInt32("error", status);
}

}  // namespace

int32 NewScriptHandlerID()
{
    return sHandlerIDs.fetch_add(1);
}

void AddScriptError(YMessage** reply, status_t status, const char* text)
{
    // The reply is created on first use. The caller passes the address of its pointer, which may
    // hold null, and owns the message afterwards.
    if (*reply == nullptr)
        *reply = new YMessage('done');
    if (status != Y_OK)
        SetErrorCode(*reply, status);
    if (text != nullptr)
        (*reply)->AddString("error", text);
}

// ---- ScriptHandler

ScriptHandler::ScriptHandler(int32 id, const char* name, YLooper* looper)
    : fID(id), fName(CopyName(name)), fLooper(looper)
{
    MakeCoercions();
}

ScriptHandler::~ScriptHandler()
{
    std::free(fName);
}

status_t ScriptHandler::PerformScriptAction(YMessage*, YMessage**, bool*)
{
    return kScriptNoVerb;
}

const char* ScriptHandler::Name()
{
    return fName;
}

void ScriptHandler::SetName(const char* name)
{
    // The copy is made before the old name is freed, so passing this handler's own Name() back in
    // works.
    char* copy = CopyName(name);
    std::free(fName);
    fName = copy;
}

// For a plain handler, Reference and Release count nothing. It must therefore outlive every chain
// that passes through it.
ScriptHandler* ScriptHandler::Reference()
{
    return this;
}

void ScriptHandler::Release()
{
}

Coercions* ScriptHandler::GetCoercions()
{
    MakeCoercions();
    return sCoercions;
}

// Returns a handler the caller must Release, or null when the property is unknown. The index form
// of "property" numbers the built-in ones from 1: 1 gives "name", 2 gives "id". Subclasses call
// this for what they don't handle themselves.
ScriptHandler* ScriptHandler::GetPropertyHandler(const char* property, int32 form, const void* value)
{
    int32 index = -1;
    if (std::strcmp(property, "property") == 0 && form == kSpecifierIndex && value != nullptr)
        std::memcpy(&index, value, 4);
    // The new handler points straight at this object's field and takes a Reference on this object,
    // which keeps a counted owner alive while the property is in use.
    if (std::strcmp(property, "name") == 0 || index == 1)
        return new LazyPropHandler("name", fName, int32(std::strlen(fName)), Y_ASCII_TYPE, false, this);
    if (std::strcmp(property, "id") == 0 || index == 2)
        return new LazyPropHandler("id", &fID, 4, Y_INT32_TYPE, false, this);
    if (std::strcmp(property, "property") == 0 && form == kSpecifierName && value != nullptr) {
        // The specifier's name fills up to 64 bytes and need not be terminated, hence the extra
        // byte. For this form, value must point at 64 readable bytes.
        char name[65];
        std::memcpy(name, value, 64);
        name[64] = '\0';
        // The direct form matches neither "property" branch, so this recursion goes one level deep
        // at most, even when the name is itself "property".
        return GetPropertyHandler(name, kSpecifierDirect, value);
    }
    return nullptr;
}

// Returns a referenced handler the caller must Release. Null means either failure or, with
// *forwarded set, that another looper now has the message. Without the field the count stays 0 and
// the handler itself is the target.
ScriptHandler* ScriptHandler::ResolveTarget(YMessage* message, const char* field, bool* forwarded)
{
    if (field == nullptr)
        field = "target";
    *forwarded = false;
    int32 count = 0;
    type_code type;
    if (message->HasData(field)) {
        if (message->GetInfo(field, &type, &count) != Y_OK)
            return nullptr;
    }
    ScriptHandler* handler = Reference();
    YLooper* looper = fLooper;
    // The last specifier is the outermost. With three items the walk takes 2, 1, 0; if item 1
    // leads to another looper, i is 1 and only item 0 is forwarded.
    for (int32 i = count - 1; i >= 0; i--) {
        const void* data;
        ssize_t size;
        if (message->FindData(field, kPropertyType, i, &data, &size) != Y_OK
            || size < ssize_t(sizeof(PropertySpecifier))) {
            handler->Release();
            return nullptr;
        }
        PropertySpecifier specifier;
        std::memcpy(&specifier, data, sizeof specifier);
        // strcmp in GetPropertyHandler needs a terminator, which the sender may have left out.
        specifier.property[63] = '\0';
        ScriptHandler* next = handler->GetPropertyHandler(specifier.property, specifier.form,
            &specifier.value);
        // Released only after the lookup, because next may hold its own reference to this handler
        // or even be the same object.
        handler->Release();
        if (next == nullptr)
            return nullptr;
        YLooper* nextLooper = next->OwningLooper();
        // A handler without a looper, such as a property handler, is used on the current thread.
        if (looper != nullptr && nextLooper != nullptr && looper != nextLooper) {
            next->Release();
            ForwardScriptMessage(message, nextLooper, field, i);
            *forwarded = true;
            return nullptr;
        }
        looper = nextLooper;
        handler = next;
    }
    return handler;
}

void ForwardScriptMessage(YMessage* message, YLooper* looper, const char* field, int32 remaining)
{
    // The items before the one that led to the other looper stay; that
    // looper resolves them from its own root. Sending the delivered message
    // itself hands the reply on: the answer still reaches the sender.
    std::vector<PropertySpecifier> keep;
    for (int32 i = 0; i < remaining; i++) {
        const void* data;
        ssize_t size;
        if (message->FindData(field, kPropertyType, i, &data, &size) == Y_OK
            && size >= ssize_t(sizeof(PropertySpecifier))) {
            PropertySpecifier specifier;
            std::memcpy(&specifier, data, sizeof specifier);
            keep.push_back(specifier);
        }
    }
    // The field is cleared before the kept items are added back in their old order. With remaining
    // 0 it stays absent, and the receiving root becomes the target.
    message->RemoveName(field);
    for (const PropertySpecifier& specifier : keep)
        message->AddData(field, kPropertyType, &specifier, sizeof specifier, true);
    YMessenger(nullptr, looper).SendMessage(message);
}

// Returns false, leaving the message untouched, when its command is not among the verbs. True
// means the message was answered, forwarded or kept for later. A null verbs selects the default
// list and overrides verbCount; a negative count requires a list ending in 0.
bool HandleScriptingMessage(YMessage* message, ScriptHandler* root, const uint32* verbs,
    int32 verbCount)
{
    if (verbs == nullptr) {
        verbs = kDefaultVerbs;
        verbCount = -1;
    }
    if (verbCount < 0) {
        verbCount = 0;
        while (verbs[verbCount] != 0)
            verbCount++;
    }
    bool known = false;
    for (int32 i = 0; i < verbCount && !known; i++)
        known = verbs[i] == message->what;
    if (!known)
        return false;

    bool forwarded = false;
    ScriptHandler* handler = root->ResolveTarget(message, "target", &forwarded);
    // No reply is sent here, since the receiving looper answers the same message.
    if (forwarded)
        return true;
    bool deferred = false;
    YMessage* reply = nullptr;
    // This status stands when the chain could not be resolved, so the sender still gets an error
    // reply.
    status_t status = kScriptNoHandler;
    if (handler != nullptr) {
        status = handler->PerformScriptAction(message, &reply, &deferred);
        handler->Release();
    }
    // The handler now has the message and will answer it; replying here as well would answer
    // twice.
    if (deferred) {
        delete reply;
        return true;
    }
    if (reply == nullptr)
        reply = new YMessage('done');
    // An error the handler has already put in the reply is kept in preference to the plain status.
    if (status != Y_OK && !reply->HasData("error"))
        reply->AddInt32("error", status);
    message->SendReply(reply);
    delete reply;
    return true;
}

// ---- LazyScriptHandler

LazyScriptHandler::LazyScriptHandler(int32 id, const char* name)
    : ScriptHandler(id, name, nullptr), fCount(1)
{
}

LazyScriptHandler::~LazyScriptHandler() = default;

// The count starts at 1 for the creator, so each Reference needs one Release, and the creator owes
// one too.
ScriptHandler* LazyScriptHandler::Reference()
{
    __atomic_fetch_add(&fCount, 1, __ATOMIC_SEQ_CST);
    return this;
}

void LazyScriptHandler::Release()
{
    // The object must come from new and may be gone when this returns. Testing the result of the
    // atomic subtraction ensures that just one thread sees 0 and deletes it.
    if (__atomic_sub_fetch(&fCount, 1, __ATOMIC_SEQ_CST) == 0)
        delete this;
}

// ---- LazyPropHandler

LazyPropHandler::LazyPropHandler(const char* name, void* value, int32 size, uint32 type,
    bool writable, ScriptHandler* owner)
    : LazyScriptHandler(sPropertyIDs.fetch_add(1), name), fValue(value), fSize(size), fType(type),
      fWritable(writable), fOwner(nullptr)
{
    SetOwner(owner);
}

LazyPropHandler::~LazyPropHandler()
{
    if (fOwner != nullptr)
        fOwner->Release();
}

void LazyPropHandler::SetOwner(ScriptHandler* owner)
{
    // The new owner is referenced before the old one is released, so setting the same owner again
    // can't drop its count to 0 in between.
    if (owner != nullptr)
        owner->Reference();
    if (fOwner != nullptr)
        fOwner->Release();
    fOwner = owner;
}

status_t LazyPropHandler::PerformScriptAction(YMessage* message, YMessage** reply, bool*)
{
    if (message->what == 'set!')
        return fWritable ? SetValue(message, reply) : kScriptReadOnly;
    if (message->what == 'get?')
        return GetValue(message, reply);
    return kScriptNoVerb;
}

// Sends fSize bytes from fValue under fType; SetValue instead takes its width from the type, so
// the two must agree.
status_t LazyPropHandler::GetValue(YMessage*, YMessage** reply)
{
    if (*reply == nullptr)
        *reply = new YMessage('done');
    (*reply)->AddData("data", fType, fValue, fSize, true);
    return Y_OK;
}

status_t LazyPropHandler::SetValue(YMessage* message, YMessage**)
{
    Coercions* coercions = GetCoercions();
    // The type picks both the conversion and the number of bytes written, so fValue must point at
    // storage at least that wide. The stored value changes only if the conversion succeeds.
    switch (fType) {
    case 'LONG':
    case 'ULNG':
    case 'SHRT':
    case 'USHT':
    case 'BOOL':
    case 'CHAR':
    case 'UBYT': {
        int32 value;
        if (!coercions->GetLong(&value, message, "data", 0))
            return kScriptBadData;
        // The narrower types keep just the low bits: 65537 is stored as 1 in a 'SHRT', and 300 as
        // 44 in a 'CHAR'.
        if (fType == 'LONG' || fType == 'ULNG')
            std::memcpy(fValue, &value, 4);
        else if (fType == 'SHRT' || fType == 'USHT')
            *static_cast<uint16*>(fValue) = uint16(value);
        else
            *static_cast<uint8*>(fValue) = uint8(value);
        return Y_OK;
    }
    case 'FLOT': {
        float value;
        if (!coercions->GetFloat(&value, message, "data", 0))
            return kScriptBadData;
        std::memcpy(fValue, &value, 4);
        return Y_OK;
    }
    case 'DBLE': {
        double value;
        if (!coercions->GetDouble(&value, message, "data", 0))
            return kScriptBadData;
        std::memcpy(fValue, &value, 8);
        return Y_OK;
    }
    case 'RECT': {
        YRect value;
        if (!coercions->GetRect(&value, message, "data", 0))
            return kScriptBadData;
        // The four edges are laid out explicitly as 16 bytes: left, top, right, bottom.
        const float r[4] = {value.left, value.top, value.right, value.bottom};
        std::memcpy(fValue, r, 16);
        return Y_OK;
    }
    case 'BPNT': {
        YPoint value;
        if (!coercions->GetPoint(&value, message, "data", 0))
            return kScriptBadData;
        const float p[2] = {value.x, value.y};
        std::memcpy(fValue, p, 8);
        return Y_OK;
    }
    case 'RGBC': {
        rgb_color value;
        if (!coercions->GetColor(&value, message, "data", 0))
            return kScriptBadData;
        std::memcpy(fValue, &value, 4);
        return Y_OK;
    }
    // Text can't be set here even when the property was made writable.
    case 'CSTR':
    case 'TEXT':
        return kScriptReadOnly;
    default:
        return kScriptBadData;
    }
}

// ---- MessengerHandler

MessengerHandler::MessengerHandler(const char* name, YHandler* target)
    : LazyScriptHandler(target == nullptr ? -1 : target->Token(), name), fTarget(target)
{
}

MessengerHandler::~MessengerHandler() = default;

status_t MessengerHandler::PerformScriptAction(YMessage* message, YMessage** reply, bool*)
{
    if (message->what == 'get?')
        return GetMessenger(message, reply);
    if (message->what == 'set!')
        return kScriptReadOnly;
    return kScriptNoVerb;
}

status_t MessengerHandler::GetMessenger(YMessage*, YMessage** reply)
{
    if (*reply == nullptr)
        *reply = new YMessage('done');
    (*reply)->AddMessenger("data", YMessenger(fTarget));
    return Y_OK;
}

// ---- VDeferredScriptHandler

VDeferredScriptHandler::VDeferredScriptHandler(int32 id, const char* name, YLooper* looper)
    : ScriptHandler(id, name, nullptr), fMessage(nullptr), fReply(nullptr), fMessageLooper(looper)
{
}

VDeferredScriptHandler::~VDeferredScriptHandler()
{
    delete fMessage;
    delete fReply;
}

status_t VDeferredScriptHandler::PerformScriptAction(YMessage* message, YMessage** reply,
    bool* deferred)
{
    // Only one request is held at a time; a new one discards an earlier message that is still
    // unanswered.
    delete fMessage;
    fMessage = nullptr;
    if (message != nullptr) {
        // The message being dispatched belongs to the looper, so it is detached to survive the end
        // of the dispatch.
        if (fMessageLooper != nullptr && fMessageLooper->CurrentMessage() == message)
            fMessage = fMessageLooper->DetachCurrentMessage();
        else
            fMessage = message;   // the caller hands it over
    }
    delete fReply;
    // Ownership of the reply moves here. Clearing the caller's pointer keeps the dispatcher's
    // delete from freeing it.
    fReply = *reply;
    *reply = nullptr;
    *deferred = true;
    return Y_OK;
}

void VDeferredScriptHandler::SendReply(status_t status, const char* text)
{
    // Nothing is pending before a request arrives or after it was answered, so an extra call does
    // nothing.
    if (fMessage == nullptr)
        return;
    if (fReply == nullptr)
        fReply = new YMessage('done');
    if (status != Y_OK)
        SetErrorCode(fReply, status);
    if (text != nullptr)
        fReply->AddString("error", text);
    fMessage->SendReply(fReply);
    delete fMessage;
    delete fReply;
    fMessage = nullptr;
    fReply = nullptr;
}

// ---- VEntryRefHandler

VEntryRefHandler::VEntryRefHandler(const char* name, std::vector<entry_ref>* refs)
    : LazyScriptHandler(-1, name), fRefs(refs)
{
}

VEntryRefHandler::~VEntryRefHandler()
{
    // The vector was handed over at construction and must have come from new.
    delete fRefs;
}

ScriptHandler* VEntryRefHandler::GetPropertyHandler(const char* property, int32 form,
    const void* value)
{
    int32 index = -1;
    if (std::strcmp(property, "property") == 0 && form == kSpecifierIndex && value != nullptr)
        std::memcpy(&index, value, 4);
    // Any index gives this same handler, which stands for the whole list. The added reference
    // balances the Release that ResolveTarget makes on the handler it leaves.
    if (std::strcmp(property, "entry_ref") == 0 && form == kSpecifierIndex)
        return Reference();
    if (index > 0)
        return ScriptHandler::GetPropertyHandler("property", kSpecifierIndex, &index);
    return ScriptHandler::GetPropertyHandler(property, form, value);
}

status_t VEntryRefHandler::PerformScriptAction(YMessage* message, YMessage** reply, bool*)
{
    if (message->what == 'get?') {
        if (*reply == nullptr)
            *reply = new YMessage('done');
        // Each ref becomes another item of "data"; an empty list gives a reply without that field
        // and still succeeds.
        for (const entry_ref& ref : *fRefs)
            (*reply)->AddRef("data", &ref);
        return Y_OK;
    }
    if (message->what == 'set!')
        return Y_ERROR;
    return kScriptNoVerb;
}
