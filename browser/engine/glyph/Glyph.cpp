/*
 * Gives the glyph classes their default behaviour and the composite its child handling. Glyph
 * itself answers with zeros, nulls and false, so code walking a child list can call the same
 * operations on whatever it meets; SpatialGlyph stores a frame and style, and CompositeGlyph
 * passes drawing, layout and moves down to its children in list order. Shared helpers such as
 * GetBounds and Contains go through the virtual getters and so follow the subclass. Positions are
 * absolute, which is why moving a composite must move its whole subtree.
 */
#include "glyph/Glyph.h"

#include <cstdio>

#include "base/Debug.h"
#include "draw/DrawPort.h"
#include "parser/HTMLNames.h"
#include "platform/Platform.h"

namespace {

void AppendText(CString& info, const char* text)
{
    int32_t length = 0;
    while (text[length])
        length++;
    info.Append(text, length);
}

} // namespace

// Takes a plain integer, so a value outside the enumeration still yields a printable name in a
// dump.
const char* BreakTypeName(int32_t type)
{
    switch (type) {
    case kNoBreak:
        return "kNoBreak";
    case kPREBreak:
        return "kPREBreak";
    case kSoft:
        return "kSoft";
    case kHard:
        return "kHard";
    case kParagraph:
        return "kParagraph";
    case kHardLeft:
        return "kHardLeft";
    case kHardRight:
        return "kHardRight";
    case kHardAll:
        return "kHardAll";
    case kHardAlign:
        return "kHardAlign";
    }
    return "BAD BREAK";
}

// Without a platform object the answer is false.
bool DebugDrawOn()
{
    return gPlatform && gPlatform->DebugDraw();
}

// ---- Glyph

Glyph::~Glyph() = default;

