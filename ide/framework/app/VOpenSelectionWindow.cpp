/*
 * Takes a file name from the user and sends it to the application as an 'OpSt' message, without
 * searching itself. Between runs it keeps only the extension: the constructor reads it into the
 * name field and the destructor writes back the one found there. Each edit of the field turns Open
 * on or off, and each activation selects the base name again. Closing is done in two steps: the
 * window hides and sends 'OpCC', and IDEApp::OpenSelectionClosed then quits it, which runs the
 * destructor.
 */
#include "VOpenSelectionWindow.h"

#include "IDEMenus.h"
#include "PrefsRecords.h"
#include "VKeyFilter.h"
#include "VSettingsStore.h"
#include "VTextView.h"

#include "Button.h"
#include "CheckBox.h"
#include "Cursor.h"
#include "Font.h"
#include "Screen.h"
#include "ScrollView.h"
#include "StringView.h"
#include "YApplication.h"
#include "YMessage.h"

#include "YByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const rgb_color kGrey = {235, 235, 235, 255};
constexpr int32 kNameBytes = 63;
// A stored record with another version is not read, so this must change whenever the layout of the
// record does.
constexpr int32 kVersion = 7;
const char* const kRecordName = "OpenSelection";

} // namespace

void VOpenSelectionWindow::ReadExtension(char extension[64])
{
    uint8 record[kRecordSize] = {};
    // Goes in as the room in the buffer and comes back as the size of the stored record. Only an
    // exact match is accepted; otherwise version stays 0 and the extension falls back to ".h".
    int32 size = kRecordSize;
    int32 version = 0;
    if (VSettingsStore::ReadData(kRecordName, kWindowPrefsType, record, &size) == Y_OK && size == kRecordSize)
        version = int32(read_be32(record));
    if (version != kVersion) {
        std::strcpy(extension, ".h");
        return;
    }
    std::memcpy(extension, record + 4, 64);
    // Ends the text even if the stored 64 bytes hold no terminator. The caller's buffer must have
    // room for all 64.
    extension[63] = '\0';
}

void VOpenSelectionWindow::WriteExtension(const char* text)
{
    // The zeroed record supplies the terminator: strncpy writes at most 63 bytes from offset 4, so
    // byte 67, the last one, stays 0.
    uint8 record[kRecordSize] = {};
    write_be32(record, uint32(kVersion));
    // Only the last extension is kept: "data.tar.gz" stores ".gz". A name without a dot stores an
    // empty extension, and the field then starts empty the next time.
    const char* dot = std::strrchr(text, '.');
    if (dot != nullptr)
        std::strncpy(reinterpret_cast<char*>(record + 4), dot, 63);
    VSettingsStore::WriteData(kRecordName, kWindowPrefsType, record, kRecordSize);
}

