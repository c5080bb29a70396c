/*
 * Builds a scrolling window of page views and waits, on the calling thread, for the user's answer.
 * Each page view takes over the pictures of one spooled page when it is made and draws them scaled
 * to whatever size the window's layout gives it. A new size, zoom or fit goes through Layout,
 * which places the pages, sets the scroll bars and marks the window as changing with the time.
 * Drawing reads that mark and leaves the pictures out; the pulse of each page adds them later. The
 * answer travels from a message through fAnswer and the semaphore fDone to Go, which ends the
 * window.
 */
#include "Preview.h"

#include "DialogBase.h"
#include "Driver.h"

#include "MenuField.h"
#include "MenuItem.h"
#include "Picture.h"
#include "PopUpMenu.h"
#include "Region.h"
#include "Screen.h"
#include "ScrollBar.h"
#include "SpoolReader.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"
#include "YMessageFilter.h"
#include "YMessenger.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace inkara {

namespace {

// In microseconds, measured from the last Layout.
constexpr bigtime_t kStill = 250000;
// Added to the right of and below every page, the last one of a row or column too, so page width
// plus gap is the step between columns.
constexpr float kGap = 4;

// Keys typed into the zoom field: digits, the point, space and the
// editing and moving keys; anything goes with the command key.
class ZoomKeyFilter : public YMessageFilter {
public:
    // Installed as a common filter of the window, so it sees key presses meant for other views as
    // well and has to let those through.
    explicit ZoomKeyFilter(PRWindow* window) : YMessageFilter(Y_KEY_DOWN), fWindow(window) {}

    filter_result Filter(YMessage* message, YHandler** target) override
    {
        auto* size = dynamic_cast<YTextControl*>(fWindow->FindView("tc:size"));
        // Keys come to the window, which hands them to its focus.
        YHandler* handler = *target == fWindow ? fWindow->CurrentFocus() : *target;
        // Only keys bound for the zoom field's inner text view are judged. The control itself is
        // not the handler that gets them, hence the comparison with TextView().
        if (size == nullptr || handler == nullptr || handler != size->TextView())
            return Y_DISPATCH_MESSAGE;
        int32 modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        if (modifiers & Y_COMMAND_KEY)
            return Y_DISPATCH_MESSAGE;
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) != Y_OK || bytes == nullptr)
            return Y_DISPATCH_MESSAGE;
        // The first byte decides. A character of several UTF-8 bytes starts above 127, is in none
        // of the lists and is dropped.
        uint8 c = uint8(bytes[0]);
        static const uint8 kControls[] = {1, 4, 5, 8, 9, 10, 11, 12, 16, 27, 28, 29, 30, 31, 127};
        bool passes = (c >= '0' && c <= '9') || c == '.' || c == ' '
            || std::find(std::begin(kControls), std::end(kControls), c) != std::end(kControls);
        return passes ? Y_DISPATCH_MESSAGE : Y_SKIP_MESSAGE;
    }

private:
    PRWindow* fWindow;
};

}   // namespace

// ---- a page

PRView::PRView(Driver* driver, int32 pageIndex)
    : YView(YRect(0, 0, 0, 0), nullptr, Y_FOLLOW_NONE, Y_WILL_DRAW | Y_PULSE_NEEDED | Y_SUBPIXEL_PRECISE),
      fDriver(driver),
      fPageIndex(pageIndex)
{
    std::vector<SpoolRecord> records;
    // A page that cannot be read stays empty.
    if (driver->ReadPageRecords(pageIndex, &records) != Y_OK)
        return;
    for (SpoolRecord& record : records) {
        if (record.picture == nullptr)
            continue;
        // The three vectors grow together, and only for records with a picture, so one index finds
        // a record's point, area and picture in DrawPage.
        fPoints.push_back(record.where);
        fRects.push_back(record.area);
        // The view owns the picture from here on, as the record gives it up; the destructor
        // deletes it.
        fPictures.push_back(record.picture.release());
    }
    fPictureCount = int32(fPictures.size());
}

PRView::~PRView()
{
    for (YPicture* picture : fPictures)
        delete picture;
}

void PRView::MouseMoved(YPoint, uint32 transit, const YMessage*)
{
    // Acts once on entering, not on each move, so the window gets one message for each page the
    // mouse comes to.
    if (transit != Y_ENTERED_VIEW || Window() == nullptr)
        return;
    YMessage page('npge');
    page.AddInt32("page", fPageIndex + 1);
    Window()->PostMessage(&page);
}

