// The settings window's "Communication", "Register", "Update" and
// "Logging" panels.

#include "manager/SettingsWindow.h"

#include <cstdio>
#include <cstdlib>

#include "Alert.h"
#include "Button.h"
#include "CheckBox.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "StringView.h"
#include "TextControl.h"
#include "installer/Alerts.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"
#include "manager/NameDialog.h"
#include "manager/RegisterWindow.h"
#include "manager/TransceiverControl.h"

using installer::gSettings;

namespace pellam {

namespace {

enum : uint32 {
    kMsgProxy = 'SPrx',
    kMsgProxyPort = 'SPrP',
    kMsgStop = 'LStp',
    kMsgStart = 'LRst',
    kMsgBootLaunch = 'LAut',
    kMsgRegisterMode = 'SRMo',
    kMsgCurrentServer = '????',
    kMsgServer = 'SSrv',
    kMsgFrequency = 'CFre',
    kMsgDay = 'SDay',
    kMsgHour = 'STim',
    kMsgAmPm = 'SAmP',
    kMsgLogKind = 'LCon',
};

YMessage& Settings()
{
    return gSettings->settings;
}

void ReplaceInt32(const char* key, int32 value)
{
    Settings().RemoveName(key);
    Settings().AddInt32(key, value);
}

void ReplaceInt16(const char* key, int16 value)
{
    Settings().RemoveName(key);
    Settings().AddInt16(key, value);
}

template <typename Control>
Control* Source(YMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) != Y_OK || source == nullptr)
        return nullptr;
    // Controls name themselves by their view.
    return dynamic_cast<Control*>(static_cast<YView*>(source));
}

}   // namespace

// #pragma mark - CommSetView

CommSetView::CommSetView(YRect frame)
    :
    ResizeView(frame, "Communication", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_PULSE_NEEDED)
{
}

CommSetView::~CommSetView() = default;

void CommSetView::AttachedToWindow()
{
    YView::AttachedToWindow();
    YRect r = Bounds().InsetByCopy(5, 12);
    const char* proxy = "";
    Settings().FindString("comm/proxy", &proxy);
    auto* proxyField = new YTextControl(YRect(r.left, r.top, r.left + 240, r.top + 16), "proxy",
        "Use Proxy Server:", proxy, new YMessage(kMsgProxy));
    AddChild(proxyField);
    proxyField->SetDivider(proxyField->Divider() - 20);
    proxyField->SetTarget(this);
    int32 port = 8080;
    Settings().FindInt32("comm/proxyport", &port);
    char portText[16];
    snprintf(portText, sizeof(portText), "%d", (int)port);
    auto* portField = new YTextControl(YRect(r.left + 248, r.top, r.left + 328, r.top + 16),
        "proxyport", "Port:", portText, new YMessage(kMsgProxyPort));
    AddChild(portField);
    portField->SetTarget(this);
    Window()->SetPulseRate(1000000);

    YRect status(Bounds().left + 5, r.top + 32, Bounds().right - 5, r.top + 46);
    auto* line = new YStringView(status, "listenerstat", "");
    line->SetViewColor(ViewColor());
    AddChild(line);
    YRect stop(status.left + 20, status.bottom + 8, status.left + 110, status.bottom + 28);
    for (auto [frame, name, label, what] : {
             std::tuple{stop, "stopbtn", "Stop", kMsgStop},
             std::tuple{stop.OffsetByCopy(100, 0), "restart", "Start", kMsgStart}}) {
        auto* button = new YButton(frame, name, label, new YMessage(what));
        button->SetFont(yeb_plain_font);
        AddChild(button);
        button->SetTarget(this);
    }
    YRect box(stop.left, stop.bottom + 10, Bounds().right - 5, stop.bottom + 24);
    auto* boot = new YCheckBox(box, "listenerstart", "Launch Pellam Transciever at boot",
        new YMessage(kMsgBootLaunch));
    boot->SetFont(yeb_plain_font);
    bool automatic = false;
    Settings().FindBool("comm/listenerauto", &automatic);
    boot->SetValue(automatic ? 1 : 0);
    AddChild(boot);
    boot->SetTarget(this);
    height = box.bottom + 50;
    SetRunning(true);
}

void CommSetView::Draw(YRect update)
{
    YView::Draw(update);
    if (YView* status = FindView("listenerstat"))
        installer::StrokeEtchedLine(this, Bounds().left + 4, Bounds().right - 4,
            status->Frame().top - 4);
}

