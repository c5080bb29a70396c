// The PnP card selector, the jumpered-device dialog and the help window.

#include "SerialDialogs.h"

#include "Boxed.h"

#include "Button.h"
#include "Font.h"
#include "ListView.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "StringView.h"
#include "TextView.h"
#include "YMessage.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace Serial;

namespace {

// Implements the three windows opened from the configuration window: a list of Plug-and-Play
// cards, a form for a jumpered device, and a help text. Each is given one end of a node pair,
// builds its views, and shows and binds itself last, so it can then be reached by kActivate. The
// first two answer Add by posting a new kAdd with the chosen data and quitting; the handler at the
// other end passes it on to the application. The help window sends nothing and spends its code on
// joining the help lines into one text with font runs.
constexpr uint32 kDialogFlags = Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE;
constexpr rgb_color kDialogColor = {218, 218, 218, 255};

// A background view filling the window.
YView* Background(YWindow* window, rgb_color color)
{
    auto* view = new YView(window->Bounds(), "background", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    view->SetViewColor(color);
    window->AddChild(view);
    return view;
}

YStringView* Header(YRect frame, const char* text)
{
    auto* header = new YStringView(frame, "header", text);
    YFont font(yeb_plain_font);
    font.SetSize(11);
    header->SetFont(&font);
    return header;
}

}   // namespace

// ---- PnP selector

PNPSelector::PNPSelector(const RNode& node, YPoint where, const CardList* cards)
    : YWindow(YRect(0, 0, 500, 195), "Available Plug-and-Play Serial Devices", Y_TITLED_WINDOW, kDialogFlags),
      RNode(node)
{
    MoveTo(where);
    YView* background = Background(this, kDialogColor);
    background->AddChild(Header(YRect(25, 10, 400, 30), "I/O Port    IRQ    Description"));
    fList = new YListView(YRect(20, 35, 466, 130), "cards");
    fList->SetFont(yeb_fixed_font);
    fList->SetSelectionMessage(new YMessage(kSelection));
    // Invoking a row, as by a double click, sends the same kAdd as the button, so both take one
    // path in MessageReceived.
    fList->SetInvocationMessage(new YMessage(kAdd));
    // With a null card pointer the loop does not run and the list stays empty.
    for (size_t i = 0; cards != nullptr && i < cards->cards.size(); i++) {
        const serial::PnpCard& card = cards->cards[i];
        char row[600];
        // A description too long for the buffer is cut off. Port 0x2F8 with interrupt 3 gives "
        // 0x2F8   3  " before the description.
        snprintf(row, sizeof(row), " 0x%03X  %2d  %s", unsigned(card.ioBase), int(card.irq),
            card.description.c_str());
        auto* item = new YStringItem(row);
        // The size check comes first, so a card without a record is shown but disabled instead of
        // reading past the records.
        item->SetEnabled(i < cards->records.size() && serial::card_selectable(cards->records[i].data()));
        // Cards that cannot be chosen still get a row, which keeps row numbers equal to card
        // indexes; kAdd relies on this.
        fList->AddItem(item);
    }
    background->AddChild(new YScrollView("cards frame", fList, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true));
    fAdd = new YButton(YRect(225, 150, 285, 180), "add", "Add", new YMessage(kAdd));
    fAdd->SetEnabled(false);
    background->AddChild(fAdd);
    SetDefaultButton(fAdd);
    // Shown only after fList and fAdd are set, because the window's thread starts handling
    // messages from here on.
    Show();
    Bind(nullptr, this, "PNPSelector");
}

void PNPSelector::MessageReceived(YMessage* message)
{
    switch (message->what) {
    // Posted by DialogHandler::OpenDialog when the dialog is requested while already open.
    case kActivate:
        Activate();
        break;
    case kSelection:
        fAdd->SetEnabled(fList->CurrentSelection() >= 0);
        break;
    case kAdd: {
        // Add can arrive without a selected row; the dialog then stays open and sends nothing.
        int32 row = fList->CurrentSelection();
        if (row < 0)
            break;
        auto* add = new YMessage(kAdd);
        add->AddInt32(kUnnamed, row);
        // Posted before Quit, which destroys the window and the node with it. The handler then
        // sees the end of input and allows a new dialog.
        RNode::PostMessage(add);
        Quit();
        break;
    }
    default:
        YWindow::MessageReceived(message);
    }
}

// ---- jumpered-device dialog

JMPSelector::JMPSelector(const RNode& node, YPoint where)
    : YWindow(YRect(0, 0, 440, 270), "New Jumpered Serial Device", Y_TITLED_WINDOW, kDialogFlags),
      RNode(node)
{
    MoveTo(where);
    YView* background = Background(this, kDialogColor);
    // The numbers are minimum 0, maximum 15, start 5 and large step 10; the format turns 5 into "
    // 5". The field keeps fInterrupt pointing at its current text, so the member must live as long
    // as the view.
    background->AddChild(new Boxed::Number({"IRQ", " %d", &fInterrupt, YPoint(20, 10), 0, 15, 5, 10}));
    // Ports run from 0x100 to 0x400 in large steps of 8 and start at "0x3E8".
    background->AddChild(
        new Boxed::Number({"I/O Ports", "0x%03X", &fPort, YPoint(20, 80), 0x100, 0x400, 0x3E8, 8}));
    background->AddChild(new Boxed::String({"Helpful Description", &fDescription, YPoint(20, 150)}));
    auto* add = new YButton(YRect(185, 225, 245, 255), "add", "Add", new YMessage(kAdd));
    background->AddChild(add);
    SetDefaultButton(add);
    Show();
    Bind(nullptr, this, "JMPSelector");
}

void JMPSelector::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kActivate:
        Activate();
        break;
    case kAdd: {
        auto* add = new YMessage(kAdd);
        // The values travel as text under the names that the application's kAddJumpered case looks
        // up; nothing is converted or checked here.
        add->AddString("intr", fInterrupt);
        add->AddString("base", fPort);
        // An empty description is sent as "-", so the field is never blank.
        add->AddString("desc", fDescription[0] != '\0' ? fDescription : "-");
        RNode::PostMessage(add);
        Quit();
        break;
    }
    default:
        YWindow::MessageReceived(message);
    }
}

