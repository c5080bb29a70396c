#pragma once
// The glyph tree. Every piece of laid-out content is a Glyph: it sits in its
// parent's child list through its CLinkable links, knows its parent (not
// owned) and the kind of break that comes before it. SpatialGlyph adds a
// position and size in document coordinates and a Style; CompositeGlyph owns
// a list of children. The virtual operations keep one order through the whole
// class tree; subclasses add theirs after Reserved54 (composites after
// SetOpenAnchor).
//
// Glyphs are used by the thread of the window that shows their document only.

#include <cstdint>
#include <string>

#include "base/CLinkable.h"
#include "base/CString.h"
#include "base/OrdRect.h"
#include "glyph/Style.h"

class DrawPort;

class Glyph : public CLinkable {
public:
    Glyph() = default;
    ~Glyph() override;

    virtual void Print(int32_t depth);
    virtual void GetInfo(CString& info);
    virtual void GetBounds(OrdRect* bounds);
    virtual void SetTop(int32_t top);
    virtual void SetLeft(int32_t left);
    virtual void SetWidth(int32_t width);
    virtual void SetHeight(int32_t height);
    virtual int32_t GetTop();
    virtual int32_t GetLeft();
    virtual int32_t GetWidth();
    virtual int32_t GetHeight();
    virtual int32_t GetMaxWidth(DrawPort* port);
    virtual int16_t GetAlign();
    virtual void SetAlign(int16_t align);
    virtual void SetNoWrap(bool noWrap);
    virtual void SetStyle(const Style& style);
    virtual Style GetStyle();
    virtual int32_t GetStackMark3();
    virtual int32_t GetStackMark2();
    virtual int32_t GetStackMark1();
    virtual void SetStackMarks(int32_t mark1, int32_t mark2, int32_t mark3, int32_t mark4);
    virtual void GetStackMarks(int32_t* mark1, int32_t* mark2, int32_t* mark3, int32_t* mark4);
    virtual void Draw(DrawPort* port);
    virtual void Layout(DrawPort* port);
    virtual void Placed(DrawPort* port);
    virtual bool IsBreak();
    virtual void SetBreakType(BreakType type);
    virtual BreakType GetBreakType();
    virtual bool IsImage();
    virtual bool IsText();
    virtual bool Reserved31();
    virtual bool IsPage();
    virtual bool IsTable();
    virtual bool IsCell();
    virtual bool IsAnchor();
    virtual bool IsAnchorEnd();
    virtual bool IsSpatial();
    virtual bool Reserved38();
    virtual bool IsDocument();
    virtual bool IsFloating();
    virtual bool CanBreakBefore();
    virtual bool IsReady();
    virtual void SetAttribute(int32_t attribute, int32_t value, bool isPercent);
    virtual void SetAttributeStr(int32_t attribute, const char* text);
    virtual Glyph* GetChildren();
    virtual Glyph* GetLastChild();
    virtual void AddChild(Glyph* child);
    virtual void AddChildAfter(Glyph* child, Glyph* existing);
    virtual void DeleteChild(Glyph* child);
    virtual Glyph* GetParent();
    virtual void SetParent(Glyph* parent);
    virtual bool Contains(int32_t x, int32_t y);
    virtual void Hilite(bool on, DrawPort* port);
    virtual void Reserved54();

    // Types 3 to 7: BR and its CLEAR forms, and paragraph breaks.
    bool IsHardBreak();
    // The type as set, without what a subclass computes in GetBreakType.
    BreakType StoredBreakType() const { return fBreakType; }
    Glyph* NextGlyph() const { return static_cast<Glyph*>(Next()); }
    Glyph* PreviousGlyph() const { return static_cast<Glyph*>(Previous()); }

    // The tree below this glyph as text, one line per glyph: depth dots and
    // GetInfo, as Print shows it; tests compare it with golden dumps.
    std::string Dump(int32_t depth = 0);

protected:
    BreakType fBreakType = kNoBreak;
    Glyph* fParent = nullptr;
};

class SpatialGlyph : public Glyph {
public:
    SpatialGlyph() = default;
    ~SpatialGlyph() override;

    void SetTop(int32_t top) override;
    void SetLeft(int32_t left) override;
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    int32_t GetTop() override;
    int32_t GetLeft() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    void SetNoWrap(bool noWrap) override;
    void SetStyle(const Style& style) override;
    Style GetStyle() override;
    bool IsSpatial() override;

protected:
    int32_t fTop = 0;
    int32_t fLeft = 0;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    Style fStyle;
};

class CompositeGlyph : public SpatialGlyph {
public:
    CompositeGlyph() = default;
    ~CompositeGlyph() override;

    void SetTop(int32_t top) override;
    void SetLeft(int32_t left) override;
    int16_t GetAlign() override;
    void SetAlign(int16_t align) override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    Glyph* GetChildren() override;
    Glyph* GetLastChild() override;
    void AddChild(Glyph* child) override;
    void AddChildAfter(Glyph* child, Glyph* existing) override;
    void DeleteChild(Glyph* child) override;
    virtual void SetOpenAnchor(Glyph* anchor);

    // Moves every child by the offsets (the composite itself stays).
    void OffsetChildren(int32_t dx, int32_t dy);

protected:
    CLinkedList fChildren;
    int16_t fAlign = 5;
};

// A forced break (BR) in a child list.
class LineBreakGlyph : public Glyph {
public:
    LineBreakGlyph();
    ~LineBreakGlyph() override;
};

// Changes the alignment of the lines that follow when it is laid out.
class AlignmentGlyph : public LineBreakGlyph {
public:
    AlignmentGlyph();
    ~AlignmentGlyph() override;

    void GetInfo(CString& info) override;
    void SetAlign(int16_t align) override;
    void Layout(DrawPort* port) override;
    Glyph* GetParent() override;
    void SetParent(Glyph* parent) override;

    int16_t Align() const { return fAlign; }

private:
    int16_t fAlign = 5;
    Glyph* fOwnParent = nullptr;
};

// True when the platform asks for glyph frames to be drawn.
bool DebugDrawOn();
