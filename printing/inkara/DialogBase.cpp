/*
 * Turns archives and pictures stored as resources into the dialogs' windows, and keeps track of
 * which are open. A window's constructor asks the current ResourceHolder for its archive, scales
 * it, hands it to YWindow and registers itself, so a holder has to exist first; without one the
 * window is a plain notice. The code then swaps placeholder views, found by name, for bitmaps,
 * picture buttons and links. On quitting, a window closes its child windows, then leaves the
 * register, which may tell the application to quit. The file panel works across two threads: a
 * filter in its window stores the answer and the caller waits for it.
 */
#include "DialogBase.h"

#include "Entries.h"

#include "Bitmap.h"
#include "Control.h"
#include "File.h"
#include "Font.h"
#include "Picture.h"
#include "Path.h"
#include "PictureButton.h"
#include "Resources.h"
#include "Screen.h"
#include "StringView.h"
#include "TextControl.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include "Alert.h"
#include "AppFileInfo.h"
#include "Controls.h"
#include "Driver.h"
#include "MimeType.h"
#include "YRoster.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace inkara {

namespace {

// Not an owner: the last holder constructed puts itself here, and its destructor takes it out
// again.
ResourceHolder* gHolder = nullptr;

}   // namespace

// ---- the resource holder

ResourceHolder::ResourceHolder(const char* path, YApplication* application) : fApplication(application)
{
    auto resources = std::make_unique<YResources>();
    status_t status;
    if (path == nullptr) {
        // The address of a function of this class tells YResources which loaded image to open, so
        // the library finds its own file without knowing its path.
        status = resources->SetToImage(reinterpret_cast<const void*>(&ResourceHolder::Current));
    } else {
        YFile file(path, Y_READ_ONLY);
        status = file.InitCheck() == Y_OK ? resources->SetTo(&file) : file.InitCheck();
    }
    if (status == Y_OK) {
        fResources.push_back(std::move(resources));
        fStatus = 0;
    } else {
        // The holder stays usable after a failure: with no resource set opened, FindResource
        // returns null, and IEWindow, which tests InitCheck, does not register with it.
        fStatus = -1;
        const char* text = "Resource file open error!\n";
        if (sAlertHook != nullptr)
            sAlertHook(text);
        else
            (new YAlert("", text, "Cancel", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT))->Go();
    }
    // Done after a failed open too, so Current() can return a holder whose InitCheck is -1.
    gHolder = this;
}

ResourceHolder::~ResourceHolder()
{
    // The list is emptied before the loop because IEWindow::Quit calls back into UnregisterWindow,
    // which erases from fWindows; looping over fWindows itself would invalidate the iterators. A
    // child window already quit by its parent earlier in the loop fails LockTarget and is passed
    // over.
    std::vector<Entry> windows;
    windows.swap(fWindows);
    for (Entry& entry : windows) {
        // Locking through the messenger fails once the window is gone.
        if (entry.messenger.LockTarget())
            entry.window->Quit();
    }
    // A holder made later may have taken the place; its pointer must survive this one's end.
    if (gHolder == this)
        gHolder = nullptr;
}

ResourceHolder* ResourceHolder::Current()
{
    return gHolder;
}

const void* ResourceHolder::FindResource(const char* name, type_code type, size_t* size)
{
    // Stands in for the caller's size when none was passed, so LoadResource gets a valid place to
    // write to.
    size_t ignored;
    for (auto& resources : fResources) {
        if (const void* data = resources->LoadResource(type, name, size != nullptr ? size : &ignored))
            return data;
    }
    return nullptr;
}

void ResourceHolder::DropDead()
{
    // Catches windows that went away without passing through UnregisterWindow; their messengers no
    // longer have a target.
    std::erase_if(fWindows, [](const Entry& entry) { return !entry.messenger.IsValid(); });
}

void ResourceHolder::RegisterWindow(YWindow* window)
{
    // Dead entries go first: a new window may be allocated at the address of a deleted one, and
    // the stale entry would then pass for a duplicate and keep the new window out of the list.
    DropDead();
    for (const Entry& entry : fWindows)
        if (entry.window == window)
            return;
    fWindows.push_back({window, YMessenger(window)});
}

