/*
 * Builds, paints and runs the controls for the mouse settings. The views read gMouseSettings in
 * their constructors, so it must be set first. TMouseType writes the type and the button codes
 * straight to it and paints from its record, whereas the sliders and the check box send messages
 * when used. Once the settings have been replaced as a whole, TMouseView brings the controls back
 * in step through ShowDefaults() or ShowStartValues().
 */
#include "MouseViews.h"

#include "MouseSettings.h"

#include "Bitmap.h"
#include "CheckBox.h"
#include "Font.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Slider.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace mouseprefs;

namespace {

// System palette indices the pictures are made of.
enum : uint8 { kBlack = 0x00, kDark = 0x0b, kShade = 0x13, kMid = 0x18, kLight = 0x1b, kFace = 0x1d, kWhite = 0x3f, kClear = 0xff };

// Calls paint once per row with a pointer to the row's first pixel. Rows are stepped by
// BytesPerRow(), as a row in memory can be longer than its pixels. Frames include both edges, so a
// width of 15 runs from 0 to 14.
std::unique_ptr<YBitmap> MakePicture(int32 width, int32 height, void (*paint)(uint8* bits, int32 row, int32 w, int32 h))
{
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, float(width - 1), float(height - 1)), Y_CMAP8);
    for (int32 y = 0; y < height; y++)
        paint(static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow(), y, width, height);
    return bitmap;
}

// A mouse body: a rounded grey shape with a dark outline.
void PaintBody(uint8* row, int32 y, int32 w, int32 h)
{
    for (int32 x = 0; x < w; x++) {
        // The inset rounds the corners: with h = 82, row 0 is drawn in by 6, row 5 by 1, rows 6 to
        // 75 not at all and row 81 by 6 again.
        int32 inset = y < 6 ? 6 - y : (y > h - 7 ? y - (h - 7) : 0);
        if (x < inset || x >= w - inset)
            row[x] = kFace;
        else if (x == inset || x == w - inset - 1 || y == 0 || y == h - 1)
            row[x] = kBlack;
        else
            row[x] = x < w / 3 ? kLight : kMid;
    }
}

// The order of the tests matters: the outline wins over the bevel, and the top and left bevel over
// the bottom and right where they meet. Pressed exchanges the light and dark sides, so the button
// looks sunken.
void PaintButton(uint8* row, int32 y, int32 w, int32 h, bool pressed)
{
    for (int32 x = 0; x < w; x++) {
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
            row[x] = kBlack;
        else if (x == 1 || y == 1)
            row[x] = pressed ? kDark : kWhite;
        else if (x == w - 2 || y == h - 2)
            row[x] = pressed ? kLight : kShade;
        else
            row[x] = pressed ? kShade : kLight;
    }
}

void PaintReleased(uint8* row, int32 y, int32 w, int32 h) { PaintButton(row, y, w, h, false); }
void PaintPressed(uint8* row, int32 y, int32 w, int32 h) { PaintButton(row, y, w, h, true); }

// A double-click icon: two rings; a speed icon: an arrow.
void PaintClickIcon(uint8* row, int32 y, int32 w, int32)
{
    for (int32 x = 0; x < w; x++) {
        // Rows 0 to 11 belong to a ring centred on y = 6, the rest to one on y = 18. Along an
        // axis, pixels 4 and 5 from the centre are black (16 and 25), 3 and 6 are not.
        int32 cy = y < 12 ? 6 : 18;
        int32 dx = x - 7, dy = y - cy;
        int32 d = dx * dx + dy * dy;
        row[x] = d >= 16 && d <= 30 ? kBlack : kFace;
    }
}

void PaintSpeedIcon(uint8* row, int32 y, int32 w, int32 h)
{
    for (int32 x = 0; x < w; x++) {
        // At 28 by 21 the shaft fills rows 9 to 11 up to x = 19. The head spans 5 rows each way at
        // x = 18 and narrows to one row at x = 27. The two lines skip every fourth pixel.
        bool shaft = y >= h / 2 - 1 && y <= h / 2 + 1 && x < w - 8;
        bool head = x >= w - 10 && std::abs(y - h / 2) <= (w - x) / 2;
        bool lines = (y == 4 || y == h - 5) && x < w / 2 && x % 4 != 3;
        row[x] = shaft || head || lines ? kBlack : kFace;
    }
}

