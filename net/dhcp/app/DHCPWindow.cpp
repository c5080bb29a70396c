#include "DHCPWindow.h"

#include "Alert.h"
#include "Button.h"
#include "CheckBox.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"
#include "Node.h"
#include "YApplication.h"

#include <arpa/inet.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

const char kLeasewell[] = "application/x-vnd.Pinefall-dhcpc";
const char kNetServer[] = "application/x-vnd.Yeb-NETS";

enum : uint32 {
    kRecord = 0x2000,
    kOptions = 0x2002,
    kBoxTicked = 0x2003,
    kApply = 0x2004,
    kWatch = 0x5000,
    kLeaseRecord = 0x5001,
    kRelease = 0x5002,
    kRenew = 0x5003,
    kLeaseText = 0x5005,
    kAdd = 0x5006,
    kRemove = 0x5007,
    kRenamed = 0x5008,
};

const rgb_color kGrey = {216, 216, 216, 255};
const YRect kFrame(50, 50, 420, 320);
const YRect kBoxFrame(2, 0, 250, 10);

// The details page's fields: label, name, frame.
struct Detail {
    const char* label;
    const char* name;
    YRect frame;
};
const Detail kDetails[] = {
    {"Adapter Address", "physaddr", YRect(10, 0, 250, 10)},
    {"IP Address", "ipaddr", YRect(10, 20, 250, 30)},
    {"Subnet Mask", "netmask", YRect(10, 40, 250, 50)},
    {"Router", "router", YRect(10, 60, 250, 70)},
    {"Hostname", "hostname", YRect(10, 80, 250, 90)},
    {"Domain", "domain", YRect(10, 100, 250, 110)},
    {"Primary DNS", "dns_server1", YRect(10, 120, 250, 130)},
    {"Secondary DNS", "dns_server2", YRect(10, 140, 250, 150)},
    {"DHCP Server", "server", YRect(10, 160, 250, 170)},
    {"Lease Obtained", "acquired", YRect(10, 180, 250, 190)},
    {"Lease Expires", "expires", YRect(10, 200, 250, 210)},
};

// A network-order address as "%d.%d.%d.%d".
std::string Dotted(int32 address)
{
    const uint8* b = reinterpret_cast<const uint8*>(&address);
    char text[16];
    snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

std::string Address(YMessage* record, const char* name, int32 index, const char* absent)
{
    int32 value = 0;
    return record->FindInt32(name, index, &value) == Y_OK ? Dotted(value) : absent;
}

// Leasewell keeps its times as network-order seconds.
std::string Time(int32 networkSeconds)
{
    time_t when = (time_t)ntohl((uint32)networkSeconds);
    char text[64];
    if (ctime_r(&when, text) == nullptr)
        return "";
    return text;
}

// The frames are shorter than the plain font: a control takes the height
// its text needs.
template <typename View>
View* Fitted(View* view)
{
    float width = 0, height = 0;
    view->GetPreferredSize(&width, &height);
    if (height > view->Frame().Height())
        view->ResizeTo(view->Frame().Width(), height);
    return view;
}

std::string OwnFile()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    path[n] = '\0';
    return path;
}

}   // namespace

