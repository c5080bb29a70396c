/*
 * Finds handlers by token and loopers by port or thread for the whole team, and carries flattened
 * messages through ports. write_flattened sends a small message whole and cuts a large one into
 * pieces, which PortAssembler::Add joins again on the reading side. The methods that change a
 * table take its lock themselves. Get, ForPort, ForThread and ThreadOf do not, so the caller holds
 * Lock() over the look-up and for as long as it uses the pointer.
 */
#include "AppInternal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "YByteOrder.h"
#include "ground/Kernel.h"

namespace app_internal {

HandlerTable& HandlerTable::Default()
{
    static HandlerTable* sTable = new HandlerTable;   // outlives static destructors
    return *sTable;
}

int32 HandlerTable::Add(YHandler* handler)
{
    std::lock_guard lock(fLock);
    // Removing a handler does not free its token for reuse, so a stale token finds nullptr and not
    // a newer handler.
    int32 token = fNext++;
    fHandlers[token] = handler;
    return token;
}

void HandlerTable::Remove(int32 token)
{
    std::lock_guard lock(fLock);
    fHandlers.erase(token);
}

YHandler* HandlerTable::Get(int32 token) const
{
    auto it = fHandlers.find(token);
    return it != fHandlers.end() ? it->second : nullptr;
}

LooperTable& LooperTable::Default()
{
    static LooperTable* sTable = new LooperTable;
    return *sTable;
}

void LooperTable::AddLooper(YLooper* looper)
{
    std::lock_guard lock(fLock);
    fAll.insert(looper);
}

void LooperTable::AddPort(port_id port, YLooper* looper)
{
    std::lock_guard lock(fLock);
    fByPort[port] = looper;
    // A looper that adds another port keeps its first place in the order.
    if (std::find(fInOrder.begin(), fInOrder.end(), looper) == fInOrder.end())
        fInOrder.push_back(looper);
}

void LooperTable::AddThread(thread_id thread, YLooper* looper)
{
    std::lock_guard lock(fLock);
    fByThread[thread] = looper;
}

void LooperTable::Remove(YLooper* looper)
{
    std::lock_guard lock(fLock);
    fAll.erase(looper);
    // The maps are keyed by port and thread, so the looper's entries are found by value; one that
    // never got a port or thread simply has none.
    for (auto it = fByPort.begin(); it != fByPort.end();)
        it = it->second == looper ? fByPort.erase(it) : std::next(it);
    thread_id self = find_thread(nullptr);
    for (auto it = fByThread.begin(); it != fByThread.end();) {
        if (it->second != looper) {
            ++it;
            continue;
        }
        if (it->first == self) {
            // A thread that ends on its own (a looper's, which then quits):
            // remembered, so that the application can wait for its end.
            thread_info info;
            std::erase_if(fEnding, [&](thread_id id) { return get_thread_info(id, &info) != Y_OK; });
            fEnding.push_back(self);
        }
        it = fByThread.erase(it);
    }
    fInOrder.erase(std::remove(fInOrder.begin(), fInOrder.end(), looper), fInOrder.end());
}

YLooper* LooperTable::ForPort(port_id port) const
{
    auto it = fByPort.find(port);
    return it != fByPort.end() ? it->second : nullptr;
}

thread_id LooperTable::ThreadOf(const YLooper* looper) const
{
    for (const auto& [thread, owner] : fByThread)
        if (owner == looper)
            return thread;
    return -1;
}

std::vector<thread_id> LooperTable::TakeEndingThreads()
{
    std::lock_guard lock(fLock);
    return std::exchange(fEnding, {});
}

YLooper* LooperTable::ForThread(thread_id thread) const
{
    auto it = fByThread.find(thread);
    return it != fByThread.end() ? it->second : nullptr;
}

status_t write_flattened(port_id port, const char* data, size_t size, bigtime_t timeout)
{
    auto write = [&](int32 code, const void* buffer, size_t length, bigtime_t deadline) {
        status_t status;
        if (deadline == Y_INFINITE_TIMEOUT)
            status = write_port(port, code, buffer, length);
        else
            status = write_port_etc(port, code, buffer, length, Y_ABSOLUTE_TIMEOUT, deadline);
        return status == Y_WOULD_BLOCK ? Y_TIMED_OUT : status;
    };
    // One absolute deadline is shared by all pieces, so a slow reader cannot stretch the time-out
    // piece by piece. A negative time-out waits without end.
    bigtime_t deadline = timeout == Y_INFINITE_TIMEOUT || timeout < 0
        ? Y_INFINITE_TIMEOUT
        : system_time() + timeout;
    if (size <= Y_MAX_PORT_MESSAGE_SIZE)
        return write(kPortMessageCode, data, size, deadline);
    // Refused before anything is written: Add drops pieces that announce a total above this limit.
    if (size > kMaxAssembledSize)
        return Y_NO_MEMORY;
    // Threads may write to one port at the same time; the serial, with the team, tells their
    // interleaved pieces apart.
    static std::atomic<uint32> sSerial{1};
    uint32 serial = sSerial.fetch_add(1);
    // Pieces well below the largest port message, so that several fit in a
    // port's buffer at once and the reader works while the writer writes.
    size_t piece = kChunkSize - kChunkHeaderSize;
    std::vector<char> buffer(kChunkSize);
    // With 65520 bytes of data in a piece, 600000 bytes make nine full pieces and a last one of
    // 10320 at offset 589680.
    for (size_t offset = 0; offset < size; offset += piece) {
        size_t length = std::min(piece, size - offset);
        write_le32(buffer.data(), (uint32)current_team());
        write_le32(buffer.data() + 4, serial);
        write_le32(buffer.data() + 8, (uint32)size);
        write_le32(buffer.data() + 12, (uint32)offset);
        std::memcpy(buffer.data() + kChunkHeaderSize, data + offset, length);
        // A failure here leaves the earlier pieces with the reader, where the unfinished entry
        // stays until Add evicts it.
        status_t status = write(kPortChunkCode, buffer.data(), kChunkHeaderSize + length, deadline);
        if (status != Y_OK)
            return status;
    }
    return Y_OK;
}

const char* PortAssembler::Add(int32 code, const char* data, size_t size, size_t* wholeSize)
{
    if (code == kPortMessageCode) {
        *wholeSize = size;
        // This is the caller's own buffer, not a copy, so it lasts only as long as that buffer
        // does.
        return data;
    }
    if (code != kPortChunkCode || size <= kChunkHeaderSize)
        return nullptr;
    int32 team = (int32)read_le32(data);
    uint32 serial = read_le32(data + 4);
    uint32 total = read_le32(data + 8);
    uint32 offset = read_le32(data + 12);
    size_t length = size - kChunkHeaderSize;
    // The offset is checked first so that total - offset cannot wrap. With total 100 and offset
    // 90, a piece of 20 bytes is refused because only 10 are left.
    if (total > kMaxAssembledSize || offset > total || length > total - offset)
        return nullptr;
    auto key = std::make_pair(team, serial);
    auto it = fPending.find(key);
    if (it == fPending.end()) {
        // Only a first piece opens an entry, so the rest of a message that was dropped or evicted
        // is ignored.
        if (offset != 0)
            return nullptr;
        // A few messages in pieces at once at most: the oldest goes.
        if (fPending.size() >= 8) {
            // Age is renewed by each piece, so the one evicted is the message that has waited
            // longest for its next piece, not the one begun first.
            auto oldest = std::min_element(fPending.begin(), fPending.end(),
                [](const auto& a, const auto& b) { return a.second.age < b.second.age; });
            fPending.erase(oldest);
        }
        it = fPending.emplace(key, Pending()).first;
        it->second.total = total;
    }
    Pending& pending = it->second;
    pending.age = ++fClock;
    // One writer sends its pieces in order.
    if (offset != pending.received || pending.total != total) {
        // A gap, a repeated piece or a changed total gives up the whole message, since the bytes
        // are only ever appended.
        fPending.erase(it);
        return nullptr;
    }
    // Memory follows the bytes that came, so a first piece that announces a
    // huge message holds no more than itself.
    pending.data.insert(pending.data.end(), data + kChunkHeaderSize, data + kChunkHeaderSize + length);
    pending.received += length;
    if (pending.received < total)
        return nullptr;
    // Moved out before the erase, which destroys the entry that pending refers to.
    fDone = std::move(pending.data);
    fPending.erase(it);
    *wholeSize = fDone.size();
    return fDone.data();
}

}   // namespace app_internal