void ResourceHolder::UnregisterWindow(YWindow* window)
{
    // An unknown window is no error: nothing is erased, but the test for quitting below still
    // runs.
    std::erase_if(fWindows, [window](const Entry& entry) { return entry.window == window; });
    DropDead();
    if (fApplication != nullptr && (fWindows.empty() || fApplication->CountWindows() == 0))
        fApplication->PostMessage(Y_QUIT_REQUESTED);
}

// ---- archives

void scale_archive(YMessage* archive, float fontHeight)
{
    float design;
    // A missing, zero or negative design size falls back to the default, which also keeps the
    // division below from dividing by zero.
    if (archive->FindFloat("designfsize", &design) != Y_OK || design <= 0)
        design = kDesignFontHeight;
    float factor = fontHeight / design;
    if (factor > 0.99f && factor < 1.01f)
        return;
    // Scaled layouts get 2 % on top of the font ratio. With a design size of 12 and a font height
    // of 15 the factor is 1.25 * 1.02 = 1.275, so an edge at 10 moves to 12.75 and is rounded to
    // 13, and one at 200 moves to 255.
    factor *= 1.02f;
    // A lambda cannot name itself, so it receives itself as `self` in order to recurse.
    auto scale = [factor](auto& self, YMessage* message) -> void {
        YRect frame;
        if (message->FindRect("_frame", &frame) == Y_OK) {
            // The four edges are rounded one by one instead of rounding a width and height, so
            // sibling views that shared an edge before scaling still share it afterwards.
            message->ReplaceRect("_frame", YRect(std::floor(frame.left * factor + 0.5f),
                std::floor(frame.top * factor + 0.5f), std::floor(frame.right * factor + 0.5f),
                std::floor(frame.bottom * factor + 0.5f)));
        }
        YMessage child;
        for (int32 i = 0; message->FindMessage("_views", i, &child) == Y_OK; i++) {
            self(self, &child);
            // FindMessage filled `child` with a copy, so the scaled version has to be written back
            // at the same index or the change would be lost.
            message->ReplaceMessage("_views", i, &child);
        }
    };
    scale(scale, archive);
}

std::unique_ptr<YMessage> find_archive(const char* name)
{
    auto archive = std::make_unique<YMessage>();
    ResourceHolder* holder = ResourceHolder::Current();
    size_t size = 0;
    const void* data = holder != nullptr ? holder->FindResource(name, 'ARCV', &size) : nullptr;
    // A failed Unflatten may leave part of the data behind. Clearing it gives callers one test for
    // every failure, IsEmpty(), and the result is never a null pointer.
    if (data == nullptr || archive->Unflatten(static_cast<const char*>(data), ssize_t(size)) != Y_OK)
        archive->MakeEmpty();
    return archive;
}

// ---- IEWindow

std::unique_ptr<YMessage> IEWindow::WindowArchive(const char* name)
{
    std::unique_ptr<YMessage> archive = find_archive(name);
    if (archive->IsEmpty()) {
        char title[300];
        snprintf(title, sizeof(title), "Window \"%s\" not found in resources!", name);
        archive->AddRect("_frame", YRect(32, 32, 400, 64));
        archive->AddString("_title", title);
        archive->AddInt32("_wlook", Y_TITLED_WINDOW_LOOK);
        archive->AddInt32("_wfeel", Y_NORMAL_WINDOW_FEEL);
        archive->AddInt32("_flags", 0);
        return archive;
    }
    // Ascent plus descent without the leading, the same measure as kDesignFontHeight; adding the
    // leading would enlarge the layouts.
    font_height height;
    yeb_plain_font->GetHeight(&height);
    scale_archive(archive.get(), height.ascent + height.descent);
    return archive;
}

// YWindow needs the archive in its initializer, so it is made here and passed on to the private
// constructor. The unique_ptr outlives that constructor's run and frees the archive afterwards.
IEWindow::IEWindow(const char* archiveName) : IEWindow(archiveName, WindowArchive(archiveName)) {}

IEWindow::IEWindow(const char* archiveName, std::unique_ptr<YMessage> archive)
    : YWindow(archive.get()),
      fName(archiveName)
{
    ResourceHolder* holder = ResourceHolder::Current();
    if (holder != nullptr && holder->InitCheck() == 0)
        holder->RegisterWindow(this);
}

IEWindow::~IEWindow()
{
    // Quit has already emptied this list, so there is work here only when the window is deleted
    // without it; the messengers are then freed but the child windows stay open.
    for (YMessenger* child : fChildWindows)
        delete child;
}

