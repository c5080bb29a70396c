/*
 * Builds the main window and relays between its parts, which know only the nodes they were given.
 * The constructor connects the nodes, starts the reader of standard input and adds the views, all
 * under the window's lock; afterwards MessageReceived turns the reports of the board and the depth
 * control into messages for their receivers. Speed and stone count are formatted here, and an
 * empty text clears a box. Cursor messages to the application carry a rising number that orders
 * them.
 */
#include "W.h"

#include "Board.h"
#include "BoxedString.h"
#include "CalahDefs.h"
#include "Depth.h"
#include "Input.h"
#include "Rules.h"

#include "Alert.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "YMessage.h"
#include "YTimer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace calah;

namespace {

const YRect kFrame(0, 0, 619, 429);
const YPoint kDepthAt(50, 241);
const bigtime_t kBusyDelay = 700000;

// The main window's sequence counter of cursor messages; changed by its
// thread only.
uint32 gSequence = 0;

struct BoxLayout {
    const char* label;
    YRect frame;
    float size;
};
const BoxLayout kStoneBox = {"Stone Count", YRect(225, 240, 334, 289), 21};
const BoxLayout kProspectsBox = {"Your winning prospects", YRect(370, 240, 569, 279), 14};
const BoxLayout kSpeedBox = {"Machine speed (nodes/sec)", YRect(370, 300, 569, 339), 14};

const char* const kMenuItems[] = {"Rules...", "About..."};

const char* const kCredit = "Zezov: mancala for Verdan, the calah front end to the engine.";

YMessage* TextMessage(uint32 what, const char* text)
{
    auto* message = new YMessage(what);
    message->AddString(kField, text);
    return message;
}

}   // namespace

// Measures a real bar with one empty item in a window that is never shown, then quits that window,
// bar and all; later calls return the stored height. Bounds include their last pixel, so a bottom
// of 19 gives 20.
float W::MenuBarHeight()
{
    static float height = -1;
    if (height >= 0)
        return height;
    auto* hidden = new YWindow(YRect(), "", Y_TITLED_WINDOW, 0);
    auto* bar = new YMenuBar(YRect(), "MB");
    bar->AddItem(new YMenuItem("", nullptr));
    hidden->Lock();
    hidden->AddChild(bar);
    height = float(int(bar->Bounds().bottom + 1));
    hidden->Quit();
    return height;
}

W::W(const RNode& applicationLink, YPoint position)
    : YWindow(kFrame, "Zezov", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE), fApplication(applicationLink)
{
    RNode p1, p2, p3, p4, p5, p6, p7;
    MoveTo(position);
    Run();
    Lock();
    // A connection points one way: what is posted on the left node arrives at the one in brackets.
    // Two calls each join Input with the board (p1, p2) and this window with the board (fNode,
    // p3). The depth control receives from fDepthOut at p6 and answers to fNode.
    p1.Connect(p2);
    p2.Connect(p1);
    fNode.Connect(p3);
    p3.Connect(fNode);
    fStonesOut.Connect(p4);
    fProspectsOut.Connect(p5);
    fSpeedOut.Connect(p7);
    fDepthOut.Connect(p6);
    p6.Connect(fNode);
    new Input(p1);

    auto* bar = new YMenuBar(YRect(0, 0, kFrame.Width(), 0), "MB");
    auto* menu = new YMenu("Info");
    for (const char* label : kMenuItems) {
        auto* item = new YMenuItem(label, TextMessage(kMenu, label));
        item->SetTarget(this);
        menu->AddItem(item);
    }
    bar->AddItem(menu);
    AddChild(bar);

    YRect area = Bounds();
    area.top += MenuBarHeight();
    auto* background = new YView(area, "V", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background->SetViewColor(kBackground);
    background->SetLowColor(kBackground);
    AddChild(background);
    background->AddChild(new Depth(p6, kDepthAt));
    background->AddChild(new Board::Obj(p2, p3, YPoint(0, 0)));
    const std::pair<const BoxLayout*, RNode*> boxes[] = {{&kStoneBox, &p4}, {&kProspectsBox, &p5}, {&kSpeedBox, &p7}};
    for (const auto& [box, node] : boxes)
        background->AddChild(new BoxedString(*node, box->frame, box->label, nullptr, box->size));
    Show();
    fNode.Bind(nullptr, this, "W");
    Unlock();
}

W::~W() = default;

void W::WindowActivated(bool active)
{
    YWindow::WindowActivated(active);
    auto* message = new YMessage(kActive);
    message->AddBool(kField, active);
    fNode.PostMessage(message);
}

void W::About()
{
    (new YAlert("", kCredit, "Okay", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
}

void W::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kEndOfInput:
            Quit();
            return;
        case kDepthOn:
            fDepthOut.PostMessage(kEnable);
            return;
        case kDepthOff:
            fDepthOut.PostMessage(kDisable);
            return;
        case kDepthNew:
            // Came in on fNode from the depth control and goes out on it to the board, as fNode is
            // connected to p3. A copy is posted because the looper deletes the received message
            // itself.
            fNode.PostMessage(new YMessage(*message));
            return;
        case kHuman: {
            auto* human = new YMessage(kHuman);
            human->AddInt32(kField, int32(++gSequence));
            fApplication.PostMessage(human);
            return;
        }
        case kMachine: {
            // The busy cursor only when the engine takes longer than the
            // delay: a 'humn' meanwhile carries a higher number.
            auto* machine = new YMessage(kMachine);
            // Numbered when posted, not when the timer fires: a 'mach' numbered 5 that arrives
            // after 'humn' 6 can be told as outdated.
            machine->AddInt32(kField, int32(++gSequence));
            YTimer::Post(fApplication, machine, kBusyDelay);
            return;
        }
        case kTick: {
            std::string text;
            const char* line = nullptr;
            // The columns are fixed: the node count ends before offset 16 and the microseconds
            // start there. A count of 1000 in 500000 microseconds gives 1000 / 500000 * 1000000 =
            // 2000. A shorter line or a time of 0 leaves the text empty and clears the box.
            if (message->FindString(kField, &line) == Y_OK && strlen(line) > 16) {
                double nodes = atof(line + 5), micros = atof(line + 16);
                if (micros > 0) {
                    char rate[64];
                    snprintf(rate, sizeof rate, "%.f", nodes / micros * 1000000);
                    text = rate;
                }
            }
            fSpeedOut.PostMessage(TextMessage(kLine, text.c_str()));
            return;
        }
        case kProspects:
            fProspectsOut.PostMessage(new YMessage(*message));
            return;
        case kMenu: {
            const char* label = nullptr;
            // A missing or different label opens the about box. The rules window shows itself and
            // is not tracked here.
            if (message->FindString(kField, &label) == Y_OK && strcmp(label, "Rules...") == 0)
                new Rules();
            else
                About();
            return;
        }
        case kStones: {
            int32 n = 0;
            message->FindInt32(kField, &n);
            char text[32] = "";
            // A missing count, or 0, leaves the text empty; 7 becomes five blanks and the digit.
            if (n != 0)
                snprintf(text, sizeof text, "%6d", int(n));
            fStonesOut.PostMessage(TextMessage(kLine, text));
            return;
        }
        default:
            YWindow::MessageReceived(message);
    }
}
