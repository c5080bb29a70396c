#include "Lumbra.h"

#include <cstring>
#include <mutex>
#include <strings.h>

#include <Alert.h>
#include <Entry.h>
#include <FilePanel.h>
#include <Node.h>
#include <Path.h>
#include <NodeInfo.h>
#include <Screen.h>
#include <YAutolock.h>
#include <YMessage.h>

#include "DownloadWindow.h"
#include "FindWindow.h"
#include "HTMLWindow.h"
#include "LBWindow.h"
#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "MovieWindow.h"
#include "LumbraSettings.h"
#include "PasswordWindow.h"
#include "YebPlatform.h"
#include "ground/Kernel.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "url/URLParser.h"

bool gRunningAsReplicant = false;

namespace {

std::mutex sGlobalsLock;
CString sHomePage;                        // guarded by sGlobalsLock
YRect sDefaultFrame(90, 32, 702, 600);    // guarded by sGlobalsLock

constexpr const char kVersionLine[] = "Version 1.0 for Verdan";

} // namespace

void GetHomePage(CString& url)
{
    std::lock_guard<std::mutex> hold(sGlobalsLock);
    url = sHomePage;
}

void SetHomePage(const char* url)
{
    std::lock_guard<std::mutex> hold(sGlobalsLock);
    sHomePage = url ? url : "";
}

YRect GetDefaultWindowFrame()
{
    std::lock_guard<std::mutex> hold(sGlobalsLock);
    return sDefaultFrame;
}

void SetDefaultWindowFrame(YRect frame)
{
    std::lock_guard<std::mutex> hold(sGlobalsLock);
    sDefaultFrame = frame;
}

std::string DisplayURL(const char* url)
{
    std::string text = url ? url : "";
    // scheme://user:password@host: the password is never shown.
    size_t scheme = text.find("://");
    if (scheme == std::string::npos)
        return text;
    size_t start = scheme + 3;
    size_t end = text.find_first_of("/?#", start);
    std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at == std::string::npos)
        return text;
    size_t colon = authority.find(':');
    if (colon == std::string::npos || colon > at)
        return text;
    return text.substr(0, start) + authority.substr(0, colon) + ":****" + authority.substr(at)
        + (end == std::string::npos ? "" : text.substr(end));
}

std::string FormatWithURL(const char* format, const char* url)
{
    std::string shown = DisplayURL(url);
    std::string text = format;
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, shown);
    return text;
}

void ShowOopsAlert(const char* text)
{
    auto* alert = new YAlert("Oops!", text, "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
    alert->Go();
}

void FormatByteSize(int64 count, CString& out)
{
    char text[64];
    if (count == 1)
        snprintf(text, sizeof(text), "1 byte");
    else if (count < 1024)
        snprintf(text, sizeof(text), "%d bytes", int(count));
    else if (count < 1048576)
        snprintf(text, sizeof(text), "%dK", int((count + 512) / 1024));
    else
        snprintf(text, sizeof(text), "%2.1f MB", double(count) / 1048576.0);
    out = text;
}

bool RefToURL(const entry_ref& ref, CString& url)
{
    YEntry entry(&ref, false);
    if (entry.InitCheck() != Y_OK || !entry.IsFile())
        return false;
    YPath path;
    if (entry.GetPath(&path) != Y_OK)
        return false;
    FileRefToURL(path.Path(), url);
    return true;
}

void CascadeWindowFrame(YRect& frame, const YRect& screen, const std::vector<YRect>& windows)
{
    const YRect start = frame;
    // Every place the walk can reach is tried at most once: when all are
    // taken, the last one tried stands.
    size_t tries = 0;
    const size_t limit = (windows.size() + 1) * 4;
    for (size_t i = 0; i < windows.size() && tries < limit;) {
        if (windows[i].left == frame.left && windows[i].top == frame.top) {
            frame.OffsetBy(25, 25);
            if (frame.top > screen.bottom * 2 / 3) {
                frame = start;
                frame.OffsetBy(50, 0);
            }
            tries++;
            i = 0;
            continue;
        }
        i++;
    }
    frame.right = std::min(frame.right, screen.right - 8);
    frame.bottom = std::min(frame.bottom, screen.bottom - 8);
}

void CascadeWindowFrame(YRect& frame)
{
    YScreen screen;
    std::vector<YRect> windows;
    for (int32 i = 0; YWindow* window = yeb_app->WindowAt(i); i++)
        windows.push_back(window->Frame());
    CascadeWindowFrame(frame, screen.Frame(), windows);
}

void EnforceMinimumFrame(YRect& frame)
{
    if (int32(frame.Width()) < 384)
        frame.left = frame.right - 384;
    if (int32(frame.Height()) < 128)
        frame.top = frame.bottom - 128;
}

HTMLWindow* OpenURL(const CString& url, uint32 encoding)
{
    CString text = url;
    if (!ValidateURL(text))
        return nullptr;
    UResource* resource = GetUResource(text, nullptr, false, nullptr);
    if (!resource) {
        ShowOopsAlert(FormatWithURL("Could not open '%s'", text.mStr).c_str());
        return nullptr;
    }
    return NewWindow(resource, false, encoding);
}

HTMLWindow* NewWindow(UResource* resource, bool openAsText, uint32 encoding)
{
    if (resource) {
        resource->Lock();
        const char* typeText = resource->GetContentType();
        std::string type = typeText ? typeText : "";
        resource->Unlock();
        if (type.find("video/quicktime") != std::string::npos || type.find("video/mpeg") != std::string::npos) {
            OpenMovieWindow(resource);
            return nullptr;
        }
        if (!type.empty()) {
            static const char* const kShown[]
                = {"image/jpeg", "image/gif", "text/text", "text/html", "text/plain", "image/jpg"};
            bool shown = false;
            for (const char* kind : kShown)
                shown |= type.find(kind) != std::string::npos;
            if (!shown) {
                delete resource;
                auto* alert = new YAlert("Error", "This file cannot be opened by Lumbra.", "OK", nullptr, nullptr,
                    Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
                alert->Go();
                return nullptr;
            }
        }
    }
    YRect frame = GetDefaultWindowFrame();
    CascadeWindowFrame(frame);
    EnforceMinimumFrame(frame);
    auto* window = new HTMLWindow(frame, resource, openAsText, encoding);
    window->Show();
    return window;
}

Lumbra::Lumbra()
    : YApplication(kBrowserSignature)
{
    InstallPasswordPrompt();
    ReadSettings(SettingsPath());
}

Lumbra::~Lumbra()
{
    WriteSettings(SettingsPath());
}

void Lumbra::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgOpenFilePanel:
        run_open_panel();
        return;
    case kMsgWindowClosed:
    case kMsgWindowActivated: {
        LBWindow* window = nullptr;
        if (message->FindPointer("window", reinterpret_cast<void**>(&window)) != Y_OK)
            return;
        if (message->what == kMsgWindowClosed)
            WindowClosed(window);
        else
            WindowActivated(window);
        return;
    }
    case kMsgWritePrefs:
        WriteSettings(SettingsPath());
        return;
    case kMsgRelayoutAll:
        for (int32 i = 0; i < fWindows.CountItems(); i++) {
            auto* window = static_cast<LBWindow*>(fWindows.ItemAt(i));
            window->PostMessage(kMsgRelayoutView, window);
        }
        return;
    case HM_ANCHOR: {
        const char* url = nullptr;
        if (message->FindString("url", &url) == Y_OK)
            OpenURL(CString(url), 0);
        return;
    }
    default:
        YApplication::MessageReceived(message);
    }
}

