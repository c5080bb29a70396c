// The input half of YTermView: keys into the shell's byte sequences, mouse
// selection, copy and paste, drops, and the five handlers through which the
// window, the scroll bar, the timer and the shell reach the view. Every
// handler is bound with the window as looper, so all of this runs on the
// window's thread.

#include "YTermView.h"

#include "Entry.h"
#include "InterfaceDefs.h"
#include "Path.h"
#include "TermData.h"
#include "Window.h"
#include "YClipboard.h"
#include "YMessage.h"
#include "YTimer.h"
#include "ground/Kernel.h"
#include "ground/TypeCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The messages that SB::MessageReceived answers: two switch the output hold on and off, the third
// carries a pixel position to scroll to.
enum : uint32 {
    kHoldOutput = 100,
    kEndHold = 117,
    kScrollTo = 118,
};

// In microseconds: a held button is looked at twenty times a second, which also sets the pace of
// scrolling beyond the view's edge.
const bigtime_t kMouseTick = 50000;

// A path as the shell reads it back unchanged: plain paths as they are,
// any other in single quotes (a quote inside as '\'').
std::string ShellQuoted(const std::string& path)
{
    // An empty path is not plain, so it comes back as a pair of quotes and still counts as one
    // argument.
    bool plain = !path.empty();
    for (char c : path) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || strchr("/._-+,:@%=", c) != nullptr;
        if (!ok) {
            plain = false;
            break;
        }
    }
    if (plain)
        return path;
    // Inside single quotes the shell takes everything literally except the quote itself. So it's
    // becomes 'it'\''s': close, an escaped quote, open again.
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}   // namespace

// ---- attaching

void YTermView::AttachedToWindow()
{
    // Sets up in dependent order: the font gives the cell, the cell and the bounds give the grid,
    // and only then are the handlers bound and the first reports sent.
    MakeFocus(true);
    fFont = *yeb_fixed_font;
    MeasureFont();
    YMessage* name = new YMessage('fnam');
    name->AddString("", fFamilyAndStyle.c_str());
    fBossNode.PostMessage(name);
    SetViewColors(fTextForeground, fTextBackground);
    YRect bounds = Bounds();
    SetSize(std::max(1, int32((bounds.Width() + 1) / fCharWidth)),
        std::clamp(int32((bounds.Height() + 1) / fLineHeight), 1, int32(kTermLines)));
    // Set before ScheduleSizeReport below, which does nothing while this is false, and after the
    // first measuring, so that it doesn't ask the window for another size.
    fAttached = true;
    // The environment can set how many size reports a second may go to the shell; zero, a negative
    // number or text that is no number turns them off.
    if (const char* rate = getenv("WINCHRATE"))
        fControl.fRate = atof(rate);
    YLooper* looper = Window();
    // Drawn into a bitmap: nothing to bind.
    if (looper == nullptr)
        return;
    fDataNode.Bind(this, looper, "YTermView.data");
    // Connected to itself, because the Blinker keeps going by posting to its own node; the Mouser
    // below does the same with its ticks.
    fBlinker.fNode.Connect(fBlinker.fNode);
    looper->AddHandler(&fBlinker);
    looper->AddHandler(&fSB);
    looper->AddHandler(&fBoss);
    looper->AddHandler(&fControl);
    looper->AddHandler(&fMouser);
    fBlinker.fNode.Bind(&fBlinker, looper, "YTermView::blinker");
    // Starts the blink cycle: the Blinker answers each such message by scheduling the next, so
    // without this first one the cursor would not blink.
    fBlinker.fNode.PostMessage(uint32(0));
    fSB.fNode.Bind(&fSB, looper, "YTermView::scroller");
    fBoss.fNode.Bind(&fBoss, looper, "YTermView::boss");
    fControl.fNode.Bind(&fControl, looper, "YTermView::control");
    fMouser.fNode.Connect(fMouser.fNode);
    fMouser.fNode.Bind(&fMouser, looper, "YTermView::mouser");
    PostScrollState();
    // The shell learns the first grid as it learns every later one.
    ScheduleSizeReport();
}