void IEWindow::AddChildWindow(YWindow* window)
{
    // A messenger rather than the bare pointer, because the child may close by itself before its
    // parent; LockTarget then fails instead of touching a deleted window.
    fChildWindows.push_back(new YMessenger(window));
}

void IEWindow::Quit()
{
    for (YMessenger* child : fChildWindows) {
        // The lock taken here is not released here: a looper must be locked when its Quit is
        // called, and Quit ends the looper along with the lock.
        if (child->LockTarget()) {
            YLooper* looper = nullptr;
            child->Target(&looper);
            if (looper != nullptr)
                looper->Quit();
        }
        delete child;
    }
    // The messengers are deleted, so the list must be emptied before YWindow::Quit destroys this
    // object, or the destructor would delete them a second time.
    fChildWindows.clear();
    if (ResourceHolder* holder = ResourceHolder::Current())
        holder->UnregisterWindow(this);
    // Has to stay the last statement: the object may no longer exist once it returns.
    YWindow::Quit();
}

bool IEWindow::QuitRequested()
{
    // The hook runs before the base class decides, so it also runs when the request to quit is
    // then refused.
    PrepareForQuitting();
    return YWindow::QuitRequested();
}

void IEWindow::Show()
{
    PrepareForShowing();
    YWindow::Show();
}

// ---- XIEWindow

XIEWindow::XIEWindow(const char* archiveName, window_feel feel) : IEWindow(archiveName)
{
    // Replaces the feel that came with the archive.
    SetFeel(feel);
    Centre();
}

XIEWindow::XIEWindow(const char* archiveName) : IEWindow(archiveName)
{
    Centre();
}

void XIEWindow::Centre()
{
    YRect screen = YScreen().Frame();
    YRect frame = Frame();
    // The screen's own origin is added, as its frame need not start at 0. For a screen width of
    // 1023 and a window width of 401 the left edge lands 311 to the right of it; a window larger
    // than the screen overhangs equally on both sides.
    MoveTo(screen.left + (screen.Width() - frame.Width()) * 0.5f, screen.top + (screen.Height() - frame.Height()) * 0.5f);
}

// On 0 the window's view tree owns `view` and the old view is deleted; on -1 nothing has changed
// and the caller still owns `view` and must delete it. A view that has no parent view cannot be
// replaced. One that comes with a frame of its own keeps its own name and place.
status_t XIEWindow::ReplaceView(const char* name, YView* view)
{
    if (!Lock())
        return -1;
    YView* old = FindView(name);
    YView* parent = old != nullptr ? old->Parent() : nullptr;
    if (parent == nullptr) {
        Unlock();
        return -1;
    }
    parent->RemoveChild(old);
    // A view made with an empty frame (none, or (0, 0, -1, -1)) takes the
    // placeholder's.
    YRect frame = view->Frame();
    if (frame.Width() <= 0 && frame.Height() <= 0) {
        // Name and frame are read from the old view, so this has to come before its deletion.
        // Taking over the name lets later lookups find the new view.
        view->SetName(old->Name());
        view->MoveTo(old->Frame().LeftTop());
        view->ResizeTo(old->Frame().Width(), old->Frame().Height());
    }
    delete old;
    parent->AddChild(view);
    Unlock();
    return 0;
}

void XIEWindow::SetText(const char* name, const char* text)
{
    if (!Lock())
        return;
    // The cast gives null both for a missing view and for one of another class, so either case is
    // silently ignored.
    if (auto* view = dynamic_cast<YStringView*>(FindView(name))) {
        // An unchanged text causes neither a redraw nor a resize.
        if (strcmp(view->Text(), text) != 0) {
            view->SetText(text);
            // The view is fitted to the new text, rounded up to whole pixels so that the last
            // character is not cut; its height stays.
            view->ResizeTo(std::ceil(view->StringWidth(text)), view->Frame().Height());
        }
    }
    Unlock();
}

void XIEWindow::SetValue(const char* name, int32 value)
{
    if (!Lock())
        return;
    if (auto* control = dynamic_cast<YControl*>(FindView(name)))
        control->SetValue(value);
    Unlock();
}