DHCPWindow::DHCPWindow()
    : YWindow(kFrame, "DHCP", Y_TITLED_WINDOW, Y_NOT_RESIZABLE)
{
    fLeasewell = YMessenger(kLeasewell);
    if (!fLeasewell.IsValid()) {
        (new YAlert("DHCP", "Leasewell not running", "Quit", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))
            ->Go();
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    fValid = true;
    float where[2];
    YNode self(OwnFile().c_str());
    if (self.ReadAttr("window", 'BPNT', 0, where, sizeof where) == (ssize_t)sizeof where)
        MoveTo(where[0], where[1]);
    YMessage watch(kWatch);
    watch.AddMessenger("messenger", YMessenger(this));
    fLeasewell.SendMessage(&watch);
    Lock();
    BuildViews();
    fDetails->Hide();
    BuildCheckBoxes();
    Unlock();
    Show();
}

DHCPWindow::~DHCPWindow()
{
    if (!fValid)
        return;
    float where[2] = {Frame().left, Frame().top};
    YNode self(OwnFile().c_str());
    self.WriteAttr("window", 'BPNT', 0, where, sizeof where);
}

void DHCPWindow::BuildViews()
{
    YRect bounds = Bounds();
    auto* bg = new YView(YRect(bounds.left, bounds.top, bounds.right, 31), "bg", 0, Y_WILL_DRAW);
    bg->SetViewColor(kGrey);
    AddChild(bg);
    fInterfaceMenu = new YPopUpMenu("Options", true, true);
    auto* options = new YMenuItem("Options", new YMessage(kOptions));
    fInterfaceMenu->AddItem(options);
    options->SetMarked(true);
    fMenuField = new YMenuField(YRect(10, 10, 250, 20), "menu", "", fInterfaceMenu, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    fMenuField->SetDivider(100);
    bg->AddChild(Fitted(fMenuField));

    YRect page(bounds.left, 32, bounds.right, bounds.bottom);
    fDetails = new YView(page, "container1", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    fDetails->SetViewColor(kGrey);
    AddChild(fDetails);
    for (const Detail& detail : kDetails) {
        auto* field = new YTextControl(detail.frame, detail.name, detail.label, "", nullptr, 0, Y_WILL_DRAW);
        field->SetAlignment(Y_ALIGN_RIGHT, Y_ALIGN_LEFT);
        field->SetDivider(100);
        field->TextView()->MakeEditable(false);
        fDetails->AddChild(Fitted(field));
    }
    fRenew = new YButton(YRect(265, 0, 360, 10), "renew", "Renew", new YMessage(kRenew), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    fRelease = new YButton(YRect(265, 28, 360, 38), "release", "Release", new YMessage(kRelease),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    fRenew->SetEnabled(false);
    fRelease->SetEnabled(false);
    fDetails->AddChild(Fitted(fRenew));
    fDetails->AddChild(Fitted(fRelease));

    fOptions = new YView(page, "container2", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    fOptions->SetViewColor(kGrey);
    AddChild(fOptions);
    fOptions->AddChild(new YStringView(YRect(40, 15, 250, 25), "", "Select which interfaces will use DHCP:"));
    fHolder = new YView(YRect(40, 30, 316, 100), "holder", 0, Y_WILL_DRAW);
    fScroll = new YScrollView("", fHolder, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true, Y_FANCY_BORDER);
    fOptions->AddChild(fScroll);
    fApply = new YButton(YRect(240, 110, 330, 120), "apply", "Apply", new YMessage(kApply),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    fOptions->AddChild(Fitted(fApply));
}

void DHCPWindow::BuildCheckBoxes()
{
    while (YView* child = fHolder->ChildAt(0)) {
        fHolder->RemoveChild(child);
        delete child;
    }
    YMessage request(kWatch), reply;
    if (YMessenger(kNetServer).SendMessage(&request, &reply) != Y_OK || reply.what == 'NONE')
        return;
    float top = 0;
    const char* field;
    type_code type;
    for (int32 i = 0; reply.GetInfo(Y_STRING_TYPE, i, &field, &type) == Y_OK; i++) {
        const char* name = nullptr;
        if (reply.FindString(field, &name) != Y_OK)
            continue;
        auto* box = new YCheckBox(kBoxFrame.OffsetByCopy(0, top), name, name, new YMessage(kBoxTicked),
            Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
        box->SetValue(ItemIndex(name) >= 0 ? 1 : 0);
        box->SetTarget(this);
        fHolder->AddChild(Fitted(box));
        top += box->Frame().Height() + 1;
    }
    if (YScrollBar* bar = fScroll->ScrollBar(Y_VERTICAL)) {
        float range = top - fHolder->Bounds().Height();
        bar->SetRange(0, range > 0 ? range : 0);
        bar->SetSteps(kBoxFrame.Height(), fHolder->Bounds().Height());
    }
}

int32 DHCPWindow::ItemIndex(const char* name) const
{
    for (int32 i = 0; i + 1 < fInterfaceMenu->CountItems(); i++)
        if (strcmp(fInterfaceMenu->ItemAt(i)->Label(), name) == 0)
            return i;
    return -1;
}

bool DHCPWindow::ButtonState(const char* name) const
{
    bool usable = false;
    fButtonStates.FindBool(name, &usable);
    return usable;
}

void DHCPWindow::SetButtonState(const char* name, bool usable)
{
    if (fButtonStates.ReplaceBool(name, usable) != Y_OK)
        fButtonStates.AddBool(name, usable);
}

void DHCPWindow::SetButtons(bool enabled)
{
    fRenew->SetEnabled(enabled);
    fRelease->SetEnabled(enabled);
}

const char* DHCPWindow::MarkedName() const
{
    YMenuItem* marked = fInterfaceMenu->FindMarked();
    return marked != nullptr ? marked->Label() : "";
}

void DHCPWindow::SetText(const char* name, const std::string& text)
{
    if (auto* field = dynamic_cast<YTextControl*>(fDetails->FindView(name)))
        field->SetText(text.c_str());
}

void DHCPWindow::ShowDetails(YMessage* record)
{
    DisableUpdates();
    const void* hardware = nullptr;
    ssize_t size = 0;
    if (record->FindData("hwaddr", 'RAWT', &hardware, &size) == Y_OK && size == 6) {
        const uint8* b = static_cast<const uint8*>(hardware);
        char text[32];
        snprintf(text, sizeof text, "%x:%x:%x:%x:%x:%x", b[0], b[1], b[2], b[3], b[4], b[5]);
        SetText("physaddr", text);
    }
    SetText("ipaddr", Address(record, "ipaddr", 0, "0.0.0.0"));
    SetText("netmask", Address(record, "netmask", 0, ""));
    SetText("router", Address(record, "router", 0, ""));
    const char* text = "";
    SetText("hostname", record->FindString("hostname", &text) == Y_OK ? text : "");
    SetText("domain", record->FindString("domain", &text) == Y_OK ? text : "");
    SetText("dns_server1", Address(record, "dns_server", 0, ""));
    SetText("dns_server2", Address(record, "dns_server", 1, ""));
    SetText("server", Address(record, "server", 0, "255.255.255.255"));
    int32 seconds = 0;
    SetText("acquired", record->FindInt32("acquired", &seconds) == Y_OK ? Time(seconds) : "");
    if (record->FindInt32("expires", &seconds) == Y_OK)
        SetText("expires", Time(seconds));
    else
        SetText("expires", record->FindString("expires", &text) == Y_OK ? text : "");
    const char* name = "";
    record->FindString("interface", &name);
    SetButtons(ButtonState(name));
    if (fDetails->IsHidden()) {
        fDetails->Show();
        fOptions->Hide();
    }
    fMenuField->SetLabel("Interface");
    EnableUpdates();
}

void DHCPWindow::ShowOptions()
{
    DisableUpdates();
    BuildCheckBoxes();
    if (fOptions->IsHidden()) {
        fDetails->Hide();
        fOptions->Show();
    }
    fApply->SetEnabled(false);
    fMenuField->SetLabel("");
    EnableUpdates();
}

void DHCPWindow::MessageReceived(YMessage* message)
{
    const char* name = nullptr;
    message->FindString("interface", &name);
    switch (message->what) {
    case kLeaseRecord: {
        if (name == nullptr)
            break;
        int32 index = ItemIndex(name);
        if (index < 0) {
            SetButtonState(name, true);
            index = fInterfaceMenu->CountItems() - 1;
            bool optionsMarked = fInterfaceMenu->ItemAt(index)->IsMarked();
            fInterfaceMenu->AddItem(new YMenuItem(name, nullptr), index);
            if (optionsMarked)
                fInterfaceMenu->ItemAt(index)->SetMarked(true);
        }
        YMessage* copy = new YMessage(*message);
        copy->what = kRecord;
        YMenuItem* item = fInterfaceMenu->ItemAt(index);
        item->SetMessage(copy);
        SetButtonState(name, true);
        if (item->IsMarked())
            ShowDetails(copy);
        break;
    }
    case kRecord:
        ShowDetails(message);
        break;
    case kRenew:
    case kRelease: {
        std::string marked = MarkedName();
        YMessage request(message->what);
        request.AddString("interface", marked.c_str());
        SetButtonState(marked.c_str(), false);
        SetButtons(false);
        fLeasewell.SendMessage(&request);
        break;
    }
    case kLeaseText: {
        const char* text = "";
        message->FindString("message", &text);
        (new YAlert("DHCP", text, "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
        if (name != nullptr) {
            SetButtonState(name, true);
            if (strcmp(MarkedName(), name) == 0)
                SetButtons(true);
        }
        break;
    }
    case kOptions:
        ShowOptions();
        break;
    case kBoxTicked:
        fApply->SetEnabled(true);
        break;
    case kApply:
        fApply->SetEnabled(false);
        for (int32 i = 0; YView* child = fHolder->ChildAt(i); i++) {
            auto* box = dynamic_cast<YCheckBox*>(child);
            if (box == nullptr)
                continue;
            YMessage request(box->Value() ? kAdd : kRemove);
            request.AddString("interface", box->Label());
            fLeasewell.SendMessage(&request);
        }
        break;
    case kRemove: {
        int32 index = name != nullptr ? ItemIndex(name) : -1;
        if (index < 0)
            break;
        YMenuItem* item = fInterfaceMenu->ItemAt(index);
        if (item->IsMarked()) {
            YMenuItem* next = fInterfaceMenu->ItemAt(index > 0 ? index - 1 : index + 1);
            next->SetMarked(true);
            if (next->Message() != nullptr)
                PostMessage(next->Message());
        }
        delete fInterfaceMenu->RemoveItem(index);
        break;
    }
    case kRenamed: {
        const void* wanted = nullptr;
        ssize_t wantedSize = 0;
        if (name == nullptr || message->FindData("hwaddr", 'RAWT', &wanted, &wantedSize) != Y_OK)
            break;
        for (int32 i = 0; i + 1 < fInterfaceMenu->CountItems(); i++) {
            YMenuItem* item = fInterfaceMenu->ItemAt(i);
            const void* have = nullptr;
            ssize_t haveSize = 0;
            if (item->Message() == nullptr
                || item->Message()->FindData("hwaddr", 'RAWT', &have, &haveSize) != Y_OK
                || haveSize != wantedSize || memcmp(have, wanted, (size_t)haveSize) != 0)
                continue;
            item->SetLabel(name);
            item->Message()->ReplaceString("interface", name);
            if (item->IsMarked())
                item->SetMarked(true);
            break;
        }
        break;
    }
    default:
        break;
    }
}

bool DHCPWindow::QuitRequested()
{
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
