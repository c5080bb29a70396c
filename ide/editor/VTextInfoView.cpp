/*
 * Draws a bar with four icon buttons and the caret's line number, and opens a popup menu on a
 * click. Pulse polls the view for the line and repaints just the number when it differs. A button
 * click shows the pressed icon, runs the menu to its end and puts the normal icon back; choices
 * reach the window as messages or direct calls. The bars share one set of icons, stored as normal
 * and pressed neighbours.
 */
#include "VTextInfoView.h"

#include "FileKinds.h"
#include "VFunctionPopup.h"
#include "VIDETextView.h"
#include "VTextWindow.h"
#include "VPathMenu.h"

#include "Bitmap.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "Resources.h"
#include "YMessage.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Made once, by the first bar, under a once-flag (every window thread may
// come first).
std::once_flag sIconsOnce;
std::vector<std::unique_ptr<YBitmap>> sIcons;
// Each rectangle spans 18 by 13, like the source rectangle in DrawIcon, so icons are drawn
// unscaled.
const YRect kHeaderButton(1, 1, 19, 14);
const YRect kFunctionButton(20, 1, 38, 14);
const YRect kOptionsButton(39, 1, 57, 14);
const YRect kLockButton(58, 1, 76, 14);

} // namespace

VTextInfoView::VTextInfoView(YRect frame, VTextWindow* window, VIDETextView* view)
    : YView(frame, "info", Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_PULSE_NEEDED), fView(view),
      fWindow(window)
{
    LoadIcons();
}

void VTextInfoView::LoadIcons()
{
    std::call_once(sIconsOnce, [] {
        YResources resources;
        bool have = resources.SetToImage() == Y_OK;
        // Id 200 lands at index 0 and id 211 at index 11. A null icon still gets an entry, so the
        // ones after it keep their index.
        for (int32 id = 200; id <= 211; ++id) {
            YBitmap* icon = have ? LoadBitmapResource(&resources, 'ICON', id, 32, 13) : nullptr;
            sIcons.emplace_back(icon);
        }
    });
}

void VTextInfoView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(217, 217, 217);
    SetLowColor(217, 217, 217);
}

void VTextInfoView::LockIcons(int32* normal, int32* pressed) const
{
    // Each case picks the first index of a pair: state 1 gives 6 and 7, state 2 gives 10 and 11,
    // other states 8 and 9.
    switch (fWindow->LockState()) {
    case 1:
        *normal = 6;
        break;
    case 2:
        *normal = 10;
        break;
    default:
        *normal = 8;
        break;
    }
    *pressed = *normal + 1;
}

void VTextInfoView::DrawIcon(int32 index, YRect where)
{
    // The icons have transparent parts: what was drawn before goes first.
    FillRect(where, Y_SOLID_LOW);
    // An index without a bitmap leaves just the background fill.
    if (index < 0 || size_t(index) >= sIcons.size() || sIcons[size_t(index)] == nullptr)
        return;
    DrawBitmap(sIcons[size_t(index)].get(), YRect(0, 0, 18, 13), where);
}

void VTextInfoView::Draw(YRect update)
{
    YRect lineArea = Bounds();
    // 83 lies right of the lock button, which ends at 76; the top row is left to the border line
    // drawn last.
    lineArea.left = 83;
    lineArea.top += 1;
    if (update.Intersects(lineArea)) {
        SetHighColor(0, 0, 0);
        std::string text = "Line " + std::to_string(fShownLine);
        DrawString(text.c_str(), YPoint(83, 12));
    }
    drawing_mode mode = DrawingMode();
    SetDrawingMode(Y_OP_OVER);
    int32 lockNormal, lockPressed;
    LockIcons(&lockNormal, &lockPressed);
    if (update.Intersects(kHeaderButton))
        DrawIcon(0, kHeaderButton);
    if (update.Intersects(kFunctionButton))
        DrawIcon(2, kFunctionButton);
    if (update.Intersects(kOptionsButton))
        DrawIcon(4, kOptionsButton);
    if (update.Intersects(kLockButton))
        DrawIcon(lockNormal, kLockButton);
    SetDrawingMode(mode);
    SetHighColor(144, 144, 144);
    YRect bounds = Bounds();
    StrokeLine(bounds.LeftTop(), bounds.RightTop());
}

