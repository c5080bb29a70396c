#pragma once
// VPtrList: a typed view of the platform list holding pointers (or 32-bit
// values) without owning them; owners free the items themselves. Every list
// of the IDE uses a block size of 20.

#include "YList.h"

#include <cstdint>
#include <type_traits>

template <typename T>
class VPtrList : public YList {
public:
    explicit VPtrList(int32 blockSize = 20) : YList(blockSize) {}
    VPtrList(const VPtrList& other) : YList(other) {}
    VPtrList& operator=(const VPtrList& other)
    {
        YList::operator=(other);
        return *this;
    }
    ~VPtrList() override = default;

    bool AddItem(T item) { return YList::AddItem(ToRaw(item)); }
    bool AddItem(T item, int32 index) { return YList::AddItem(ToRaw(item), index); }
    bool RemoveItem(T item) { return YList::RemoveItem(ToRaw(item)); }
    T RemoveIndex(int32 index) { return FromRaw(YList::RemoveItem(index)); }
    T ItemAt(int32 index) const { return FromRaw(YList::ItemAt(index)); }
    T FirstItem() const { return FromRaw(YList::FirstItem()); }
    T LastItem() const { return FromRaw(YList::LastItem()); }
    int32 IndexOf(T item) const { return YList::IndexOf(ToRaw(item)); }
    bool HasItem(T item) const { return YList::HasItem(ToRaw(item)); }
    T* Array() const { return static_cast<T*>(YList::Items()); }
    // Yields the item at index; false past the end.
    bool Next(int32& index, T& item) const
    {
        if (index < 0 || index >= CountItems())
            return false;
        item = ItemAt(index++);
        return true;
    }

private:
    static_assert(sizeof(T) <= sizeof(void*), "VPtrList holds pointer-sized values");
    static void* ToRaw(T item)
    {
        if constexpr (std::is_pointer_v<T>)
            return const_cast<void*>(static_cast<const void*>(item));
        else
            return reinterpret_cast<void*>(static_cast<intptr_t>(item));
    }
    static T FromRaw(void* raw)
    {
        if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(raw);
        else
            return static_cast<T>(reinterpret_cast<intptr_t>(raw));
    }
};
