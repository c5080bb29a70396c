/*
 * Builds the preferences controls when the view joins its window, and later finds them again by
 * name to mark, enable or read them. Font choices and text fields take different paths: a menu
 * message copies each font choice into fRecords at once, while the home page and proxy values stay
 * in their controls until Apply reads them. The OK message runs Apply and then asks the window to
 * quit; Cancel and Escape go straight to the quit request. sWindow is shared by OpenPreferences
 * and the window's destructor, and both take sLock before touching it.
 */
#include "PrefWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Font.h>
#include <Invoker.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <TextControl.h>
#include <TextView.h>
#include <YApplication.h>
#include <YMessage.h>

#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "Protocol.h"
#include "YebDrawPort.h"

namespace {

// The view's own menus and check box send these to the view, except kMsgActivatePrefs, which
// OpenPreferences posts to the window.
enum : uint32 {
    kMsgWestern = 'WEnc',
    kMsgJapanese = 'JEnc',
    kMsgProportionalFamily = 'PFSe',
    kMsgProportionalSize = 'PSSe',
    kMsgFixedFamily = 'FFSe',
    kMsgFixedSize = 'FSSe',
    kMsgToggleProxy = 'TPrx',
    kMsgActivatePrefs = 'pAct',
};

// Each label is shown, compared with the stored size as text and parsed back to a number when
// chosen, so it must stay a plain decimal. A stored size outside the list, such as 11, matches no
// item and marks nothing.
const char* const kSizes[] = {"9", "10", "12", "14", "18", "24"};
// These must match the names given to the fields in AttachedToWindow, because EnableProxyFields
// silently skips a name it cannot find.
const char* const kProxyFields[] = {"HTTPName", "HTTPPort", "FTPName", "FTPPort"};

std::mutex sLock;
PrefsWindow* sWindow = nullptr; // guarded by sLock

constexpr float kMargin = 10;
// Five digits are enough for the highest port, 65535.
constexpr int32 kPortLength = 5;

// The menus are in radio mode, so marking one item takes the mark off the others. A null field or
// an unlisted label changes nothing.
void Mark(YMenuField* field, const char* label)
{
    if (!field)
        return;
    if (YMenuItem* item = field->Menu()->FindItem(label))
        item->SetMarked(true);
}

// A family the menu does not list by that name (a name the system's
// documents use, such as the default "Dutch801 Rm BT") shows as the family
// that stands in for it.
void MarkFamily(YMenuField* field, const char* family)
{
    if (!field)
        return;
    YFont font;
    // Declared outside the if because family may point into it until Mark has run.
    font_family shown;
    if (!field->Menu()->FindItem(family) && font.SetFamilyAndFace(family, Y_REGULAR_FACE) == Y_OK) {
        font.GetFamilyAndStyle(&shown, nullptr);
        family = shown;
    }
    Mark(field, family);
}

} // namespace

// Loads both font sets at once, so Apply can write both back even when only one was ever
// displayed. Index 0 is the Western set and index 1 the Japanese one.
PrefsView::PrefsView(YRect frame)
    : YView(frame, "PrefsView", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    for (int32 set = 0; set < 2; set++) {
        FontRecord& r = fRecords[set];
        // Starts every name as an empty string and every size as 0 before the settings fill them
        // in.
        memset(&r, 0, sizeof(r));
        GetFontsForEncoding(set, r.proportional, &r.proportionalSize, r.fixed, &r.fixedSize);
    }
}

// The items carry only the message code; the handler reads the chosen family from the label of the
// item that sent it. A family whose name cannot be fetched is left out of the menu.
YMenuField* PrefsView::FamilyField(YRect frame, const char* name, const char* label, uint32 what)
{
    auto* menu = new YPopUpMenu("family");
    menu->SetRadioMode(true);
    int32 count = count_font_families();
    for (int32 i = 0; i < count; i++) {
        font_family family;
        if (get_font_family(i, &family) != Y_OK)
            continue;
        auto* item = new YMenuItem(family, new YMessage(what));
        item->SetTarget(this);
        menu->AddItem(item);
    }
    return new YMenuField(frame, name, label, menu);
}

YMenuField* PrefsView::SizeField(YRect frame, const char* name, uint32 what)
{
    auto* menu = new YPopUpMenu("size");
    menu->SetRadioMode(true);
    for (const char* size : kSizes) {
        auto* item = new YMenuItem(size, new YMessage(what));
        item->SetTarget(this);
        menu->AddItem(item);
    }
    return new YMenuField(frame, name, "Size:", menu);
}

