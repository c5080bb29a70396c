/*
 * Keeps a private copy of a named clipboard in step with the registrar, or with a table inside
 * this team when Connect fails. Lock takes the lock and refreshes the copy if its write count is
 * out of date; the caller then reads or edits the message from Data, and Commit publishes it.
 * Edits stay in this object until Commit, and Revert drops them by downloading again. Clear,
 * Commit, Revert and Data all refuse to work while the clipboard is unlocked.
 */
#include "YClipboard.h"

#include "RegistrarDefs.h"
#include "RegistrarLink.h"
#include "YApplication.h"
#include "YMessage.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

YClipboard* yeb_clipboard = new YClipboard("system");

std::string clipboard_text()
{
    std::string text;
    if (yeb_clipboard == nullptr || !yeb_clipboard->Lock())
        return text;
    const void* data = nullptr;
    ssize_t size = 0;
    // The bytes go into the string while the lock is still held, and size bounds the copy, so the
    // data needs no terminating null.
    if (YMessage* clip = yeb_clipboard->Data();
        clip != nullptr && clip->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK && size > 0)
        text.assign(static_cast<const char*>(data), size_t(size));
    yeb_clipboard->Unlock();
    return text;
}

namespace {

// The clipboards of this team while no registrar runs: the same model as
// the registrar's (contents, last writer, number of writes), for one team.
struct LocalClipboard {
    YMessage data{CLIPBOARD_DATA};
    YMessenger owner;
    uint32 count = 0;
};

std::mutex sLocalLock;
std::map<std::string, LocalClipboard>& local_clipboards()
{
    // Allocated once and never deleted, so clipboards used by static destructors at exit still
    // find the table.
    static auto* clipboards = new std::map<std::string, LocalClipboard>;
    return *clipboards;
}

}   // namespace

YClipboard::YClipboard(const char* name, bool transient)
    : fName(name != nullptr ? name : "system"),
      fTransient(transient),
      fLock("clipboard"),
      fData(new YMessage(CLIPBOARD_DATA))
{
}

YClipboard::~YClipboard()
{
    delete fData;
}

// Asks the registrar for the messenger of this clipboard and keeps it for later calls.
// fClipHandler is set only after every step succeeded, so a failure leaves it reset and the next
// call asks again.
status_t YClipboard::Connect() const
{
    if (fClipHandler.IsValid())
        return Y_OK;
    fClipHandler = YMessenger();
    YMessage request(CLIPBOARD_FIND);
    request.AddString("name", fName.c_str());
    if (fTransient)
        request.AddBool("transient", true);
    YMessage reply;
    status_t status = registrar_link::ask(&request, &reply);
    if (status != Y_OK)
        return status;
    status = registrar_link::answer_error(reply, Y_BAD_REPLY);
    if (status != Y_OK)
        return status;
    YMessenger handler;
    status = reply.FindMessenger("messenger", &handler);
    if (status != Y_OK)
        return status;
    fClipHandler = handler;
    return Y_OK;
}

bool YClipboard::Lock()
{
    if (!fLock.Lock())
        return false;
    // The result is dropped: if the refresh fails, Lock still succeeds and the caller works on the
    // previous copy.
    Download(false);
    return true;
}

void YClipboard::Unlock()
{
    fLock.Unlock();
}

bool YClipboard::IsLocked() const
{
    return fLock.IsLocked();
}

