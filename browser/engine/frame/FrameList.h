#pragma once
// The frame sets of a page: a FrameList per FRAMESET, a FrameItem per cell,
// nested where a FRAMESET fills a cell. Shared (counted) between the
// document, the view and history entries.

#include <cstdint>

#include "base/CLinkable.h"
#include "base/CString.h"
#include "base/Counted.h"

class FrameList;

class CLinkedList;

// What the view keeps with a page in its history and with a frame: where
// the page was scrolled to and the values typed into its forms (owned).
class ExtraPageData {
public:
    ExtraPageData() = default;
    ExtraPageData(const ExtraPageData&) = delete;
    ExtraPageData& operator=(const ExtraPageData&) = delete;
    virtual ~ExtraPageData();

    CLinkedList* GetUserValues() const { return fUserValues; }
    // Deletes the old list and keeps the new one.
    void SetUserValues(CLinkedList* values);
    float ScrollX() const { return fScrollX; }
    float ScrollY() const { return fScrollY; }
    void SetScrollPosition(float x, float y)
    {
        fScrollX = x;
        fScrollY = y;
    }

private:
    float fScrollX = 0;
    float fScrollY = 0;
    CLinkedList* fUserValues = nullptr;
};

class FrameItem : public CLinkable {
public:
    explicit FrameItem(FrameItem* continuation = nullptr) : fContinuation(continuation) {}
    ~FrameItem() override;

    bool IsColumn() const { return fIsColumn; }
    void SetIsColumn(bool column) { fIsColumn = column; }
    int32_t GetSize(bool* isPercent) const
    {
        if (isPercent)
            *isPercent = fIsPercent;
        return fSize;
    }
    void SetSize(int32_t size, bool isPercent)
    {
        fSize = size;
        fIsPercent = isPercent;
    }
    int32_t GetScrolling() const { return fScrolling; }
    void SetScrolling(int32_t scrolling) { fScrolling = scrolling; }
    int32_t GetMarginWidth() const { return fMarginWidth; }
    int32_t GetMarginHeight() const { return fMarginHeight; }
    void SetMarginWidth(int32_t width) { fMarginWidth = width; }
    void SetMarginHeight(int32_t height) { fMarginHeight = height; }
    const char* GetName() const { return fName; }
    void SetName(const char* name);
    const char* GetURL() const { return fURL; }
    void SetURL(const char* url);
    FrameList* GetFrameList() const { return fFrameList; }
    // The item takes over the caller's reference.
    void SetFrameList(FrameList* list);
    FrameItem* GetContinuation() const { return fContinuation; }
    void ClearURL();
    bool IsSame(const FrameItem& other) const;
    ExtraPageData* GetExtra() const { return fExtra; }
    void SetExtra(ExtraPageData* extra);
    FrameItem* NextItem() const { return static_cast<FrameItem*>(Next()); }

private:
    FrameItem* fContinuation;
    bool fIsColumn = true;
    int32_t fSize = 0;
    bool fIsPercent = false;
    int32_t fScrolling = 2;
    int32_t fMarginWidth = 0;
    int32_t fMarginHeight = 0;
    char* fName = nullptr;
    char* fURL = nullptr;
    FrameList* fFrameList = nullptr;
    ExtraPageData* fExtra = nullptr;
};

// Counted comes first so that its self-deletion needs no pointer adjustment.
class FrameList : public Counted, public CLinkedList {
public:
    explicit FrameList(const char* url) : fURL(url) {}
    ~FrameList() override;

    bool IsSame(const FrameList& other) const;
    FrameItem* FindFrame(const char* name) const;
    FrameItem* FirstItem() const { return static_cast<FrameItem*>(First()); }
    int32_t CountItems() const;
    const char* GetURL() const { return fURL.mStr; }

private:
    CString fURL;
};