void YTermView::DetachedFromWindow()
{
    YLooper* looper = Window();
    // Without a looper AttachedToWindow added no handlers, so there are none to remove.
    if (looper == nullptr)
        return;
    // These must be the same five handlers that AttachedToWindow adds.
    for (YHandler* handler : std::initializer_list<YHandler*>{&fBlinker, &fSB, &fBoss, &fControl, &fMouser})
        looper->RemoveHandler(handler);
    fAttached = false;
    // A paint tick still on its way is lost with the handler.
    fDamage.MakeEmpty();
    // Dropped together with the damage, so that a later attachment doesn't start with a scroll
    // left over from this one.
    fScrollStatePending = false;
    fPacer.TickArrived();
}

// The Blinker flips the cursor only in an active window. Restarting the blink gives a full
// interval before the first flip after the change.
void YTermView::WindowActivated(bool active)
{
    fActive = active;
    RestartBlink();
}

// The timer already running is not cancelled. It wakes the Blinker, which finds the new deadline
// still ahead and sleeps for the rest.
void YTermView::RestartBlink()
{
    fBlinker.fPhase = true;
    fBlinker.fNextBlink = system_time() + fBlinkInterval;
}

// The way to the shell for keys, pasted text and drops. Empty input sends no message, so callers
// may pass on an empty string unchecked.
void YTermView::SendInput(const void* bytes, size_t size)
{
    if (size == 0)
        return;
    fDataNode.PostMessage(make_term_data(bytes, size));
}

// ---- keys

std::string YTermView::KeySequence(int32 key, int32 modifiers, bool applicationCursorKeys, const char* bytes,
    int32 numBytes, int32 screenRows, int32* scrollLines)
{
    *scrollLines = 0;
    // The result has two forms: bytes for the shell, or an empty string with scrollLines set, when
    // the key moves the view instead. Positive counts go up towards earlier lines, negative ones
    // down.
    bool shift = (modifiers & Y_SHIFT_KEY) != 0;
    // The number sent is the key code plus 9, so key 2 gives 11 and key 13 gives 22.
    if (key >= 2 && key <= 13)
        return "\x1b[" + std::to_string(key + 9) + "~";
    switch (key) {
    case 31: return "\x1b[2~";
    case 32: return "\x1b[1~";
    case 53: return "\x1b[4~";
    // Shift turns this key and the next three cases into scrolling, by a screenful or by one line,
    // and the shell sees nothing of them.
    case 33:
        if (shift) {
            *scrollLines = screenRows;
            return "";
        }
        return "\x1b[5~";
    case 54:
        if (shift) {
            *scrollLines = -screenRows;
            return "";
        }
        return "\x1b[6~";
    case 87:
        if (shift) {
            *scrollLines = 1;
            return "";
        }
        return applicationCursorKeys ? "\x1bOA" : "\x1b[A";
    case 98:
        if (shift) {
            *scrollLines = -1;
            return "";
        }
        return applicationCursorKeys ? "\x1bOB" : "\x1b[B";
    case 99: return applicationCursorKeys ? "\x1bOC" : "\x1b[C";
    case 97: return applicationCursorKeys ? "\x1bOD" : "\x1b[D";
    case 71:
    case 91: return "\r";
    default: break;
    }
    // The keypad: with shift or num lock its own bytes, else moves.
    static const struct {
        int32 key;
        const char* sequence;
    } kKeypad[] = {
        {55, "\x1b[1~"}, {56, "\x1b[A"}, {57, "\x1b[5~"},
        {72, "\x1b[D"}, {73, "\x1b[G"}, {74, "\x1b[C"},
        {88, "\x1b[4~"}, {89, "\x1b[B"}, {90, "\x1b[6~"},
        {100, "\x1b[2~"}, {101, "\x1b[3~"},
    };
    // With shift or num lock the table is passed over and the key falls through to its own bytes
    // at the end.
    bool ownBytes = shift || (modifiers & Y_NUM_LOCK);
    for (const auto& pad : kKeypad) {
        if (pad.key == key && !ownBytes)
            return pad.sequence;
    }
    if (numBytes <= 0)
        return "";
    // A key's bytes: one for a plain key; a meta key (ESC first, put there
    // by the window's filter) and a UTF-8 character go as a whole.
    bool whole = numBytes > 1 && (bytes[0] == 0x1b || (uint8(bytes[0]) & 0xC0) == 0xC0);
    // A lead byte such as C3 sends the whole character, C3 A9; if the first byte is neither ESC
    // nor a lead byte, that byte alone is sent.
    return std::string(bytes, whole ? size_t(numBytes) : 1);
}

