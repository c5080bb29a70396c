/*
 * Draws the panel of scroll bar samples and turns clicks and key presses into system settings. The
 * members hold the settings now shown, loaded when the view is attached to its window. KeyDown and
 * MouseDown put the wanted values in local copies and pass them to SetSettings, which compares
 * them with the members, moves the frames, stores the new values and hands them to
 * set_scroll_bar_info. That comparison needs the members to keep their old values until
 * SetSettings runs.
 */
#include "TScrollBarView.h"

#include "ScrollBarSamples.h"

#include "Bitmap.h"
#include "Font.h"
#include "ScrollBar.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace scrollbar;

namespace {

// First index is the group (0 arrow style, 1 knob type), second the sample; sample 0 is the one
// that stands for true.
const char* const kCaptions[2][2] = {{"Double arrows", "Single arrows"}, {"Proportional", "Fixed"}};

const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBackground = {216, 216, 216, 255};

}   // namespace

TScrollBarView::TScrollBarView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE)
{
    // 0 means no group is marked; 1 to 4 are the groups that Draw counts from 0.
    fFocusGroup = 0;
    fArrowBitmap = new YBitmap(YRect(0, 0, 15, 12), Y_CMAP8);
    fOffscreen = new YBitmap(YRect(0, 0, 128, 24), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fOffscreenView = new YView(YRect(0, 0, 128, 24), "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    fOffscreen->AddChild(fOffscreenView);
}

TScrollBarView::~TScrollBarView()
{
    // fOffscreenView goes with its bitmap, so deleting it here too would free it twice.
    delete fArrowBitmap;
    delete fOffscreen;
}

void TScrollBarView::AttachedToWindow()
{
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    SetFont(yeb_bold_font);
    SetFontSize(12);
    scroll_bar_info info;
    get_scroll_bar_info(&info);
    fProportional = info.proportional;
    fDoubleArrows = info.double_arrows;
    fKnobStyle = int16(info.knob);
    fMinKnobSize = int16(info.min_knob_size);
    // fFocusGroup is still 0, so the first Tab handled by KeyDown marks group 1.
    MakeFocus(true);
}

void TScrollBarView::Draw(YRect update)
{
    YRect b = Bounds();
    SetHighColor(kWhite);
    StrokeLine(b.LeftTop(), b.RightTop());
    StrokeLine(b.LeftTop(), b.LeftBottom());
    SetHighColor(136, 136, 136);
    StrokeLine(YPoint(b.right, b.top + 1), b.RightBottom());
    StrokeLine(YPoint(b.left + 1, b.bottom), b.RightBottom());
    for (int g = 0; g < 4; g++) {
        YRect box = kGroupBoxes[g];
        if (!box.Intersects(update))
            continue;
        SetHighColor(0, 0, 0);
        SetDrawingMode(Y_OP_OVER);
        DrawString(kGroupTitles[g], kTitleOrigins[g]);
        if (g < 2) {
            for (int c = 0; c < 2; c++) {
                const char* caption = kCaptions[g][c];
                // Centres the caption on a whole-number offset: a box 130 wide and a caption 71
                // wide leave 59, so the text starts 29 from the left edge.
                int32 difference = int32(box.right - box.left - StringWidth(caption));
                DrawString(caption, YPoint(box.left + difference / 2, c == 0 ? 61 : 108));
            }
        }
        SetDrawingMode(Y_OP_COPY);
        switch (g) {
            case 0: DrawArrowStyleGroup(box); break;
            case 1: DrawKnobTypeGroup(box); break;
            case 2: DrawKnobStyleGroup(box); break;
            case 3: DrawMinKnobSizeGroup(box); break;
        }
    }
    // Comes after the groups so that their drawing can't cover the mark.
    DrawFocusMark(true);
}

void TScrollBarView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1)
        return;
    bool proportional = fProportional, doubleArrows = fDoubleArrows;
    int16 knobStyle = fKnobStyle, minKnobSize = fMinKnobSize;
    switch (bytes[0]) {
        case Y_TAB: {
            // DrawFocusMark is told only whether to show, so the old mark must go before
            // fFocusGroup changes.
            DrawFocusMark(false);
            int32 modifiers = 0;
            if (Window()->CurrentMessage() != nullptr)
                Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
            // Tab from 4 gives 5 and Shift+Tab from 1 gives 0; both leave the groups. Shift+Tab
            // from 0 gives -1, which becomes 4, so the view is entered from its far end.
            fFocusGroup = int16(fFocusGroup + ((modifiers & Y_SHIFT_KEY) ? -1 : 1));
            if (fFocusGroup < 0)
                fFocusGroup = 4;
            if (fFocusGroup >= 1 && fFocusGroup <= 4) {
                DrawFocusMark(true);
                return;
            }
            // Out of the groups: the window moves the focus on (see
            // TScrollBarWindow::DispatchMessage).
            fFocusGroup = 0;
            return;
        }
        case Y_UP_ARROW:
        case Y_DOWN_ARROW:
            // Two-way settings flip on either arrow. The knob style wraps through 0 to 2: up adds
            // 2 modulo 3, which steps back without a negative remainder, so 0 goes to 2 and 1 to
            // 0.
            if (fFocusGroup == 1)
                doubleArrows = !doubleArrows;
            else if (fFocusGroup == 2)
                proportional = !proportional;
            else if (fFocusGroup == 3)
                knobStyle = int16(bytes[0] == Y_UP_ARROW ? (knobStyle + 2) % 3 : (knobStyle + 1) % 3);
            else
                return;
            break;
        case Y_LEFT_ARROW:
        case Y_RIGHT_ARROW: {
            if (fFocusGroup != 4)
                return;
            int16 size = int16(minKnobSize + (bytes[0] == Y_LEFT_ARROW ? -1 : 1));
            if (size < kMinimumKnobSize || size > kMaximumKnobSize)
                return;
            minKnobSize = size;
            break;
        }
        default:
            YView::KeyDown(bytes, numBytes);
            return;
    }
    SetSettings(proportional, doubleArrows, knobStyle, minKnobSize, 0);
}