void Lumbra::WindowClosed(LBWindow* window)
{
    YAutolock hold(this);
    fWindows.RemoveItem(window);
}

void Lumbra::WindowActivated(LBWindow* window)
{
    YAutolock hold(this);
    fWindows.RemoveItem(window);
    fWindows.AddItem(window, 0);
}

bool Lumbra::QuitRequested()
{
    YAutolock hold(this);
    for (int32 i = 0; i < fWindows.CountItems(); i++) {
        auto* window = static_cast<LBWindow*>(fWindows.ItemAt(i));
        if (!window->Lock())
            continue;
        bool can = window->CanClose();
        window->Unlock();
        if (!can)
            return false;
    }
    while (!fWindows.IsEmpty()) {
        auto* window = static_cast<LBWindow*>(fWindows.ItemAt(0));
        WindowClosed(window);
        if (window->Lock())
            window->Quit();
    }
    // Windows never listed (never activated) go too.
    while (YWindow* window = WindowAt(0)) {
        if (window->Lock())
            window->Quit();
        else
            snooze(25000);
    }
    while (CountWindows() > 0)
        snooze(25000);
    return true;
}

void Lumbra::ReadyToRun()
{
    if (fOpened)
        return;
    CString home;
    GetHomePage(home);
    if (home.Length())
        OpenURL(home, 0);
    else
        NewWindow(nullptr, false, 0);
}

void Lumbra::ArgvReceived(int32 argc, char** argv)
{
    for (int32 i = 1; i < argc; i++)
        if (OpenURL(CString(argv[i]), 0))
            fOpened = true;
}

void Lumbra::AppActivated(bool active)
{
    YAutolock hold(this);
    YApplication::AppActivated(active);
    if (active)
        return;
    bool onlyFind = true;
    for (int32 i = 0; i < fWindows.CountItems(); i++)
        onlyFind &= FindWindow::IsFindWindow(static_cast<YWindow*>(fWindows.ItemAt(i)));
    if (onlyFind)
        PostMessage(Y_QUIT_REQUESTED);
}

void Lumbra::RefsReceived(YMessage* message)
{
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        YNode node(&ref);
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH] = {};
        bool opened = false;
        if (info.InitCheck() == Y_OK && info.GetType(type) == Y_OK
            && strcasecmp(type, "application/x-vnd.Yeb-bookmark") == 0) {
            const char* names[] = {"META:url", "url"};
            for (const char* name : names) {
                attr_info attr;
                if (node.GetAttrInfo(name, &attr) != Y_OK || attr.type != Y_STRING_TYPE || attr.size <= 0)
                    continue;
                // Bounded: a bookmark's URL is one line, not megabytes.
                if (attr.size > 64 * 1024)
                    continue;
                std::string text(size_t(attr.size), '\0');
                ssize_t read = node.ReadAttr(name, Y_STRING_TYPE, 0, text.data(), size_t(attr.size));
                if (read != attr.size)
                    continue;
                text.resize(strnlen(text.c_str(), text.size()));
                fOpened = true;
                OpenURL(CString(text.c_str()), 0);
                opened = true;
                break;
            }
        }
        if (opened)
            continue;
        CString url;
        if (RefToURL(ref, url)) {
            fOpened = true;
            OpenURL(url, 0);
        }
    }
}

void Lumbra::AboutRequested()
{
    ShowOopsAlert((std::string("Lumbra\n") + kVersionLine + "\n\n\n\n").c_str());
}

void OpenDownloadWindow(UResource* resource, const char* url, const char* path, bool open)
{
    YRect frame(100, 100, 500, 180);
    CascadeWindowFrame(frame);
    const char* slash = strrchr(path, '/');
    auto* window = new DownloadWindow(frame, resource, slash ? slash + 1 : path, path, open);
    (void)url;
    window->Show();
}