void YTermView::KeyDown(const char* bytes, int32 numBytes)
{
    // The key code and modifiers come from the message the window is handling. Without one both
    // stay 0, no special key matches, and the plain bytes are sent.
    YMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    int32 key = 0, modifiers = 0;
    if (message != nullptr) {
        message->FindInt32("key", &key);
        message->FindInt32("modifiers", &modifiers);
    }
    int32 scroll = 0;
    std::string sequence = KeySequence(key, modifiers, fApplicationCursorKeys, bytes, numBytes, fHeight, &scroll);
    if (scroll != 0)
        return ScrollByKeys(scroll);
    SendInput(sequence.data(), sequence.size());
}

// Moves nothing itself but posts the wanted position as a scroll state. Three lines up from 130 at
// a line height of 13 gives 91. The top is held at 0; the lower end is not limited here.
void YTermView::ScrollByKeys(int32 lines)
{
    float top = Bounds().top - float(lines) * fLineHeight;
    PostScrollState(int32(std::max(0.0f, top)));
}

// ---- mouse

int32 YTermView::CellAt(YPoint where) const
{
    int32 column = where.x < 0 ? 0 : int32(where.x / fCharWidth);
    int32 row = where.y < 0 ? 0 : int32(where.y / fLineHeight);
    // The cap is one past the last stored cell, so a click far to the right lands just after the
    // text, where cells read as spaces.
    column = std::min(column, int32(kTermLineCells));
    row = std::min(row, int32(kTermLines) - 1);
    return Position(row, column);
}

void YTermView::MouseUp(YPoint where)
{
    // The release point ends the selection, whatever the pointer does
    // later: also when the press is still on its way to the Mouser.
    fReleasedPress = fPressCount;
    fReleasePoint = where;
    // Acts only when the Mouser is already tracking. If the press has not reached it yet, the
    // press number and point saved above let it finish when it does.
    fMouser.Release(where);
}

// Passes the press on to the Mouser as a message, so that selection runs in one place. The
// window's current message is copied because it carries the buttons, modifiers and click count.
void YTermView::MouseDown(YPoint where)
{
    YMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    if (current == nullptr)
        return;
    // Asks for pointer events outside the view too, so a release there still reaches MouseUp.
    SetMouseEventMask(Y_POINTER_EVENTS);
    YMessage* press = new YMessage(*current);
    press->what = 'pres';
    // Presses are numbered so that the Mouser can tell whether the one it receives has been
    // released in the meantime.
    press->AddInt32("yeb:press", ++fPressCount);
    // In the view's coordinates, as the Mouser reads the pointer.
    press->RemoveName("where");
    press->AddPoint("where", where);
    fMouser.fNode.PostMessage(press);
}

YTermView::Mouser::Mouser(YTermView* view)
    : YHandler("YTermView::Mouser"), fView(view)
{
}

