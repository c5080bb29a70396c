/*
 * Paints the best-times table: title, level labels, then for each level a time and a name on the
 * label's baseline, and a frame around the rows. Draw fetches the three records through
 * read_record on every call and keeps no copy, so invalidating the view is enough to show a
 * change.
 */
#include "TBestView.h"

#include "MinesSettings.h"

#include "Font.h"
#include "ControlLook.h"

#include <cstdio>

namespace {

const float kFontSize = 12;
const float kLabelX = 17;
const float kTimeX = 128;
const float kNameX = 251;
struct Row {
    const char* label;
    float baseline;
};
const Row kRows[] = {{"Beginner:", 44}, {"Intermediate:", 68}, {"Expert:", 92}};

}   // namespace

TBestView::TBestView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_FULL_UPDATE_ON_RESIZE | Y_WILL_DRAW | Y_FRAME_EVENTS)
{
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
}

TBestView::~TBestView() = default;

void TBestView::Draw(YRect)
{
    SetFont(yeb_bold_font);
    SetFontSize(kFontSize);
    YRect bounds = Bounds();
    const char* title = "Fastest Mine Sweepers";
    DrawString(title, YPoint((bounds.Width() - float(int(StringWidth(title)))) / 2, 19));
    for (const Row& row : kRows)
        DrawString(row.label, YPoint(kLabelX, row.baseline));

    // Each level's time, then each level's name; the defaults (999 by
    // "Anonymous") where the file holds none.
    char names[3][256];
    int16 times[3];
    for (int level = 1; level <= 3; level++)
        times[level - 1] = read_record(level, names[level - 1]);
    // The loop below leaves the colour black, so the old one is kept for the frame.
    rgb_color high = HighColor();
    for (int i = 0; i < 3; i++) {
        char text[64];
        snprintf(text, sizeof text, "%3d %s", times[i], "seconds");
        float y = kRows[i].baseline;
        SetHighColor(255, 255, 255);
        // The strip runs under the name column as well, so the name has to be drawn after it.
        FillRect(YRect(kTimeX, y - 16, bounds.right - 11, y));
        SetHighColor(0, 0, 0);
        DrawString(text, YPoint(kTimeX, y));
    }
    for (int i = 0; i < 3; i++)
        DrawString(names[i], YPoint(kNameX, kRows[i].baseline));
    SetHighColor(high);
    StrokeRect(YRect(bounds.left + 10, 29, bounds.right - 10, 99));
}
