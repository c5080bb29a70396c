/*
 * Serves named clipboards that clients find, read and write by message. Each handler puts itself
 * on a shared list when constructed and takes itself off when destroyed; a find request searches
 * that list and adds a new handler to the same looper when the name is unknown. Contents, owner
 * and a change count belong together: a write replaces all three, and a read compares counts to
 * decide whether data must travel.
 */
#include "ClipHandler.h"

#include "RegistrarDefs.h"
#include "YAutolock.h"
#include "YLocker.h"
#include "YLooper.h"

#include <cstring>
#include <memory>
#include <vector>

namespace registrar {

namespace {

YLocker& clip_lock()
{
    // Made on first use and never deleted, as is the list below, so a handler destroyed late in
    // the program's exit still finds both.
    static YLocker* lock = new YLocker("clip_lock");
    return *lock;
}

std::vector<TClipHandler*>& clipboards()
{
    static auto* list = new std::vector<TClipHandler*>;
    return *list;
}

}   // namespace

TClipHandler::TClipHandler(const char* name, bool transient)
    : YHandler(name), fData(CLIPBOARD_DATA), fTransient(transient)
{
    YAutolock lock(clip_lock());
    clipboards().push_back(this);
}

TClipHandler::~TClipHandler()
{
    YAutolock lock(clip_lock());
    auto& list = clipboards();
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i] == this) {
            list.erase(list.begin() + (ptrdiff_t)i);
            break;
        }
    }
}

TClipHandler* TClipHandler::Find(const char* name)
{
    // The lock covers the search only; the returned pointer is good for as long as nobody deletes
    // that handler.
    YAutolock lock(clip_lock());
    for (TClipHandler* clipboard : clipboards())
        if (std::strcmp(clipboard->Name(), name) == 0)
            return clipboard;
    return nullptr;
}

void TClipHandler::MessageReceived(YMessage* message)
{
    YMessage reply(CLIPBOARD_REPLY);
    switch (message->what) {
        case CLIPBOARD_FIND:
            Find(message, &reply);
            break;
        case CLIPBOARD_READ:
            Read(message, &reply);
            break;
        case CLIPBOARD_WRITE:
            Write(message, &reply);
            break;
        default:
            // An unknown request still gets an answer, so a sender that waits for a reply is not
            // left hanging.
            reply.AddInt32("error", -1);
            break;
    }
    message->SendReply(&reply, (YHandler*)nullptr);
}

void TClipHandler::Find(YMessage* request, YMessage* reply)
{
    const char* name;
    status_t status = request->FindString("name", &name);
    if (status != Y_OK) {
        reply->AddInt32("error", status);
        return;
    }
    TClipHandler* clipboard = this;
    if (std::strcmp(name, Name()) != 0) {
        // The lock is held from the search to the new handler's entry in the list, so one name
        // cannot be made twice. The static Find and the constructor take it again inside, which
        // relies on the lock being nestable.
        YAutolock lock(clip_lock());
        clipboard = Find(name);
        if (clipboard == nullptr) {
            // "transient" counts only when the clipboard is made; one that exists keeps the flag
            // it has.
            clipboard = new TClipHandler(name, request->GetBool("transient", false));
            Looper()->AddHandler(clipboard);
        }
    }
    reply->AddMessenger("messenger", YMessenger(clipboard, nullptr));
    reply->AddInt32("error", Y_OK);
}

void TClipHandler::Read(YMessage* request, YMessage* reply)
{
    int32 count;
    status_t status = request->FindInt32("count", &count);
    if (status != Y_OK) {
        reply->AddInt32("error", status);
        return;
    }
    // A client whose count matches gets only "error" and keeps its copy. After one write fCount is
    // 1: a client that sends 0 gets the data and count 1, and sending 1 next time brings no data.
    // Any difference counts, so a number above fCount also gets the contents.
    if (count == fCount) {
        reply->AddInt32("error", Y_OK);
        return;
    }
    ssize_t size = fData.FlattenedSize();
    if (size < 0) {
        reply->AddInt32("error", (status_t)size);
        return;
    }
    // With nothrow, a lack of memory becomes an error reply instead of an exception in the looper.
    std::unique_ptr<char[]> flat(new (std::nothrow) char[size]);
    if (!flat) {
        reply->AddInt32("error", Y_NO_MEMORY);
        return;
    }
    status = fData.Flatten(flat.get(), size);
    if (status != Y_OK) {
        reply->AddInt32("error", status);
        return;
    }
    reply->AddData("data", Y_RAW_TYPE, flat.get(), size, false);
    reply->AddMessenger("owner", fOwner);
    reply->AddInt32("count", fCount);
    reply->AddInt32("error", Y_OK);
}

// All or nothing: the contents change only when both the data and the
// owner are sound, and then the count rises, so readers see every change.
void TClipHandler::Write(YMessage* request, YMessage* reply)
{
    const void* data;
    ssize_t size;
    status_t status = request->FindData("data", Y_RAW_TYPE, &data, &size);
    if (status != Y_OK) {
        reply->AddInt32("error", status);
        return;
    }
    // Parsed into a local message first, so data that fails to unflatten leaves fData as it was.
    YMessage contents;
    status = contents.Unflatten((const char*)data, size);
    if (status != Y_OK) {
        reply->AddInt32("error", status);
        return;
    }
    YMessenger owner;
    status = request->FindMessenger("owner", &owner);
    if (status != Y_OK) {
        reply->AddInt32("error", status);
        return;
    }
    fData = contents;
    fOwner = owner;
    fCount++;
    // With the new count the writer can read again without being sent its own data.
    reply->AddInt32("count", fCount);
    reply->AddInt32("error", Y_OK);
}

}   // namespace registrar
