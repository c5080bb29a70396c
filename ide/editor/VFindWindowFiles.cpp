// The find window's multi-file area: the multi-file button and the
// triangle that shows the area, the kind boxes, "Others...", the file list
// with its arrow, the file set pop-up and the "Save A File Set" dialog.
// The window model (VFindWindow) keeps the lists and runs the searches;
// the views here show its state and hand it the user's changes.

#include "VFindWindowFiles.h"
#include "VFindWindowUI.h"

#include "FileKinds.h"
#include "IDEWindowHooks.h"
#include "PrefsRecords.h"
#include "VKeyFilter.h"
#include "VProjectWindow.h"
#include "VTextView.h"

#include "Bitmap.h"
#include "Button.h"
#include "CheckBox.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "Picture.h"
#include "PictureButton.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "Screen.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextView.h"
#include "Alert.h"
#include "YApplication.h"
#include "YMessage.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

const rgb_color kGrey = {235, 235, 235, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kDisabledGrey = {136, 136, 136, 255};

// The arrow at the file being searched, 9 x 9.
YBitmap* ArrowBitmap()
{
    static const char* rows[9] = {
        "...#.....",
        "...##....",
        "...###...",
        "#######..",
        "########.",
        "#######..",
        "...###...",
        "...##....",
        "...#.....",
    };
    uint8 pixels[81];
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 9; x++)
            pixels[y * 9 + x] = rows[y][x] == '#' ? 0x00 : 0xff;
    // The caller owns the bitmap; VFileListView deletes it in its destructor.
    return MakeBitmap(pixels, 9, 9);
}

// Pictures drawn from rows of '#' (dark), 'o' (light) and '.' (clear).
YPicture* PictureOf(const char* const* rows, int32 width, int32 height, rgb_color dark, rgb_color light)
{
    // The caller deletes the picture. rows[y][x] is read for every y below height and x below
    // width, so the strings must be that many and that long.
    auto* picture = new YPicture;
    YView recorder(YRect(0, 0, float(width - 1), float(height - 1)), "recorder", 0, 0);
    recorder.BeginPicture(picture);
    // The whole ground is painted grey first, so a '.' needs no drawing and shows the panel's
    // colour. Any other pixel becomes a rectangle of its own.
    recorder.SetHighColor(kGrey);
    recorder.FillRect(YRect(0, 0, float(width - 1), float(height - 1)));
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            const char c = rows[y][x];
            if (c == '.')
                continue;
            recorder.SetHighColor(c == '#' ? dark : light);
            recorder.FillRect(YRect(float(x), float(y), float(x), float(y)));
        }
    }
    recorder.EndPicture();
    return picture;
}

// The multi-file button, 26 x 19: a stack of pages, lit when on.
const char* const kMultiRows[19] = {
    "##########################",
    "#........................#",
    "#.....#########..........#",
    "#.....#ooooooo##.........#",
    "#...#########o#o#........#",
    "#...#ooooooo##o##........#",
    "#.#########o#o#o#........#",
    "#.#ooooooo##o##o#........#",
    "#.#ooooooo#o#o#o#........#",
    "#.#o#####o#o##o#.........#",
    "#.#ooooooo#o#o##.........#",
    "#.#o#####o#o#o#..........#",
    "#.#ooooooo#o##...........#",
    "#.#o#####o##o#...........#",
    "#.#ooooooo#o#............#",
    "#.#ooooooo##.............#",
    "#.#########..............#",
    "#........................#",
    "##########################",
};

// The triangle, 8 x 12: pointing right when closed, down when open.
const char* const kClosedRows[12] = {
    "#.......", "##......", "#o#.....", "#oo#....", "#ooo#...", "#oooo#..",
    "#oooo#..", "#ooo#...", "#oo#....", "#o#.....", "##......", "#.......",
};
const char* const kOpenRows[12] = {
    "........", "........", "........", "########", "#oooooo#", ".#oooo#.",
    "..#oo#..", "...##...", "........", "........", "........", "........",
};

