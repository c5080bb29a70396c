#pragma once
// YByteQueue: the terminal's growable ring of bytes. The view keeps the
// shell's not-yet-interpreted output in one, the tty layer its pending input
// and output. Besides put and get it can take back the byte put last (line
// editing), push back bytes already read (an escape sequence cut in two by a
// message boundary is read again when the rest arrives) and hand out a
// contiguous stretch of its content.
//
// The capacity starts at 1 and doubles whenever the ring is full, so it is
// always a power of two and index arithmetic wraps exactly; one storage byte
// always stays free, so a ring of capacity k holds at most k - 1 bytes.
// Not locked: one thread uses a queue at a time.

#include "ground/Types.h"

class YByteQueue {
public:
    YByteQueue();
    ~YByteQueue();
    YByteQueue(const YByteQueue&) = delete;
    YByteQueue& operator=(const YByteQueue&) = delete;

    // Appends the bytes in order, growing as needed. False when there is no
    // storage or growing fails; the bytes not stored are then lost.
    bool Put(const uint8* bytes, uint32 count);
    bool Put(uint8 byte);

    uint32 Count() const { return (fTail - fHead) & (fCapacity - 1); }
    bool IsEmpty() const { return fHead == fTail; }
    uint32 Capacity() const { return fCapacity; }

    // The next byte (0 to 255), or -1 when the queue is empty.
    int32 Get()
    {
        if (fHead == fTail || fData == nullptr)
            return -1;
        uint8 byte = fData[fHead];
        fHead = (fHead + 1) & (fCapacity - 1);
        return byte;
    }

    // Makes the content contiguous and returns a pointer to the next `count`
    // bytes in place (at most Count()), advancing past them. Valid until the
    // next put. Null when the temporary copy cannot be made.
    uint8* ReadBlock(uint32 count);

    // The stretch of content that is already contiguous from the head,
    // without consuming it.
    const uint8* Peek(uint32* count) const;
    // Consumes `count` bytes (at most Count()) without reading them.
    void Skip(uint32 count);

    // Moves the head back so the last `count` bytes read come out again.
    // The caller never ungets more than it read since its last put.
    void Unget(uint32 count) { fHead = (fHead - count) & (fCapacity - 1); }

    // Removes and returns the byte put last; -1 when empty.
    int32 TakeLast();

    void Clear() { fHead = fTail = 0; }

private:
    bool Grow();

    uint8* fData;
    uint32 fCapacity;
    uint32 fTail;   // where the next byte is written
    uint32 fHead;   // the next byte to read
};