// Marks a group only when the focus arrives through a Tab key press: group 1 going forward, 4 with
// Shift. Focus gained in another way leaves fFocusGroup at 0.
void TScrollBarView::MakeFocus(bool focused)
{
    YMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    const char* keyBytes = nullptr;
    int32 modifiers = 0;
    int8 byte = 0;
    if (focused && fFocusGroup == 0 && current != nullptr && current->FindString("bytes", &keyBytes) == Y_OK
        && current->FindInt32("modifiers", &modifiers) == Y_OK && current->FindInt8("byte", &byte) == Y_OK
        && byte == Y_TAB) {
        fFocusGroup = (modifiers & Y_SHIFT_KEY) ? 4 : 1;
        DrawFocusMark(true);
    }
    YView::MakeFocus(focused);
}

void TScrollBarView::MouseDown(YPoint where)
{
    scroll_bar_info shown = {fProportional, fDoubleArrows, fKnobStyle, fMinKnobSize};
    // Targets 1 to 7 are samples and 8 is the size handle. 0 means nothing to do, which includes a
    // click on a sample that is already chosen.
    int32 target = HitTarget(where, shown);
    if (target == 0)
        return;
    YRect rect = TargetRect(target, fMinKnobSize);
    bool inside = true;
    // HandleSize falls back to this size when the pointer leaves the tracking area.
    int16 start = fMinKnobSize;
    YPoint point;
    uint32 buttons = 0;
    if (target <= 7) {
        // Mode -1 is the pressed look, 1 the chosen one and 0 neither.
        DrawSelectionFrame(rect, -1);
        GetMouse(&point, &buttons, true);
        while (buttons != 0) {
            bool now = rect.Contains(point);
            if (now != inside) {
                DrawSelectionFrame(rect, now ? -1 : 0);
                inside = now;
            }
            snooze(50000);
            GetMouse(&point, &buttons, true);
        }
    } else {
        GetMouse(&point, &buttons, true);
        while (buttons != 0) {
            int16 size = int16(HandleSize(point, start));
            if (size != fMinKnobSize) {
                // The sample is drawn from the member, so the drag has to change it for now. Flush
                // then sends the drawing out at once instead of leaving it buffered while this
                // loop runs.
                fMinKnobSize = size;
                DrawMinKnobSizeSample();
                Flush();
            }
            snooze(500);
            GetMouse(&point, &buttons, true);
        }
    }
    // Letting go outside the sample cancels the click; the loop has already put its frame back. A
    // handle drag never clears the flag.
    if (!inside)
        return;
    bool proportional = fProportional, doubleArrows = fDoubleArrows;
    int16 knobStyle = fKnobStyle, minKnobSize = fMinKnobSize;
    if (target == 8) {
        // The dragged size is already in minKnobSize. Putting the old one back lets SetSettings
        // see a change: after a drag from 15 to 50 it compares 50 with 15.
        fMinKnobSize = start;
    } else {
        DrawSelectionFrame(rect, 1);
        switch (target) {
            case 1: doubleArrows = true; break;
            case 2: doubleArrows = false; break;
            case 3: proportional = true; break;
            case 4: proportional = false; break;
            default: knobStyle = int16(target - 5); break;
        }
    }
    SetSettings(proportional, doubleArrows, knobStyle, minKnobSize, target);
}