YPictureButton* AddPictureButton(YView* parent, YRect frame, const char* name, const char* const* rows,
    const char* const* onRows, int32 width, int32 height, uint32 code)
{
    // The two pictures share the dark colour and differ in the light one. The multi-file button
    // passes the same rows twice, so only its 'o' pixels tell off from on: grey 200 against yellow
    // 255, 203, 0.
    YPicture* off = PictureOf(rows, width, height, kBlack, make_color(200, 200, 200));
    YPicture* on = PictureOf(onRows, width, height, kBlack, make_color(255, 203, 0));
    auto* button = new YPictureButton(frame, name, off, on, new YMessage(code), Y_TWO_STATE_BUTTON);
    delete off;
    delete on;
    button->SetViewColor(kGrey);
    parent->AddChild(button);
    return button;
}

}  // namespace

// ---- VFileListView ----

VFileListView::VFileListView(YRect frame, VFindPanel* panel, VFindWindow* model)
    : VDLOGListView(frame, "list", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE | Y_PULSE_NEEDED),
      fPanel(panel),
      fModel(model),
      fArrow(ArrowBitmap())
{
    SetMultipleSelection(false);
    SetFont(yeb_plain_font);
    font_height h;
    yeb_plain_font->GetHeight(&h);
    // A line is the font's full height plus one pixel of space: ascent 9, descent 3 and leading 1
    // would give 14.
    SetLineHeight(h.ascent + h.descent + h.leading + 1);
}

VFileListView::~VFileListView()
{
    delete fArrow;
}

// Brings the view's lines and arrow in step with the model. The model's lock covers the comparison
// and the copying of lines; scrolling and redrawing the arrow come after its release, so the
// search thread does not wait for them.
void VFileListView::Sync()
{
    fModel->Lock();
    VMultiFileListView& list = fModel->FileList();
    // Lines are compared by count, then by record pointer up to the first difference, so an
    // unchanged list is not rebuilt on each pulse.
    bool same = list.CountLines() == CountLines();
    for (int32 i = 0; same && i < CountLines(); i++)
        same = LineItem(i) == list.FileAt(i);
    if (!same) {
        RemoveLines(0, CountLines());
        for (int32 i = 0; i < list.CountLines(); i++)
            InsertLine(i, list.FileAt(i));
        fShownCurrent = -2;
    }
    const int32 current = list.CurrentFile();
    fModel->Unlock();
    if (current != fShownCurrent) {
        // The arrow is drawn as part of its line, so the old line is redrawn to lose it and the
        // new one to gain it.
        if (fShownCurrent >= 0 && fShownCurrent < CountLines())
            InvalidateLine(fShownCurrent);
        fShownCurrent = current;
        if (current >= 0 && current < CountLines()) {
            YRect frame;
            LineFrame(current, &frame);
            if (!Bounds().Contains(frame))
                ScrollTo(0, frame.top);
            InvalidateLine(current);
        }
    }
}

void VFileListView::SetListEnabled(bool enabled)
{
    // SyncFromModel calls this on every pulse; the test keeps an unchanged list from being redrawn
    // each time.
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    SetHighColor(enabled ? kBlack : kDisabledGrey);
    Invalidate();
}

void VFileListView::Pulse()
{
    // The search thread changes the model, not the views. The window picks up the moved arrow and
    // the changed controls here, which is why the list asks for pulses.
    fPanel->SyncFromModel();
}

void VFileListView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    // Files carried in: the list takes the focus, showing where they go.
    if (transit == Y_ENTERED_VIEW && dragMessage != nullptr && dragMessage->HasData("refs", Y_REF_TYPE) && !IsFocus())
        MakeFocus(true);
    VDLOGListView::MouseMoved(where, transit, dragMessage);
}

void VFileListView::MouseDown(YPoint where)
{
    if (!fEnabled)
        return;
    if (!IsFocus())
        MakeFocus(true);
    VDLOGListView::MouseDown(where);
}

void VFileListView::SelectionChanged()
{
    VDLOGListView::SelectionChanged();
    fModel->Lock();
    // The model needs the selection as well: RemoveSelectedFiles deletes the line selected in the
    // model's list, not in this view.
    fModel->FileList().Select(CurrentSelection());
    fModel->Unlock();
}

void VFileListView::DrawLine(void* item, YRect frame)
{
    auto* file = static_cast<VSourceFile*>(item);
    if (file == nullptr)
        return;
    font_height h;
    GetFontHeight(&h);
    // The 12 pixels on the left leave room for the 9 pixel arrow. Subtracting the descent sets the
    // baseline so that letters reaching below it still fit the line.
    DrawString(file->Name(), YPoint(frame.left + 12, frame.bottom - h.descent));
    if (LineOfItem(item) == fShownCurrent)
        DrawArrow(fShownCurrent);
}

