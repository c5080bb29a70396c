#include "manager/PellamWindow.h"

#include <cctype>
#include <cstring>

#include "Bitmap.h"
#include "FilePanel.h"
#include "MimeType.h"
#include "Picture.h"
#include "PictureButton.h"
#include "View.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YRoster.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"
#include "manager/DownloadManager.h"
#include "manager/DownloadWindow.h"
#include "manager/ManagerWindow.h"
#include "manager/PackFilePanel.h"
#include "manager/PellamApp.h"
#include "manager/SettingsWindow.h"
#include "manager/PellamDefs.h"

using namespace installer;

namespace pellam {

namespace {

struct ButtonLayout {
    uint32 what;
    int32 bitmap;   // index into gMainButtons ('BMAP' id - 1)
};

// Top to bottom.
const ButtonLayout kButtons[] = {
    {kMsgStore, 0}, {kMsgManager, 2}, {kMsgDownloads, 4}, {kMsgInstall, 1}, {kMsgSettings, 3},
};

bool ActivateWindow(const YMessenger& messenger)
{
    if (!messenger.IsValid())
        return false;
    YLooper* looper = nullptr;
    messenger.Target(&looper);
    auto* window = dynamic_cast<YWindow*>(looper);
    if (window == nullptr || !window->Lock())
        return false;
    window->Activate();
    window->Unlock();
    return true;
}

}   // namespace

YPicture* MakeButtonPicture(YView* view, const YBitmap* bitmap, bool pressed)
{
    view->BeginPicture(new YPicture);
    if (bitmap != nullptr) {
        view->DrawBitmap(bitmap, YPoint(0, 0));
        if (pressed) {
            view->SetDrawingMode(Y_OP_SUBTRACT);
            view->SetHighColor(60, 60, 60, 255);
            view->FillRect(bitmap->Bounds());
            view->SetDrawingMode(Y_OP_COPY);
            view->SetHighColor(0, 0, 0, 255);
        }
    }
    return view->EndPicture();
}

std::string CheckedURL(const char* url)
{
    if (url == nullptr)
        return std::string();
    std::string text = url;
    if (text.empty() || text[0] == '-')
        return std::string();
    // A server name (with or without a port) gets "http://"; any other
    // scheme must be one of the three.
    size_t colon = text.find(':');
    bool scheme = colon != std::string::npos && colon > 0
        && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-")
            == colon
        && !(colon + 1 < text.size() && isdigit((unsigned char)text[colon + 1]));
    if (!scheme)
        text = "http://" + text;
    for (const char* scheme : {"http://", "https://", "ftp://"}) {
        if (text.compare(0, strlen(scheme), scheme) == 0 && text.size() > strlen(scheme))
            return text;
    }
    return std::string();
}

status_t OpenURL(const char* url)
{
    std::string checked = CheckedURL(url);
    if (checked.empty())
        return Y_BAD_VALUE;
    YMimeType html("text/html");
    char signature[Y_MIME_TYPE_LENGTH] = "";
    if (html.GetPreferredApp(signature) != Y_OK || signature[0] == '\0')
        return Y_ERROR;
    const char* args[] = {checked.c_str()};
    return yeb_roster->Launch(signature, 1, args);
}

PellamWindow::PellamWindow()
    :
    YWindow(YRect(0, 0, 100, 100), "Pellam 1.5", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    Lock();
    ResizeTo(161, 261);
    PlaceWindow(this, 0.05f, 0.4f);
    auto* top = new YView(Bounds(), "top", Y_FOLLOW_ALL, Y_WILL_DRAW);
    top->SetViewColor(64, 64, 64);
    AddChild(top);
    YRect frame = Bounds().InsetByCopy(1, 1);
    frame.right = frame.left + 159;
    frame.bottom = frame.top + 51;
    for (const ButtonLayout& layout : kButtons) {
        const YBitmap* bitmap = gMainButtons[layout.bitmap];
        YPicture* up = MakeButtonPicture(top, bitmap, false);
        YPicture* down = MakeButtonPicture(top, bitmap, true);
        auto* button = new YPictureButton(frame, "", up, down, new YMessage(layout.what),
            Y_ONE_STATE_BUTTON, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
        delete up;
        delete down;
        top->AddChild(button);
        button->SetTarget(this);
        frame.OffsetBy(0, 52);
    }
    Unlock();
}

void PellamWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgStore: {
            const char* server = nullptr;
            std::string name = kDefaultStoreServer;
            if (gSettings != nullptr && gSettings->settings.FindString("comm/servername", &server) == Y_OK
                && server != nullptr && server[0] != '\0')
                name = server;
            OpenURL((name + "/pellam.asp").c_str());
            return;
        }
        case kMsgInstall: {
            if (ActivateWindow(fPanelMessenger))
                return;
            YMessenger app(yeb_app);
            // The panel lives as long as the program and is shown again
            // from here.
            static PackFilePanel* panel = nullptr;
            if (panel == nullptr)
                panel = new PackFilePanel(&app);
            panel->Open();
            fPanelMessenger = YMessenger(panel->Window());
            return;
        }
        case kMsgManager: {
            if (ActivateWindow(managerMessenger))
                return;
            auto* window = new ManagerWindow(gSettings);
            managerMessenger = YMessenger(window);
            return;
        }
        case kMsgDownloads: {
            if (ActivateWindow(fDownloadMessenger))
                return;
            auto* app = dynamic_cast<PellamApp*>(yeb_app);
            auto* manager = app != nullptr ? dynamic_cast<DownloadManager*>(app->Downloads()) : nullptr;
            if (manager == nullptr || !manager->Lock())
                return;
            // The window's 'GetA' waits behind the manager's lock, so its
            // answers find the new window.
            auto* window = new DownloadWindow(YMessenger(manager));
            fDownloadMessenger = YMessenger(window);
            manager->SetWindow(fDownloadMessenger);
            manager->Unlock();
            return;
        }
        case kMsgSettings: {
            if (ActivateWindow(fSettingsMessenger))
                return;
            fSettingsMessenger = YMessenger(new SettingsWindow(gSettings));
            return;
        }
        default:
            return;
    }
}

bool PellamWindow::QuitRequested()
{
    if (yeb_app != nullptr)
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return false;
}

}   // namespace pellam