// Replaces the copy only when the write counts differ, or always with force. With fCount 3 and a
// stored count of 5, the contents and owner are taken over and fCount becomes 5.
status_t YClipboard::Download(bool force)
{
    if (Connect() != Y_OK) {
        std::lock_guard lock(sLocalLock);
        LocalClipboard& local = local_clipboards()[fName];
        if (force || local.count != fCount) {
            *fData = local.data;
            fDataSource = local.owner;
            fCount = local.count;
        }
        return Y_OK;
    }
    YMessage request(CLIPBOARD_READ);
    // A count the registrar never has asks for the contents whatever they are.
    request.AddInt32("count", force ? -1 : (int32)fCount);
    YMessage reply;
    status_t status = fClipHandler.SendMessage(&request, &reply);
    if (status != Y_OK)
        return status;
    status = registrar_link::answer_error(reply, Y_BAD_REPLY);
    if (status != Y_OK)
        return status;
    int32 count;
    if (reply.FindInt32("count", &count) != Y_OK)
        return Y_OK;   // the copy is current
    const void* flat;
    ssize_t size;
    status = reply.FindData("data", Y_RAW_TYPE, &flat, &size);
    if (status != Y_OK)
        return status;
    // Unflattened into a temporary first, so malformed data leaves the current copy, owner and
    // count as they were.
    YMessage contents;
    status = contents.Unflatten((const char*)flat, size);
    if (status != Y_OK)
        return status;
    *fData = contents;
    YMessenger owner;
    // A reply without an owner is accepted; the data source is then an empty messenger.
    reply.FindMessenger("owner", &owner);
    fDataSource = owner;
    fCount = (uint32)count;
    return Y_OK;
}

status_t YClipboard::Clear()
{
    if (!IsLocked())
        return Y_NOT_ALLOWED;
    fData->MakeEmpty();
    fData->what = CLIPBOARD_DATA;
    return Y_OK;
}

status_t YClipboard::Commit()
{
    if (!IsLocked())
        return Y_NOT_ALLOWED;
    YMessenger owner = yeb_app != nullptr ? yeb_app_messenger : YMessenger();
    if (Connect() != Y_OK) {
        std::lock_guard lock(sLocalLock);
        LocalClipboard& local = local_clipboards()[fName];
        local.data = *fData;
        local.owner = owner;
        // The new count makes other objects with this name download on their next Lock. Going from
        // 4 to 5 here, fCount becomes 5 as well, so this object does not fetch its own write.
        local.count++;
        fCount = local.count;
        fDataSource = owner;
        return Y_OK;
    }
    ssize_t size = fData->FlattenedSize();
    // A negative size is an error code and must not reach the array allocation.
    if (size < 0)
        return (status_t)size;
    std::unique_ptr<char[]> flat(new (std::nothrow) char[size]);
    if (!flat)
        return Y_NO_MEMORY;
    status_t status = fData->Flatten(flat.get(), size);
    if (status != Y_OK)
        return status;
    YMessage request(CLIPBOARD_WRITE);
    request.AddData("data", Y_RAW_TYPE, flat.get(), size, false);
    flat.reset();
    request.AddMessenger("owner", owner);
    YMessage reply;
    status = fClipHandler.SendMessage(&request, &reply);
    if (status != Y_OK)
        return status;
    status = registrar_link::answer_error(reply, Y_BAD_REPLY);
    if (status != Y_OK)
        return status;
    int32 count;
    status = reply.FindInt32("count", &count);
    if (status != Y_OK)
        return status;
    // Count and source change only once the write is confirmed; after an earlier failure the edits
    // remain in fData for another Commit.
    fCount = (uint32)count;
    fDataSource = owner;
    return Y_OK;
}

status_t YClipboard::Revert()
{
    if (!IsLocked())
        return Y_NOT_ALLOWED;
    // Force is needed because local edits don't change fCount: an ordinary download would find
    // equal counts and keep them.
    return Download(true);
}

YMessage* YClipboard::Data() const
{
    return IsLocked() ? fData : nullptr;
}

YMessenger YClipboard::DataSource() const
{
    return fDataSource;
}

uint32 YClipboard::LocalCount() const
{
    return fCount;
}

uint32 YClipboard::SystemCount() const
{
    if (Connect() != Y_OK) {
        std::lock_guard lock(sLocalLock);
        return local_clipboards()[fName].count;
    }
    YMessage request(CLIPBOARD_READ);
    // Sending our own count lets the reply leave the count out when nothing changed; fCount is
    // then the answer, as it is when the request fails.
    request.AddInt32("count", (int32)fCount);
    YMessage reply;
    if (fClipHandler.SendMessage(&request, &reply) != Y_OK)
        return fCount;
    int32 count;
    if (reply.FindInt32("count", &count) != Y_OK)
        return fCount;
    return (uint32)count;
}
