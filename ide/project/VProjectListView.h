#pragma once
// VProjectListView: the list of a project window. It shows the project
// model's lines (each group, then its file lines while it is open) through
// an offscreen image 500 pixels wide: lines are drawn into the image only
// when they change, and the screen copies the name column in place and the
// size columns from the image's right end, so resizing and scrolling never
// draw a line. It selects lines by click and key, opens and closes groups by
// their triangles, searches names as they are typed, and opens a line on a
// double click or Enter.
//
// It belongs to the project window's thread; the model's lines are read
// under the model's "filelist" lock where the build threads change them.

#include "VLineStore.h"
#include "VProjectLineDrawing.h"

#include "ReportedText.h"
#include "View.h"

#include <memory>
#include <string>
#include <vector>

class VProjectLine;
class VProjectView;
class VSectionLine;
class YBitmap;
class YPopUpMenu;

class VProjectListView : public YView, public YReportedText {
public:
    static constexpr float kImageWidth = 500;

    VProjectListView(YRect frame, VProjectView* model);
    ~VProjectListView() override;

    // The displayed lines made again from the model, all redrawn.
    void Rebuild();
    // One line's state changed (its sizes, its mark).
    void LineChanged(VProjectLine* line);

    int32 CountLines() const { return fLines.CountLines(); }
    VProjectLine* LineAt(int32 index) const;
    float ListHeight() const { return fLines.ListHeight(); }
    int32 FirstSelected() const;
    std::vector<VProjectLine*> SelectedLines() const;
    void Select(int32 index, bool extend = false);
    // Opens or closes a group, with the triangle's turn.
    void SetGroupOpen(int32 index, bool open, bool animate);
    void InvokeLine(int32 index);
    void ShowFileCount();
    int32 IndexOf(const VProjectLine* line) const;
    std::vector<int32> SelectedIndexes() const;
    // Exactly these lines selected (those shown).
    void SelectOnly(const std::vector<VProjectLine*>& lines);
    // The line a dragged group goes under when it is over line `index`:
    // the last line of the group there, or the line above that group when
    // the point is in its upper half (not for the first and last groups).
    int32 GroupBoundary(int32 index) const;

    // The lines' names from the top, one a line; the selected lines'
    // indexes, comma-separated.
    std::string ReportedText() const override;
    std::string ReportedValue() const override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void FrameResized(float width, float height) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void Pulse() override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void MessageReceived(YMessage* message) override;

private:
    YRect LineFrame(int32 index, float width) const;
    void MakeImage(float height, float keepRows);
    void DrawIntoImage(int32 first, int32 last);
    void RedrawFrom(int32 index);
    void RedrawLine(int32 index);
    void MoveImageRows(float from, float to, float height);
    void FillImage(float top, float bottom);
    void InsertDisplayed(int32 index, const std::vector<VProjectLine*>& lines);
    void RemoveDisplayed(int32 index, int32 count);
    void SelectAlone(int32 index);
    void ScrollToLine(int32 index);
    void TypeAhead(const char* bytes, int32 numBytes);
    void UpdateScrollBar();
    // The drag of the selected lines ('Drgg'), refused while a build runs.
    void InitiateDrag();
    // The insertion mark under line `index` (-1: none).
    void SetMark(int32 index);
    YRect MarkFrame(int32 index) const;
    void DropMessage(YMessage* message);
    // A click on a line's pop-up box or with the pop-up keys and buttons:
    // its menu; true when one opened.
    bool PopUpClick(int32 index, YPoint where, int32 modifierKeys, int32 buttons);
    void OpenPopUp(YPopUpMenu* menu, YPoint screenPoint);
    void ShowHiddenCursor();

    VProjectView* fModel;
    VLineStore fLines;   // the displayed lines (the model owns them)
    std::unique_ptr<YBitmap> fImage;
    YView* fTwin = nullptr;   // draws the lines into the image; the image's child
    ProjectColumns fColumns;
    float fWidth = 0;
    float fLineHeight = 16;
    int32 fLastClick = -1;
    std::string fPrefix;
    bigtime_t fPrefixDeadline = 0;
    bool fPrefixShown = false;
    int32 fPressed = -1;   // the line pressed, until the pointer moves or is let go
    YPoint fPressPoint;
    int32 fMark = -1;
    bool fCursorHidden = false;
};