// ---- help text

namespace {

// '+' starts a heading; an empty line is a line break; other lines flow
// into paragraphs, with Z standing for the program's name.
const char* const kHelp[] = {
    "+Platforms",
    "The Z configuration tool is for PC hardware only.",
    "",
    "+Plug-and-Play Cards",
    "Power down the computer and install the card, then start Z and identify the card",
    "with \"Add Plug-and-Play Device...\".",
    "A card can be chosen in the list of Plug-and-Play devices only when its conflicts",
    "with the other Plug-and-Play and jumpered cards can be resolved.",
    "A card that is later removed, or that can no longer be configured because new cards",
    "were installed, keeps its device name, which stays visible but cannot be used.",
    "",
    "+Jumpered Cards",
    "First describe the card in Z with \"Add Jumpered Device...\" and save the",
    "configuration, then power down the computer and install the card.",
    "",
    "+Problems",
    "When the system acts erratically, shut it down, cancel the serial initialization",
    "while the system restarts, then delete the device entry in Z.",
    "Plug-and-Play cards should cause no trouble, but the I/O port of a jumpered card",
    "must be given with care: the conflict checks are not guaranteed to find every clash.",
    "",
    "Optional motherboard hardware that the operating system does not know about, on-board",
    "sound above all, can conflict with Plug-and-Play cards.",
    "The remedy is to move or disable it in the BIOS setup, or to enter the interrupt and",
    "I/O port in contention as a fictitious jumpered device, so that the Plug-and-Play",
    "card is placed elsewhere.",
    "",
    "+Serial Mouse Users",
    "The display server looks for a serial mouse before the serial configuration is",
    "loaded, so the default configuration is in effect at that time.",
    "The mouse must be connected to \"/dev/ports/serial1\" or \"/dev/ports/serial2\",",
    "and the custom configuration must not change that port.",
};

}   // namespace

Info::Info(const RNode& node, YPoint where)
    : YWindow(YRect(0, 0, 640, 500), "Info About Configuring Serial Devices", Y_TITLED_WINDOW, kDialogFlags),
      RNode(node)
{
    MoveTo(where);
    YRect bounds = Bounds();
    auto* text = new YTextView(bounds, "help", bounds.InsetByCopy(20, 20), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW);
    // Without this the view would keep one font for the whole text, and the runs applied below
    // would not show.
    text->SetStylable(true);
    text->MakeEditable(false);
    text->SetViewColor(232, 232, 232);

    YFont body(yeb_plain_font);
    body.SetSize(12);
    YFont heading(yeb_bold_font);
    heading.SetSize(14);
    YFont name(yeb_bold_font);
    name.SetSize(12);
    std::string all;
    std::vector<std::pair<size_t, const YFont*>> runs;   // where each font starts
    // Appends a piece and starts a run only when the font changes. Fonts are compared by address,
    // so pieces of one style must pass the same object. "+Platforms" starts heading at 0 and body
    // at 9; after the line break and "The ", the name starts at 14 and body resumes at 20.
    auto add = [&](const std::string& piece, const YFont* font) {
        if (runs.empty() || runs.back().second != font)
            runs.emplace_back(all.size(), font);
        all += piece;
    };
    bool first = true;
    for (const char* line : kHelp) {
        if (line[0] == '+') {
            // The empty line before a heading has already ended the paragraph, so this second
            // break leaves a blank line above the heading. The first heading needs none.
            if (!first)
                add("\n", &body);
            add(line + 1, &heading);
        } else if (line[0] == '\0') {
            add("\n", &body);
        } else {
            for (const char* c = line; *c != '\0'; c++) {
                // Every capital Z in an ordinary line is replaced, so such lines cannot use the
                // letter for anything else.
                if (*c == 'Z')
                    add("Serial", &name);
                else
                    add(std::string(1, *c), &body);
            }
            // The space keeps the last word of a line apart from the first word of the next, as
            // they flow into one paragraph.
            add(" ", &body);
        }
        // A heading stands on a line of its own.
        if (line[0] == '+')
            add("\n", &body);
        first = false;
    }
    // The text must be in place before the fonts, whose offsets refer to it.
    text->SetText(all.c_str());
    for (size_t i = 0; i < runs.size(); i++) {
        // A run ends where the next one starts, and the last at the end of the text: the first
        // covers 0 to 9, the second 9 to 14.
        size_t end = i + 1 < runs.size() ? runs[i + 1].first : all.size();
        text->SetFontAndColor(int32(runs[i].first), int32(end), runs[i].second, Y_FONT_ALL);
    }
    AddChild(text);
    Show();
    // The binding lets a second request for help raise this window instead of opening another.
    Bind(nullptr, this, "Info");
}

void Info::MessageReceived(YMessage* message)
{
    if (message->what == kActivate)
        Activate();
}