// The button rectangles by type (left, right, middle) and their sources.
struct ButtonPlace {
    YRect source;
    YRect rects[3];
    int count;
};
// Slots go left, right, middle, so with three buttons the middle one is slot 2 although it lies
// between the others. Neighbours share an edge column, such as x = 82.
const ButtonPlace kPlaces[3] = {
    {YRect(0, 0, 54, 28), {YRect(55, 41, 109, 69)}, 1},
    {YRect(0, 0, 27, 28), {YRect(55, 41, 82, 69), YRect(82, 41, 109, 69)}, 2},
    {YRect(0, 0, 18, 28), {YRect(55, 41, 73, 69), YRect(91, 41, 109, 69), YRect(73, 41, 91, 69)}, 3},
};
// The pictures are as wide as the places they are drawn in: a button as
// its source, the body as the 57 pixels from 55 to 111.
const int32 kButtonWidths[3] = {55, 28, 19};
const int32 kBodyWidth = 57;

int32 CodeOf(int physical)
{
    const MouseRecord& record = gMouseSettings->Record();
    return physical == 0 ? record.left : physical == 1 ? record.right : record.middle;
}

// The type is stored as the platform gave it, and the result indexes tables of three: a type of 0
// gives 0, a type of 5 gives 2.
int32 TypeIndex()
{
    return std::clamp<int32>(gMouseSettings->Record().type, 1, 3) - 1;
}

}   // namespace

// ---- TSliderBox

TSliderBox::TSliderBox(YRect frame)
    : YBox(frame, "box", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP, Y_FANCY_BORDER)
{
    const MouseRecord& record = gMouseSettings->Record();
    fStartSpeed = record.speed;
    fStartClickTime = int32(record.clickTime);
    fClickSlider = new YSlider(YRect(10, 10, 119, 20), "click", "Double-click speed", new YMessage(8), 0, 1000000,
        Y_BLOCK_THUMB, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE);
    fClickSlider->SetLimitLabels("Slow", "Fast");
    fClickSlider->SetHashMarks(Y_HASH_MARKS_BOTTOM);
    fClickSlider->SetHashMarkCount(5);
    fClickSlider->SetKeyIncrementValue(10000);
    // The slider runs against the time, since a short double-click time belongs at "Fast": 300000
    // microseconds show as 700000. The same subtraction leads back.
    fClickSlider->SetValue(int32(1000000 - record.clickTime));
    fClickSlider->ResizeToPreferred();
    AddChild(fClickSlider);
    fSpeedSlider = new YSlider(YRect(10, 70, 119, 80), "mouse", "Mouse speed", new YMessage(9), 0, 10, Y_BLOCK_THUMB,
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE);
    fSpeedSlider->SetLimitLabels("Slow", "Fast");
    fSpeedSlider->SetHashMarks(Y_HASH_MARKS_BOTTOM);
    fSpeedSlider->SetHashMarkCount(5);
    fSpeedSlider->SetKeyIncrementValue(1);
    fSpeedSlider->SetValue(record.speed);
    fSpeedSlider->ResizeToPreferred();
    AddChild(fSpeedSlider);
    fClickIcon = MakePicture(15, 25, PaintClickIcon);
    fClickIconFrame = YRect(130, 20, 144, 44);
    fSpeedIcon = MakePicture(28, 21, PaintSpeedIcon);
    fSpeedIconFrame = YRect(130, 85, 157, 105);
}

TSliderBox::~TSliderBox() = default;

void TSliderBox::AttachedToWindow()
{
    YBox::AttachedToWindow();
}

void TSliderBox::Draw(YRect update)
{
    YBox::Draw(update);
    DrawBitmap(fClickIcon.get(), fClickIconFrame);
    DrawBitmap(fSpeedIcon.get(), fSpeedIconFrame);
}

// ---- TMouseType