void CommSetView::Pulse()
{
    YView::Pulse();
    SetRunning(IsTransceiverRunning());
}

void CommSetView::SetRunning(bool running)
{
    if (running == fRunning)
        return;
    fRunning = running;
    if (auto* status = dynamic_cast<YStringView*>(FindView("listenerstat"))) {
        std::string text = std::string("Pellam Transciever is currently: ")
            + (running ? "Running" : "Not Running");
        status->SetText(text.c_str());
    }
}

void CommSetView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgProxy: {
            auto* field = Source<YTextControl>(message);
            if (field == nullptr)
                return;
            Settings().RemoveName("comm/proxy");
            Settings().AddString("comm/proxy", field->Text());
            return;
        }
        case kMsgProxyPort: {
            auto* field = Source<YTextControl>(message);
            if (field == nullptr)
                return;
            long port = atol(field->Text());
            if (port < 0 || port > 65535) {
                // No port at all: the field shows the stored one again.
                int32 stored = 8080;
                Settings().FindInt32("comm/proxyport", &stored);
                char text[16];
                snprintf(text, sizeof(text), "%d", (int)stored);
                field->SetText(text);
                installer::ShowAlert("The proxy port must be a number from 0 to 65535.");
                return;
            }
            ReplaceInt32("comm/proxyport", (int32)port);
            return;
        }
        case kMsgStop: {
            bool force = (modifiers() & (Y_CONTROL_KEY | Y_OPTION_KEY)) != 0;
            auto* alert = new YAlert("", "Pellam Transceiver must be running to to perform "
                "scheduled update checking. Are you sure you want to stop it?", "No", "Yes",
                nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
            if (alert->Lock()) {
                installer::PlaceWindow(alert, 0.5f, 0.4f);
                alert->Unlock();
            }
            if (alert->Go() == 1)
                StopTransceiver(force);
            return;
        }
        case kMsgStart:
            LaunchTransceiver(true);
            return;
        case kMsgBootLaunch: {
            auto* box = Source<YCheckBox>(message);
            bool on = box != nullptr && box->Value() == 1;
            SetBootLaunch(on);
            Settings().RemoveName("comm/listenerauto");
            Settings().AddBool("comm/listenerauto", on);
            return;
        }
        default:
            YView::MessageReceived(message);
            return;
    }
}

// #pragma mark - RegisterSetView

RegisterSetView::RegisterSetView(YRect frame)
    :
    ResizeView(frame, "Register", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
}

RegisterSetView::~RegisterSetView() = default;

void RegisterSetView::AttachedToWindow()
{
    ResizeView::AttachedToWindow();
    YRect r = Bounds().InsetByCopy(8, 8);
    YRect label = r;
    label.bottom = label.top + 36;
    AddChild(new installer::LabelView(label, "When installing software, your can choose to have "
        "your registration information automatically sent to the software developer."));
    int32 mode = 0;
    Settings().FindInt32("register/mode", &mode);
    YRect button(r.left + 20, label.bottom, r.right, label.bottom + 17);
    for (int32 index : {0, 1}) {
        auto* message = new YMessage(kMsgRegisterMode);
        message->AddInt32("mode", index);
        auto* radio = new YRadioButton(button, "", index == 0
            ? "Automatically prompt for registration" : "Do not register", message);
        radio->SetFont(yeb_plain_font);
        radio->SetValue(mode == index ? 1 : 0);
        AddChild(radio);
        radio->SetTarget(this);
        button.OffsetBy(0, 17);
    }
    fSeparator = YRect(r.left, button.top + 10 - 17, r.right, button.bottom + 10 - 17);
    fSeparator.OffsetBy(0, 5);
    YMessage* details = gSettings != nullptr ? &gSettings->registration : nullptr;
    auto* info = new RegInfoView(YRect(fSeparator.left, fSeparator.top, fSeparator.left + 212,
        fSeparator.top + 228), details, details);
    AddChild(info);
    height = info->Frame().bottom + 40;
}

void RegisterSetView::Draw(YRect update)
{
    YView::Draw(update);
    if (fSeparator.IsValid())
        installer::StrokeEtchedLine(this, fSeparator.left, fSeparator.right, fSeparator.top);
}

void RegisterSetView::MessageReceived(YMessage* message)
{
    if (message->what != kMsgRegisterMode) {
        YView::MessageReceived(message);
        return;
    }
    int32 mode = 0;
    if (message->FindInt32("mode", &mode) == Y_OK)
        ReplaceInt32("register/mode", mode);
}

