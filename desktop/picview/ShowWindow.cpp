/*
 * Builds Picview's windows and turns a file's data into the view a window holds. The menu bar has
 * to be measured before a window with content is laid out, because the layout uses the height kept
 * in sMenuBarHeight. load_content makes a view that belongs to no window yet; ShowWindow places it
 * under the menu bar and puts the scroll bars and the format's name around it. Menu commands
 * arrive at the window, which passes files, quitting and the about request on to the application.
 */
#include "ShowWindow.h"

#include "BitmapView.h"

#include "AppFileInfo.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "Box.h"
#include "File.h"
#include "FilePanel.h"
#include "Font.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "ScrollBar.h"
#include "StringView.h"
#include "TextView.h"
#include "TranslatorRoster.h"
#include "YApplication.h"
#include "YMallocIO.h"
#include "YMessage.h"
#include "YRoster.h"

#include <algorithm>
#include <string>

namespace {

float sMenuBarHeight = 20;

// The File menu has to stay the first item: the ShowWindow constructor fetches it with
// SubmenuAt(0) to fill it.
YMenuBar* MakeMenuBar(YRect frame, const char* name)
{
    auto* bar = new YMenuBar(frame, name, Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_ITEMS_IN_ROW, true);
    bar->AddItem(new YMenu("File"));
    return bar;
}

class AboutView : public YView {
public:
    explicit AboutView(YRect frame) : YView(frame, "About Picview", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
    {
        SetViewColor(200, 200, 200, 255);
    }
    void Draw(YRect) override
    {
        SetFont(yeb_bold_font);
        DrawString(Name(), YPoint(10, 20));
        SetFont(yeb_plain_font);
        // Zeroed, so both version lines are drawn empty when the roster does not know the
        // application.
        version_info version = {};
        app_info info;
        if (yeb_roster->GetAppInfo(yeb_app->Signature(), &info) == Y_OK) {
            YFile file(&info.ref, Y_READ_ONLY);
            YAppFileInfo appFile(&file);
            appFile.GetVersionInfo(&version, Y_APP_VERSION_KIND);
        }
        DrawString(version.short_info, YPoint(10, 60));
        DrawString(version.long_info, YPoint(10, 90));
        DrawString("Shows pictures and texts through the translation kit.", YPoint(10, 120));
    }
};

}   // namespace

float menu_bar_height()
{
    return sMenuBarHeight;
}

// Puts a sample bar into a window that is never shown and reads the height the bar ends up with.
// The bar starts at 0, so a bottom of 19 means a height of 20. Quit needs the window locked and
// disposes of it together with the bar.
void measure_menu_bar_height()
{
    auto* window = new YWindow(YRect(0, 0, 100, 100), "Temp Window", Y_TITLED_WINDOW, 0);
    YMenuBar* bar = MakeMenuBar(YRect(0, 0, 100, 20), "Main Bar");
    window->AddChild(bar);
    window->Lock();
    sMenuBarHeight = bar->Frame().bottom + 1;
    window->Quit();
}

status_t load_content(YPositionIO* source, const char* mimeHint, YView** view, YRect* bounds, std::string* name)
{
    *view = nullptr;
    YTranslatorRoster* roster = YTranslatorRoster::Default();
    translator_info info;
    // Starts as a failure, so that a null or empty hint goes straight to the search without one. A
    // hint that leads to no translator falls through to the same search.
    status_t status = -1;
    if (mimeHint != nullptr && mimeHint[0] != '\0') {
        status = roster->Identify(source, nullptr, &info, 0, mimeHint);
        // Identifying reads from the source, so it is wound back each time; the next attempt and
        // the translation both have to start at the first byte.
        source->Seek(0, SEEK_SET);
    }
    if (status != Y_OK) {
        status = roster->Identify(source, nullptr, &info);
        source->Seek(0, SEEK_SET);
    }
    if (status != Y_OK)
        return status;
    *name = info.name;
    if (info.group == Y_TRANSLATOR_TEXT) {
        YMallocIO text;
        status = roster->Translate(source, &info, nullptr, &text, Y_TRANSLATOR_TEXT);
        if (status != Y_OK)
            return status;
        YRect frame(0, 0, 400, 300);
        auto* textView = new YTextView(frame, "text", frame, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED);
        textView->SetText(static_cast<const char*>(text.Buffer()), int32(text.BufferLength()));
        *view = textView;
        *bounds = frame;
        return Y_OK;
    }
    if (info.group == Y_TRANSLATOR_BITMAP) {
        YBitmapStream stream;
        YMessage extension(0xFFFFFFFF);
        status = roster->Translate(source, &info, &extension, &stream, Y_TRANSLATOR_BITMAP);
        if (status != Y_OK)
            return status;
        YBitmap* bitmap = nullptr;
        // Detaching takes the bitmap out of the stream, which would otherwise free it at the end
        // of this block. From here the BitmapView owns it.
        status = stream.DetachBitmap(&bitmap);
        if (status != Y_OK)
            return status;
        // The string found lies inside `extension` and goes with it when this block ends;
        // BitmapView copies it in its constructor. Without a comment the pointer is null, which
        // means no caption.
        const char* comment = nullptr;
        extension.FindString("/comment", &comment);
        *view = new BitmapView(bitmap, comment);
        *bounds = bitmap->Bounds();
        return Y_OK;
    }
    return -1;
}

ShowWindow::ShowWindow(YRect frame, const char* title, window_type type, YView* content, const char* formatName)
    : YWindow(frame, title, type, 0)
{
    YRect bounds = Bounds();
    YMenuBar* bar = MakeMenuBar(YRect(0, 0, bounds.right, 19), "MainMenu");
    YMenu* file = bar->SubmenuAt(0);
    file->AddItem(new YMenuItem("Open", new YMessage(kOpenCommand), 'O'));
    file->AddItem(new YMenuItem("Close", new YMessage(Y_QUIT_REQUESTED), 'W'));
    file->AddSeparatorItem();
    file->AddItem(new YMenuItem("About Picview", new YMessage(kAboutCommand)));
    file->AddSeparatorItem();
    file->AddItem(new YMenuItem("Quit", new YMessage(kQuitCommand), 'Q'));
    // The items' messages come to this window, so Close's Y_QUIT_REQUESTED closes just this one,
    // while Quit has a command of its own that is passed to the application.
    file->SetTargetForItems(this);
    AddChild(bar);
    if (content == nullptr)
        return;

    float w = bounds.Width(), h = bounds.Height(), top = menu_bar_height();
    content->MoveTo(0, top);
    // The 14 pixels at the right and bottom are for the scroll bars. ShowApp adds the same 14 to
    // the frame: an image of width 119 gets a window of 133, and the content is 119 wide again.
    content->ResizeTo(w - 14, h - 14 - top);
    AddChild(content);
    YRect view = content->Frame();
    YRect data = content->Bounds();
    // The content was just resized to the window, so its bounds no longer tell the image's size;
    // the bitmap does.
    if (auto* bitmapView = dynamic_cast<BitmapView*>(content))
        data = bitmapView->Bitmap()->Bounds();
    auto* horizontal = new YScrollBar(YRect(160, view.bottom + 1, w - 13, view.bottom + 15), "horiz", content, 0,
        std::max<float>(0, data.Width() - view.Width()), Y_HORIZONTAL);
    horizontal->SetSteps(8, 240);
    auto* vertical = new YScrollBar(YRect(view.right + 1, top - 1, view.right + 15, view.bottom + 1), "vert", content,
        0, std::max<float>(0, data.Height() - view.Height()), Y_VERTICAL);
    vertical->SetSteps(8, 160);
    AddChild(horizontal);
    AddChild(vertical);
    YRect barFrame = horizontal->Frame();
    auto* box = new YBox(YRect(-1, barFrame.top, 160, barFrame.bottom), nullptr, Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP, Y_FANCY_BORDER);
    box->SetHighColor(150, 150, 150, 0);
    YRect inside = box->Bounds().InsetByCopy(1, 1).OffsetToCopy(1, 1);
    auto* info = new YStringView(inside, "info", formatName != nullptr ? formatName : "", Y_FOLLOW_ALL_SIDES,
        Y_WILL_DRAW);
    info->SetViewColor(222, 222, 222, 0);
    info->SetDrawingMode(Y_OP_COPY);
    YFont font(*yeb_plain_font);
    font.SetSize(9);
    info->SetFont(&font);
    box->AddChild(info);
    AddChild(box);
    // Has to come after both scroll bars exist, since the view looks them up. It replaces the
    // ranges and steps set above, which leave out the margin, with ones that start at -20.
    if (auto* bitmapView = dynamic_cast<BitmapView*>(content))
        bitmapView->FixScrollBars();
}

ShowWindow::~ShowWindow()
{
    delete fOpenPanel;
    yeb_app->PostMessage(kWindowGone);
}

void ShowWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        // This command comes in two ways: from the menu without refs, which shows the panel, and
        // from the panel with the chosen files. Those are posted on as Y_REFS_RECEIVED and open
        // just as files from the command line do.
        case kOpenCommand: {
            entry_ref ref;
            if (message->FindRef("refs", &ref) == Y_OK) {
                YMessage refs(*message);
                refs.what = Y_REFS_RECEIVED;
                yeb_app->PostMessage(&refs);
                break;
            }
            // Made at the first Open and kept for later ones; the destructor deletes it.
            if (fOpenPanel == nullptr) {
                YMessenger self(this);
                YMessage open(kOpenCommand);
                fOpenPanel = new YFilePanel(Y_OPEN_PANEL, &self, nullptr, 0, true, &open, nullptr, false, true);
            }
            fOpenPanel->Show();
            break;
        }
        case kQuitCommand:
            yeb_app->PostMessage(Y_QUIT_REQUESTED);
            break;
        case kAboutCommand:
            yeb_app->PostMessage(Y_ABOUT_REQUESTED);
            break;
        default:
            YWindow::MessageReceived(message);
    }
}

ShowAboutWindow::ShowAboutWindow()
    : YWindow(YRect(100, 100, 400, 240), "About Picview", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    AddChild(new AboutView(Bounds()));
}

ShowAboutWindow::~ShowAboutWindow()
{
    YMessage gone(kWindowGone);
    gone.AddBool("about", true);
    yeb_app->PostMessage(&gone);
}
