/*
 * Writes the centred lines of the record message, the middle one chosen by level. The font is set
 * first because centring measures each line with it. The text control is only held for Text();
 * this class neither adds nor deletes it.
 */
#include "TFastView.h"

#include "Font.h"
#include "ControlLook.h"

namespace {

const float kFontSize = 12;
const char* const kLevelLines[] = {"for beginner level.", "for intermediate level.", "for expert level."};

}   // namespace

TFastView::TFastView(YRect frame, const char* name, int16 level, YTextControl* text)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_FULL_UPDATE_ON_RESIZE | Y_WILL_DRAW | Y_FRAME_EVENTS),
      fLevel(level),
      fText(text)
{
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
}

TFastView::~TFastView() = default;

void TFastView::Draw(YRect)
{
    SetFont(yeb_bold_font);
    SetFontSize(kFontSize);
    YRect bounds = Bounds();
    auto centred = [&](const char* line, float baseline) {
        float width = float(int(StringWidth(line)));
        DrawString(line, YPoint(bounds.left + (bounds.Width() - width) / 2, baseline));
    };
    centred("You have the fastest time", 15);
    // Levels 1 to 3 take entries 0 to 2; another level leaves this line out.
    if (fLevel >= 1 && fLevel <= 3)
        centred(kLevelLines[fLevel - 1], 28);
    centred("Please type your name.", 41);
}