// #pragma mark - UpdateSetView

namespace {

YMenuField* AddMenuField(YView* parent, YRect frame, const char* name, const char* label,
    float divider, const char* menuName, const std::vector<std::string>& items, uint32 what)
{
    auto* menu = new YPopUpMenu(menuName, true, true);
    for (const std::string& item : items)
        menu->AddItem(new YMenuItem(item.c_str(), new YMessage(what)));
    menu->SetTargetForItems(parent);
    auto* field = new YMenuField(frame, name, label, menu);
    field->SetDivider(divider);
    field->SetFont(yeb_plain_font);
    parent->AddChild(field);
    if (field->MenuBar() != nullptr)
        field->MenuBar()->SetFont(yeb_plain_font);
    return field;
}

void MarkItem(YView* parent, const char* field, int32 index)
{
    auto* menuField = dynamic_cast<YMenuField*>(parent->FindView(field));
    if (menuField == nullptr || menuField->Menu() == nullptr)
        return;
    if (YMenuItem* item = menuField->Menu()->ItemAt(index))
        item->SetMarked(true);
}

}   // namespace

UpdateSetView::UpdateSetView(YRect frame)
    :
    ResizeView(frame, "Update", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
}

UpdateSetView::~UpdateSetView() = default;

void UpdateSetView::AttachedToWindow()
{
    YView::AttachedToWindow();
    YRect r = Bounds().InsetByCopy(5, 8);
    YRect label = r;
    label.bottom = label.top + 30;
    AddChild(new installer::LabelView(label, "Pellam can automatically check for new versions of "
        "software and report when new versions are found."));
    float top = label.bottom + 10;
    float left = r.left + 5;
    const char* server = "";
    Settings().FindString("comm/servername", &server);
    auto* servers = new YPopUpMenu("servers", true, true);
    servers->AddItem(new YMenuItem(server, new YMessage(kMsgCurrentServer)));
    servers->AddItem(new YSeparatorItem);
    servers->AddItem(new YMenuItem("Other...", new YMessage(kMsgServer)));
    servers->SetTargetForItems(this);
    auto* serverField = new YMenuField(YRect(left, top, left + 200, top + 16), "checkservers",
        "Check server", servers);
    serverField->SetDivider(75);
    serverField->SetFont(yeb_plain_font);
    AddChild(serverField);
    AddMenuField(this, YRect(left + 212, top, left + 332, top + 16), "checktimes", "", 0, "time",
        {"Hourly", "Daily", "Weekly", "Never"}, kMsgFrequency);
    top += 30;
    AddMenuField(this, YRect(left, top, left + 120, top + 16), "checkday", "On", 20, "day",
        {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}, kMsgDay);
    std::vector<std::string> hours;
    for (int32 h = 1; h <= 12; h++)
        hours.push_back(std::to_string(h) + ":00");
    AddMenuField(this, YRect(left + 130, top, left + 195, top + 16), "checkhour", "At", 20, "hour",
        hours, kMsgHour);
    AddMenuField(this, YRect(left + 203, top, left + 243, top + 16), "checkampm", "", 0, "ampm",
        {"AM", "PM"}, kMsgAmPm);
    height = top + 16 + 60;
    SyncControls();
}

void UpdateSetView::ShowDay(bool show)
{
    YView* field = FindView("checkday");
    if (field == nullptr || field->IsHidden() == !show)
        return;
    if (show)
        field->Show();
    else
        field->Hide();
}

void UpdateSetView::ShowTime(bool show)
{
    for (const char* name : {"checkhour", "checkampm"}) {
        YView* field = FindView(name);
        if (field == nullptr)
            continue;
        if (show && field->IsHidden())
            field->Show();
        else if (!show && !field->IsHidden())
            field->Hide();
        if (show)
            field->Invalidate();
    }
}

