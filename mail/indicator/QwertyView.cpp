// The mail indicator replicant.

#include "QwertyView.h"

#include "post/MailDefs.h"
#include "post/MailSettings.h"

#include "MailboxIcons.h"

#include "AppDefs.h"
#include "Beep.h"
#include "Bitmap.h"
#include "Dragger.h"
#include "Entry.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Query.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "NodeMonitor.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Keeps a small icon in step with whether a file on the boot volume matches the new-mail
// predicate, and turns clicks into mail actions. Attaching to a window fetches the query once for
// the starting state, then again live with the view as target. The updates reach MessageReceived,
// which changes fHasNewMail, and Draw picks the icon from that flag. Clicks lead to the mailbox or
// to a menu whose choice is carried out at once.
constexpr const char* kPredicate = "MAIL:status=New";
constexpr const char* kFileManagerSignature = "application/x-vnd.Yeb-NAVR";

enum : uint32 {
    kNewMessage = 'CMes',
    kOpenMailbox = 'OMBo',
    kOpenMailFolder = 'OMFo',
    kCheckNow = 'CNow',
};

// Shared by the one-shot and live queries so that both ask the same thing; Clear drops these
// settings, so they are set again before the next Fetch.
void SetBootQuery(YQuery* query)
{
    YVolume boot;
    YVolumeRoster().GetBootVolume(&boot);
    query->SetVolume(&boot);
    query->SetPredicate(kPredicate);
}

}   // namespace

QwertyView::QwertyView()
    : YView(YRect(0, 0, 16, 16), "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    // The dragger exists for the archive but lies outside the view.
    AddChild(new YDragger(YRect(-10, -10, -10, -10), this, 0, Y_WILL_DRAW));
    InitView();
}

QwertyView::QwertyView(YMessage* archive)
    : YView(archive)
{
    InitView();
}

QwertyView::~QwertyView()
{
    delete fQuery;
    delete fIcon;
}

// Both constructors end here: the destructor and AttachedToWindow rely on null pointers until the
// first attach builds the query and icon.
void QwertyView::InitView()
{
    fHasNewMail = false;
    fQuery = nullptr;
    fIcon = nullptr;
}

YArchivable* QwertyView::Instantiate(YMessage* archive)
{
    return new QwertyView(archive);
}

status_t QwertyView::Archive(YMessage* into, bool deep) const
{
    YView::Archive(into, deep);
    into->AddString("add_on", Y_MAIL_DAEMON_SIGNATURE);
    return Y_OK;
}

// Uses a query of its own, leaving the live one undisturbed. One match is enough, and a failed
// fetch counts as no new mail.
bool QwertyView::AnyNewMail() const
{
    YQuery query;
    SetBootQuery(&query);
    entry_ref ref;
    return query.Fetch() == Y_OK && query.GetNextRef(&ref) == Y_OK;
}

void QwertyView::AttachedToWindow()
{
    YView::AttachedToWindow();
    if (Parent())
        SetViewColor(Parent()->ViewColor());
    SetDrawingMode(Y_OP_OVER);
    YMessenger self(this);
    // A view attached a second time drops its earlier live query here.
    delete fQuery;
    fQuery = new YQuery;
    SetBootQuery(fQuery);
    entry_ref ref;
    fHasNewMail = fQuery->Fetch() == Y_OK && fQuery->GetNextRef(&ref) == Y_OK;
    // Again, now live: changes come to the view as query updates.
    fQuery->Clear();
    SetBootQuery(fQuery);
    fQuery->SetTarget(self);
    fQuery->Fetch();
    if (!fIcon)
        fIcon = new YBitmap(YRect(0, 0, 15, 15), Y_CMAP8);
}

void QwertyView::Draw(YRect)
{
    if (!fIcon)
        return;
    fIcon->SetBits(fHasNewMail ? kMailboxFullMiniIcon : kMailboxMiniIcon, fIcon->BitsLength(), 0, Y_CMAP8);
    DrawBitmap(fIcon, YPoint(0, 0));
}

