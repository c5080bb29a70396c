#pragma once
// The manager window's list of installed packages: ManagerListView, a
// SimpleListView of PackageItem rows (35 pixels each) drawn through an
// offscreen bitmap in columns; ColLabelView, the column header whose edges
// drag to resize the columns; MultiScrollBar, the horizontal bar that
// scrolls the list and the header together.

#include <memory>
#include <string>
#include <vector>

#include "ScrollBar.h"
#include "View.h"
#include "YList.h"
#include "installer/SimpleListView.h"

class YBitmap;

namespace installer {
class PackageItem;
}

namespace pellam {

struct Column {
    int32 kind;
    float width;
    float minimumWidth;
    const char* title;
    bool hidden = false;
};

// The columns in display order: icon, name, version, size, registered,
// description.
std::vector<Column> DefaultColumns();

// The texts of a row.
std::string SizeText(int64 bytes);
const char* SoftTypeText(int32 type);
const char* RegisteredText(int32 registered);

// Draws the text at the point, cut with "..." when wider than maximum; a
// character's UTF-8 bytes are never split.
void DrawTruncatedString(YView* view, const char* text, YPoint where, float maximum);
// How many bytes of the text DrawTruncatedString draws before its "...",
// or the whole length when it fits.
size_t TruncatedLength(const char* text, float startX, float maximum,
    float (*width)(const char* text, size_t bytes, void* data), void* data);

class ColLabelView;

class ManagerListView : public installer::SimpleListView {
public:
    ManagerListView(YRect frame, YHandler* target);
    ~ManagerListView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void FrameResized(float width, float height) override;
    void MessageReceived(YMessage* message) override;

    void SelectionChanged() override;
    void InvokeItem(int32 index) override;
    void DrawItem(YRect update, int32 index, YRect* frame) override;
    void DrawItemHighlight(YRect update, int32 index, YRect* frame) override;

    ColLabelView* ColLabel() const { return fHeader; }
    YList* Rows() { return &fRows; }
    std::vector<Column>& Columns() { return fColumns; }
    installer::PackageItem* PackageAt(int32 index) const;
    void UpdateHorizontalScrollBar();

private:
    // What a row shows of its record, read again only when the record's
    // fields changed (YMessage::FieldsStamp): the manager changes records
    // in place, and rows drawn again and again (a list scrolled back and
    // forth) read nothing of them.
    struct RowTexts {
        uint64 stamp = 0;   // the record's, when read; 0 never read
        enum Text { kName, kDeveloper, kVersion, kDescription, kSize };
        // The texts in that order, each ended by a NUL.
        std::string texts;
        uint32 at[4] = {};   // where each after the name starts
        const char* softType = "";
        const char* registered = "";
        const char* Of(Text which) const { return texts.c_str() + (which == kName ? 0 : at[which - 1]); }
    };
    const RowTexts& TextsOf(int32 index, const installer::PackageItem* item);

    YHandler* fTarget;
    int32 fRowHeight = 35;
    std::vector<Column> fColumns;
    ColLabelView* fHeader = nullptr;
    std::unique_ptr<YBitmap> fBitmap;
    YView* fDrawer = nullptr;
    YList fRows;
    std::vector<RowTexts> fRowTexts;   // by row
};

class ColLabelView : public YView {
public:
    ColLabelView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~ColLabelView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;

    void SetColumns(std::vector<Column>* columns) { fColumns = columns; }
    void SetListView(ManagerListView* list) { fList = list; }
    // The column whose right edge is under x, or -1 (with its start).
    int32 EdgeAt(float x, float* start) const;

private:
    std::vector<Column>* fColumns = nullptr;
    ManagerListView* fList = nullptr;
};

class MultiScrollBar : public YScrollBar {
public:
    MultiScrollBar(YRect frame, const char* name, YView* target, float min, float max,
        orientation posture);
    ~MultiScrollBar() override;

    void ValueChanged(float value) override;
    // Adds a view that scrolls with the bar (once, however often added).
    void AddView(YView* view);

private:
    std::vector<YView*> fViews;
    int32 fLastValue = 0;
};

// The column resize cursor's bytes: size 16, 1 bit, hot spot (7, 7), the
// image and the mask.
extern const uint8 kResizeCursor[68];

}   // namespace pellam