void YTermView::Mouser::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'pres': {
        YPoint where;
        // Values for a message that lacks these fields: a single click of the primary button
        // without modifiers.
        int32 buttons = Y_PRIMARY_MOUSE_BUTTON, modifiers = 0, clicks = 1;
        message->FindPoint("where", &where);
        message->FindInt32("buttons", &buttons);
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("clicks", &clicks);
        // Any other button sends text to the shell, the selection if there is one and the
        // clipboard otherwise, and starts no tracking.
        if (!(buttons & Y_PRIMARY_MOUSE_BUTTON)) {
            if (fView->fSelectionStart == fView->fSelectionEnd) {
                fView->Paste();
            } else {
                std::string text = fView->SelectedText();
                fView->SendInput(text.data(), text.size());
            }
            return;
        }
        int32 cell = fView->CellAt(where);
        int32 start = fView->fSelectionStart, end = fView->fSelectionEnd;
        // Shift extends only a selection that exists; without one it is a plain click that sets a
        // new anchor.
        fShiftExtend = (modifiers & Y_SHIFT_KEY) && start != end;
        if (fShiftExtend) {
            // The end farther from the click stays.
            int32 middle = start + (end - start) / 2;
            // With a selection from column 10 to 20 of one line the middle is 15: a click at 12
            // keeps the end at 20, a click at 18 keeps the start at 10.
            fAnchor = cell < middle ? end : start;
        } else {
            fAnchor = cell;
        }
        fDownPoint = where;
        fClicks = std::max(clicks, 1);
        fTracking = true;
        // Clicks go round in threes: remainder 1 selects by cell, 2 by word and 0 by line, so a
        // fourth click acts like the first. Word and line clicks needn't clear, since Track
        // replaces the selection at once.
        if (!fShiftExtend && fClicks % 3 == 1)
            fView->ClearSelection();
        int32 press = 0;
        message->FindInt32("yeb:press", &press);
        // The button was released before this message arrived. The pointer may have moved on
        // since, so tracking runs once with the saved point and no buttons, which also ends it.
        if (press != 0 && fView->fReleasedPress >= press) {
            Track(fView->fReleasePoint, 0);
            return;
        }
        Tick();
        return;
    }
    case 'tick':
        // A tick posted before the release can still arrive after it, and is dropped here.
        if (fTracking)
            Tick();
        return;
    default:
        YHandler::MessageReceived(message);
        return;
    }
}

void YTermView::Mouser::Tick()
{
    YPoint where;
    uint32 buttons = 0;
    fView->GetMouse(&where, &buttons, false);
    Track(where, buttons);
}

// Tracking with no buttons takes the final point into the selection and then stops.
void YTermView::Mouser::Release(YPoint where)
{
    if (fTracking)
        Track(where, 0);
}

void YTermView::Mouser::Track(YPoint where, uint32 buttons)
{
    YTermView* view = fView;
    YRect bounds = view->Bounds();
    int32 cell = view->CellAt(where);
    int32 mode = fClicks % 3;
    if (mode == 1) {
        // A plain click selects nothing until the pointer has moved at least two pixels, sideways
        // and down added together, so a slight tremor does not leave a cell selected.
        float distance = std::fabs(where.x - fDownPoint.x) + std::fabs(where.y - fDownPoint.y);
        if (distance >= 2 || fShiftExtend) {
            int32 low = std::min(fAnchor, cell), high = std::max(fAnchor, cell);
            // Select takes an exclusive end, and the + 1 includes the cell under the pointer.
            view->Select(low, high + 1);
        }
    } else if (mode == 2) {
        // Whole words: runs of non-space; cells past a line's end are spaces.
        auto isSpace = [view](int32 position) {
            int32 line = position >> 16, column = position & 0xFFFF;
            if (column >= view->LineLength(line))
                return true;
            char c = char(view->ReadCell(line, column) & 0xFF);
            return c == ' ' || c == 0;
        };
        int32 low = std::min(fAnchor, cell), high = std::max(fAnchor, cell);
        int32 start = low;
        // A space is not widened, so a double click on one selects that single cell.
        if (!isSpace(start)) {
            while ((start & 0xFFFF) > 0 && !isSpace(start - 1))
                start--;
        }
        int32 end = high;
        if (!isSpace(end)) {
            while ((end & 0xFFFF) < kTermLineCells - 1 && !isSpace(end + 1))
                end++;
        }
        view->Select(start, end + 1);
    } else {
        int32 low = std::min(fAnchor, cell) >> 16, high = std::max(fAnchor, cell) >> 16;
        // Whole lines run from the first column of the upper line to the first column of the line
        // after the lower one, so a copy includes the last line break.
        view->Select(Position(low, 0), Position(high + 1, 0));
    }
    // Beyond the top or the bottom, the view scrolls.
    if (!(buttons & Y_PRIMARY_MOUSE_BUTTON)) {
        // Without the primary button no further tick is posted, which ends the chain.
        fTracking = false;
        return;
    }
    if (where.y < bounds.top)
        view->ScrollByKeys(1);
    else if (where.y > bounds.bottom)
        view->ScrollByKeys(-1);
    // Keeps the chain going while the button is held. The pointer is read again on each tick, so a
    // still pointer beyond the edge keeps scrolling.
    YTimer::Post(fNode, new YMessage('tick'), kMouseTick);
}