TMouseType::TMouseType(YRect frame) : YBox(frame, "mouse type", 0, Y_WILL_DRAW | Y_PULSE_NEEDED, Y_FANCY_BORDER)
{
    // This menu is never added to a view; MouseDown() opens it by itself, so it is owned here.
    // fTypeMenu is handed to its menu field instead.
    fButtonsMenu = std::make_unique<YPopUpMenu>("Buttons", true, false);
    fButtonsMenu->AddItem(new YMenuItem("1", new YMessage(4)));
    fButtonsMenu->AddItem(new YMenuItem("2", new YMessage(5)));
    fButtonsMenu->AddItem(new YMenuItem("3", new YMessage(6)));
    for (int t = 0; t < 3; t++) {
        fBodies[t] = MakePicture(kBodyWidth, 82, PaintBody);
        for (int b = 0; b < kPlaces[t].count; b++) {
            fButtons[t][b][0] = MakePicture(kButtonWidths[t], 29, PaintReleased);
            fButtons[t][b][1] = MakePicture(kButtonWidths[t], 29, PaintPressed);
        }
    }
    fTypeMenu = new YPopUpMenu("Type", true, true);
    const char* labels[3] = {"1-Button", "2-Button", "3-Button"};
    for (int32 i = 0; i < 3; i++) {
        auto* item = new YMenuItem(labels[i], new YMessage(uint32(i + 1)));
        item->SetMarked(gMouseSettings->Record().type == i + 1);
        fTypeMenu->AddItem(item);
    }
    // The label takes what it needs: the rest shows the whole type name.
    auto* field = new YMenuField(YRect(10, 10, 150, 30), "type", "Mouse type", fTypeMenu);
    field->SetFont(yeb_plain_font);
    field->MenuBar()->SetFont(yeb_plain_font);
    field->SetDivider(std::ceil(field->StringWidth("Mouse type")) + 8);
    field->SetAlignment(Y_ALIGN_RIGHT);
    AddChild(field);
}

TMouseType::~TMouseType() = default;

// Also serves as a refresh: ShowDefaults() and ShowStartValues() pass the type the record already
// has, to repaint the mouse and move the mark. The setter goes first because the mark and the
// painting read the record.
void TMouseType::SetType(int32 type)
{
    gMouseSettings->SetType(type);
    Invalidate(YRect(55, 35, 111, 116));
    if (YMenuItem* item = fTypeMenu->ItemAt(gMouseSettings->Record().type - 1))
        item->SetMarked(true);
}

void TMouseType::Draw(YRect update)
{
    YBox::Draw(update);
    if (update.Intersects(YRect(55, 35, 111, 116)))
        DrawMouse();
}

void TMouseType::DrawMouse()
{
    int t = TypeIndex();
    DrawBitmap(fBodies[t].get(), YRect(0, 0, 56, 81), YRect(55, 35, 111, 116));
    for (int i = 0; i < 3; i++)
        DrawButton(i);
}

// Here i is a logical button, painted on every physical button that produces it. On a 2-button
// mouse with left and right both set to 1, DrawButton(0) paints both with a "1" and DrawButton(1)
// paints nothing.
void TMouseType::DrawButton(int i)
{
    int t = TypeIndex();
    int32 code = 1 << i;
    SetHighColor(0, 0, 0);
    SetFont(yeb_plain_font);
    SetDrawingMode(Y_OP_OVER);
    SetHighColor(32, 32, 32);
    const ButtonPlace& place = kPlaces[t];
    for (int b = 0; b < place.count; b++) {
        if (CodeOf(b) != code)
            continue;
        YRect rect = place.rects[b];
        DrawBitmap(fButtons[t][b][fPressed[i] ? 1 : 0].get(), place.source, rect);
        char digit[2] = {char('1' + i), '\0'};
        float x = rect.left + (rect.Width() - StringWidth(digit)) / 2;
        DrawString(digit, YPoint(std::trunc(x), 59));
    }
    // Back to copy mode, so that the next body picture is not drawn with Y_OP_OVER.
    SetDrawingMode(Y_OP_COPY);
}

