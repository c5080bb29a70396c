// Packets, the packet queue, copying and the statistics.

#include "iface/NetDevice.h"

#include "sockit/Transacter.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Packet objects and their standard buffers come from two separate pools, each built on first use,
// so packets can be made before this file's other statics matter. SetSize takes buffers from this
// one, and SetSize or the destructor gives them back.
_Allocator& buffer_pool()
{
    static _Allocator pool(kPooledBufferSize);
    return pool;
}

_Allocator& packet_pool()
{
    static _Allocator pool(sizeof(YStandardPacket));
    return pool;
}

// Changed with atomic_add, so packets on different threads can share them. gTotalBytes adds up
// buffer capacities, not the sizes in use.
int32 gLivePackets = 0;
int32 gTotalBytes = 0;
int32 gConstructed = 0;
int32 gHeapBuffers = 0;
int32 gGrowths = 0;

}   // namespace

_YSem::_YSem(int32 count, const char* name)
{
    fSem = create_sem(count, name);
    if (fSem >= 0)
        fFlags = 3;
}

_YSem::~_YSem()
{
    fSem = Y_BAD_SEM_ID;
    fFlags = 0;
}

status_t _YSem::Acquire(uint32 flags, bigtime_t timeout)
{
    return acquire_sem_etc(fSem, 1, flags, timeout);
}

status_t _YSem::Release()
{
    return release_sem(fSem);
}

void _YSem::Delete()
{
    // Deletes only what the constructor managed to create, and clears the id so that a second call
    // does nothing.
    if ((fFlags & 1) && fSem >= 0)
        delete_sem(fSem);
    fSem = -1;
    fFlags = 0;
}

void YNetPacket::Read(uint32 offset, char* buffer, uint32 length)
{
    // DataBlock shortens piece to what lies together at offset, so a packet in several pieces is
    // read block by block. The range must lie within Size().
    while (length > 0) {
        uint32 piece = length;
        char* p = DataBlock(offset, &piece);
        if (!p || piece == 0)
            return;
        memcpy(buffer, p, piece);
        buffer += piece;
        offset += piece;
        length -= piece;
    }
}

void YNetPacket::Write(uint32 offset, const char* bytes, uint32 length)
{
    // Never enlarges the packet: SetSize must already have made room for offset + length.
    while (length > 0) {
        uint32 piece = length;
        char* p = DataBlock(offset, &piece);
        if (!p || piece == 0)
            return;
        memcpy(p, bytes, piece);
        bytes += piece;
        offset += piece;
        length -= piece;
    }
}

char* YNetPacket::Data()
{
    uint32 size = Size();
    // An empty packet must not reach DataBlock, where offset 0 would already be past the end.
    if (size == 0) {
        uint32 none = 0;
        (void)none;
        return nullptr;
    }
    uint32 length = size;
    char* p = DataBlock(0, &length);
    return length == size ? p : nullptr;
}

YStandardPacket::YStandardPacket(uint32 size)
{
    atomic_add(&gLivePackets, 1);
    atomic_add(&gConstructed, 1);
    if (size > 0)
        SetSize(size);
}

YStandardPacket::~YStandardPacket()
{
    atomic_add(&gTotalBytes, -(int32)fCapacity);
    atomic_add(&gLivePackets, -1);
    if (!fBuffer)
        return;
    // The capacity alone tells where the buffer came from: SetSize gives heap buffers more than
    // 1536 bytes, so exactly 1536 means the pool.
    if (fCapacity == kPooledBufferSize)
        buffer_pool().Dispose(fBuffer);
    else
        free(fBuffer);
}

void* YStandardPacket::operator new(size_t size)
{
    void* unit = size == sizeof(YStandardPacket) ? packet_pool().Alloc() : malloc(size);
    if (!unit)
        throw std::bad_alloc();
    return unit;
}

void YStandardPacket::operator delete(void* unit)
{
    packet_pool().Dispose(unit);
}