// ---- copy, paste, drops

std::string YTermView::SelectedText() const
{
    std::string text;
    if (fSelectionStart == fSelectionEnd)
        return text;
    // Spaces are held back until another character follows them. At a line's end they are dropped,
    // so copied lines carry no padding; where the selection ends inside a line, they are kept.
    int32 pendingSpaces = 0;
    int32 position = fSelectionStart;
    while (position < fSelectionEnd) {
        int32 line = position >> 16, column = position & 0xFFFF;
        if (column >= kTermLineCells) {
            // Past the 255th column: the line ends.
            pendingSpaces = 0;
            text += '\n';
            position = Position(line + 1, 0);
            continue;
        }
        char c = ' ';
        // Cells past the stored length count as spaces and are not read.
        if (column < LineLength(line)) {
            c = char(ReadCell(line, column) & 0xFF);
            if (c == 0)
                c = ' ';
        }
        if (c == ' ') {
            pendingSpaces++;
        } else {
            text.append(size_t(pendingSpaces), ' ');
            pendingSpaces = 0;
            text += c;
        }
        position++;
    }
    text.append(size_t(pendingSpaces), ' ');
    return text;
}

// An empty selection returns before the clipboard is touched, so its contents survive. The lock is
// the last condition, which means no early return leaves it held.
void YTermView::CopySelection()
{
    std::string text = SelectedText();
    if (text.empty() || yeb_clipboard == nullptr || !yeb_clipboard->Lock())
        return;
    yeb_clipboard->Clear();
    yeb_clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, text.data(), ssize_t(text.size()));
    yeb_clipboard->Commit();
    yeb_clipboard->Unlock();
}

void YTermView::Paste()
{
    if (yeb_clipboard == nullptr || !yeb_clipboard->Lock())
        return;
    const void* data = nullptr;
    ssize_t size = 0;
    // The text is copied while the lock is held, because the found data belongs to the clipboard,
    // and it is sent only after the unlock.
    std::string text;
    if (yeb_clipboard->Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK && size > 0)
        text.assign(static_cast<const char*>(data), size_t(size));
    yeb_clipboard->Unlock();
    SendInput(text.data(), text.size());
}

// Text in the drop goes to the shell as it is; otherwise the dropped files are typed as quoted
// paths separated by spaces. No line break is added, so the user can still edit the command.
void YTermView::HandleDrop(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK) {
        SendInput(data, size_t(size));
        return;
    }
    std::string paths;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        YPath path(&ref);
        // A reference that gives no path is skipped without ending the loop, which stops at the
        // first missing index.
        if (path.InitCheck() != Y_OK)
            continue;
        if (!paths.empty())
            paths += ' ';
        paths += ShellQuoted(path.Path());
    }
    SendInput(paths.data(), paths.size());
}

// ---- the handlers

YTermView::Blinker::Blinker(YTermView* view)
    : fView(view)
{
}

void YTermView::Blinker::MessageReceived(YMessage* message)
{
    // Returns without scheduling another wake-up, so the blink cycle ends with its input.
    if (message->what == RNODE_END_OF_INPUT)
        return;
    YTermView* view = fView;
    // Paint ticks share this handler but must return before the timer call below, or each would
    // start a second blink cycle.
    if (message->what == kTermPaintTick) {
        // Output gathered while it flooded: painted at the frame's end.
        view->fPacer.TickArrived();
        view->PaintDamage();
        return;
    }
    bigtime_t now = system_time();
    bigtime_t interval = view->fBlinkInterval;
    // With blinking off, the handler still wakes once a second, and so notices when an interval is
    // set again.
    if (interval == 0) {
        fNextBlink = now + 1000000;
    } else if (now >= fNextBlink) {
        fNextBlink = now + interval;
        // An inactive window keeps its cursor as it is, while the deadline moves on regardless.
        if (view->fActive) {
            fPhase = !fPhase;
            view->SetCursorShown(fPhase);
            view->FlushLineCache();
        }
    }
    // Sleeps until the next deadline, but for at least 5 milliseconds, so a very short interval
    // can't keep the window's thread busy.
    YTimer::Post(fNode, new YMessage(uint32(0)), std::max<bigtime_t>(fNextBlink - now, 5000));
}

