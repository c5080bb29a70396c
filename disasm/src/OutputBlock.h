#pragma once
// The dump text being built. It grows geometrically, so appending n bytes in
// any number of pieces costs O(n). When the block cannot grow, the piece being
// appended is dropped and the dump goes on (the caller can ask whether that
// happened).
//
// A block may stream its text to a sink instead of holding all of it: once
// kStreamAt bytes are held, every whole kStreamPiece-byte piece of them goes
// to the sink, in order, and the rest stays. After the sink fails once it is
// not called again and the text streamed meanwhile is dropped.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zqdis {

class OutputBlock {
public:
    OutputBlock() = default;
    ~OutputBlock();
    OutputBlock(const OutputBlock&) = delete;
    OutputBlock& operator=(const OutputBlock&) = delete;

    // Reserves the first byte (a block of size 0 still holds 1 byte).
    bool Create();
    void Append(const void* bytes, size_t length);
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void Append(char c) { Append(&c, 1); }
    void Free();

    const char* Data() const { return fData; }
    size_t Size() const { return fSize; }
    std::string_view View() const { return {fData ? fData : "", fSize}; }
    bool LostText() const { return fLost; }

    // Tests: growth beyond this many bytes fails as if memory ran out.
    void SetLimit(size_t limit) { fLimit = limit; }

    static constexpr size_t kStreamPiece = 4096;
    static constexpr size_t kStreamAt = 64 * 1024;
    using Sink = bool (*)(void* context, const char* data, size_t size);
    // sink nullptr: hold the text from here on.
    void StreamTo(Sink sink, void* context)
    {
        fSink = sink;
        fSinkContext = context;
    }
    bool StreamFailed() const { return fStreamFailed; }

private:
    bool Grow(size_t needed);
    void Stream();

    Sink fSink = nullptr;
    void* fSinkContext = nullptr;
    bool fStreamFailed = false;

    char* fData = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
    size_t fLimit = SIZE_MAX;
    bool fLost = false;
};

}  // namespace zqdis