void TScrollBarView::SetSettings(bool proportional, bool doubleArrows, int16 knobStyle, int16 minKnobSize, int32)
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
        // Creates the file if it is missing and leaves the contents of an existing one alone; a
        // failure here doesn't stop the change.
        int fd = open((folder + "/ScrollBar_settings").c_str(), O_RDONLY | O_CREAT, 0777);
        if (fd >= 0)
            close(fd);
    }
    bool typeChanged = proportional != fProportional;
    bool arrowsChanged = doubleArrows != fDoubleArrows;
    bool styleChanged = knobStyle != fKnobStyle;
    bool sizeChanged = minKnobSize != fMinKnobSize;
    if (typeChanged) {
        DrawSelectionFrame(kKnobTypeSamples[0], proportional ? 1 : 0);
        DrawSelectionFrame(kKnobTypeSamples[1], proportional ? 0 : 1);
        fProportional = proportional;
    }
    if (arrowsChanged) {
        DrawSelectionFrame(kArrowSamples[0], doubleArrows ? 1 : 0);
        DrawSelectionFrame(kArrowSamples[1], doubleArrows ? 0 : 1);
        fDoubleArrows = doubleArrows;
    }
    if (styleChanged) {
        for (int s = 0; s < 3; s++)
            DrawSelectionFrame(kKnobStyleSamples[s], s == knobStyle ? 1 : 0);
        fKnobStyle = knobStyle;
    }
    if (sizeChanged)
        fMinKnobSize = minKnobSize;
    if (!typeChanged && !arrowsChanged && !styleChanged && !sizeChanged)
        return;
    scroll_bar_info info = {fProportional, fDoubleArrows, fKnobStyle, fMinKnobSize};
    set_scroll_bar_info(&info);
    // The group methods take just a box, so the members must be up to date by now. A group is
    // redrawn for settings its samples take from the members, not for the one it offers as a
    // choice: new arrows don't touch the arrow group.
    if (typeChanged || (styleChanged && fProportional) || sizeChanged)
        DrawArrowStyleGroup(kGroupBoxes[0]);
    if (arrowsChanged || styleChanged || sizeChanged)
        DrawKnobTypeGroup(kGroupBoxes[1]);
    if (sizeChanged)
        DrawMinKnobSizeGroup(kGroupBoxes[3]);
}