void YStandardPacket::SetSize(uint32 size)
{
    // Summed in 64 bits so that a large base and size cannot wrap round and pass as small.
    uint64 need = (uint64)fBase + size;
    if (need > fCapacity) {
        if (need > 0xFFFFFFFFu)
            throw std::bad_alloc();
        char* grown;
        if (!fBuffer && need <= kPooledBufferSize) {
            grown = (char*)buffer_pool().Alloc();
            if (!grown)
                throw std::bad_alloc();
            atomic_add(&gTotalBytes, (int32)kPooledBufferSize);
            fCapacity = kPooledBufferSize;
            fBuffer = grown;
        } else {
            // A pooled buffer cannot be given to realloc, so its contents move to the heap by
            // hand. Going from 1514 to 2000 bytes copies 1536, returns the old buffer and adds 464
            // to the total.
            if (fCapacity == kPooledBufferSize) {
                grown = (char*)malloc(need);
                if (!grown)
                    throw std::bad_alloc();
                memcpy(grown, fBuffer, fCapacity);
                buffer_pool().Dispose(fBuffer);
            } else {
                grown = (char*)realloc(fBuffer, need);
                if (!grown)
                    throw std::bad_alloc();
                // A first buffer too big for the pool counts both here and as a growth.
                if (!fBuffer)
                    atomic_add(&gHeapBuffers, 1);
            }
            atomic_add(&gTotalBytes, (int32)(need - fCapacity));
            atomic_add(&gGrowths, 1);
            fBuffer = grown;
            fCapacity = (uint32)need;
        }
    }
    // Shrinking changes only this; the buffer and its capacity stay. It is set last, so a failed
    // allocation leaves the old size in place.
    fSize = size;
}

void YStandardPacket::SetBase(int32 delta)
{
    // A negative delta uncovers room for a header, a positive one strips it. With base 0, size 100
    // and delta -14, the data moves up 14 bytes and base becomes 14; the common step below then
    // gives base 0 and size 114. The 14 new bytes are not cleared.
    if (delta < 0 && (uint32)-delta > fBase) {
        // Room in front of the data: move it back.
        uint32 extra = (uint32)-delta - fBase;
        uint32 oldSize = fSize;
        SetSize(fSize + extra);
        memmove(fBuffer + fBase + extra, fBuffer + fBase, oldSize);
        fSize = oldSize;
        fBase += extra;
    }
    fBase = (uint32)((int64)fBase + delta);
    fSize = (uint32)((int64)fSize - delta);
}

char* YStandardPacket::DataBlock(uint32 offset, uint32* length)
{
    if (offset >= fSize) {
        debugger("Don't do that!");
    }
    // The caller asks for a length and gets back at most what is left after offset.
    if (*length > fSize - offset)
        *length = fSize - offset;
    return fBuffer + fBase + offset;
}

_NetBufList::~_NetBufList()
{
    // RemoveHead puts each emptied node on the spare list, so the packets go first and the nodes
    // after.
    while (YNetPacket* p = RemoveHead())
        delete p;
    while (fSpare) {
        Node* n = fSpare;
        fSpare = n->next;
        delete n;
    }
}

void _NetBufList::ChainToEnd(YNetPacket* packet)
{
    Node* n = fSpare;
    if (n)
        fSpare = n->next;
    else
        n = new Node;
    n->packet = packet;
    n->next = nullptr;
    if (fTail)
        fTail->next = n;
    else
        fHead = n;
    fTail = n;
}

YNetPacket* _NetBufList::RemoveHead()
{
    Node* n = fHead;
    if (!n)
        return nullptr;
    // When the last node leaves, fTail must be cleared too, or the next ChainToEnd would link to a
    // node already on the spare list.
    fHead = n->next;
    if (!fHead)
        fTail = nullptr;
    YNetPacket* p = n->packet;
    n->next = fSpare;
    fSpare = n;
    return p;
}

void copy_packet(YNetPacket* source, uint32 sourceOffset, YNetPacket* destination, uint32 destinationOffset,
    uint32 count)
{
    if (source == destination)
        debugger("can't copy to self");
    // Each piece is as long as the source block allows; Write splits it further if the destination
    // needs it. The destination must already be large enough.
    while (count > 0) {
        uint32 piece = count;
        char* p = source->DataBlock(sourceOffset, &piece);
        if (!p || piece == 0)
            return;
        destination->Write(destinationOffset, p, piece);
        sourceOffset += piece;
        destinationOffset += piece;
        count -= piece;
    }
}

void _YStandardPacket_stats(FILE* out)
{
    fprintf(out, "Buffer stats:\n");
    // The counters are read one after another without a lock, so figures taken while packets are
    // in use may not agree exactly.
    fprintf(out, "    packets %d, total size %d, freelist size %d\n", (int)gLivePackets, (int)gTotalBytes,
        (int)(packet_pool().UnitsAllocated() - gLivePackets));
    fprintf(out, "    allocs %d, mallocs %d, reallocs %d\n", (int)gConstructed, (int)gHeapBuffers, (int)gGrowths);
    fprintf(out, "Allocator stats:\n");
    fprintf(out, "    blocks %d, frees %d, mallocs %d, total size %d, freelist size %d\n", (int)_allocator_allocs,
        (int)_allocator_frees, (int)_allocator_mallocs, (int)_allocator_totalsize, (int)_allocator_freelistsize);
}
