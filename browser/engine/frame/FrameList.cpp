/*
 * Manages the tree of frame cells: a FrameItem holds either a URL or a nested FrameList, and
 * comparing and searching recurse through the nested lists. Strings are private copies, extra data
 * is owned by its item, and nested lists are counted, so an item gives back its reference instead
 * of deleting the list.
 */
#include "frame/FrameList.h"

#include <cstdlib>
#include <cstring>

namespace {

char* Copy(const char* text)
{
    return text ? strdup(text) : nullptr;
}

} // namespace

ExtraPageData::~ExtraPageData()
{
    delete fUserValues;
}

void ExtraPageData::SetUserValues(CLinkedList* values)
{
    // Setting the list already held must not delete it.
    if (values == fUserValues)
        return;
    delete fUserValues;
    fUserValues = values;
}

FrameItem::~FrameItem()
{
    free(fName);
    ClearURL();
    delete fExtra;
}

void FrameItem::SetName(const char* name)
{
    free(fName);
    fName = Copy(name);
}

// Empties the cell of both kinds of content; SetURL and SetFrameList call it first, so that one
// replaces the other.
void FrameItem::ClearURL()
{
    free(fURL);
    fURL = nullptr;
    if (fFrameList)
        fFrameList->Dereference();
    fFrameList = nullptr;
}

void FrameItem::SetURL(const char* url)
{
    ClearURL();
    fURL = Copy(url);
}

void FrameItem::SetFrameList(FrameList* list)
{
    ClearURL();
    fFrameList = list;
}

void FrameItem::SetExtra(ExtraPageData* extra)
{
    delete fExtra;
    fExtra = extra;
}

// Compares layout, scrolling, margins and names, nested lists included. The URL and the extra data
// do not count, so a cell showing another page is still the same.
bool FrameItem::IsSame(const FrameItem& other) const
{
    if ((fFrameList == nullptr) != (other.fFrameList == nullptr))
        return false;
    if (fFrameList && !fFrameList->IsSame(*other.fFrameList))
        return false;
    if (fIsColumn != other.fIsColumn || fSize != other.fSize || fIsPercent != other.fIsPercent
        || fScrolling != other.fScrolling || fMarginWidth != other.fMarginWidth || fMarginHeight != other.fMarginHeight)
        return false;
    if (!fName || !other.fName)
        return !fName && !other.fName;
    return strcmp(fName, other.fName) == 0;
}

FrameList::~FrameList() = default;

int32_t FrameList::CountItems() const
{
    int32_t count = 0;
    for (FrameItem* item = FirstItem(); item; item = item->NextItem())
        count++;
    return count;
}

bool FrameList::IsSame(const FrameList& other) const
{
    FrameItem* a = FirstItem();
    FrameItem* b = other.FirstItem();
    for (; a && b; a = a->NextItem(), b = b->NextItem()) {
        if (!a->IsSame(*b))
            return false;
    }
    // Both lists must end together; a longer one differs.
    return !a && !b;
}

// Searches depth first: an item's own name is tried before its nested list, and that before the
// next item.
FrameItem* FrameList::FindFrame(const char* name) const
{
    if (!name)
        return nullptr;
    for (FrameItem* item = FirstItem(); item; item = item->NextItem()) {
        if (item->GetName() && strcmp(item->GetName(), name) == 0)
            return item;
        if (item->GetFrameList()) {
            if (FrameItem* found = item->GetFrameList()->FindFrame(name))
                return found;
        }
    }
    return nullptr;
}