void XIEWindow::SetNumber(const char* name, uint32 value)
{
    if (!Lock())
        return;
    if (auto* control = dynamic_cast<YTextControl*>(FindView(name))) {
        // Room enough for the largest uint32, 4294967295, which takes 10 digits and the
        // terminator.
        char text[16];
        snprintf(text, sizeof(text), "%lu", (unsigned long)value);
        control->SetText(text);
    }
    Unlock();
}

void XIEWindow::ShowView(const char* name, bool show)
{
    if (!Lock())
        return;
    // The view's own state: before the window shows, every view of it
    // counts as hidden.
    if (YView* view = FindView(name)) {
        // Hide and Show calls nest, so a second Hide would need two Shows to undo. Testing the
        // state first keeps the count at one however often this is called.
        if (show && view->IsHidden(view))
            view->Show();
        else if (!show && !view->IsHidden(view))
            view->Hide();
    }
    Unlock();
}

void XIEWindow::SetBitmap(const char* name, const char* bitmapName)
{
    // The empty frame makes ReplaceView give the view the placeholder's name and frame.
    auto* view = new BMPView(YRect(0, 0, 0, 0), nullptr, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP);
    if (ReplaceView(name, view) != 0) {
        delete view;
        return;
    }
    if (Lock()) {
        // Loaded after the replacement because LoadBitmap centres the picture in the view's
        // bounds, which have their final size only now. If the load fails the view stays in place
        // and draws nothing.
        view->LoadBitmap(bitmapName);
        view->Invalidate();
        Unlock();
    }
}