void VTextInfoView::Pulse()
{
    // CurrentLine counts from 0, so the first line shows as 1, which is also the initial
    // fShownLine.
    int32 line = fView->CurrentLine() + 1;
    if (line == fShownLine)
        return;
    fShownLine = line;
    YRect lineArea = Bounds();
    lineArea.left = 83;
    lineArea.top += 1;
    Invalidate(lineArea);
    if (Window() != nullptr)
        Window()->UpdateIfNeeded();
}

void VTextInfoView::MouseDown(YPoint where)
{
    drawing_mode mode = DrawingMode();
    SetDrawingMode(Y_OP_OVER);
    int32 mods = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("modifiers", &mods);
    // For the header button this is the point (22, 11) of the bar, converted because the menu
    // opens at a screen position.
    auto anchorOf = [&](YRect button) { return ConvertToScreen(YPoint(button.right + 3, button.bottom - 3)); };
    if (kHeaderButton.Contains(where)) {
        DrawIcon(1, kHeaderButton);
        VPopupMenu menu("header", true, true);
        fWindow->BuildIncludesMenu(&menu);
        menu.SetTargetForItems(fWindow);
        YPoint anchor = anchorOf(kHeaderButton);
        menu.SetAnchor(anchor);
        menu.Go(anchor, true);
        DrawIcon(0, kHeaderButton);
    } else if (kFunctionButton.Contains(where)) {
        DrawIcon(3, kFunctionButton);
        VFunctionPopup menu(fView, fWindow->Title(), (mods & (Y_CONTROL_KEY | Y_OPTION_KEY)) != 0);
        YPoint anchor = anchorOf(kFunctionButton);
        menu.SetAnchor(anchor);
        // Go does not deliver a message here, so the chosen item is handled by hand; null means
        // nothing was chosen.
        if (YMenuItem* chosen = menu.Go(anchor, false))
            menu.ItemChosen(chosen);
        DrawIcon(2, kFunctionButton);
    } else if (kOptionsButton.Contains(where)) {
        DrawIcon(5, kOptionsButton);
        VPopupMenu menu("filetypes", false, false);
        auto* styling = new YMenuItem("Syntax Styling", new YMessage('SynC'));
        styling->SetMarked(fView->SyntaxStyling());
        menu.AddItem(styling);
        menu.AddSeparatorItem();
        const char* kinds[] = {"Yeb", "Macintosh", "DOS"};
        // kind is the label's index, the EOLType value sent and the value compared with
        // LineEndKind, so reordering the labels would change what the message means.
        for (int32 kind = 0; kind < 3; ++kind) {
            auto* message = new YMessage('SetF');
            message->AddInt32("EOLType", kind);
            auto* item = new YMenuItem(kinds[kind], message);
            item->SetMarked(kind == fWindow->LineEndKind());
            menu.AddItem(item);
        }
        menu.SetTargetForItems(fWindow);
        YPoint anchor = anchorOf(kOptionsButton);
        menu.SetAnchor(anchor);
        menu.Go(anchor, true);
        DrawIcon(4, kOptionsButton);
    } else if (kLockButton.Contains(where)) {
        int32 normal, pressed;
        LockIcons(&normal, &pressed);
        DrawIcon(pressed, kLockButton);
        VPopupMenu menu("lockstate", false, false);
        const char* labels[] = {"Lock File", "Unlock File", "Read Only File", "Unsaved File"};
        int32 state = fWindow->LockState();
        // The item has no message; a choice shows only in what Go returns. State 0 offers "Lock
        // File" and 1 "Unlock File", 2 and 3 show a disabled label, and the clamp keeps other
        // values inside the array.
        auto* item = new YMenuItem(labels[std::clamp(state, 0, 3)], nullptr);
        item->SetEnabled(state == 0 || state == 1);
        menu.AddItem(item);
        YPoint anchor = anchorOf(kLockButton);
        menu.SetAnchor(anchor);
        if (menu.Go(anchor, false) != nullptr)
            fWindow->ToggleLock();
        // ToggleLock may have changed the state, so the icon pair is looked up again.
        LockIcons(&normal, &pressed);
        DrawIcon(normal, kLockButton);
    } else {
        // Anywhere else: the folders of the window's file, below the
        // window's left edge (nothing for a window without a file).
        entry_ref ref;
        if (fWindow->GetRef(&ref) == Y_OK) {
            YPopUpMenu menu("", true, true);
            BuildPathMenu(ref, &menu);
            const YPoint at(fWindow->Frame().left, fWindow->Frame().top + fWindow->Bounds().bottom + 3);
            if (YMenuItem* chosen = menu.Go(at, false, true))
                HandlePathItem(chosen, fWindow);
        }
    }
    SetDrawingMode(mode);
}
