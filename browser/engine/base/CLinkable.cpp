/*
 * Joins nodes into doubly linked chains through pointers inside the nodes themselves, and keeps a
 * list head with both ends cached. The chain methods find the ends by walking and know nothing of
 * a list head. A node in a CLinkedList therefore has to leave through that list's Remove or
 * Delete, which move fFirst and fLast first. Destroying a node unlinks it from its neighbours.
 */
#include "base/CLinkable.h"

CLinkable::~CLinkable()
{
    Unlink();
}

void CLinkable::Unlink()
{
    if (fPrevious)
        fPrevious->fNext = fNext;
    if (fNext)
        fNext->fPrevious = fPrevious;
    fNext = nullptr;
    fPrevious = nullptr;
}

CLinkable* CLinkable::First()
{
    CLinkable* node = this;
    while (node->fPrevious)
        node = node->fPrevious;
    return node;
}

CLinkable* CLinkable::Last()
{
    CLinkable* node = this;
    while (node->fNext)
        node = node->fNext;
    return node;
}

void CLinkable::InsertAfter(CLinkable* node)
{
    if (!node)
        return;
    if (!node->fPrevious && !node->fNext) {
        // A lone node: linked at once, without walking either chain.
        if (node == this)
            return;
        node->fPrevious = this;
        node->fNext = fNext;
        if (fNext)
            fNext->fPrevious = node;
        fNext = node;
        return;
    }
    CLinkable* first = node->First();
    CLinkable* last = node->Last();
    if (first == First())
        return; // already in this chain: linking it again would make a loop
    // Splices the whole chain in: with A-B here and X-Y given, inserting after A yields A-X-Y-B.
    CLinkable* oldNext = fNext;
    fNext = first;
    first->fPrevious = this;
    last->fNext = oldNext;
    if (oldNext)
        oldNext->fPrevious = last;
}

void CLinkable::Append(CLinkable* node)
{
    Last()->InsertAfter(node);
}

CLinkable* CLinkable::At(int32_t n)
{
    if (n < 0)
        return nullptr;
    // Counts from the head of the chain, not from this node, so At(0) equals First().
    CLinkable* node = First();
    while (node && n-- > 0)
        node = node->fNext;
    return node;
}

int32_t CLinkable::Count()
{
    int32_t count = 0;
    for (CLinkable* node = First(); node; node = node->fNext)
        count++;
    return count;
}

void CLinkable::DeleteAll()
{
    CLinkable* node = First();
    while (node) {
        CLinkable* next = node->fNext;
        // Both sides of the link are cut before the delete, so the destructor's Unlink touches no
        // other node. This object is deleted on the way too, hence the loop uses locals alone.
        node->fNext = nullptr;
        if (next)
            next->fPrevious = nullptr;
        delete node;
        node = next;
    }
}

CLinkedList::~CLinkedList()
{
    DeleteAll();
}

void CLinkedList::Add(CLinkable* node)
{
    if (!node)
        return;
    if (!fFirst) {
        fFirst = fLast = node;
        return;
    }
    fLast->fNext = node;
    node->fPrevious = fLast;
    node->fNext = nullptr;
    fLast = node;
}

void CLinkedList::AddAfter(CLinkable* node, CLinkable* after)
{
    if (!node)
        return;
    if (!after) {
        Add(node);
        return;
    }
    node->fNext = after->fNext;
    node->fPrevious = after;
    if (after->fNext)
        after->fNext->fPrevious = node;
    after->fNext = node;
    if (after == fLast)
        fLast = node;
}

void CLinkedList::Delete(CLinkable* node)
{
    if (!node)
        return;
    // The ends move while the node's links are still intact; the delete below then joins its
    // neighbours.
    if (node == fFirst)
        fFirst = node->fNext;
    if (node == fLast)
        fLast = node->fPrevious;
    delete node;
}

void CLinkedList::Remove(CLinkable* node)
{
    if (!node)
        return;
    if (node == fFirst)
        fFirst = node->fNext;
    if (node == fLast)
        fLast = node->fPrevious;
    node->Unlink();
}

void CLinkedList::DeleteAll()
{
    CLinkable* node = fFirst;
    while (node) {
        CLinkable* next = node->fNext;
        node->fNext = nullptr;
        node->fPrevious = nullptr;
        if (next)
            next->fPrevious = nullptr;
        delete node;
        node = next;
    }
    fFirst = fLast = nullptr;
}
