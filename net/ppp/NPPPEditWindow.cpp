#include "NPPPEditWindow.h"

#include "NKeyFilter.h"
#include "NWidgets.h"

#include "iface/NetDevice.h"
#include "sockit/NetSettings.h"

#include "ground/FileCalls.h"
#include "ground/FindDirectory.h"

#include "Button.h"
#include "CheckBox.h"
#include "Font.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const YRect kFrame(100, 40, 325, 450);
const YRect kAddressBox(10, 10, 215, 65);
const YRect kObtainFrame(15, 24, 200, 39);
const YRect kAddressFrame(15, 44, 200, 59);
const YRect kConnectionBox(10, 70, 215, 150);
const YRect kDirectFrame(15, 85, 70, 100);
const YRect kDialupFrame(75, 85, 130, 100);
const YRect kPulseFrame(155, 85, 210, 100);
const YRect kPhoneFrame(25, 105, 200, 120);
const YRect kModemFrame(25, 125, 200, 140);
const YRect kSerialBox(10, 155, 215, 220);
const YRect kPortFrame(15, 169, 110, 189);
const YRect kSpeedFrame(15, 194, 110, 214);
const YRect kServerBox(10, 225, 215, 305);
const YRect kServerTypeFrame(15, 239, 210, 254);
const YRect kUserNameFrame(15, 262, 210, 277);
const YRect kPasswordFrame(15, 282, 210, 297);
const YRect kDebugBox(10, 315, 215, 365);
const YRect kShowChatFrame(15, 329, 200, 339);
const YRect kLogBytesFrame(15, 344, 200, 363);
const YRect kCancelFrame(105, 375, 155, 395);
const YRect kSetFrame(165, 375, 215, 395);
constexpr float kButtonDrop = 2;

constexpr int kMaxPorts = 20;
const char* const kSpeeds[] = {"9600", "19200", "38400", "57600", "115200"};
const char kPortsFolder[] = "/dev/ports";
const char kDefaultModem[] = "Preconfigured_modem";
const char kDefaultServer[] = "Standard_PPP";

std::string Setting(net_settings* settings, const char* section, const char* key, const char* fallback)
{
    char buffer[256];
    const char* value = find_net_setting(settings, section, key, buffer, sizeof buffer);
    return value != nullptr ? value : fallback;
}

// The names in /dev/ports, not hidden, in name order (at most 20).
std::vector<std::string> SerialPorts()
{
    std::vector<std::string> ports;
    DIR* folder = sys_opendir(kPortsFolder);
    if (folder == nullptr)
        return ports;
    while (dirent* entry = sys_readdir(folder))
        if (entry->d_name[0] != '.')
            ports.push_back(entry->d_name);
    sys_closedir(folder);
    std::sort(ports.begin(), ports.end());
    if (ports.size() > kMaxPorts)
        ports.resize(kMaxPorts);
    return ports;
}

// "/dev/ports/serial1", or the folder's first port that is no "com" alias.
std::string FirstSerialPort()
{
    std::string path = "/dev/ports/serial1";
    DIR* folder = sys_opendir(kPortsFolder);
    if (folder == nullptr)
        return path;
    std::vector<std::string> names;
    while (dirent* entry = sys_readdir(folder))
        if (entry->d_name[0] != '.' && strncmp(entry->d_name, "com", 3) != 0)
            names.push_back(entry->d_name);
    sys_closedir(folder);
    if (!names.empty())
        path = std::string(kPortsFolder) + "/" + *std::min_element(names.begin(), names.end());
    return path;
}