YTermView::SB::SB(YTermView* view, const RNode& node)
    : RNodeHandler(node), fView(view)
{
}

void YTermView::SB::MessageReceived(YMessage* message)
{
    YTermView* view = fView;
    switch (message->what) {
    case kHoldOutput:
        view->SetOutputHold(true);
        return;
    case kEndHold: {
        view->SetOutputHold(false);
        // Once the hold ends, the position the view was left at is posted as the new scroll state.
        view->PostScrollState(int32(view->Bounds().top));
        return;
    }
    case kScrollTo: {
        int32 y = 0;
        if (message->FindInt32("", &y) == Y_OK)
            view->ScrollTo(0, float(std::max(y, 0)));
        return;
    }
    default:
        return;
    }
}

YTermView::Boss::Boss(YTermView* view, const RNode& node)
    : RNodeHandler(node), fView(view)
{
}

void YTermView::Boss::MessageReceived(YMessage* message)
{
    fView->HandleBoss(message);
}

// Answers requests from the window. Several take a value of 0 as a question and reply through
// fBossNode with the present one.
void YTermView::HandleBoss(YMessage* message)
{
    switch (message->what) {
    // The codes are columns times rows: 80 x 24 = 1920, 80 x 25 = 2000, 132 x 24 = 3168 and 132 x
    // 25 = 3300.
    case 1920:
    case 2000:
    case 3168:
    case 3300: {
        int32 columns = message->what >= 3000 ? 132 : 80;
        int32 rows = (message->what == 1920 || message->what == 3168) ? 24 : 25;
        FlushLineCache();
        SetSize(columns, rows);
        FollowCursor();
        AskForSize();
        ScheduleSizeReport();
        Invalidate();
        return;
    }
    case 'tabs': {
        int32 width = 0;
        message->FindInt32("", &width);
        if (width != 0) {
            SetTabWidth(width);
            return;
        }
        YMessage* reply = new YMessage(*message);
        // The copy still holds the 0 that was asked with; it is removed so that the reply carries
        // a single unnamed value.
        reply->RemoveName("");
        reply->AddInt32("", fTabWidth);
        fBossNode.PostMessage(reply);
        return;
    }
    case 'fnam': {
        const char* name = nullptr;
        if (message->FindString("", &name) == Y_OK)
            SetFontFamily(name);
        // The reply goes out whether or not the change worked and names the font in use, so a
        // refused name is answered with the old one.
        YMessage* reply = new YMessage('fnam');
        reply->AddString("", fFamilyAndStyle.c_str());
        fBossNode.PostMessage(reply);
        return;
    }
    case 'fsiz': {
        float size = 0;
        message->FindFloat("", &size);
        if (size != 0) {
            SetFontSize(size);
            return;
        }
        YMessage* reply = new YMessage(*message);
        reply->RemoveName("");
        reply->AddFloat("", fFont.Size());
        fBossNode.PostMessage(reply);
        return;
    }
    case 'edit': {
        // Stays false when the clipboard can't be locked, so the reply goes out in any case.
        bool clip = false;
        if (yeb_clipboard != nullptr && yeb_clipboard->Lock()) {
            clip = yeb_clipboard->Data()->HasData("text/plain", Y_MIME_TYPE);
            yeb_clipboard->Unlock();
        }
        YMessage* reply = new YMessage('edit');
        reply->AddBool("sel", fSelectionStart != fSelectionEnd);
        reply->AddBool("clip", clip);
        fBossNode.PostMessage(reply);
        return;
    }
    case 'copy':
        CopySelection();
        return;
    case 'pste':
        Paste();
        return;
    case 'sela': {
        // Looks from the bottom for the last line with content. If there is none, last stays -1,
        // the range is empty and the selection is cleared.
        int32 last = -1;
        for (int32 line = kTermLines - 1; line >= 0; line--) {
            if (LineLength(line) > 0) {
                last = line;
                break;
            }
        }
        Select(Position(0, 0), Position(last + 1, 0));
        return;
    }
    case 'clrh':
        // The selection goes first, since its positions point into the lines erased next. Cursor,
        // top line and scroll position then all return to 0 together, so that they agree with the
        // emptied store.
        ClearSelection();
        FlushLineCache();
        EraseLines(0, kTermLines);
        fCursorRow = 0;
        fCursorColumn = 0;
        fTopLine = 0;
        ScrollTo(0, 0);
        SetCursorShown(true);
        FlushLineCache();
        PostScrollState();
        Invalidate();
        return;
    case 'pref': {
        int32 request = 0;
        message->FindInt32("YTermView", &request);
        if (uint32(request) == 'get') {
            uint8 block[kTermPrefBlockSize];
            GetPreferences(block);
            YMessage* reply = new YMessage(*message);
            reply->RemoveName("");
            add_term_data(reply, block, kTermPrefBlockSize);
            fBossNode.PostMessage(reply);
            return;
        }
        std::string block;
        // ApplyPreferences reads at fixed offsets without a length, so a block of any other size
        // is refused whole.
        if (!find_term_data(message, &block) || block.size() != kTermPrefBlockSize)
            return;
        FlushLineCache();
        ApplyPreferences(uint32(request), reinterpret_cast<const uint8*>(block.data()));
        FlushLineCache();
        return;
    }
    case 'sync':
        // Sent back unchanged when its turn comes, so the sender can tell that this handler has
        // reached it.
        fBossNode.PostMessage(new YMessage(*message));
        return;
    case 'data': {
        std::string bytes;
        if (find_term_data(message, &bytes))
            SendInput(bytes.data(), bytes.size());
        return;
    }
    case Y_MIME_DATA:
    case Y_SIMPLE_DATA:
        HandleDrop(message);
        return;
    case Y_MOUSE_WHEEL_CHANGED: {
        // Each step of the wheel scrolls three lines, as in the kit's views,
        // through the same scroller as Shift+Page Up.
        float dy = 0;
        message->FindFloat("yeb:wheel_delta_y", &dy);
        // Rounding an infinite or undefined value has no defined result, so those are dropped. A
        // step of 1 becomes -3 lines, which moves the view down.
        if (std::isfinite(dy) && dy != 0)
            ScrollByKeys(-int32(std::lround(dy * 3)));
        return;
    }
    default:
        return;
    }
}