// Notes in fNeedsPictureDrawing whether the pictures were left out, which is what Pulse goes by
// later. Outside a PRWindow the page is drawn in full.
void PRView::Draw(YRect)
{
    auto* window = dynamic_cast<PRWindow*>(Window());
    fNeedsPictureDrawing = window != nullptr && window->Changing();
    DrawPage(!fNeedsPictureDrawing);
}

// Fills in the pictures a Draw left out once the layout has rested for kStill. Every new Layout
// moves ChangeTime and so starts the wait again.
void PRView::Pulse()
{
    auto* window = dynamic_cast<PRWindow*>(Window());
    if (!fNeedsPictureDrawing || window == nullptr || system_time() - window->ChangeTime() < kStill)
        return;
    fNeedsPictureDrawing = false;
    // The first page to get here clears the mark for the whole window. The other pages still fill
    // in, because each goes by its own fNeedsPictureDrawing.
    window->SetChanging(false);
    DrawPage(true);
    // This drawing happens outside an update, so the buffered commands are sent at once.
    Flush();
}

// Draws white paper, the pictures if wanted, then the margin lines and the frame on top. Called
// from Draw and from Pulse, so it sets up scale, clipping and drawing mode itself.
void PRView::DrawPage(bool withPictures)
{
    const YRect paper = fDriver->PaperRect();
    const YRect printable = fDriver->PrintableRect();
    const YRect bounds = Bounds();
    // View pixels for one paper unit: a paper 612 wide in a view 306 wide gives 0.5. A paper
    // without width gives 1 instead of a division by zero.
    const float s = paper.Width() > 0 ? bounds.Width() / paper.Width() : 1;
    SetScale(1);
    ConstrainClippingRegion(nullptr);
    SetDrawingMode(Y_OP_COPY);
    SetHighColor(255, 255, 255, 255);
    FillRect(bounds);
    if (withPictures && s > 0) {
        const float k = fDriver->Scale() * 0.01f;
        // Pictures shrink or grow by the job's scale k on top of the page's s. Positions that must
        // not follow k are divided by it below: with s 0.5 and k 0.5, a left edge of 36 becomes
        // 72, and 72 x 0.25 is 18, the same as 36 x 0.5.
        SetScale(s * k);
        for (size_t i = 0; i < fPictures.size(); i++) {
            YRect area = fRects[i];
            area.OffsetTo(fPoints[i]);
            area.OffsetBy(printable.LeftTop());
            area = area & printable;
            // An area wholly outside the printable rectangle leaves an inverted rectangle after
            // the intersection, and its picture is skipped.
            if (!(area.left <= area.right && area.top <= area.bottom))
                continue;
            // In the view's scaled units.
            YRegion clip(YRect(area.left / k, area.top / k, area.right / k + 1, area.bottom / k + 1));
            ConstrainClippingRegion(&clip);
            // Dividing the printable corner by k keeps the margin at its paper size, while the
            // record's own point is scaled together with the picture.
            DrawPicture(fPictures[i], YPoint(printable.left / k + fPoints[i].x, printable.top / k + fPoints[i].y));
        }
        // The lines below are given in plain view pixels and run over the margins, so neither the
        // scale nor the last picture's clipping may stay.
        SetScale(1);
        ConstrainClippingRegion(nullptr);
    }
    // The printable area's edges, dotted, across the whole view.
    SetHighColor(128, 128, 128, 255);
    SetPenSize(1);
    const float left = printable.left * s, right = printable.right * s;
    const float top = printable.top * s, bottom = printable.bottom * s;
    StrokeLine(YPoint(bounds.left, top), YPoint(bounds.right, top), Y_MIXED_COLORS);
    StrokeLine(YPoint(bounds.left, bottom), YPoint(bounds.right, bottom), Y_MIXED_COLORS);
    StrokeLine(YPoint(left, bounds.top), YPoint(left, bounds.bottom), Y_MIXED_COLORS);
    StrokeLine(YPoint(right, bounds.top), YPoint(right, bounds.bottom), Y_MIXED_COLORS);
    // The frame, two pixels at the bottom and on the right.
    SetHighColor(0, 0, 0, 255);
    StrokeRect(bounds);
    StrokeLine(YPoint(bounds.left + 1, bounds.bottom - 1), YPoint(bounds.right - 1, bounds.bottom - 1));
    StrokeLine(YPoint(bounds.right - 1, bounds.top + 1), YPoint(bounds.right - 1, bounds.bottom - 1));
}

