/*
 * Gives an object that receives messages its token, name, filters and next handler, and ties it to
 * a looper. Construction enters it in the handler table; destruction leaves the looper first, then
 * the table, and finally frees the filters. An unhandled message travels along the next handlers
 * until the chain ends, where a waiting sender gets a reply. The looper pointer is passed on to
 * the filters whenever either changes.
 */
#include "YHandler.h"

#include "AppDefs.h"
#include "AppInternal.h"
#include "YList.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessageFilter.h"

using app_internal::HandlerTable;

YHandler::YHandler(const char* name)
    : fName(name != nullptr ? name : "")
{
    // YLooper resolves a message's target through this token, so the handler must be in the table
    // before it can be addressed.
    fToken = HandlerTable::Default().Add(this);
}

YHandler::YHandler(YMessage* archive)
    : YArchivable(archive)
{
    const char* name;
    if (archive != nullptr && archive->FindString("_name", &name) == Y_OK)
        fName = name;
    fToken = HandlerTable::Default().Add(this);
}

YHandler::~YHandler()
{
    // A looper is its own handler, and RemoveHandler refuses to remove it, hence the second test.
    if (fLooper != nullptr && fLooper != this) {
        // Leaving a looper that is still around: only with its lock held.
        fLooper->RemoveHandler(this);
    }
    HandlerTable::Default().Remove(fToken);
    // Passing null deletes the filters still attached, along with their list.
    SetFilterList(nullptr);
}

status_t YHandler::Archive(YMessage* into, bool deep) const
{
    status_t status = YArchivable::Archive(into, deep);
    if (status == Y_OK && !fName.empty())
        status = into->AddString("_name", fName);
    return status;
}

YArchivable* YHandler::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YHandler"))
        return nullptr;
    return new YHandler(from);
}

void YHandler::MessageReceived(YMessage* message)
{
    // A handler linked to itself would recurse without end, so it counts as the end of the chain.
    if (fNextHandler != nullptr && fNextHandler != this) {
        fNextHandler->MessageReceived(message);
        return;
    }
    if (message != nullptr && message->IsSourceWaiting()) {
        YMessage reply(Y_MESSAGE_NOT_UNDERSTOOD);
        message->SendReply(&reply);
    }
}

void YHandler::SetName(const char* name)
{
    fName = name != nullptr ? name : "";
}

const char* YHandler::Name() const
{
    return fName.c_str();
}

void YHandler::SetNextHandler(YHandler* handler)
{
    if (handler == this)
        return;
    fNextHandler = handler;
}

// Only records the looper and tells the filters; the looper's handler list is kept by AddHandler
// and RemoveHandler, which call this.
void YHandler::SetLooper(YLooper* looper)
{
    fLooper = looper;
    if (fFilters == nullptr)
        return;
    for (int32 i = 0; i < fFilters->CountItems(); i++)
        ((YMessageFilter*)fFilters->ItemAt(i))->SetLooper(looper);
}

void YHandler::AddFilter(YMessageFilter* filter)
{
    if (filter == nullptr)
        return;
    if (fFilters == nullptr)
        fFilters = new YList;
    filter->SetLooper(fLooper);
    fFilters->AddItem(filter);
}

bool YHandler::RemoveFilter(YMessageFilter* filter)
{
    if (fFilters == nullptr || !fFilters->RemoveItem(filter))
        return false;
    // The filter is detached but not deleted, so it belongs to the caller again.
    filter->SetLooper(nullptr);
    return true;
}

// Takes ownership of the list and its filters, deleting the previous ones.
void YHandler::SetFilterList(YList* filters)
{
    if (fFilters != nullptr) {
        for (int32 i = 0; i < fFilters->CountItems(); i++)
            delete (YMessageFilter*)fFilters->ItemAt(i);
        delete fFilters;
    }
    fFilters = filters;
    if (fFilters != nullptr) {
        for (int32 i = 0; i < fFilters->CountItems(); i++)
            ((YMessageFilter*)fFilters->ItemAt(i))->SetLooper(fLooper);
    }
}

bool YHandler::LockLooper()
{
    // The handler may move while this thread waits for the lock. The pointer is kept to compare
    // afterwards, and to unlock the looper that was really locked.
    YLooper* looper = fLooper;
    if (looper == nullptr || !looper->Lock())
        return false;
    if (fLooper != looper) {
        // Moved to another looper meanwhile.
        looper->Unlock();
        return false;
    }
    return true;
}

// No lock is held after an error: Y_BAD_VALUE can mean there was no looper, Y_MISMATCHED_VALUES
// that the handler moved during the wait.
status_t YHandler::LockLooperWithTimeout(bigtime_t timeout)
{
    YLooper* looper = fLooper;
    if (looper == nullptr)
        return Y_BAD_VALUE;
    status_t status = looper->LockWithTimeout(timeout);
    if (status != Y_OK)
        return status;
    if (fLooper != looper) {
        looper->Unlock();
        return Y_MISMATCHED_VALUES;
    }
    return Y_OK;
}

void YHandler::UnlockLooper()
{
    // Unlocks the looper the handler has now, so it must not change loopers between locking and
    // this call.
    if (fLooper != nullptr)
        fLooper->Unlock();
}