void QwertyView::MessageReceived(YMessage* message)
{
    if (message->what != Y_QUERY_UPDATE) {
        YView::MessageReceived(message);
        return;
    }
    int32 opcode = 0;
    message->FindInt32("opcode", &opcode);
    bool had = fHasNewMail;
    // A created entry is itself a match, but a removed one says nothing of the others. With two
    // new messages, reading one leaves AnyNewMail true, so nothing is redrawn.
    if (opcode == Y_ENTRY_CREATED)
        fHasNewMail = true;
    else if (opcode == Y_ENTRY_REMOVED)
        fHasNewMail = AnyNewMail();
    else
        fHasNewMail = false;
    if (had != fHasNewMail)
        Invalidate();
}

void QwertyView::MouseDown(YPoint where)
{
    YWindow* window = Window();
    YMessage* current = window ? window->CurrentMessage() : nullptr;
    if (!current || current->what != Y_MOUSE_DOWN)
        return;
    int32 buttons = 0, modifiers = 0, clicks = 0;
    current->FindInt32("buttons", &buttons);
    current->FindInt32("modifiers", &modifiers);
    // Tested before the click count, so a double click with the secondary button still gets the
    // menu.
    if ((buttons & Y_SECONDARY_MOUSE_BUTTON) != 0 || (modifiers & Y_CONTROL_KEY) != 0) {
        ShowContextMenu(where);
        return;
    }
    current->FindInt32("clicks", &clicks);
    if (clicks > 1) {
        OpenMailDirectory(true);
        return;
    }
    // Held without moving past twice the click speed: the menu.
    bigtime_t start = system_time();
    // In microseconds: at this default the menu opens once the button has been held for over
    // 1,000,000, one second.
    bigtime_t speed = 500000;
    get_click_speed(&speed);
    YPoint point = where;
    uint32 down = (uint32)buttons;
    while (down != 0) {
        // A move of exactly 4 still counts as holding; 5 on either axis ends the wait without a
        // menu.
        if (std::abs(point.x - where.x) > 4 || std::abs(point.y - where.y) > 4)
            break;
        if (system_time() - start > 2 * speed) {
            ShowContextMenu(where);
            break;
        }
        // Polls about every 10 ms instead of spinning while the button is down.
        snooze(10000);
        GetMouse(&point, &down, true);
    }
}

void QwertyView::ShowContextMenu(YPoint where)
{
    auto menu = std::make_unique<YPopUpMenu>("E-mail", true, true);
    menu->SetFont(yeb_plain_font);
    menu->AddItem(new YMenuItem("New Message", new YMessage(kNewMessage)));
    menu->AddSeparatorItem();
    menu->AddItem(new YMenuItem("Open Mailbox", new YMessage(kOpenMailbox)));
    menu->AddItem(new YMenuItem("Open Mail Folder", new YMessage(kOpenMailFolder)));
    menu->AddSeparatorItem();
    menu->AddItem(new YMenuItem("Check Now", new YMessage(kCheckNow)));
    // The chosen item belongs to the menu, so the menu must outlive the switch below.
    YMenuItem* chosen = menu->Go(ConvertToScreen(where));
    if (!chosen || !chosen->Message())
        return;
    switch (chosen->Message()->what) {
    case kNewMessage: {
        YMessage arguments(Y_ARGV_RECEIVED);
        // Laid out like a command line: argc must equal the number of argv strings, the first
        // being the program's name.
        arguments.AddInt32("argc", 2);
        arguments.AddString("argv", "E-mail");
        arguments.AddString("argv", "mailto:");
        yeb_roster->Launch("text/x-email", &arguments);
        break;
    }
    case kOpenMailbox:
        OpenMailDirectory(true);
        break;
    case kOpenMailFolder:
        OpenMailDirectory(false);
        break;
    case kCheckNow:
        check_for_mail(nullptr);
        send_queued_mail();
        break;
    }
}

void QwertyView::OpenMailDirectory(bool mailbox)
{
    std::string path;
    if (find_directory(Y_USER_DIRECTORY, &path) != Y_OK) {
        beep();
        return;
    }
    path += "/mail/";
    if (mailbox)
        path += "mailbox";
    YEntry entry(path.c_str());
    entry_ref ref;
    // An entry can yield a ref even when nothing exists at its path, hence the separate Exists
    // test.
    if (!entry.Exists() || entry.GetRef(&ref) != Y_OK) {
        beep();
        return;
    }
    YMessage open(Y_REFS_RECEIVED);
    open.AddRef("refs", &ref);
    YMessenger(kFileManagerSignature).SendMessage(&open);
}
