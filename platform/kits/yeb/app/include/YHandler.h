#pragma once
// YHandler: an object that receives messages in a looper's thread. A handler
// belongs to at most one looper (AddHandler); messages for it are
// dispatched to MessageReceived with the looper locked. Unhandled messages go
// on to the next handler (by default its looper). A handler owns the filters
// added to it and deletes them with itself.

#include "YArchivable.h"
#include "ground/Status.h"
#include "ground/Types.h"

#include <string>

class YList;
class YLooper;
class YMessage;
class YMessageFilter;

class YHandler : public YArchivable {
public:
    explicit YHandler(const char* name = nullptr);
    explicit YHandler(YMessage* archive);
    ~YHandler() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    // Default: hands the message to the next handler; with none, answers a
    // waiting sender with Y_MESSAGE_NOT_UNDERSTOOD.
    virtual void MessageReceived(YMessage* message);

    YLooper* Looper() const { return fLooper; }
    void SetName(const char* name);
    const char* Name() const;
    virtual void SetNextHandler(YHandler* handler);
    YHandler* NextHandler() const { return fNextHandler; }

    virtual void AddFilter(YMessageFilter* filter);
    virtual bool RemoveFilter(YMessageFilter* filter);
    // Replaces (and deletes) the current filters; the handler owns the new list.
    virtual void SetFilterList(YList* filters);
    YList* FilterList() const { return fFilters; }

    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

    // The team-wide token that messengers use to name this handler.
    int32 Token() const { return fToken; }

private:
    friend class YLooper;
    void SetLooper(YLooper* looper);

    std::string fName;
    YLooper* fLooper = nullptr;
    YHandler* fNextHandler = nullptr;
    YList* fFilters = nullptr;
    int32 fToken;
};