// ---- the window

PRWindow::PRWindow(Driver* driver)
    : YWindow(YRect(0, 0, 210, 297), "Preview", Y_DOCUMENT_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL, Y_NOT_MINIMIZABLE),
      fDriver(driver),
      fDone(create_sem(0, "PRWindow"))
{
    // The same quarter second as kStill. Pictures appear at the first pulse after the wait has
    // passed, so somewhat later than kStill.
    SetPulseRate(250000);
    MoveTo(8, 28);
    YRect screen = YScreen().Frame();
    // Leaves 4 pixels free at the right and the bottom: on a screen whose right edge is 1023 the
    // window is 1011 wide and reaches from 8 to 1019.
    ResizeTo(screen.right - 8 - 4, screen.bottom - 28 - 4);
    auto* background = new YView(Bounds(), "background", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background->SetViewColor(216, 216, 216);
    AddChild(background);

    // The control strip from the driver's resources.
    std::unique_ptr<YMessage> archive = find_archive("v:preview");
    // Null when the archive does not give a view. The window then has no strip, and the pages
    // start at the top.
    YView* strip = dynamic_cast<YView*>(instantiate_object(archive.get()));
    float stripWidth = 200, stripHeight = 0;
    if (strip != nullptr) {
        strip->MoveTo(0, 0);
        background->AddChild(strip);
        stripWidth = strip->Frame().Width();
        // A frame's height is one less than the rows it covers: a height of 29 fills rows 0 to 29,
        // so the container starts at 30.
        stripHeight = strip->Frame().Height() + 1;
        // The zoom menu takes its placeholder's place.
        if (YView* placeholder = FindView("mf:zoom")) {
            auto* menu = new YPopUpMenu("Zoom", false, false);
            const char* labels[] = {"10 %", "25 %", "50 %", "75 %", "100 %", "150 %", "200 %", "300 %", nullptr,
                "Printer dots", "Fit: 1 page", "Fit: 2 pages", "Fit: 4 pages"};
            // The position in the list is the index sent with 'SIZ%'. MessageReceived depends on
            // this order: 0 to 7 look up kZoomTable, 8 is the separator, 9 is printer dots and 10
            // to 12 are the fits.
            for (int32 i = 0; i < 13; i++) {
                if (labels[i] == nullptr) {
                    menu->AddSeparatorItem();
                    continue;
                }
                auto* message = new YMessage('SIZ%');
                message->AddInt32("index", i);
                auto* item = new YMenuItem(labels[i], message);
                item->SetTarget(this);
                menu->AddItem(item);
            }
            auto* field = new YMenuField(placeholder->Frame(), "mf:zoom", nullptr, menu);
            // The parent has to be fetched before the placeholder is taken out, and the
            // placeholder taken out before it is deleted. The new field keeps the name and the
            // frame.
            YView* parent = placeholder->Parent();
            parent->RemoveChild(placeholder);
            delete placeholder;
            parent->AddChild(field);
        }
        // Makes the window the target, so what these controls send ends up in MessageReceived.
        for (const char* name : {"tc:size", "bt:print", "bt:cancel"})
            if (auto* control = dynamic_cast<YControl*>(FindView(name)))
                control->SetTarget(this);
        ShowZoom();
    }
    SetSizeLimits(stripWidth, 3000, 200, 3000);
    // The paper's size in the printer's unit.
    if (auto* format = dynamic_cast<YStringView*>(FindView("sv:page_format"))) {
        const YRect paper = driver->PaperRect();
        // Without a page resolution 72 units an inch are assumed. A width of 612 is then 8.5
        // inches, and with a factor of 2.54 it reads 21.6.
        const float dpi = driver->PageDpi() > 0 ? driver->PageDpi() : 72;
        char text[64];
        snprintf(text, sizeof(text), "%5.1f x %5.1f %s\xC2\xB2", paper.Width() / dpi * driver->UnitFactor(),
            paper.Height() / dpi * driver->UnitFactor(), driver->UnitName());
        format->SetText(text);
        format->ResizeTo(std::ceil(format->StringWidth(text)), format->Frame().Height());
    }
    YRect bounds = Bounds();
    // The container stops one pixel short of both scroll bars, so they never cover a page.
    fContainer = new YView(YRect(0, stripHeight, bounds.right - Y_V_SCROLL_BAR_WIDTH,
                               bounds.bottom - Y_H_SCROLL_BAR_HEIGHT),
        "container", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS);
    fContainer->SetViewColor(160, 160, 160);
    background->AddChild(fContainer);
    fVertical = new YScrollBar(YRect(bounds.right - Y_V_SCROLL_BAR_WIDTH + 1, stripHeight, bounds.right,
                                   bounds.bottom - Y_H_SCROLL_BAR_HEIGHT),
        "vertical", fContainer, 0, 0, Y_VERTICAL);
    fHorizontal = new YScrollBar(YRect(0, bounds.bottom - Y_H_SCROLL_BAR_HEIGHT + 1,
                                     bounds.right - Y_V_SCROLL_BAR_WIDTH, bounds.bottom),
        "horizontal", fContainer, 0, 0, Y_HORIZONTAL);
    fVertical->SetResizingMode(Y_FOLLOW_RIGHT | Y_FOLLOW_TOP_BOTTOM);
    fHorizontal->SetResizingMode(Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
    background->AddChild(fVertical);
    background->AddChild(fHorizontal);
    // Both ends of the range count. An empty range makes no views, which Layout allows for.
    for (int32 page = driver->Begin(); page <= driver->End(); page++) {
        auto* view = new PRView(driver, page);
        // A second reference for Layout; as a child of the container the view is deleted with the
        // window.
        fPages.push_back(view);
        fContainer->AddChild(view);
    }
    fKeyFilter = new ZoomKeyFilter(this);
    AddCommonFilter(fKeyFilter);
    YMessage first('npge');
    first.AddInt32("page", 1);
    PostMessage(&first);
    // Comes last because it needs the container, both scroll bars and all the pages.
    Layout();
}

PRWindow::~PRWindow()
{
    RemoveCommonFilter(fKeyFilter);
    delete fKeyFilter;
    // Go has already deleted the semaphore and set -1; this is for a window on which Go never ran.
    if (fDone >= 0)
        delete_sem(fDone);
}

void PRWindow::ShowZoom()
{
    if (auto* size = dynamic_cast<YTextControl*>(FindView("tc:size"))) {
        char text[32];
        snprintf(text, sizeof(text), "%5.1f", fZoom);
        size->SetText(text);
    }
}

// Blocks until QuitRequested releases fDone, so it must be called from a thread other than the
// window's own, which has to stay free to handle messages.
int32 PRWindow::Go()
{
    Show();
    acquire_sem(fDone);
    delete_sem(fDone);
    fDone = -1;
    // Read before Quit, which destroys the window and its fields. The caller must not use the
    // window's pointer after this call.
    const int32 answer = fAnswer;
    if (Lock())
        Quit();
    return answer;
}

// Closing the window by its close box comes here too, with fAnswer still 0 unless print was chosen
// before.
bool PRWindow::QuitRequested()
{
    // Go quits the window once it has the answer.
    release_sem(fDone);
    return false;
}

void PRWindow::FrameResized(float width, float height)
{
    YWindow::FrameResized(width, height);
    Layout();
}

// Works out the page size and the pages in a row, places the pages and adjusts the scroll bars. In
// zoom mode the page size is given and the row count follows; in fit mode it is the other way
// round.
void PRWindow::Layout()
{
    if (fContainer == nullptr)
        return;
    fChanging = true;
    fChangeTime = system_time();
    const YRect paper = fDriver->PaperRect();
    // At least 1, since both are divisors below.
    const float paperWidth = std::max(1.0f, paper.Width()), paperHeight = std::max(1.0f, paper.Height());
    const float width = fContainer->Bounds().Width(), height = fContainer->Bounds().Height();
    if (fMode == kModeZoom) {
        fPageWidth = fZoom * 0.01f * paperWidth;
        fPageHeight = fZoom * 0.01f * paperHeight;
        // At zoom 50 a paper 612 wide is 306, and a container 1000 wide holds 1000 / 310, so 3 in
        // a row. A page wider than the container still gets a row to itself, which keeps the
        // divisions below valid.
        fPagesPerRow = std::max(1, int32(std::floor(width / (fPageWidth + kGap))));
        fRedrawAtOnce = false;
    } else {
        // Two pages across 1000 give 500 - 4 = 496 each. If the height that goes with it exceeds
        // the container's, the height rules and the width is derived from it, so a whole page is
        // visible.
        fPageWidth = std::floor(width / float(fPagesPerRow)) - kGap;
        fPageHeight = fPageWidth * paperHeight / paperWidth;
        if (height < fPageHeight) {
            fPageHeight = height;
            fPageWidth = fPageHeight * paperWidth / paperHeight;
        }
        // A fitted page changes size with the window, so its whole face has to be drawn again.
        fRedrawAtOnce = true;
    }
    // In the container's own coordinates, which its scroll bars move.
    for (size_t i = 0; i < fPages.size(); i++) {
        // With 3 in a row, page view 4 stands in column 1 of row 1, both counted from 0.
        const float x = float(int32(i) % fPagesPerRow) * (fPageWidth + kGap);
        const float y = float(int32(i) / fPagesPerRow) * (fPageHeight + kGap);
        fPages[i]->MoveTo(x, y);
        fPages[i]->ResizeTo(fPageWidth, fPageHeight);
        if (fRedrawAtOnce)
            fPages[i]->Invalidate();
    }
    // Rounds up, so 7 pages at 3 in a row take 3 rows.
    const int32 rows = fPages.empty() ? 0 : (int32(fPages.size()) + fPagesPerRow - 1) / fPagesPerRow;
    const float contentHeight = rows == 0 ? 0 : float(rows - 1) * (fPageHeight + kGap) + fPageHeight + kGap;
    const float contentWidth = float(fPagesPerRow) * (fPageWidth + kGap);
    // Content of 1200 in a height of 600 gives a knob of half the bar and a range of 0 to 600.
    // Content that fits gives the range 0 to 0, so nothing scrolls.
    fVertical->SetProportion(contentHeight > 0 ? height / contentHeight : 1);
    fVertical->SetRange(0, std::max(0.0f, contentHeight - height));
    // The arrows move a quarter of a page step, a click beside the knob one full container height.
    fVertical->SetSteps((fPageHeight + kGap) * 0.25f, height);
    fHorizontal->SetProportion(contentWidth > 0 ? width / contentWidth : 1);
    fHorizontal->SetRange(0, std::max(0.0f, contentWidth - width));
    fHorizontal->SetSteps((fPageWidth + kGap) * 0.25f, width);
}

void PRWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case 'npge': {
            int32 page = 0;
            message->FindInt32("page", &page);
            if (auto* view = dynamic_cast<YStringView*>(FindView("sv:page"))) {
                char text[16];
                snprintf(text, sizeof(text), "%lu", (unsigned long)uint32(page));
                view->SetText(text);
            }
            break;
        }
        case 'prnt':
            // Set before the quit request is posted, so the answer is in place when QuitRequested
            // wakes Go.
            fAnswer = 1;
            PostMessage(Y_QUIT_REQUESTED);
            break;
        case 'cncl':
            fAnswer = 0;
            PostMessage(Y_QUIT_REQUESTED);
            break;
        case 'edit': {
            fRedrawAtOnce = true;
            // Starts from the current zoom, which stays if the text does not begin with a number.
            float zoom = fZoom;
            if (auto* size = dynamic_cast<YTextControl*>(FindView("tc:size")))
                sscanf(size->Text(), "%f", &zoom);
            // A typed 3 becomes 5 and 5000 becomes 2000. The bounds hold for typed values only,
            // not for the printer dots entry.
            fZoom = std::clamp(zoom, 5.0f, 2000.0f);
            fMode = kModeZoom;
            Layout();
            break;
        }
        case 'SIZ%': {
            int32 index = -1;
            message->FindInt32("index", &index);
            fRedrawAtOnce = true;
            if (index >= 0 && index <= 7) {
                fZoom = kZoomTable[index];
                fMode = kModeZoom;
                ShowZoom();
            } else if (index == 9) {
                const float dpi = fDriver->PageDpi() > 0 ? fDriver->PageDpi() : 72;
                // One screen pixel for each horizontal printer dot: 360 dots an inch over 72 page
                // units an inch is a zoom of 500.
                fZoom = fDriver->PrinterXDpi() / dpi * 100;
                fMode = kModeZoom;
                ShowZoom();
            } else if (index >= 10 && index <= 12) {
                fMode = kModeFit;
                // Layout keeps this count in fit mode, also when the window is resized later.
                fPagesPerRow = index == 10 ? 1 : index == 11 ? 2 : 4;
            } else {
                // Any other index leaves the layout as it is.
                break;
            }
            Layout();
            break;
        }
        default:
            YWindow::MessageReceived(message);
    }
}

}   // namespace inkara