void UpdateSetView::SyncControls()
{
    MarkItem(this, "checkservers", 0);
    int32 frequency = 2;
    Settings().FindInt32("comm/checkfreq", &frequency);
    // Values that name no item mark none, and the fields follow Weekly.
    if (frequency >= 0 && frequency <= 3)
        MarkItem(this, "checktimes", frequency);
    int16 day = 0;
    Settings().FindInt16("comm/checkday", &day);
    if (day >= 0 && day <= 6)
        MarkItem(this, "checkday", day);
    ShowDay(frequency != 0 && frequency != 1 && frequency != 3);
    int16 hour = 0;
    Settings().FindInt16("comm/checkhr", &hour);
    fHour = hour;
    if (fHour >= 0 && fHour <= 23)
        MarkItem(this, "checkhour", fHour == 0 ? 11 : (fHour - 1) % 12);
    fAfternoon = fHour >= 12;
    MarkItem(this, "checkampm", fAfternoon ? 1 : 0);
    ShowTime(frequency != 0 && frequency != 3);
}

void UpdateSetView::StoreHour()
{
    ReplaceInt16("comm/checkhr", (int16)fHour);
}

void UpdateSetView::MessageReceived(YMessage* message)
{
    int32 index = 0;
    message->FindInt32("index", &index);
    switch (message->what) {
        case kMsgFrequency:
            ReplaceInt32("comm/checkfreq", index);
            ShowDay(index == 2);
            ShowTime(index == 1 || index == 2);
            return;
        case kMsgDay:
            ReplaceInt16("comm/checkday", (int16)index);
            return;
        case kMsgHour:
            fHour = (index + 1) % 12 + (fAfternoon ? 12 : 0);
            StoreHour();
            return;
        case kMsgAmPm:
            fAfternoon = index == 1;
            if (fAfternoon && fHour < 12)
                fHour += 12;
            else if (!fAfternoon && fHour >= 12)
                fHour -= 12;
            StoreHour();
            return;
        case kMsgServer: {
            const char* text = nullptr;
            if (message->FindString("text", &text) == Y_OK && text != nullptr) {
                // An empty answer keeps the server.
                if (text[0] == '\0')
                    return;
                auto* field = dynamic_cast<YMenuField*>(FindView("checkservers"));
                if (field != nullptr && field->Menu() != nullptr && field->Menu()->ItemAt(0)) {
                    field->Menu()->ItemAt(0)->SetLabel(text);
                    field->Menu()->ItemAt(0)->SetMarked(true);
                }
                Settings().RemoveName("comm/servername");
                Settings().AddString("comm/servername", text);
                return;
            }
            const char* server = "";
            Settings().FindString("comm/servername", &server);
            new NameDialog(YRect(0, 0, 300, 90), "Server address", server, new YMessage(kMsgServer),
                this, nullptr);
            return;
        }
        default:
            YView::MessageReceived(message);
            return;
    }
}

// #pragma mark - LogPrefsView

LogPrefsView::LogPrefsView(YRect frame)
    :
    ResizeView(frame, "Logging", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
}

LogPrefsView::~LogPrefsView() = default;

void LogPrefsView::AttachedToWindow()
{
    YRect r = Bounds().InsetByCopy(12, 12);
    auto* caption = new YStringView(YRect(r.left, r.top, r.right, r.top + 14), "",
        "Select which logged events to display:");
    caption->SetViewColor(ViewColor());
    AddChild(caption);
    int32 flags = -1;
    Settings().FindInt32("logging/flags", &flags);
    const struct {
        const char* label;
        int32 bit;
    } boxes[] = {
        {"Trolling for updates", 4},
        {"Installations (New packages)", 8},
        {"Registrations", 32},
        {"Downloads (Full or updates/upgrades)", 64},
    };
    YRect box(Bounds().left + 85, Bounds().top + 30, Bounds().right, Bounds().top + 45);
    for (const auto& entry : boxes) {
        auto* message = new YMessage(kMsgLogKind);
        message->AddInt32("flag", entry.bit);
        auto* check = new YCheckBox(box, "", entry.label, message);
        check->SetValue((flags & entry.bit) != 0 ? 1 : 0);
        AddChild(check);
        check->SetTarget(this);
        box.OffsetBy(0, 20);
    }
    height = box.bottom + 30;
}

void LogPrefsView::Draw(YRect update)
{
    YView::Draw(update);
}

void LogPrefsView::MessageReceived(YMessage* message)
{
    if (message->what != kMsgLogKind)
        return;
    auto* box = Source<YCheckBox>(message);
    int32 bit = 0;
    if (box == nullptr || message->FindInt32("flag", &bit) != Y_OK)
        return;
    int32 flags = -1;
    Settings().FindInt32("logging/flags", &flags);
    flags = box->Value() == 1 ? flags | bit : flags & ~bit;
    ReplaceInt32("logging/flags", flags);
}

}   // namespace pellam