namespace {

// A picture of the bitmap resource drawn in a view of that frame.
YPicture* record_bitmap(const char* bitmapName, YRect frame)
{
    YRect bounds(0, 0, frame.Width(), frame.Height());
    // The third argument lets the bitmap accept child views; the view added below then belongs to
    // the bitmap and goes with it at the end of the function.
    YBitmap offscreen(bounds, Y_RGB32, true);
    auto* view = new BMPView(bounds, nullptr, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    offscreen.AddChild(view);
    view->LoadBitmap(bitmapName);
    offscreen.Lock();
    view->BeginPicture(new YPicture);
    // Called directly so that its drawing goes into the open picture. If the bitmap could not be
    // loaded, Draw returns at once and the picture is empty, not null. The caller owns the result.
    view->Draw(bounds);
    YPicture* picture = view->EndPicture();
    offscreen.Unlock();
    return picture;
}

}   // namespace

void XIEWindow::MakePictureButton(const char* name, const char* released, const char* pressed, YRect frame)
{
    YMessage* message = nullptr;
    if (!Lock())
        return;
    YView* old = FindView(name);
    if (old == nullptr) {
        Unlock();
        return;
    }
    // Copied because ReplaceView deletes the placeholder together with its message. The message
    // stays null when the placeholder is no control or has none.
    if (auto* control = dynamic_cast<YControl*>(old); control != nullptr && control->Message() != nullptr)
        message = new YMessage(*control->Message());
    // The button keeps its size but stands where the placeholder stood,
    // under its name (left at the frame's own place, the buttons of a
    // window would all pile up in its corner).
    frame.OffsetTo(old->Frame().LeftTop());
    // A copy again, since the old view's name is used after the unlock. The button needs it in its
    // constructor: its frame is not empty, so ReplaceView will not name it.
    std::string placeholder = old->Name() != nullptr ? old->Name() : "";
    Unlock();
    YPicture* off = record_bitmap(released, frame);
    YPicture* on = record_bitmap(pressed, frame);
    auto* button = new YPictureButton(frame, placeholder.c_str(), off, on, message, Y_ONE_STATE_BUTTON,
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    delete off;
    delete on;
    if (ReplaceView(name, button) != 0)
        delete button;
}

YMessage* XIEWindow::FindArchive(const char* name)
{
    // Unlike WindowArchive this does not scale, and a missing resource gives an empty message
    // rather than null.
    return find_archive(name).release();
}

// ---- "Print in a file"

// Takes the panel's own answers (its 'SAVE', which carries "this", and its
// cancel, which names it as "source") off its window.
class PanelFilter : public YMessageFilter {
public:
    explicit PanelFilter(MFilePanel* panel) : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), fPanel(panel) {}

    filter_result Filter(YMessage* message, YHandler**) override
    {
        void* pointer = nullptr;
        // The pointer is compared with this panel, so a save message that names another one goes
        // on to its normal handling.
        if (message->what == Y_SAVE_REQUESTED && message->FindPointer("this", &pointer) == Y_OK && pointer == fPanel) {
            entry_ref folder;
            const char* name = nullptr;
            // Cleared first, so an answer without a folder or name, or with a path that cannot be
            // built, reads like a cancel.
            fPanel->fPath[0] = '\0';
            if (message->FindRef("directory", &folder) == Y_OK && message->FindString("name", &name) == Y_OK) {
                YPath path(&folder);
                if (path.InitCheck() == Y_OK && path.Append(name) == Y_OK)
                    snprintf(fPanel->fPath, sizeof(fPanel->fPath), "%s", path.Path());
            }
            // Set after the path is complete: the thread waiting in Go reads fPath as soon as it
            // sees this flag.
            fPanel->fDone = true;
            return Y_SKIP_MESSAGE;
        }
        if (message->what == Y_CANCEL && message->FindPointer("source", &pointer) == Y_OK && pointer == fPanel) {
            fPanel->fPath[0] = '\0';
            fPanel->fDone = true;
            return Y_SKIP_MESSAGE;
        }
        return Y_DISPATCH_MESSAGE;
    }

private:
    MFilePanel* fPanel;
};

MFilePanel::MFilePanel(const char* proposed)
    : YFilePanel(Y_SAVE_PANEL, nullptr, nullptr, 0, false, nullptr, nullptr, false, true),
      fFilter(new PanelFilter(this))
{
    std::string path = proposed != nullptr && proposed[0] != '\0' ? proposed : "/boot/home/output.prn";
    // "/boot/home/a.prn" splits into "/boot/home" and "a.prn"; "/a.prn" gives the folder "/"; a
    // bare "a.prn" is put in "/boot/home".
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "/boot/home" : slash == 0 ? "/" : path.substr(0, slash);
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    YMessage message(Y_SAVE_REQUESTED);
    // The mark by which PanelFilter recognises this panel's save message.
    message.AddPointer("this", this);
    SetMessage(&message);
    SetPanelDirectory(folder.c_str());
    SetSaveText(leaf.c_str());
    YWindow* window = Window();
    // The panel reports to its own window, because that is where the filter sits; sent elsewhere,
    // the answer would not reach it and Go would wait on.
    SetTarget(YMessenger(window));
    if (window->Lock()) {
        window->SetTitle("Print in a file");
        window->AddCommonFilter(fFilter);
        window->Unlock();
    }
}

MFilePanel::~MFilePanel()
{
    YWindow* window = Window();
    if (window->Lock()) {
        // The filter must leave the window before it is deleted, while the window still exists;
        // the base destructor runs after this body.
        window->RemoveCommonFilter(fFilter);
        window->Unlock();
    }
    delete fFilter;
}

const char* MFilePanel::Go()
{
    Show();
    // Looks ten times a second. The filter runs in the panel window's thread, so Go must be called
    // from another one or the wait would not end. fDone is not reset: a second call returns at
    // once with the earlier answer.
    while (!fDone)
        snooze(100000);
    return fPath;
}

// ---- the about window

namespace {

const char* const kContactAddress = "inkara@verdan.example";
const char* const kPrinterMakerPage = "http://www.epson.com/";
const char* const kPlatformPage = "http://www.verdan.example/";

// "major.middle.minor variety internal" of a file's version information.
std::string version_text(const char* path, std::string* description = nullptr)
{
    // Zeroed so that a file which cannot be read still gives a text: "0.0.0 Devoloppement 0".
    version_info info = {};
    YFile file(path, Y_READ_ONLY);
    YAppFileInfo app(&file);
    if (file.InitCheck() == Y_OK)
        app.GetVersionInfo(&info, Y_APP_VERSION_KIND);
    if (description != nullptr)
        *description = info.short_info;
    char text[128];
    snprintf(text, sizeof(text), "%lu.%lu.%lu %s %lu", (unsigned long)info.major, (unsigned long)info.middle,
        (unsigned long)info.minor, variety_name(info.variety), (unsigned long)info.internal);
    return text;
}

void open_in(const char* fileType, const char* fallback, const char* argument)
{
    char signature[Y_MIME_TYPE_LENGTH + 1] = {};
    YMimeType type(fileType);
    // The fallback signature serves both when no preferred application is set and when the lookup
    // fails.
    if (type.GetPreferredApp(signature) != Y_OK || signature[0] == '\0')
        snprintf(signature, sizeof(signature), "%s", fallback);
    YMessage message(Y_ARGV_RECEIVED);
    message.AddString("argv", "");
    // The argument is the second "argv" string, after the slot for the program's name, and argc
    // counts both. A running program is sent this message; otherwise it is launched with it.
    message.AddString("argv", argument);
    message.AddInt32("argc", 2);
    if (yeb_roster->IsRunning(signature))
        YMessenger(signature).SendMessage(&message);
    else
        yeb_roster->Launch(signature, &message);
}

}   // namespace

const char* variety_name(uint32 variety)
{
    static const char* const kNames[] = {"Devoloppement", "Alpha", "Beta", "Gamma", "Golden Master", "Release"};
    // The parameter is unsigned, so this one comparison covers the whole range: 5 gives "Release",
    // 6 and above give "/".
    return variety < 6 ? kNames[variety] : "/";
}

void OpenMail(const char* address)
{
    std::string mailto = std::string("mailto:") + address;
    open_in("text/x-email", "application/x-vnd.Yeb-MAIL", mailto.c_str());
}

void OpenWeb(const char* address)
{
    open_in("text/html", "application/x-vnd.Yeb-LMBR", address);
}

WAbout::WAbout(const char* title) : XIEWindow("w:about")
{
    Dl_info self = {};
    // Asks the dynamic linker which file holds a function of this code, and so finds the driver's
    // own file wherever it was loaded from. On failure `self` stays zeroed and version_text
    // reports zeros.
    dladdr(reinterpret_cast<const void*>(&variety_name), &self);
    std::string description;
    std::string driver = version_text(self.dli_fname != nullptr ? self.dli_fname : "", &description);
    SetText("sv:driver_name", description.c_str());
    SetText("sv:driver_version", driver.c_str());
    SetText("sv:printserver_version", version_text("/boot/verdan/system/servers/Spoolard").c_str());
    SetText("sv:printer_name", title);
    std::string model;
    // Without a current driver or model the text stays empty.
    if (Driver* current = Driver::Current(); current != nullptr && current->Model() != nullptr) {
        int32 major = 0, middle = 0, minor = 0;
        current->Model()->GetVersion(&major, &middle, &minor);
        model = std::to_string(major) + "." + std::to_string(middle) + "." + std::to_string(minor);
    }
    SetText("sv:printer_version", model.c_str());
    SetText("sv:rasterlib_version", "1.0.0");
    SetText("sv:monitor_version", "1.0.0");
    // The codes must match the cases in MessageReceived: clicking a link sends its code there.
    const std::pair<const char*, uint32> links[] = {{"sv:email", 'mail'}, {"sv:epson", 'epsn'}, {"sv:yeb", 'yeb '}};
    for (const auto& [name, code] : links) {
        std::string label;
        if (!Lock())
            break;
        YView* old = FindView(name);
        if (auto* string = dynamic_cast<YStringView*>(old))
            label = string->Text();
        // Label and frame are taken under the lock, while the placeholder exists; after the unlock
        // `old` is only compared with null.
        YRect frame = old != nullptr ? old->Frame() : YRect();
        Unlock();
        if (old == nullptr)
            continue;
        auto* control = new StringControl(frame, name, label.c_str(), new YMessage(code));
        if (ReplaceView(name, control) != 0)
            delete control;
    }
    // Comes last so that the window appears with its texts and links in place. Constructing a
    // WAbout is therefore enough to open it.
    Show();
}

void WAbout::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case 5:
            // Posted rather than calling Quit directly, so that closing passes through
            // QuitRequested and its PrepareForQuitting hook.
            PostMessage(Y_QUIT_REQUESTED);
            break;
        case 'yeb ':
            OpenWeb(kPlatformPage);
            break;
        case 'epsn':
            OpenWeb(kPrinterMakerPage);
            break;
        case 'mail':
            OpenMail(kContactAddress);
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

// ---- BMPView

BMPView::BMPView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags)
{
}