// Dump ends each glyph's line with a newline, so the loop stops right after the last one and
// traces no empty extra line.
void Glyph::Print(int32_t depth)
{
    std::string text = Dump(depth);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // The text goes through "%s" so that a percent sign in a glyph's info is not taken as a
        // format.
        DebugTrace("%s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// Walks the tree depth first, a glyph before its children. The depth must not be negative: it
// becomes an unsigned dot count.
std::string Glyph::Dump(int32_t depth)
{
    CString info;
    GetInfo(info);
    std::string out(size_t(depth), '.');
    if (info.mStr)
        out.append(info.mStr, size_t(info.Length()));
    out += '\n';
    for (Glyph* child = GetChildren(); child; child = child->NextGlyph())
        out += child->Dump(depth + 1);
    return out;
}

// Shows the stored break type, not what a subclass computes in GetBreakType. A spatial glyph at
// top 5 with width 120 and no break gives "No Object Info [  5,120] ".
void Glyph::GetInfo(CString& info)
{
    AppendText(info, "No Object Info ");
    if (IsSpatial()) {
        char buffer[48];
        snprintf(buffer, sizeof(buffer), "[%3d,%3d] ", GetTop(), GetWidth());
        AppendText(info, buffer);
    }
    if (fBreakType != kNoBreak) {
        AppendText(info, BreakTypeName(fBreakType));
        AppendText(info, " ");
    }
}

// The right and bottom edges lie just outside the glyph: left 10 and width 20 give right 30.
void Glyph::GetBounds(OrdRect* bounds)
{
    int32_t left = GetLeft();
    int32_t top = GetTop();
    bounds->Set(left, top, left + GetWidth(), top + GetHeight());
}

// A glyph without a frame ignores these, so OffsetChildren can move a mixed child list without
// testing each kind.
void Glyph::SetTop(int32_t) {}
void Glyph::SetLeft(int32_t) {}
void Glyph::SetWidth(int32_t) {}
void Glyph::SetHeight(int32_t) {}

int32_t Glyph::GetTop()
{
    return 0;
}

int32_t Glyph::GetLeft()
{
    return 0;
}

int32_t Glyph::GetWidth()
{
    return 0;
}

int32_t Glyph::GetHeight()
{
    return 0;
}

int32_t Glyph::GetMaxWidth(DrawPort*)
{
    return GetWidth();
}

int16_t Glyph::GetAlign()
{
    return AV_BASELINE;
}

void Glyph::SetAlign(int16_t) {}
void Glyph::SetNoWrap(bool) {}
void Glyph::SetStyle(const Style&) {}

Style Glyph::GetStyle()
{
    return Style();
}

int32_t Glyph::GetStackMark3()
{
    return 0;
}

int32_t Glyph::GetStackMark2()
{
    return 0;
}

int32_t Glyph::GetStackMark1()
{
    return 0;
}

void Glyph::SetStackMarks(int32_t, int32_t, int32_t, int32_t) {}
// Leaves all four outputs untouched, so a caller must set them beforehand if it reads them
// afterwards.
void Glyph::GetStackMarks(int32_t*, int32_t*, int32_t*, int32_t*) {}

void Glyph::Draw(DrawPort* port)
{
    OrdRect bounds;
    GetBounds(&bounds);
    // Glyphs without a frame report all zeros and are skipped here, so they leave no bevel at the
    // origin.
    if (bounds.right != 0 && bounds.bottom != 0)
        port->DrawBevel(bounds);
}

void Glyph::Layout(DrawPort*) {}
void Glyph::Placed(DrawPort*) {}

// Relies on the order of BreakType: kinds below kSoft do not count. The virtual getter lets a
// computed type decide.
bool Glyph::IsBreak()
{
    return GetBreakType() >= kSoft;
}

void Glyph::SetBreakType(BreakType type)
{
    fBreakType = type;
}

BreakType Glyph::GetBreakType()
{
    return fBreakType;
}

bool Glyph::IsImage()
{
    return false;
}

bool Glyph::IsText()
{
    return false;
}

bool Glyph::Reserved31()
{
    return false;
}

bool Glyph::IsPage()
{
    return false;
}

bool Glyph::IsTable()
{
    return false;
}

bool Glyph::IsCell()
{
    return false;
}

bool Glyph::IsAnchor()
{
    return false;
}

bool Glyph::IsAnchorEnd()
{
    return false;
}

bool Glyph::IsSpatial()
{
    return false;
}

bool Glyph::Reserved38()
{
    return false;
}

bool Glyph::IsDocument()
{
    return false;
}

bool Glyph::IsFloating()
{
    return false;
}

bool Glyph::CanBreakBefore()
{
    return IsBreak();
}

bool Glyph::IsReady()
{
    return true;
}

void Glyph::SetAttribute(int32_t, int32_t, bool) {}
void Glyph::SetAttributeStr(int32_t, const char*) {}

Glyph* Glyph::GetChildren()
{
    return nullptr;
}

Glyph* Glyph::GetLastChild()
{
    return nullptr;
}

// Only the parent link is set; the child is not stored, and GetChildren still returns null.
// CompositeGlyph keeps a real list.
void Glyph::AddChild(Glyph* child)
{
    if (child)
        child->SetParent(this);
}

void Glyph::AddChildAfter(Glyph*, Glyph*) {}

void Glyph::DeleteChild(Glyph* child)
{
    if (child)
        child->SetParent(nullptr);
}

Glyph* Glyph::GetParent()
{
    return fParent;
}

void Glyph::SetParent(Glyph* parent)
{
    fParent = parent;
}

// Half-open test: with left 10 and width 20, x from 10 to 29 is inside and 30 belongs to the
// neighbour. An empty frame contains no point.
bool Glyph::Contains(int32_t x, int32_t y)
{
    OrdRect bounds;
    GetBounds(&bounds);
    return bounds.left <= x && x < bounds.right && bounds.top <= y && y < bounds.bottom;
}

// The flag is ignored because switching on and off is the same inversion. Calls must alternate,
// since a repeated "on" would undo the first.
void Glyph::Hilite(bool, DrawPort* port)
{
    OrdRect bounds;
    GetBounds(&bounds);
    port->InvertRect(bounds);
}

void Glyph::Reserved54() {}

// A range test, so the hard kinds must stay contiguous in BreakType; kHardAlign is left out.
bool Glyph::IsHardBreak()
{
    BreakType type = GetBreakType();
    return type >= kHard && type <= kHardAll;
}

// ---- SpatialGlyph

SpatialGlyph::~SpatialGlyph() = default;

void SpatialGlyph::SetTop(int32_t top)
{
    fTop = top;
}

void SpatialGlyph::SetLeft(int32_t left)
{
    fLeft = left;
}

void SpatialGlyph::SetWidth(int32_t width)
{
    fWidth = width;
}

void SpatialGlyph::SetHeight(int32_t height)
{
    fHeight = height;
}

int32_t SpatialGlyph::GetTop()
{
    return fTop;
}

int32_t SpatialGlyph::GetLeft()
{
    return fLeft;
}

int32_t SpatialGlyph::GetWidth()
{
    return fWidth;
}

int32_t SpatialGlyph::GetHeight()
{
    return fHeight;
}

// Changes one bit and keeps the rest of the style. A later SetStyle replaces the whole style, this
// bit included.
void SpatialGlyph::SetNoWrap(bool noWrap)
{
    if (noWrap)
        fStyle.bits |= kStyleNoWrap;
    else
        fStyle.bits &= ~uint32_t(kStyleNoWrap);
}

void SpatialGlyph::SetStyle(const Style& style)
{
    fStyle = style;
}

Style SpatialGlyph::GetStyle()
{
    return fStyle;
}

bool SpatialGlyph::IsSpatial()
{
    return true;
}

// ---- CompositeGlyph

CompositeGlyph::~CompositeGlyph() = default; // the list deletes the children

// Uses the virtual setters, so a nested composite passes the move on to its own children. A zero
// offset is skipped, which saves a pointless walk through every subtree.
void CompositeGlyph::OffsetChildren(int32_t dx, int32_t dy)
{
    for (Glyph* child = GetChildren(); child; child = child->NextGlyph()) {
        if (dy)
            child->SetTop(child->GetTop() + dy);
        if (dx)
            child->SetLeft(child->GetLeft() + dx);
    }
}

// The offset must be worked out before fTop changes. Going from 100 to 130 moves each child down
// by 30; storing first would make the offset 0 and leave the children behind.
void CompositeGlyph::SetTop(int32_t top)
{
    OffsetChildren(0, top - fTop);
    fTop = top;
}

void CompositeGlyph::SetLeft(int32_t left)
{
    OffsetChildren(left - fLeft, 0);
    fLeft = left;
}

int16_t CompositeGlyph::GetAlign()
{
    return fAlign;
}

void CompositeGlyph::SetAlign(int16_t align)
{
    fAlign = align;
}

void CompositeGlyph::Draw(DrawPort* port)
{
    for (Glyph* child = GetChildren(); child; child = child->NextGlyph())
        child->Draw(port);
    // Drawn after the children, so the debug frame is not covered by them.
    if (DebugDrawOn())
        Glyph::Draw(port);
}

void CompositeGlyph::Layout(DrawPort* port)
{
    for (Glyph* child = GetChildren(); child; child = child->NextGlyph())
        child->Layout(port);
}

Glyph* CompositeGlyph::GetChildren()
{
    // The cast holds as long as only glyphs enter the list, which the Add methods ensure by their
    // parameter type.
    return static_cast<Glyph*>(fChildren.First());
}

Glyph* CompositeGlyph::GetLastChild()
{
    return static_cast<Glyph*>(fChildren.Last());
}

// The list links live in the child itself, so it can be in one list at a time and must be out of
// any earlier one.
void CompositeGlyph::AddChild(Glyph* child)
{
    LBAssert(child != nullptr, "child", "GLYPH", 571);
    // Tested again so that a null child does no harm where the assertion lets execution continue.
    if (!child)
        return;
    fChildren.Add(child);
    child->SetParent(this);
}

void CompositeGlyph::AddChildAfter(Glyph* child, Glyph* existing)
{
    LBAssert(child != nullptr, "child", "GLYPH", 580);
    if (!child)
        return;
    fChildren.AddAfter(child, existing);
    child->SetParent(this);
}

void CompositeGlyph::DeleteChild(Glyph* child)
{
    LBAssert(child != nullptr, "child", "GLYPH", 589);
    if (!child)
        return;
    // Cleared first, so nothing here touches the child once the list has handled it.
    child->SetParent(nullptr);
    fChildren.Delete(child);
}

void CompositeGlyph::SetOpenAnchor(Glyph*) {}

// ---- LineBreakGlyph, AlignmentGlyph

LineBreakGlyph::LineBreakGlyph()
{
    fBreakType = kHard;
}

LineBreakGlyph::~LineBreakGlyph() = default;

AlignmentGlyph::AlignmentGlyph()
{
    // The base constructor has already set kHard; this replaces it.
    fBreakType = kHardAlign;
}

AlignmentGlyph::~AlignmentGlyph() = default;

void AlignmentGlyph::GetInfo(CString& info)
{
    Glyph::GetInfo(info);
    AppendText(info, " ");
    AppendText(info, AttributeValueName(fAlign));
}

void AlignmentGlyph::SetAlign(int16_t align)
{
    fAlign = align;
}

// The parent takes the new alignment only when layout reaches this glyph. As CompositeGlyph lays
// out children in list order, earlier siblings were laid out under the old value.
void AlignmentGlyph::Layout(DrawPort*)
{
    if (fOwnParent)
        fOwnParent->SetAlign(fAlign);
}

Glyph* AlignmentGlyph::GetParent()
{
    return fOwnParent;
}

// Kept in fOwnParent, and the inherited fParent stays null, so the parent must be read through
// GetParent.
void AlignmentGlyph::SetParent(Glyph* parent)
{
    fOwnParent = parent;
}