void VFileListView::DrawArrow(int32 line)
{
    YRect frame;
    LineFrame(line, &frame);
    const drawing_mode mode = DrawingMode();
    SetDrawingMode(Y_OP_OVER);
    DrawBitmap(fArrow, frame.LeftTop());
    SetDrawingMode(mode);
}

bool VFileListView::ClickLine(YPoint point, int32 index)
{
    // A disabled list reports the click as taken and leaves the model alone, so the arrow cannot
    // be moved by hand during a search.
    if (!fEnabled)
        return true;
    fModel->Lock();
    // On the arrow column the line becomes the file searched next.
    const bool took = fModel->FileList().ClickLine(point.x, index);
    fModel->Unlock();
    if (took)
        fPanel->SyncFromModel();
    return took;
}

void VFileListView::InvokeLine(int32 index)
{
    fModel->Lock();
    fModel->FileList().InvokeLine(index, [](YMessage* message) { yeb_app_messenger.SendMessage(message); });
    fModel->Unlock();
}

std::string VFileListView::LineText(void* item) const
{
    return item != nullptr ? static_cast<VSourceFile*>(item)->Name() : "";
}

// ---- VSaveFileSetWindow ----

VSaveFileSetWindow::VSaveFileSetWindow(YWindow* findWindow, YMenu* fileSetMenu, bool projectOpen)
    : YWindow(YRect(0, 0, 280, 130), "Save A File Set", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE),
      fFindWindow(findWindow),
      fFileSetMenu(fileSetMenu)
{
    auto* top = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    top->SetViewColor(kGrey);
    top->SetLowColor(kGrey);
    AddChild(top);
    auto* label = new YStringView(YRect(20, 10, 220, 26), "save", "Save this file set as:",
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    label->SetFont(yeb_bold_font);
    label->SetViewColor(kGrey);
    label->SetLowColor(kGrey);
    top->AddChild(label);

    YRect frame(20, 30, 260, 46);
    fName = new VTextView(frame.OffsetToCopy(0, 0), "Name", Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE);
    fName->MoveTo(frame.LeftTop());
    fName->SetFontAndColor(yeb_bold_font);
    // The limit counts bytes, not characters, so a name with accented letters in UTF-8 holds fewer
    // than 63 of them.
    fName->SetMaxBytes(63);
    fName->SetWordWrap(false);
    fName->SetModificationMessage('TXCh');
    top->AddChild(new YScrollView("box", fName, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER));

    // The radio buttons share one parent, which makes them exclude each other. Save therefore
    // reads fProject alone.
    auto radio = [&](YRect frame, const char* text) {
        auto* button = new YRadioButton(frame, "rb1", text, new YMessage('RBCl'));
        button->SetFont(yeb_bold_font);
        button->SetViewColor(kGrey);
        button->SetLowColor(kGrey);
        top->AddChild(button);
        return button;
    };
    fProject = radio(YRect(20, 50, 250, 66), "Specific to this project");
    fGlobal = radio(YRect(20, 70, 250, 86), "Global, for all projects");
    if (projectOpen) {
        fProject->SetValue(Y_CONTROL_ON);
    } else {
        // Without a project only a global set is possible. SaveFileSet checks this again, as the
        // project may close while this window is open.
        fGlobal->SetValue(Y_CONTROL_ON);
        fProject->SetEnabled(false);
    }

    fSave = new YButton(YRect(180, 100, 260, 120), "OK", "Save", new YMessage('OKOk'));
    fSave->SetViewColor(kGrey);
    top->AddChild(fSave);
    // Disabled because the name is still empty; 'TXCh' enables it with the first character and
    // disables it when the text is gone.
    fSave->SetEnabled(false);
    SetDefaultButton(fSave);
    auto* cancel = new YButton(YRect(80, 100, 160, 120), "Cancel", "Cancel", new YMessage('CANc'));
    cancel->SetViewColor(kGrey);
    top->AddChild(cancel);

    fName->MakeFocus(true);
    AddCommonFilter(new VTextKeyFilter(this, 1));
    const YRect screen = YScreen(this).Frame();
    // Whole pixels: a half-pixel origin draws the edges differently run to run.
    MoveTo(std::floor((screen.Width() - Frame().Width()) / 2), std::floor((screen.Height() - Frame().Height()) / 2));
    // This comes last: showing the window starts its own thread, which may from then on handle
    // messages that use the fields set above.
    Show();
}

VSaveFileSetWindow::~VSaveFileSetWindow()
{
    // Posted from the destructor, so the find window hears of it whichever way this window goes:
    // Cancel, Save or a Quit from CloseSaveWindow.
    fFindWindow->PostMessage(uint32('SFCl'));
}

void VSaveFileSetWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'TXCh':
        fSave->SetEnabled(fName->TextLength() > 0);
        return;
    case 'OKOk':
        Save();
        return;
    case 'CANc':
        PostMessage(Y_QUIT_REQUESTED);
        return;
    // The buttons switch themselves, and Save reads their state when it is needed.
    case 'RBCl':
        return;
    default: {
        // Other commands go to the application's hook first, and to YWindow only when no hook is
        // set or the hook declines.
        const IDEWindowHooks& hooks = TheIDEWindowHooks();
        if (hooks.handleCommonCommand == nullptr || !hooks.handleCommonCommand(message, this))
            YWindow::MessageReceived(message);
    }
    }
}