YTermView::Control::Control(YTermView* view, const RNode& node)
    : RNodeHandler(node), fView(view)
{
}

void YTermView::Control::MessageReceived(YMessage* message)
{
    YTermView* view = fView;
    switch (message->what) {
    case 'Gr&c': {
        // Rows come before columns, then the size in pixels: 80 by 24 with cells of 7 by 13 gives
        // 24, 80, 560, 312. The values are read when asked for, so they show the grid as it is at
        // that moment.
        uint16 record[4] = {uint16(view->fHeight), uint16(view->fWidth),
            uint16(float(view->fWidth) * view->fCharWidth), uint16(float(view->fHeight) * view->fLineHeight)};
        YMessage* reply = new YMessage('Gr&c');
        add_term_data(reply, record, sizeof(record));
        fNode.PostMessage(reply);
        return;
    }
    case 'pref':
        view->fBossNode.PostMessage(new YMessage(*message));
        return;
    default:
        return;
    }
}

// Limits how often the shell is told of a new size. The first change posts one delayed message,
// and further changes within the delay add none. The message carries no size; the grid is read
// when 'Gr&c' asks for it.
void YTermView::ScheduleSizeReport()
{
    if (fControl.fRate <= 0 || !fAttached)
        return;
    bigtime_t now = system_time();
    if (now < fControl.fNextReport)
        return;
    // The rate is in reports per second and the delay in microseconds: a rate of 2 gives 500000.
    bigtime_t delay = bigtime_t(1000000 / fControl.fRate);
    YTimer::Post(fControlNode, new YMessage('sigW'), delay);
    fControl.fNextReport = now + delay;
}
