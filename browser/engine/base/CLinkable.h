#pragma once
// Intrusive doubly linked nodes and the list head that owns them. Every engine
// class that lives in a list derives from CLinkable first.

#include <cstdint>

#include "base/LBObject.h"

class CLinkable : public LBObject {
public:
    CLinkable() = default;
    CLinkable(const CLinkable&) = delete;
    CLinkable& operator=(const CLinkable&) = delete;
    // Unlinks the node: its neighbours are joined to each other.
    virtual ~CLinkable();

    CLinkable* Next() const { return fNext; }
    CLinkable* Previous() const { return fPrevious; }
    CLinkable* First();
    CLinkable* Last();

    // Links the whole chain that `node` belongs to between this node and its
    // old next node. A null node changes nothing.
    void InsertAfter(CLinkable* node);
    void Append(CLinkable* node);
    CLinkable* At(int32_t n);
    int32_t Count();
    // Deletes every node of the chain, this one included.
    void DeleteAll();
    void Unlink();

private:
    friend class CLinkedList;
    CLinkable* fNext = nullptr;
    CLinkable* fPrevious = nullptr;
};

class CLinkedList : public LBObject {
public:
    CLinkedList() = default;
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;
    virtual ~CLinkedList();

    void Add(CLinkable* node);
    void AddAfter(CLinkable* node, CLinkable* after);
    void Delete(CLinkable* node);
    // Takes the node out of the list without destroying it.
    void Remove(CLinkable* node);
    void DeleteAll();
    CLinkable* First() const { return fFirst; }
    CLinkable* Last() const { return fLast; }

private:
    CLinkable* fFirst = nullptr;
    CLinkable* fLast = nullptr;
};