void TMouseType::MouseDown(YPoint where)
{
    int t = TypeIndex();
    int physical = -1;
    if (t == 0) {
        if (YRect(55, 41, 109, 69).Contains(where))
            physical = 0;
    } else if (t == 1) {
        if (YRect(55, 41, 82, 69).Contains(where))
            physical = 0;
        else if (YRect(82, 41, 109, 69).Contains(where))
            physical = 1;
    } else {
        if (YRect(55, 41, 73, 69).Contains(where))
            physical = 0;
        else if (YRect(91, 41, 118, 69).Contains(where))
            physical = 1;
        else if (YRect(73, 41, 100, 69).Contains(where))
            physical = 2;
    }
    if (physical < 0)
        return;
    int32 code = CodeOf(physical);
    // Codes are 1, 2 and 4 but the menu counts 1, 2, 3, so the third is converted here and back
    // again after the choice. The mark shows the present assignment when the menu opens.
    int32 number = code == 4 ? 3 : code;
    if (YMenuItem* item = fButtonsMenu->ItemAt(number - 1))
        item->SetMarked(true);
    YPoint screen = where;
    ConvertToScreen(&screen);
    // With false the item's own message is not sent; the returned item tells the choice. Null
    // means the menu was left without one, and the assignment stays.
    YMenuItem* chosen = fButtonsMenu->Go(screen, false);
    if (chosen == nullptr)
        return;
    int32 chosenNumber = fButtonsMenu->IndexOf(chosen) + 1;
    int32 newCode = chosenNumber == 3 ? 4 : chosenNumber;
    if (physical == 0)
        gMouseSettings->SetLeft(newCode);
    else if (physical == 1)
        gMouseSettings->SetRight(newCode);
    else
        gMouseSettings->SetMiddle(newCode);
    // Posted after the setter, so the record already holds the new code when the window handles
    // this.
    Window()->PostMessage('cntl');
    Invalidate(YRect(55, 35, 111, 116));
}

// Polls the buttons, wherever the pointer is, so the picture shows presses as they happen. Bit i
// matches the i of DrawButton(), and a button is redrawn only when its state changed. It depends
// on Y_PULSE_NEEDED in the constructor.
void TMouseType::Pulse()
{
    YPoint where;
    uint32 buttons = 0;
    GetMouse(&where, &buttons, false);
    for (int i = 0; i < 3; i++) {
        bool held = (buttons & (1u << i)) != 0;
        if (held != fPressed[i]) {
            fPressed[i] = held;
            DrawButton(i);
        }
    }
}

// ---- TTextView

TTextView::TTextView(YRect frame, const char* text)
    : YBox(frame, "ttextview", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP,
        Y_FANCY_BORDER)
{
    // Leaves room for the border: a frame 160 wide and 16 high gives 1 to 158 across and 1 to 13
    // down.
    YRect inner(1, 1, frame.Width() - 2, frame.Height() - 3);
    fText = new YTextView(inner, "text", inner.OffsetToCopy(0, 0), Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    fText->SetText(text);
    AddChild(fText);
}

TTextView::~TTextView() = default;

// ---- TMouseView

TMouseView::TMouseView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES,
        Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS | Y_FULL_UPDATE_ON_RESIZE)
{
    fSliders = new TSliderBox(YRect(0, 0, 160, 130));
    AddChild(fSliders);
    fType = new TMouseType(YRect(170, 0, 330, 130));
    AddChild(fType);
    fTestArea = new TTextView(YRect(0, 140, 160, 156), "Click test area");
    fTestArea->TextView()->SetAlignment(Y_ALIGN_CENTER);
    fTestArea->TextView()->MakeEditable(false);
    AddChild(fTestArea);
    fFocusBox = new YCheckBox(YRect(190, 140, 350, 156), "FFM", "Focus follows mouse", new YMessage('ffm '));
    fFocusBox->SetValue(gMouseSettings->FocusFollowsMouse() ? 1 : 0);
    AddChild(fFocusBox);
}

TMouseView::~TMouseView() = default;

void TMouseView::MouseDown(YPoint where)
{
    // TMouseType tests clicks in its own coordinates. Its box starts at 170, 0, so a click at 240,
    // 50 is passed on as 70, 50.
    YPoint inType = where - fType->Frame().LeftTop();
    fType->MouseDown(inType);
}

// Expects MouseSettings::Defaults() to have run. The 500000 and 7 repeat FactoryRecord() and must
// change with it; the time is reversed for the slider, but 1000000 - 500000 is the same number.
void TMouseView::ShowDefaults()
{
    fType->SetType(gMouseSettings->Record().type);
    fSliders->ClickSlider()->SetValue(500000);
    fSliders->SpeedSlider()->SetValue(7);
    fFocusBox->SetValue(gMouseSettings->FocusFollowsMouse() ? 1 : 0);
}

// The counterpart for MouseSettings::Revert(): type and check box come from the restored settings,
// the sliders from the values TSliderBox noted when it was built, with the time reversed again.
void TMouseView::ShowStartValues()
{
    fType->SetType(gMouseSettings->Record().type);
    fSliders->ClickSlider()->SetValue(1000000 - fSliders->StartClickTime());
    fSliders->SpeedSlider()->SetValue(fSliders->StartSpeed());
    fFocusBox->SetValue(gMouseSettings->FocusFollowsMouse() ? 1 : 0);
}