VOpenSelectionWindow::VOpenSelectionWindow()
    : YWindow(YRect(0, 0, 280, 90), "Open Selection", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE)
{
    auto* top = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    top->SetViewColor(kGrey);
    top->SetLowColor(kGrey);
    AddChild(top);

    auto* label = new YStringView(YRect(20, 10, 55, 26), "Open", "Open:", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    label->SetFont(yeb_bold_font);
    // The whole label in this system's wider bold font, moved left as far
    // as it must to end clear of the name field.
    float width = std::ceil(label->StringWidth(label->Text()));
    // The label's frame runs from 20 to 55 and the name field starts at 60. A text 45 wide would
    // end at 64, so right is held at 58 and the left edge moves to 14. A text 37 wide ends at 56
    // and keeps its left edge at 20.
    if (width > label->Bounds().Width() + 1) {
        float right = std::max(label->Frame().right, std::min(label->Frame().left + width - 1, 58.0f));
        label->MoveTo(std::min(label->Frame().left, right - width + 1), label->Frame().top);
        label->ResizeTo(width - 1, label->Bounds().Height());
    }
    label->SetViewColor(kGrey);
    label->SetLowColor(kGrey);
    top->AddChild(label);

    YRect frame(60, 10, 260, 25);
    fName = new VTextView(frame.OffsetToCopy(0, 0), "Name", Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE);
    fName->MoveTo(frame.LeftTop());
    fName->SetFontAndColor(yeb_bold_font);
    fName->SetMaxBytes(kNameBytes);
    fName->SetWordWrap(false);
    // Sent when the text changes; MessageReceived uses it to keep Open in step with the field.
    fName->SetModificationMessage('TXCh');
    top->AddChild(new YScrollView("box", fName, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER));

    fSystemTree = new YCheckBox(YRect(60, 30, 260, 45), "SysSearch", "Search only in the System Tree.",
        new YMessage('CBCh'), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    fSystemTree->SetViewColor(kGrey);
    fSystemTree->SetLowColor(kGrey);
    top->AddChild(fSystemTree);

    fOpen = new YButton(YRect(180, 60, 260, 80), "OK", "Open", new YMessage('OKOk'), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    fOpen->SetViewColor(kGrey);
    top->AddChild(fOpen);
    fOpen->SetTarget(this);
    SetDefaultButton(fOpen);

    auto* cancel = new YButton(YRect(80, 60, 160, 80), "Cancel", "Cancel", new YMessage('CANc'),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    cancel->SetViewColor(kGrey);
    top->AddChild(cancel);
    cancel->SetTarget(this);

    char extension[64];
    ReadExtension(extension);
    fName->SetText(extension);
    // The caret goes in front of the extension, so the typed name lands before it.
    fName->Select(0, 0);
    // Set by hand once, since no 'TXCh' message has been handled yet.
    fOpen->SetEnabled(fName->TextLength() > 0);
    fName->MakeFocus(true);
    AddCommonFilter(new VTextKeyFilter(this, 1));

    const YRect screen = YScreen(this).Frame();
    // Whole pixels: a half-pixel origin draws the edges differently run to run.
    MoveTo(std::floor((screen.Width() - Frame().Width()) / 2), std::floor((screen.Height() - Frame().Height()) / 2));
}

VOpenSelectionWindow::~VOpenSelectionWindow()
{
    // The text is still there because child views are deleted after this body, in the base class's
    // destructor.
    WriteExtension(fName->Text());
}

void VOpenSelectionWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'TXCh':
        fOpen->SetEnabled(fName->TextLength() > 0);
        return;
    case 'OKOk': {
        // The button's state follows the text only once 'TXCh' has been handled, so the length is
        // checked here too.
        if (fName->TextLength() == 0)
            return;
        YMessage open('OpSt');
        open.AddString("File", fName->Text());
        open.AddBool("Tree", fSystemTree->Value() == Y_CONTROL_ON);
        // The window stays open after sending, so another name can be tried.
        yeb_app_messenger.SendMessage(&open);
        return;
    }
    case 'CANc':
        PostMessage(Y_QUIT_REQUESTED);
        return;
    case 'CBCh':
        return;
    default:
        if (!HandleCommonCommand(message, this))
            YWindow::MessageReceived(message);
    }
}

bool VOpenSelectionWindow::QuitRequested()
{
    // The application holds a pointer to this window. Returning false leaves the deletion to
    // OpenSelectionClosed, which clears that pointer first; a window deleting itself here would
    // leave it dangling.
    yeb_app_messenger.SendMessage(uint32('OpCC'));
    Hide();
    return false;
}

void VOpenSelectionWindow::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
    if (!active)
        return;
    // The base name is selected, so typing keeps the extension.
    const char* text = fName->Text();
    const char* dot = std::strrchr(text, '.');
    // In "main.h" the dot is at 4, so "main" is selected; with ".h" alone the selection is empty
    // and sits at the start. A name without a dot is selected whole.
    fName->Select(0, dot != nullptr ? int32(dot - text) : fName->TextLength());
    fName->MakeFocus(true);
    YPoint where;
    uint32 buttons;
    // Reads the mouse's present state without taking waiting mouse messages from the queue. Over
    // the name field the cursor is left alone, so the hand does not replace the field's own.
    fName->GetMouse(&where, &buttons, false);
    if (!fName->Bounds().Contains(where))
        yeb_app->SetCursor(Y_HAND_CURSOR);
}