// Lays the sections out from top to bottom, placing each one from the final frame of the section
// above, so a box must be resized before the next top is computed. Controls must also be added
// before EnableProxyFields and MarkFonts run, since those look them up by name.
void PrefsView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(210, 210, 210);
    YRect b = Bounds();
    float width = b.Width() - 2 * kMargin;

    CString home;
    GetHomePage(home);
    auto* url = new YTextControl(YRect(kMargin, 15, kMargin + width, 15), "URL", "Home Page:",
        home.mStr ? home.mStr : "", nullptr);
    AddChild(url);
    float w, h;
    url->GetPreferredSize(&w, &h);
    // Only the preferred height is used; the width stays that of the panel less its margins. The
    // same height then sets the font row spacing and the proxy fields.
    url->ResizeTo(width, h);
    url->SetDivider(url->StringWidth("Home Page:") + 5);
    float fieldHeight = h;

    float top = url->Frame().bottom + 15;
    // The height of 100 is provisional; the box is fitted to its last row once the fields are in.
    auto* fonts = new YBox(YRect(kMargin, top, kMargin + width, top + 100), "Fonts");
    fonts->SetLabel("Fonts");
    AddChild(fonts);
    auto* encodings = new YPopUpMenu("encoding");
    encodings->SetRadioMode(true);
    auto* western = new YMenuItem("Western", new YMessage(kMsgWestern));
    auto* japanese = new YMenuItem("Japanese", new YMessage(kMsgJapanese));
    western->SetTarget(this);
    japanese->SetTarget(this);
    encodings->AddItem(western);
    encodings->AddItem(japanese);
    // Agrees with fCurrent, which starts at the first record.
    western->SetMarked(true);
    // With a field height of 20 the step is 25, which puts the three rows at 20, 45 and 70.
    float rowStep = fieldHeight + 5;
    float right = fonts->Bounds().right - 10;
    auto* encoding = new YMenuField(YRect(15, 20, 240, 40), nullptr, "For the Encoding:", encodings);
    auto* proFamily = FamilyField(YRect(15, 20 + rowStep, 240, 40 + rowStep), "ProFamily", "Proportional Font:",
        kMsgProportionalFamily);
    auto* proSize = SizeField(YRect(250, 20 + rowStep, right, 40 + rowStep), "ProSize", kMsgProportionalSize);
    auto* fixFamily = FamilyField(YRect(15, 20 + 2 * rowStep, 240, 40 + 2 * rowStep), "FixFamily", "Fixed Font:",
        kMsgFixedFamily);
    auto* fixSize = SizeField(YRect(250, 20 + 2 * rowStep, right, 40 + 2 * rowStep), "FixSize", kMsgFixedSize);
    for (YMenuField* field : {encoding, proFamily, proSize, fixFamily, fixSize})
        fonts->AddChild(field);
    // The widest of the three labels sets a common divider, so the menus line up in one column.
    float divider = 5 + std::max({StringWidth("For the Encoding:"), StringWidth("Proportional Font:"),
                            StringWidth("Fixed Font:")});
    for (YMenuField* field : {encoding, proFamily, fixFamily})
        field->SetDivider(divider);
    for (YMenuField* field : {proSize, fixSize})
        field->SetDivider(StringWidth("Size:") + 5);
    fonts->ResizeTo(width, fixFamily->Frame().bottom + 15);

    top = fonts->Frame().bottom + 15;
    auto* proxies = new YBox(YRect(kMargin, top, kMargin + width, top + 100), "Proxies");
    proxies->SetLabel("Proxies");
    AddChild(proxies);
    // One check box stands for two settings and shows on only when both protocols use their proxy.
    // Apply writes its value to both, so with HTTP on and FTP off the box starts clear, and OK
    // then turns both off.
    bool on = HTTP::UsesProxy() && FTP::UsesProxy();
    auto* enable = new YCheckBox(YRect(15, 20, 15, 20), "EnableProxy", "Enable Proxies", new YMessage(kMsgToggleProxy));
    proxies->AddChild(enable);
    enable->ResizeToPreferred();
    enable->SetValue(on ? 1 : 0);
    enable->SetTarget(this);
    struct ProxyRow {
        const char* name;
        const char* label;
        const char* portName;
        bool ftp;
    };
    const ProxyRow rows[] = {{"HTTPName", "HTTP:", "HTTPPort", false}, {"FTPName", "FTP:", "FTPPort", true}};
    float y = enable->Frame().bottom + 10;
    float hostDivider = 5 + std::max(StringWidth("HTTP:"), StringWidth("FTP:"));
    for (const ProxyRow& row : rows) {
        CString host;
        int32_t port = 0;
        if (row.ftp)
            FTP::GetProxySettings(host, &port);
        else
            HTTP::GetProxySettings(host, &port);
        auto* name = new YTextControl(YRect(15, y, 15 + 250, y + fieldHeight), row.name, row.label,
            host.mStr ? host.mStr : "", nullptr);
        // Port 0 is shown as an empty field, and Apply reads an empty field back as 0, so an unset
        // port survives a round trip.
        auto* portField = new YTextControl(YRect(15 + 250 + 10, y, 15 + 250 + 10 + 80, y + fieldHeight), row.portName,
            "Port:", port ? std::to_string(port).c_str() : "", nullptr);
        proxies->AddChild(name);
        proxies->AddChild(portField);
        name->SetDivider(hostDivider);
        portField->SetDivider(StringWidth("Port:") + 5);
        portField->TextView()->SetMaxBytes(kPortLength);
        y = name->Frame().bottom + 10;
    }
    // y already includes the 10-unit gap for a further row, so that is taken off before the bottom
    // margin of 15 is added: a last field ending at 90 leaves y at 100 and gives a height of 105.
    proxies->ResizeTo(width, y - 10 + 15);
    EnableProxyFields(on);

    auto* ok = new YButton(YRect(0, 0, 10, 10), nullptr, "OK", new YMessage(kMsgWritePrefs),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    // Targets the window rather than the view, so the quit request never passes through Apply.
    auto* cancel = new YButton(YRect(0, 0, 10, 10), nullptr, "Cancel", new YMessage(Y_QUIT_REQUESTED),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    AddChild(ok);
    AddChild(cancel);
    ok->ResizeToPreferred();
    cancel->ResizeToPreferred();
    // The buttons are placed from their right and bottom edges, which works only after
    // ResizeToPreferred has fixed their sizes. Cancel is placed from OK, so OK must move first.
    ok->MoveTo(b.right - kMargin - ok->Frame().Width(), b.bottom - kMargin - ok->Frame().Height());
    cancel->MoveTo(ok->Frame().left - 10 - cancel->Frame().Width(), ok->Frame().top);
    ok->SetTarget(this);
    cancel->SetTarget(Window());
    Window()->SetDefaultButton(ok);
    MarkFonts();
    url->MakeFocus(true);
}

// Brings the four font menus into line with the record fCurrent points to; needed after attaching
// and after each change of encoding.
void PrefsView::MarkFonts()
{
    auto field = [&](const char* name) { return dynamic_cast<YMenuField*>(FindView(name)); };
    MarkFamily(field("ProFamily"), fCurrent->proportional);
    MarkFamily(field("FixFamily"), fCurrent->fixed);
    Mark(field("ProSize"), std::to_string(fCurrent->proportionalSize).c_str());
    Mark(field("FixSize"), std::to_string(fCurrent->fixedSize).c_str());
}

// Disabling a field does not clear it, so its text is still there for Apply and for switching the
// proxies on again.
void PrefsView::EnableProxyFields(bool enabled)
{
    for (const char* name : kProxyFields)
        if (auto* field = dynamic_cast<YTextControl*>(FindView(name)))
            field->SetEnabled(enabled);
}

void PrefsView::Apply()
{
    if (auto* url = dynamic_cast<YTextControl*>(FindView("URL")))
        SetHomePage(url->Text());
    // Writes both records, not just the one on display, since the user may have edited one set and
    // then switched to the other.
    for (int32 set = 0; set < 2; set++) {
        const FontRecord& r = fRecords[set];
        SetFontsForEncoding(set, r.proportional, r.proportionalSize, r.fixed, r.fixedSize);
    }
    auto text = [&](const char* name) {
        auto* field = dynamic_cast<YTextControl*>(FindView(name));
        return std::string(field && field->Text() ? field->Text() : "");
    };
    // Accepts a whole decimal number from 1 to 65535 and gives 0 for anything else: "8080" yields
    // 8080, while "80x", "70000" and an empty field yield 0.
    auto number = [&](const char* name) {
        std::string t = text(name);
        char* end = nullptr;
        long v = strtol(t.c_str(), &end, 10);
        return end && *end == '\0' && !t.empty() && v > 0 && v < 65536 ? int32_t(v) : 0;
    };
    auto* enable = dynamic_cast<YCheckBox*>(FindView("EnableProxy"));
    bool on = enable && enable->Value() != 0;
    // Host and port are stored even when the box is off; only UseProxy decides whether they apply.
    HTTP::SetProxy(text("HTTPName").c_str(), number("HTTPPort"));
    HTTP::UseProxy(on);
    FTP::SetProxy(text("FTPName").c_str(), number("FTPPort"));
    FTP::UseProxy(on);
    // Posted after the new fonts are stored, so a relayout started by it finds them. The flag is
    // set by any choice from a font menu, even of the value already marked.
    if (fFontsChanged) {
        yeb_app->PostMessage(kMsgRelayoutAll);
        fFontsChanged = false;
    }
}

void PrefsView::MessageReceived(YMessage* message)
{
    YMenuItem* item = nullptr;
    void* source = nullptr;
    bool hasSource = message->FindPointer("source", &source) == Y_OK && source;
    // Menu items name themselves as invokers, controls as views.
    item = hasSource ? dynamic_cast<YMenuItem*>(static_cast<YInvoker*>(source)) : nullptr;
    switch (message->what) {
    case kMsgWestern:
    case kMsgJapanese:
        // Nothing needs saving on a switch, because earlier choices already sit in the record
        // being left.
        fCurrent = &fRecords[message->what == kMsgWestern ? 0 : 1];
        MarkFonts();
        return;
    case kMsgProportionalFamily:
    case kMsgFixedFamily:
        if (!item)
            return;
        // Copies at most 63 bytes, so the last byte of the 64-byte array is not written here.
        strncpy(message->what == kMsgProportionalFamily ? fCurrent->proportional : fCurrent->fixed, item->Label(),
            63);
        fFontsChanged = true;
        return;
    case kMsgProportionalSize:
    case kMsgFixedSize:
        if (!item)
            return;
        (message->what == kMsgProportionalSize ? fCurrent->proportionalSize : fCurrent->fixedSize)
            = int32(strtol(item->Label(), nullptr, 10));
        fFontsChanged = true;
        return;
    case kMsgToggleProxy: {
        auto* box = hasSource ? dynamic_cast<YCheckBox*>(static_cast<YView*>(source)) : nullptr;
        if (box)
            EnableProxyFields(box->Value() != 0);
        return;
    }
    case kMsgWritePrefs:
        Apply();
        // The request is queued behind the current message, so the window cannot go away while
        // this handler still runs.
        Window()->PostMessage(Y_QUIT_REQUESTED);
        return;
    default:
        YView::MessageReceived(message);
    }
}

PrefsWindow::PrefsWindow()
    : YWindow(YRect(100, 100, 500, 420), "Preferences", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    AddChild(new PrefsView(Bounds()));
}

PrefsWindow::~PrefsWindow()
{
    // Clearing the pointer under the lock lets the next OpenPreferences create a new window
    // instead of posting to a deleted one.
    std::lock_guard<std::mutex> hold(sLock);
    if (sWindow == this)
        sWindow = nullptr;
}

// Escape, byte 27, is caught before the message reaches a handler, so it closes the window even
// while a text field has the focus.
void PrefsWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
    int8 byte = 0;
    if (message->what == Y_KEY_DOWN && message->FindInt8("byte", &byte) == Y_OK && byte == 27) {
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    if (message->what == kMsgActivatePrefs) {
        Activate(true);
        return;
    }
    YWindow::DispatchMessage(message, handler);
}

void PrefsWindow::OpenPreferences()
{
    // Held through creation and Show, so two simultaneous callers cannot each make a window. The
    // mutex is not recursive: nothing called from here may destroy a PrefsWindow on this thread.
    std::lock_guard<std::mutex> hold(sLock);
    if (sWindow) {
        // Posted rather than called directly, so the window activates itself from its own message
        // loop.
        sWindow->PostMessage(kMsgActivatePrefs);
        return;
    }
    sWindow = new PrefsWindow;
    sWindow->Show();
}
