#pragma once
// The scripting framework. A scripting message carries a verb as its
// command, a stack of 132-byte property specifiers in "target" (resolved
// from the last to the first through a chain of script handlers) and a value
// in "data". The last handler performs the verb and the dispatcher replies
// with 'done' (an int32 "error" on failure); a handler may instead keep the
// message and reply later. A chain that reaches a handler owned by another
// looper is not followed across threads: the message, reduced to the
// specifiers not yet resolved, is posted to that looper.

#include "ground/Types.h"

#include <vector>

class Coercions;
class YHandler;
class YLooper;
class YMessage;
struct entry_ref;

enum : status_t {
    kScriptNoHandler = status_t(0xE1230000),
    kScriptNoVerb = status_t(0xE1230003),
    kScriptReadOnly = status_t(0xE1230004),
    kScriptBadData = status_t(0xE1230005),
    kScriptNoData = status_t(0xE1230006),
};

enum {
    kSpecifierDirect = 0,
    kSpecifierFirst = 1,
    kSpecifierLast = 2,
    kSpecifierIndex = 3,
    kSpecifierName = 7,
};

// The 132-byte 'prop' specifier.
struct PropertySpecifier {
    char property[64];
    int32 form;
    union {
        int32 index;
        char name[64];
    } value;
};
static_assert(sizeof(PropertySpecifier) == 132);

constexpr uint32 kPropertyType = 'prop';
extern const uint32 kDefaultVerbs[];   // ends with 0

class ScriptHandler {
public:
    ScriptHandler(int32 id, const char* name, YLooper* looper);
    virtual ~ScriptHandler();

    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;

    virtual status_t PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred);
    virtual const char* Name();
    virtual void SetName(const char* name);
    virtual ScriptHandler* Reference();
    virtual void Release();
    virtual Coercions* GetCoercions();
    virtual ScriptHandler* GetPropertyHandler(const char* property, int32 form, const void* value);

    ScriptHandler* ResolveTarget(YMessage* message, const char* field, bool* forwarded);

    int32 ID() const { return fID; }
    YLooper* OwningLooper() const { return fLooper; }

protected:
    int32 fID;
    char* fName;
    YLooper* fLooper;
};

class LazyScriptHandler : public ScriptHandler {
public:
    LazyScriptHandler(int32 id, const char* name);
    ~LazyScriptHandler() override;
    ScriptHandler* Reference() override;
    void Release() override;

private:
    int32 fCount;
};

class LazyPropHandler : public LazyScriptHandler {
public:
    LazyPropHandler(const char* name, void* value, int32 size, uint32 type, bool writable,
        ScriptHandler* owner);
    ~LazyPropHandler() override;
    status_t PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred) override;
    virtual status_t SetValue(YMessage* message, YMessage** reply);
    virtual status_t GetValue(YMessage* message, YMessage** reply);
    void SetOwner(ScriptHandler* owner);

private:
    void* fValue;
    int32 fSize;
    uint32 fType;
    bool fWritable;
    ScriptHandler* fOwner;
};

class MessengerHandler : public LazyScriptHandler {
public:
    MessengerHandler(const char* name, YHandler* target);
    ~MessengerHandler() override;
    status_t PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred) override;
    virtual status_t GetMessenger(YMessage* message, YMessage** reply);

private:
    YHandler* fTarget;
};

class VDeferredScriptHandler : public ScriptHandler {
public:
    VDeferredScriptHandler(int32 id, const char* name, YLooper* looper);
    ~VDeferredScriptHandler() override;
    status_t PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred) override;
    virtual void SendReply(status_t status, const char* text);
    bool HasMessage() const { return fMessage != nullptr; }

private:
    YMessage* fMessage;
    YMessage* fReply;
    YLooper* fMessageLooper;
};

class VEntryRefHandler : public LazyScriptHandler {
public:
    // Takes the refs.
    VEntryRefHandler(const char* name, std::vector<entry_ref>* refs);
    ~VEntryRefHandler() override;
    status_t PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred) override;
    ScriptHandler* GetPropertyHandler(const char* property, int32 form, const void* value) override;

private:
    std::vector<entry_ref>* fRefs;
};

bool HandleScriptingMessage(YMessage* message, ScriptHandler* root, const uint32* verbs = nullptr,
    int32 verbCount = -1);
int32 NewScriptHandlerID();
void AddScriptError(YMessage** reply, status_t status, const char* text);
void ForwardScriptMessage(YMessage* message, YLooper* looper, const char* field, int32 remaining);
