/*
 * Shows the installer's activity log as a scrolling list in a window of its own. The window adds
 * one view, which on attachment puts a list in a scroller; the list, once attached in turn, reads
 * the log from start to end and makes a row of each entry that the logging flags let through. A
 * row keeps its entry as a message and takes the text out anew whenever it draws or is asked for
 * its report.
 */
#include "manager/LogWindow.h"

#include "Font.h"
#include "ScrollView.h"
#include "installer/LogFile.h"
#include "installer/Settings.h"

namespace pellam {

namespace {

constexpr float kRowHeight = 80;

struct Lines {
    std::string timestamp;
    std::string headline;
    std::string first;
    std::string second;
};

// Copies the found texts into strings, so the result does not depend on the entry staying alive. A
// missing timestamp or detail leaves its line empty, and callers treat an empty headline as
// nothing to show. A package name is looked up only for kinds above 5.
Lines LinesOf(const YMessage& entry)
{
    Lines lines;
    const char* text = nullptr;
    if (entry.FindString("timestamp", &text) == Y_OK && text != nullptr)
        lines.timestamp = text;
    const char* package = "";
    if (entry.what > 5 && entry.FindString("pkgname", &package) != Y_OK)
        package = "";
    lines.headline = installer::LogFile::EntryText((int32)entry.what, package);
    if (lines.headline.size() > 511)
        lines.headline.resize(511);
    if (entry.FindString("strings", 0, &text) == Y_OK && text != nullptr)
        lines.first = text;
    if (entry.FindString("strings", 1, &text) == Y_OK && text != nullptr)
        lines.second = text;
    return lines;
}

}   // namespace

// #pragma mark - LogEntry

LogEntry::LogEntry() : YListItem(0, true)
{
    SetHeight(kRowHeight);
}

LogEntry::~LogEntry() = default;

void LogEntry::SetMessage(std::unique_ptr<YMessage> entry)
{
    fEntry = std::move(entry);
}

bool LogEntry::IsShown(int32 kind)
{
    int32 bit = installer::LogFile::KindBit(kind);
    if (bit == 0)
        return false;
    // -1 has all bits set, so without loaded settings each kind that has a bit is shown. With
    // flags 5 (binary 101), a kind whose bit is 4 is shown and one whose bit is 2 is not.
    int32 flags = -1;
    if (installer::gSettings != nullptr)
        installer::gSettings->settings.FindInt32("logging/flags", &flags);
    return (flags & bit) != 0;
}

// Can only raise the height: a row at the constructor's 80 stays there, since the larger of 80 and
// 42 is 80.
void LogEntry::Update(YView*, const YFont*)
{
    // The two detail lines end 36 below the top.
    SetHeight(std::max(Height(), 42.0f));
}

std::string LogEntry::ReportedText() const
{
    if (fEntry == nullptr)
        return std::string();
    Lines lines = LinesOf(*fEntry);
    if (lines.headline.empty())
        return std::string();
    std::string text = lines.timestamp + "  " + lines.headline;
    for (const std::string& line : {lines.first, lines.second})
        if (!line.empty())
            text += "  " + line;
    return text;
}

void LogEntry::DrawItem(YView* owner, YRect frame, bool)
{
    if (fEntry == nullptr)
        return;
    owner->SetFontSize(yeb_plain_font->Size());
    Lines lines = LinesOf(*fEntry);
    if (lines.headline.empty())
        return;
    owner->SetLowColor(200, 200, 200);
    owner->FillRect(YRect(frame.left + 1, frame.top + 1, frame.left + 144, frame.bottom), Y_SOLID_LOW);
    owner->SetFontSize(12);
    owner->SetHighColor(0, 0, 0);
    owner->StrokeLine(frame.LeftBottom(), frame.RightBottom());
    owner->StrokeLine(YPoint(frame.left + 145, frame.top), YPoint(frame.left + 145, frame.bottom),
        Y_MIXED_COLORS);
    owner->DrawString(lines.timestamp.c_str(), YPoint(frame.left + 5, frame.top + 16));
    owner->SetFontSize(10);
    owner->SetHighColor(255, 0, 0);
    owner->DrawString(lines.headline.c_str(), YPoint(frame.left + 150, frame.top + 14));
    owner->SetHighColor(66, 66, 255);
    if (!lines.first.empty())
        owner->DrawString(lines.first.c_str(), YPoint(frame.left + 175, frame.top + 26));
    if (!lines.second.empty())
        owner->DrawString(lines.second.c_str(), YPoint(frame.left + 175, frame.top + 36));
    owner->SetHighColor(0, 0, 0);
    owner->SetLowColor(owner->ViewColor());
}

// #pragma mark - LogListView

LogListView::LogListView(YRect frame)
    :
    YListView(frame, "listview", Y_SINGLE_SELECTION_LIST, Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE)
{
    SetFontSize(34.0f);
}

void LogListView::AttachedToWindow()
{
    YListView::AttachedToWindow();
    installer::LogFile log;
    while (std::unique_ptr<YMessage> entry = log.NextEntry()) {
        // The kind is read before SetMessage takes the entry over, because the move leaves this
        // pointer null.
        int32 kind = (int32)entry->what;
        if (!LogEntry::IsShown(kind))
            continue;
        auto* row = new LogEntry;
        row->SetMessage(std::move(entry));
        AddItem(row);
    }
    SetViewColor(230, 230, 230);
    MakeFocus(true);
    if (CountItems() > 0) {
        Select(CountItems() - 1);
        ScrollToSelection();
    }
    FrameResized(Bounds().Width(), Bounds().Height());
}

// #pragma mark - LogView

LogView::LogView(YRect frame) : YView(frame, "logview", Y_FOLLOW_ALL, Y_WILL_DRAW) {}

void LogView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(230, 230, 230);
    // The list leaves 14 pixels on its right for the vertical bar: in bounds from 0 to 420 the
    // inset gives 12 to 408, and the list ends at 394.
    YRect listFrame = Bounds().InsetByCopy(12, 12);
    listFrame.right -= 14;
    auto* list = new LogListView(listFrame);
    AddChild(new YScrollView("scroller", list, Y_FOLLOW_ALL, 0, false, true, Y_FANCY_BORDER));
    list->FrameResized(listFrame.Width(), listFrame.Height());
}

// #pragma mark - LogWindow

LogWindow::LogWindow(YRect)
    :
    YWindow(YRect(0, 0, 420, 280), "Pellam Log", Y_TITLED_WINDOW, 0)
{
    // The rectangle passed in is not used; the window opens at a fixed 420 by 280.
    Lock();
    AddChild(new LogView(Bounds()));
    SetSizeLimits(320, 480, 106, 8192);
    Unlock();
}

bool LogWindow::QuitRequested()
{
    return true;
}

}   // namespace pellam