void VSaveFileSetWindow::Save()
{
    const std::string name = fName->Text();
    if (name.empty())
        return;
    bool taken = false;
    // The menu belongs to the find window and is read under that window's lock. The wait is
    // bounded because CloseSaveWindow may at the same moment run in the find window and wait to
    // lock this one; without a limit both would hang.
    if (fFindWindow->LockWithTimeout(500000) == Y_OK) {
        // FindItem looks at all the labels, so those of the fixed items, such as "Remove a File
        // Set", count as taken too.
        taken = fFileSetMenu->FindItem(name.c_str()) != nullptr;
        fFindWindow->Unlock();
    }
    if (taken) {
        (new YAlert("", "Sorry, that name is already taken", "OK"))->Go(nullptr);
        return;
    }
    // This has the same code as the menu's own save item. SaveFileSet tells them apart by the
    // "File" string, which the menu item does not carry.
    YMessage save('SFst');
    save.AddString("File", name.c_str());
    save.AddBool("IsProjFile", fProject->Value() == Y_CONTROL_ON);
    fFindWindow->PostMessage(&save);
    PostMessage(Y_QUIT_REQUESTED);
}

// ---- The find window's multi-file area ----

void VFindPanel::BuildMultiFileArea(YView* top)
{
    auto label = [&](YRect frame, const char* name, const char* text, bool bold) {
        auto* view = new YStringView(frame, name, text, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
        view->SetFont(bold ? yeb_bold_font : yeb_plain_font);
        view->SetViewColor(kGrey);
        view->SetLowColor(kGrey);
        top->AddChild(view);
    };
    // Wide enough for the bold text in this system's font.
    label(YRect(10, 137, 130, 153), "st3", "Multi-File Search:", true);
    label(YRect(200, 137, 250, 153), "st4", "File Sets:", false);

    fMultiButton = AddPictureButton(top, YRect(25, 95, 51, 114), "multibutt", kMultiRows, kMultiRows, 26, 19, 'Mtii');
    fTriangle = AddPictureButton(top, YRect(5, 100, 13, 112), "triangle", kClosedRows, kOpenRows, 8, 12, 'TriC');
    fTriangle->SetValue(fExpanded ? Y_CONTROL_ON : Y_CONTROL_OFF);

    fFileSetMenu = new YPopUpMenu("filesets", false, false);
    // Positions matter here: DispatchMessage enables items 0 and 1 by index, and BuildFileSetMenu
    // keeps the first three, the separator included, and replaces what follows.
    fFileSetMenu->AddItem(new YMenuItem("Save this File Set...", new YMessage('SFst')));
    fFileSetMenu->AddItem(new YMenuItem("Remove a File Set", new YMessage('RFst')));
    fFileSetMenu->AddSeparatorItem();
    fFileSetField = new YMenuField(YRect(260, 137, 286, 152), "filesets", "", fFileSetMenu,
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    fFileSetField->SetDivider(0);
    fFileSetField->SetViewColor(kGrey);
    top->AddChild(fFileSetField);
    // This reaches only the items already in the menu; those for the file sets get their target in
    // BuildFileSetMenu.
    fFileSetMenu->SetTargetForItems(this);

    // SyncFromModel fills its values in this same order and gives index 3, the others box, its own
    // enabled state, so a new or moved entry has to be changed there too.
    const struct {
        const char* name;
        const char* label;
        YRect frame;
        uint32 code;
    } kinds[4] = {{"sources", "Sources", YRect(260, 160, 360, 175), 'Srcs'},
        {"systemHed", "System Headers", YRect(260, 180, 360, 195), 'SyHd'},
        {"projectHed", "Project Headers", YRect(260, 200, 360, 215), 'PrHd'},
        {"other", "", YRect(260, 220, 275, 235), 'Oter'}};
    for (int32 i = 0; i < 4; i++) {
        fKindBoxes[i] = new YCheckBox(kinds[i].frame, kinds[i].name, kinds[i].label, new YMessage(kinds[i].code),
            Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
        fKindBoxes[i]->SetViewColor(kGrey);
        top->AddChild(fKindBoxes[i]);
    }
    fKindBoxes[3]->SetEnabled(false);
    fOthersButton = new YButton(YRect(282, 217, 362, 237), "others", "Others...", new YMessage('StOt'),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    fOthersButton->SetViewColor(kGrey);
    top->AddChild(fOthersButton);
    fOthersButton->SetTarget(yeb_app_messenger);

    // The box is 190 wide and 70 high, so the list runs across from 3 to 173 less the scroll bar's
    // width, and down from 3 to 67.
    const YRect boxFrame(60, 160, 250, 230);
    auto* box = new VFocusBox(boxFrame, "focusbox", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    top->AddChild(box);
    // Inside the box: inset 10 across and 3 down, the scroll bar included.
    YRect listFrame(3, 3, boxFrame.Width() - 20 + 3 - Y_V_SCROLL_BAR_WIDTH, boxFrame.Height() - 6 + 3);
    fFileList = new VFileListView(listFrame, this, &fModel);
    auto* frame = new YScrollView("frame", fFileList, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true, Y_PLAIN_BORDER);
    box->AddChild(frame);
    fFileList->SetFocusBox(box);
    box->SetList(fFileList);
    fFileList->SetTarget(this);
    fFileList->AddFilter(new FindWindowDropFilter(&fModel));
    BuildFileSetMenu();
}

void VFindPanel::SyncFromModel()
{
    if (!fBuilt)
        return;
    // The state is copied in one go under the lock, so the values fit together and the search
    // thread need not wait while the controls are updated.
    fModel.Lock();
    const VFindWindow::Controls controls = fModel.GetControls();
    const bool searching = fModel.IsSearching();
    const bool emptyList = fModel.SearchList().IsEmpty();
    fModel.Unlock();
    const int32 values[4] = {controls.sourcesBox, controls.systemHeadersBox, controls.projectHeadersBox,
        controls.otherBox};
    // Controls are touched only where they differ, since this runs on every pulse and would
    // otherwise set them all again each time.
    for (int32 i = 0; i < 4; i++) {
        if (fKindBoxes[i]->Value() != values[i])
            fKindBoxes[i]->SetValue(values[i]);
        const bool enabled = i < 3 ? controls.kindBoxesEnabled : controls.otherBoxEnabled;
        if (fKindBoxes[i]->IsEnabled() != enabled)
            fKindBoxes[i]->SetEnabled(enabled);
    }
    if (fOthersButton->IsEnabled() != controls.othersButtonEnabled)
        fOthersButton->SetEnabled(controls.othersButtonEnabled);
    if (fBoxes[5]->IsEnabled() != controls.stopAtEOFEnabled)
        fBoxes[5]->SetEnabled(controls.stopAtEOFEnabled);
    if (fFileSetField->IsEnabled() != controls.fileSetsEnabled)
        fFileSetField->SetEnabled(controls.fileSetsEnabled);
    const int32 multi = controls.multiFileButton ? Y_CONTROL_ON : Y_CONTROL_OFF;
    if (fMultiButton->Value() != multi)
        fMultiButton->SetValue(multi);
    fFileList->SetListEnabled(!searching && controls.multiFileButton);
    fFileList->Sync();
    if (emptyList)
        CloseSaveWindow();
    UpdateButtons();
}

void VFindPanel::SetMultiFileMode(bool on)
{
    if (!on) {
        // The focus leaves the list before the list is disabled, or keys such as Backspace would
        // still act on it. The null test allows a call before the area is built.
        if (fFileList != nullptr && fFileList->IsFocus())
            fFind->MakeFocus(true);
        CloseSaveWindow();
    }
    fModel.SetMultiFileMode(on);
    SyncFromModel();
}

void VFindPanel::ToggleExpanded()
{
    const bool open = fTriangle->Value() == Y_CONTROL_ON;
    // Apart from the multi-file button and the triangle, the controls made in BuildMultiFileArea
    // start at 137 or lower. A height of 135 cuts them off together, so none is hidden one by one.
    ResizeTo(Bounds().Width(), open ? 250 : 135);
    fExpanded = open;
    // Hidden controls leave keyboard navigation.
    const bool navigable = open && fModel.Settings().multiFile;
    for (YView* view : {static_cast<YView*>(fKindBoxes[0]), static_cast<YView*>(fKindBoxes[1]),
             static_cast<YView*>(fKindBoxes[2]), static_cast<YView*>(fKindBoxes[3]),
             static_cast<YView*>(fOthersButton), static_cast<YView*>(fFileList)}) {
        const uint32 flags = view->Flags();
        view->SetFlags(navigable ? flags | Y_NAVIGABLE : flags & ~uint32(Y_NAVIGABLE));
    }
    if (!open && CurrentFocus() != nullptr) {
        // The focused view may sit inside the file list's box, so its bounds go to the screen and
        // back into window coordinates before the comparison. The Sources box, with its top at
        // 160, loses the focus; a view above 135 keeps it.
        YRect frame = CurrentFocus()->Bounds();
        CurrentFocus()->ConvertToScreen(&frame);
        ConvertFromScreen(&frame);
        if (frame.top >= 135)
            fFind->MakeFocus(true);
    }
}

void VFindPanel::StartMultiFind(bool replaceAll)
{
    CopySettings();
    if (replaceAll)
        fModel.StartReplaceAll();
    else
        fModel.StartMultiFind();
    // The result of the start is not used: the model knows whether a search is running, and the
    // controls are set from that.
    SyncFromModel();
}

void VFindPanel::DispatchMessage(YMessage* message, YHandler* handler)
{
    if (message->what == Y_KEY_DOWN) {
        const char* bytes = nullptr;
        int32 modifiers = 0;
        message->FindString("bytes", &bytes);
        message->FindInt32("modifiers", &modifiers);
        // Option- or Control-Tab and -Return type into a field.
        if (bytes != nullptr && (bytes[0] == Y_TAB || bytes[0] == Y_ENTER) && (modifiers & 0x44) != 0
            && (CurrentFocus() == fFind || CurrentFocus() == fReplace)) {
            // The character goes into the field and the message ends here; passed on, a Tab could
            // move the focus instead.
            static_cast<YTextView*>(CurrentFocus())->Insert(bytes, 1);
            return;
        }
        if (bytes != nullptr && bytes[0] == Y_BACKSPACE && fFileList != nullptr && CurrentFocus() == fFileList) {
            fModel.ListBackspace();
            SyncFromModel();
        }
    } else if (message->what == Y_MOUSE_DOWN && fFileSetField != nullptr) {
        YPoint where;
        // The handler need not be a view; then the one under the click is looked up. A click can
        // also land on a child of the menu field, hence the test of the parent.
        auto* view = dynamic_cast<YView*>(handler);
        if (view == nullptr && message->FindPoint("where", &where) == Y_OK)
            view = FindView(where);
        if (view != nullptr && (view == fFileSetField || view->Parent() == fFileSetField)) {
            int32 modifiers = 0;
            message->FindInt32("modifiers", &modifiers);
            // The menu opens while the click is dispatched, so the mode is settled before that. A
            // plain click enables the save item and a click with either modifier bit the remove
            // item, never both.
            fRemoveMode = (modifiers & 0x44) != 0;
            fFileSetMenu->ItemAt(0)->SetEnabled(!fRemoveMode);
            fFileSetMenu->ItemAt(1)->SetEnabled(fRemoveMode);
        }
    }
    YWindow::DispatchMessage(message, handler);
}

// ---- Projects and file sets ----

void VFindPanel::ProjectOpened(YWindow* project)
{
    auto* window = dynamic_cast<VProjectWindow*>(project);
    // With the wrong class, or no lock in time, this leaves before anything changes, so panel and
    // model never hold half a project.
    if (window == nullptr || window->LockWithTimeout(500000) != Y_OK)
        return;
    fProjectWindow = project;
    fModel.ProjectOpened(window->Model());
    YMessage settings('SetD');
    const uint8 none[80] = {};
    settings.AddData("FileSet", kPrefsType, none, sizeof none);
    window->GetPrefs(&settings);
    window->Unlock();
    const void* data = nullptr;
    ssize_t size = 0;
    FileSetBlock block;
    // FindData gives a pointer into the message, so the bytes are copied into a block. The project
    // window's lock is no longer needed for that.
    if (settings.FindData("FileSet", kPrefsType, &data, &size) == Y_OK && size > 0)
        block.bytes.assign(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + size);
    fFileSets.SetProjectSets(&block);
    BuildFileSetMenu();
    SyncFromModel();
}

void VFindPanel::ProjectClosed()
{
    // From here on SaveFileSet treats a new set as global.
    fProjectWindow = nullptr;
    fModel.ProjectClosed();
    fFileSets.SetProjectSets(nullptr);
    BuildFileSetMenu();
    SyncFromModel();
}

void VFindPanel::BuildFileSetMenu()
{
    // Items go from the end until the three fixed ones remain; a removed item belongs to the
    // caller and is deleted here. With two sets in the menu, index 4 goes first, then index 3.
    while (fFileSetMenu->CountItems() > 3)
        delete fFileSetMenu->RemoveItem(fFileSetMenu->CountItems() - 1);
    for (const VPtrList<VFileSet*>* sets : {&fFileSets.ProjectSets(), &fFileSets.GlobalSets()}) {
        for (int32 i = 0; i < sets->CountItems(); i++) {
            auto* item = new YMenuItem(sets->ItemAt(i)->name.String(), new YMessage('FSDe'));
            item->SetTarget(this);
            fFileSetMenu->AddItem(item);
        }
    }
}

void VFindPanel::SaveFileSet(YMessage* message)
{
    const char* name = nullptr;
    // Two messages arrive here. The menu item's has no name and opens the dialog, or brings the
    // open one to the front; the dialog's answer carries the name and stores the set.
    if (message->FindString("File", &name) != Y_OK) {
        if (fSaveWindow != nullptr) {
            fSaveWindow->Activate(true);
            return;
        }
        fSaveWindow = new VSaveFileSetWindow(this, fFileSetMenu, fProjectWindow != nullptr);
        return;
    }
    bool project = false;
    message->FindBool("IsProjFile", &project);
    // The project may have closed while the dialog was open; the set then becomes global instead
    // of being lost.
    project = project && fProjectWindow != nullptr;
    fModel.Lock();
    fFileSets.AddFileSet(name, project, fModel.SearchList());
    fModel.Unlock();
    BuildFileSetMenu();
    // The dialog quits by itself after sending its answer, so the pointer must not be used again.
    fSaveWindow = nullptr;
    if (project)
        SaveProjectFileSets();
}

void VFindPanel::SaveProjectFileSets()
{
    auto* window = dynamic_cast<VProjectWindow*>(fProjectWindow);
    if (window == nullptr)
        return;
    FileSetBlock block;
    // The project's sets are written together as one block, after an addition as well as after a
    // removal.
    fFileSets.FlattenProjectSets(&block);
    YMessage settings('SetD');
    settings.AddData("FileSet", kPrefsType, block.bytes.data(), ssize_t(block.bytes.size()));
    window->SetPrefs(&settings);
}

void VFindPanel::UseFileSet(YMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) != Y_OK || source == nullptr)
        return;
    // The label is the key for finding the set, so the menu must show the set names unchanged.
    VFileSet* set = fFileSets.FindFileSet(static_cast<YMenuItem*>(source)->Label());
    if (set == nullptr)
        return;
    // The model builds its own records from the paths in the set, so the set can be removed later
    // without touching the search list.
    fModel.UseFileSet(*set);
    SyncFromModel();
}

void VFindPanel::RemoveFileSetItem(YMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) == Y_OK && source != nullptr) {
        // The label has to be read before BuildFileSetMenu runs, as that deletes the very item
        // source points to.
        if (fFileSets.RemoveFileSet(static_cast<YMenuItem*>(source)->Label()))
            SaveProjectFileSets();
    }
    BuildFileSetMenu();
}

void VFindPanel::CloseSaveWindow()
{
    // Quit must be called with the window locked, and the lock goes away with the window, so no
    // Unlock follows.
    if (fSaveWindow != nullptr && fSaveWindow->Lock())
        fSaveWindow->Quit();
    fSaveWindow = nullptr;
}