std::string Replaced(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// The first words of a description file of the system etc folder: for
// "modems.ppp" every line but comments, its first word; for "servers.ppp"
// every non-empty line but comments, up to its first blank or tab.
bool DescriptionNames(const char* file, bool servers, std::vector<std::string>* names)
{
    std::string folder;
    if (find_directory(Y_SYSTEM_ETC_DIRECTORY, &folder, false) != Y_OK)
        return false;
    FILE* f = fopen((folder + "/" + file).c_str(), "r");
    if (f == nullptr)
        return false;
    char line[256];
    while (fgets(line, servers ? 256 : 160, f) != nullptr) {
        size_t length = strlen(line);
        bool whole = length > 0 && line[length - 1] == '\n';
        if (line[0] != '#') {
            std::string word;
            for (const char* p = line; *p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'; p++)
                word += *p;
            if (!word.empty())
                names->push_back(word.substr(0, 255));
        }
        // The rest of an over-long line is no line of its own.
        while (!whole && fgets(line, sizeof line, f) != nullptr) {
            length = strlen(line);
            whole = length > 0 && line[length - 1] == '\n';
        }
    }
    fclose(f);
    return true;
}

YPopUpMenu* PickOne()
{
    auto* menu = new YPopUpMenu("Pick one", true, true);
    menu->SetFont(yeb_plain_font);
    return menu;
}

// A menu of names shown with blanks for "_", the one equal to `current`
// marked; `fallback` as the only item when the file is missing.
YPopUpMenu* NamesMenu(const char* file, bool servers, const char* fallback, const std::string& current)
{
    YPopUpMenu* menu = PickOne();
    std::vector<std::string> names;
    if (!DescriptionNames(file, servers, &names))
        names = {Replaced(fallback, ' ', '_')};
    for (const std::string& name : names) {
        auto* item = new YMenuItem(Replaced(name, '_', ' ').c_str(), nullptr);
        menu->AddItem(item);
        if (name == current && menu->FindMarked() == nullptr)
            item->SetMarked(true);
    }
    return menu;
}

YMenuField* Field(YRect frame, const char* label, YPopUpMenu* menu)
{
    auto* field = new YMenuField(frame, label, label, menu, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    field->SetFont(yeb_plain_font);
    if (field->MenuBar() != nullptr)
        field->MenuBar()->SetFont(yeb_plain_font);
    // The narrow fields leave their menus the room the label does not need,
    // and a field lower than its menu bar takes the height the bar needs.
    field->SetDivider(yeb_plain_font->StringWidth(label) + 8);
    float width, height;
    field->GetPreferredSize(&width, &height);
    if (height > frame.Height())
        field->ResizeTo(frame.Width(), height);
    return field;
}

YTextControl* TextField(YRect frame, const char* name, const char* label, const char* text, uint32 what)
{
    auto* field = new YTextControl(frame, name, label, text, new YMessage(what), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
    field->SetFont(yeb_plain_font);
    return field;
}

// A control of a box, its frame given in the window's coordinates.
void AddTo(YView* box, YView* control, YRect windowFrame, YRect boxFrame)
{
    control->MoveTo(windowFrame.left - boxFrame.left, windowFrame.top - boxFrame.top);
    box->AddChild(control);
}

std::string Dotted(uint32 address)
{
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string MarkedLabel(YPopUpMenu* menu, const std::string& kept)
{
    YMenuItem* item = menu != nullptr ? menu->FindMarked() : nullptr;
    return item != nullptr ? Replaced(item->Label(), ' ', '_') : kept;
}

}   // namespace

NPPPEditWindow::NPPPEditWindow(const char* section, net_settings* settings, YCallbackHandler* callback)
    : YWindow(kFrame, "Interface Editor", Y_MODAL_WINDOW, Y_NOT_RESIZABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE),
      fSection(section),
      fSettings(settings),
      fCallback(callback)
{
    Load();
    Lock();
    Build();
    AddCommonFilter(new NKeyFilter([this](YMessage* message) {
        int byte = KeyByte(message);
        if (byte == 27) {
            Finish(-1);
            return Y_SKIP_MESSAGE;
        }
        if (fPasswordField != nullptr && CurrentFocus() == fPasswordField->TextView() && byte >= 0 && byte != '\t'
            && byte != '\n' && byte != '\r' && !fRealPassword.Key(fPasswordField->TextView(), message))
            return Y_SKIP_MESSAGE;
        return Y_DISPATCH_MESSAGE;
    }));
    Unlock();
}

void NPPPEditWindow::Load()
{
    const char* s = fSection.c_str();
    fDevicePath = Setting(fSettings, s, "DEVICELINK", "");
    if (fDevicePath.empty())
        fDevicePath = FirstSerialPort();
    fAddress = inet_addr(Setting(fSettings, s, "IPADDRESS", "192.168.0.1").c_str());
    fNetmask = inet_addr(Setting(fSettings, s, "NETMASK", "255.255.255.0").c_str());
    fModemType = Setting(fSettings, s, "MODEM_TYPE", kDefaultModem);
    fServerType = Setting(fSettings, s, "SERVER_TYPE", kDefaultServer);
    fPassword = Setting(fSettings, s, "SERVER_PASSWORD", "");
    fUserName = Setting(fSettings, s, "SERVER_USERNAME", "");
    fPhoneNumber = Setting(fSettings, s, "PHONE_NUMBER", "");
    fDialCommand = Setting(fSettings, s, "DIAL_COMMAND", "");
    fChatDebug = atoi(Setting(fSettings, s, "CHAT_DEBUG", "0").c_str());
    fPppDebug = atoi(Setting(fSettings, s, "PPP_DEBUG", "0").c_str());
    fSpeed = atoi(Setting(fSettings, s, "DEVICESPEED", "19200").c_str());
}

void NPPPEditWindow::Build()
{
    auto* background = new NBackground(Bounds());
    AddChild(background);

    // IP Address.
    auto* addressBox = new NBox(kAddressBox, "IP Address");
    background->AddChild(addressBox);
    fObtain = new NCheckBox(kObtainFrame, "Obtain from server", new YMessage(kObtain));
    AddTo(addressBox, fObtain, kObtainFrame, kAddressBox);
    fAddressField = TextField(kAddressFrame, "ipedit", "IP address", "", kAddress);
    AddTo(addressBox, fAddressField, kAddressFrame, kAddressBox);
    if (fAddress == 0) {
        fObtain->SetValue(1);
        fAddressField->SetEnabled(false);
    } else {
        fAddressField->SetText(Dotted(fAddress).c_str());
    }

    // Serial Settings.
    auto* serialBox = new NBox(kSerialBox, "Serial Settings");
    background->AddChild(serialBox);
    fPortMenu = PickOne();
    for (const std::string& port : SerialPorts()) {
        uint32 number = port.size() > 6 ? (uint32)atoi(port.c_str() + 6) : 0;
        auto* item = new YMenuItem(port.c_str(), new YMessage(kPort + number));
        fPortMenu->AddItem(item);
        if ("/dev/ports/" + port == fDevicePath)
            item->SetMarked(true);
    }
    if (fPortMenu->FindMarked() == nullptr && fPortMenu->CountItems() > 0)
        fPortMenu->ItemAt(0)->SetMarked(true);
    AddTo(serialBox, Field(kPortFrame, "Port", fPortMenu), kPortFrame, kSerialBox);
    fSpeedMenu = PickOne();
    for (int i = 0; i < (int)std::size(kSpeeds); i++) {
        auto* item = new YMenuItem(kSpeeds[i], new YMessage(kSpeed + (uint32)i));
        fSpeedMenu->AddItem(item);
        if (atoi(kSpeeds[i]) == fSpeed)
            item->SetMarked(true);
    }
    if (fSpeedMenu->FindMarked() == nullptr)
        fSpeedMenu->ItemAt(0)->SetMarked(true);
    AddTo(serialBox, Field(kSpeedFrame, "Speed", fSpeedMenu), kSpeedFrame, kSerialBox);

    // Connection Settings.
    auto* connectionBox = new NBox(kConnectionBox, "Connection Settings");
    background->AddChild(connectionBox);
    fDirect = new YRadioButton(kDirectFrame, "Direct", "Direct", new YMessage(kDirect));
    fDialup = new YRadioButton(kDialupFrame, "Dialup", "Dialup", new YMessage(kDialup));
    fPulse = new NCheckBox(kPulseFrame, "Pulse", new YMessage(kPulse));
    fPhoneField = TextField(kPhoneFrame, "Phone number", "Phone number", fPhoneNumber.c_str(), kPhone);
    fModemMenu = NamesMenu("modems.ppp", false, "Preconfigured modem", fModemType);
    fModemField = Field(kModemFrame, "Modem", fModemMenu);
    for (YView* control : std::initializer_list<YView*> {fDirect, fDialup})
        control->SetFont(yeb_plain_font);
    AddTo(connectionBox, fDirect, kDirectFrame, kConnectionBox);
    AddTo(connectionBox, fDialup, kDialupFrame, kConnectionBox);
    AddTo(connectionBox, fPulse, kPulseFrame, kConnectionBox);
    AddTo(connectionBox, fPhoneField, kPhoneFrame, kConnectionBox);
    AddTo(connectionBox, fModemField, kModemFrame, kConnectionBox);
    (fPhoneNumber.empty() ? fDirect : fDialup)->SetValue(1);
    fPulse->SetValue(fDialCommand == "ATDP" ? 1 : 0);
    UpdateConnection();

    // Server Settings.
    auto* serverBox = new NBox(kServerBox, "Server Settings");
    background->AddChild(serverBox);
    fServerMenu = NamesMenu("servers.ppp", true, "Standard PPP", fServerType);
    AddTo(serverBox, Field(kServerTypeFrame, "Server type", fServerMenu), kServerTypeFrame, kServerBox);
    fUserNameField = TextField(kUserNameFrame, "User name", "User name", fUserName.c_str(), kUserName);
    AddTo(serverBox, fUserNameField, kUserNameFrame, kServerBox);
    fPasswordField = TextField(kPasswordFrame, "Password", "Password", "", kPassword);
    AddTo(serverBox, fPasswordField, kPasswordFrame, kServerBox);
    fRealPassword.Set(fPasswordField->TextView(), fPassword.c_str());

    auto* set = new NButton(kSetFrame.OffsetByCopy(0, kButtonDrop), "Set", new YMessage(kSet));
    auto* cancel = new NButton(kCancelFrame.OffsetByCopy(0, kButtonDrop), "Cancel", new YMessage(kCancel));
    cancel->SetName("cancel");
    background->AddChild(set);
    background->AddChild(cancel);

    // Debug Settings.
    auto* debugBox = new NBox(kDebugBox, "Debug Settings");
    background->AddChild(debugBox);
    fShowChat = new NCheckBox(kShowChatFrame, "Display chat when connecting", new YMessage(kChatDebug));
    fLogBytes = new NCheckBox(kLogBytesFrame, "Log all bytes sent/received", new YMessage(kPppDebug));
    fShowChat->SetValue(fChatDebug != 0);
    fLogBytes->SetValue(fPppDebug != 0);
    AddTo(debugBox, fShowChat, kShowChatFrame, kDebugBox);
    AddTo(debugBox, fLogBytes, kLogBytesFrame, kDebugBox);

    SetDefaultButton(set);
    fAddressField->MakeFocus(true);
}

void NPPPEditWindow::UpdateConnection()
{
    bool dialup = fDirect->Value() == 0;
    fPhoneField->SetEnabled(dialup);
    fModemField->SetEnabled(dialup);
    fPulse->SetEnabled(dialup);
}

void NPPPEditWindow::Set()
{
    fAddress = fObtain->Value() != 0 ? 0 : inet_addr(fAddressField->Text());
    fPhoneNumber = fDirect->Value() != 0 ? "" : fPhoneField->Text();
    fDialCommand = fPulse->Value() != 0 ? "ATDP" : "ATDT";
    fModemType = MarkedLabel(fModemMenu, fModemType);
    fServerType = MarkedLabel(fServerMenu, fServerType);
    fUserName = fUserNameField->Text();
    fPassword = fRealPassword.Text();
    fChatDebug = fShowChat->Value() != 0 ? 1 : 0;
    fPppDebug = fLogBytes->Value() != 0 ? 1 : 0;
    // With no port to choose the loaded (or first) port is kept.
    if (YMenuItem* port = fPortMenu->FindMarked())
        fDevicePath = std::string("/dev/ports/") + port->Label();

    const char* s = fSection.c_str();
    char number[16];
    set_net_setting(fSettings, s, nullptr, nullptr);
    set_net_setting(fSettings, s, "DEVICECONFIG", "ppp");
    set_net_setting(fSettings, s, "DEVICELINK", fDevicePath.c_str());
    set_net_setting(fSettings, s, "DEVICETYPE", "PPP");
    set_net_setting(fSettings, s, "IPADDRESS", Dotted(fAddress).c_str());
    set_net_setting(fSettings, s, "NETMASK", "255.255.255.0");
    set_net_setting(fSettings, s, "MODEM_TYPE", fModemType.c_str());
    set_net_setting(fSettings, s, "SERVER_TYPE", fServerType.c_str());
    set_net_setting(fSettings, s, "SERVER_PASSWORD", fPassword.c_str());
    set_net_setting(fSettings, s, "SERVER_USERNAME", fUserName.c_str());
    set_net_setting(fSettings, s, "PHONE_NUMBER", fPhoneNumber.c_str());
    set_net_setting(fSettings, s, "DIAL_COMMAND", fDialCommand.c_str());
    snprintf(number, sizeof number, "%d", (int)fChatDebug);
    set_net_setting(fSettings, s, "CHAT_DEBUG", number);
    snprintf(number, sizeof number, "%d", (int)fPppDebug);
    set_net_setting(fSettings, s, "PPP_DEBUG", number);
    snprintf(number, sizeof number, "%d", (int)fSpeed);
    set_net_setting(fSettings, s, "DEVICESPEED", number);
    Finish(0);
}

void NPPPEditWindow::Finish(status_t status)
{
    if (fFinished)
        return;
    fFinished = true;
    if (fCallback != nullptr)
        fCallback->Done(status);
    PostMessage(Y_QUIT_REQUESTED);
}

void NPPPEditWindow::MessageReceived(YMessage* message)
{
    uint32 what = message->what;
    if (what >= kSpeed && what < kSpeed + std::size(kSpeeds)) {
        fSpeed = atoi(kSpeeds[what - kSpeed]);
        return;
    }
    switch (what) {
    case kAddress:
        fAddressField->SetText(Dotted(inet_addr(fAddressField->Text())).c_str());
        break;
    case kSet:
        Set();
        break;
    case kCancel:
        Finish(-1);
        break;
    case kObtain:
        fAddressField->SetEnabled(fObtain->Value() == 0);
        break;
    case kDirect:
    case kDialup:
        UpdateConnection();
        break;
    default:
        YWindow::MessageReceived(message);
    }
}
