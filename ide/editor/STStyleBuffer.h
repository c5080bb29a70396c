#pragma once
// Style runs and the shared style records they point at.

#include "STBlockedArray.h"
#include "STStyle.h"

#include <ground/Types.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The engine's growable array of plain records: inserting doubles the
// allocation when it is full; removing halves it when fewer than half the
// items remain.
template <typename T>
class STSupportBuffer {
public:
    STSupportBuffer(int32 extraCount, int32 initialCount)
        : fExtraCount(extraCount), fItemCount(initialCount), fBufferCount(extraCount + initialCount)
    {
        fItems = static_cast<T*>(std::calloc(size_t(fBufferCount > 0 ? fBufferCount : 1), sizeof(T)));
        if (fItems == nullptr)
            throw std::bad_alloc();
        for (int32 i = 0; i < fBufferCount; ++i)
            new (&fItems[i]) T();
    }
    ~STSupportBuffer() { std::free(fItems); }
    STSupportBuffer(const STSupportBuffer&) = delete;
    STSupportBuffer& operator=(const STSupportBuffer&) = delete;

    int32 CountItems() const { return fItemCount; }
    T& operator[](int32 index) { return fItems[index]; }
    const T& operator[](int32 index) const { return fItems[index]; }
    T* Items() { return fItems; }

    void InsertItems(const T* items, int32 count, int32 index)
    {
        if (count <= 0)
            return;
        index = std::clamp(index, 0, fItemCount);
        while (fBufferCount <= fItemCount + count)
            Resize(fBufferCount > 0 ? fBufferCount * 2 : count + fExtraCount);
        std::memmove(static_cast<void*>(fItems + index + count), fItems + index,
            size_t(fItemCount - index) * sizeof(T));
        std::memcpy(static_cast<void*>(fItems + index), items, size_t(count) * sizeof(T));
        fItemCount += count;
    }
    void InsertItem(const T& item, int32 index) { InsertItems(&item, 1, index); }

    void RemoveItems(int32 index, int32 count)
    {
        if (fItemCount == 0 || count <= 0)
            return;
        index = std::clamp(index, 0, fItemCount - 1);
        count = std::min(count, fItemCount - index);
        std::memmove(static_cast<void*>(fItems + index), fItems + index + count,
            size_t(fItemCount - index - count) * sizeof(T));
        fItemCount -= count;
        if (fItemCount < fBufferCount / 2 && fBufferCount / 2 > fExtraCount)
            Resize(fBufferCount / 2);
    }

private:
    void Resize(int32 count)
    {
        T* items = static_cast<T*>(std::realloc(static_cast<void*>(fItems), size_t(count) * sizeof(T)));
        if (items == nullptr)
            throw std::bad_alloc();
        fItems = items;
        fBufferCount = count;
    }

    int32 fExtraCount;
    int32 fItemCount;
    int32 fBufferCount;
    T* fItems = nullptr;
};

static_assert(sizeof(STStyle) == sizeof(STFont) + sizeof(rgb_color) + sizeof(int32),
    "styles have no padding: the applied-style memo compares them byte for byte");

struct STStyleBuffer {
    STStyleBuffer(const STStyle& defaultStyle) : nullStyle(defaultStyle) {}

    // Sorted by offset, the first at 0 (none before any style is set).
    STBlockedArray<STRun> runs;
    STSupportBuffer<STStyleRecord> records{16, 0};
    bool nullStyleValid = true;
    STStyle nullStyle;
    int32 cacheStart = -256;
    int32 cacheEnd = -256;
    int32 cacheIndex = 0;
    int32 cacheRecord = 0;
    // The last styles a change made from a record's style: applying a font
    // measures it again, which restyling a token at a time would repeat for
    // every run. Inputs are compared byte for byte.
    struct AppliedStyle {
        STStyle from;
        STStyle given;
        uint32 mode = 0;
        STStyle result;
    };
    static constexpr int32 kAppliedCount = 8;
    AppliedStyle applied[kAppliedCount];
    int32 appliedCount = 0;
    int32 appliedNext = 0;

    // `from` with the parts of `given` that `mode` names (ApplyStyle).
    STStyle Applied(const STStyle& from, const STStyle& given, uint32 mode)
    {
        for (int32 i = 0; i < appliedCount; ++i) {
            const AppliedStyle& memo = applied[i];
            if (memo.mode == mode && std::memcmp(&memo.from, &from, sizeof(STStyle)) == 0
                && std::memcmp(&memo.given, &given, sizeof(STStyle)) == 0)
                return memo.result;
        }
        AppliedStyle& memo = applied[appliedNext];
        appliedNext = (appliedNext + 1) % kAppliedCount;
        appliedCount = std::min(appliedCount + 1, kAppliedCount);
        memo.from = from;
        memo.given = given;
        memo.mode = mode;
        memo.result = from;
        ApplyStyle(memo.result, given, mode);
        return memo.result;
    }

    void EmptyCache() { cacheStart = cacheEnd = -256; }
    // The last run starting at or before offset (0 when none does).
    int32 RunIndexAt(int32 offset) const { return runs.IndexOfOffset(offset); }
};