BMPView::~BMPView()
{
    delete fBitmap;
}

void BMPView::AttachedToWindow()
{
    // Keeps the system from erasing the view before Draw, which paints the background itself;
    // erasing first would flicker.
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

void BMPView::Draw(YRect)
{
    if (fBitmap == nullptr)
        return;
    if (Parent() != nullptr) {
        // Fills the area around the picture with the parent's colour, so the view blends in. A
        // view without a parent skips this.
        SetHighColor(Parent()->ViewColor());
        FillRect(Bounds());
    }
    DrawBitmap(fBitmap, YPoint(fXOffset, fYOffset));
}

YBitmap* decode_bmp(const void* data, size_t size)
{
    const uint8* bytes = static_cast<const uint8*>(data);
    // Built byte by byte, since BMP fields are little-endian and may lie at unaligned addresses.
    auto u16 = [bytes](size_t at) { return uint32(bytes[at]) | uint32(bytes[at + 1]) << 8; };
    auto i32 = [bytes](size_t at) {
        return int32(uint32(bytes[at]) | uint32(bytes[at + 1]) << 8 | uint32(bytes[at + 2]) << 16
            | uint32(bytes[at + 3]) << 24);
    };
    // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed offsets read
    // below are within the data.
    if (bytes == nullptr || size < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    int32 width = i32(18), height = i32(22);
    uint32 depth = u16(28), colours = u16(50);
    // Rows stored top-down have a negative height and are refused here. The limit of 4096 also
    // keeps the size arithmetic below far from overflowing.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    // Bitmap bounds include their last pixel, hence width - 1 and height - 1.
    auto* bitmap = new YBitmap(YRect(0, 0, float(width - 1), float(height - 1)), Y_CMAP8);
    if (bitmap->InitCheck() != Y_OK) {
        delete bitmap;
        return nullptr;
    }
    if (depth != 4 && depth != 8)
        return bitmap;   // other depths: the bitmap stays unfilled
    if (colours == 0)
        colours = depth == 4 ? 16 : 256;
    // BMP rows are padded to a multiple of 4 bytes. A row of 9 pixels takes 5 bytes at 4 bits,
    // padded to 8, and 9 bytes at 8 bits, padded to 12.
    size_t rowBytes = depth == 4 ? (size_t(width + 1) / 2 + 3) / 4 * 4 : (size_t(width) + 3) / 4 * 4;
    size_t pixels = 54 + size_t(colours) * 4;
    // Checked before the palette or a pixel is read; as `pixels` lies beyond the palette, this one
    // test covers both.
    if (pixels + rowBytes * size_t(height) > size) {
        delete bitmap;
        return nullptr;
    }
    // Translates palette indexes to the screen's colours once, instead of per pixel. Indexes
    // without a palette entry map to 0.
    uint8 map[256] = {};
    for (uint32 i = 0; i < colours && i < 256; i++) {
        const uint8* c = bytes + 54 + i * 4;
        // Palette entries are stored blue, green, red, so the order is turned round.
        map[i] = index_for_color(make_color(c[2], c[1], c[0]));
    }
    for (int32 y = 0; y < height; y++) {
        // The file holds the bottom row first: with a height of 3, output row 0 comes from stored
        // row 2.
        const uint8* row = bytes + pixels + rowBytes * size_t(height - 1 - y);
        uint8* out = bitmap->RowAt(y);
        for (int32 x = 0; x < width; x++) {
            // At 4 bits the left pixel is in the high half of the byte: 0x3A gives index 3, then
            // 10.
            uint8 index = depth == 8 ? row[x] : uint8(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
            out[x] = map[index];
        }
    }
    return bitmap;
}

int32 BMPView::LoadBitmap(const char* resourceName)
{
    ResourceHolder* holder = ResourceHolder::Current();
    size_t size = 0;
    const void* data = holder != nullptr ? holder->FindResource(resourceName, 'bits', &size) : nullptr;
    YBitmap* bitmap = data != nullptr ? decode_bmp(data, size) : nullptr;
    // A failed load leaves the bitmap shown so far, and its offsets, untouched.
    if (bitmap == nullptr)
        return -1;
    delete fBitmap;
    fBitmap = bitmap;
    YRect bounds = Bounds(), picture = fBitmap->Bounds();
    // Truncated to whole pixels: widths of 100 and 31 give 34. A picture larger than the view gets
    // a negative offset and is cropped on both sides. The offsets are computed here and not in
    // Draw, so a later resize does not centre the picture again.
    fXOffset = std::trunc((bounds.Width() - picture.Width()) * 0.5f);
    fYOffset = std::trunc((bounds.Height() - picture.Height()) * 0.5f);
    return 0;
}

}   // namespace inkara
