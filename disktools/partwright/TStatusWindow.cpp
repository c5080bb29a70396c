/*
 * Builds a bordered window sized to its one line of text and turns down every quit request, so it
 * stays up until its owner calls Quit directly.
 */
#include "TStatusWindow.h"

#include "Box.h"
#include "Font.h"
#include "Screen.h"
#include "StringView.h"

TStatusWindow::TStatusWindow(const char* text)
    : YWindow(YRect(0, 0, 2, 2), "status", Y_BORDERED_WINDOW, Y_NOT_CLOSABLE | Y_NOT_RESIZABLE)
{
    YFont font(*yeb_bold_font);
    font.SetSize(11);
    // Measured in the font the label draws with, since the window, the centring and the label all
    // depend on it: a text 200 wide gives a window 280 wide.
    const float w = font.StringWidth(text);
    YRect screen = YScreen(this).Frame();
    ResizeTo(w + 80, 40);
    MoveTo(screen.left + (screen.Width() - (w + 80)) / 2, screen.top + (screen.Height() - 40) / 3);

    YRect bounds = Bounds();
    bounds.InsetBy(-1, -1);
    auto* box = new YBox(bounds, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, Y_FANCY_BORDER);
    AddChild(box);
    YRect r = box->Frame();
    float left = r.left + (r.Width() - w) / 2;
    float top = r.top + (r.Height() - 16) / 2 + 2;
    auto* label = new YStringView(YRect(left, top, left + w + 2, top + 16), "", text, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW);
    label->SetFont(&font, Y_FONT_ALL);
    box->AddChild(label);
}

TStatusWindow::~TStatusWindow() = default;

bool TStatusWindow::QuitRequested()
{
    return false;
}
