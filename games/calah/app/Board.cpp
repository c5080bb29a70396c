/*
 * Plays the engine's game on screen: reads its text lines one by one, draws the holes they
 * describe and writes the player's clicks back as moves. EngineLine is the hub; having dealt with
 * a line it asks for the next with RequestLine, except after a valid move, where the blink runs
 * first and TimerFired asks. That holds the next line back until the moved hole has finished
 * blinking. The turn flag, the hover and the blink state decide between them what a click does and
 * how DrawStones colours a hole.
 */
#include "Board.h"

#include "CalahDefs.h"

#include "Alert.h"
#include "Beep.h"
#include "Window.h"
#include "YMessage.h"
#include "YTimer.h"
#include "ground/Kernel.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace calah;

// Standard output is the engine's input. The flush is needed because output to a pipe is held in a
// buffer, and the engine would go on waiting for a line already written.
void calah::WriteToEngine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}

namespace Board {

namespace {

const YRect kFrame(0, 0, 619, 229);
const rgb_color kHoleColour = {0, 180, 0, 255};
const rgb_color kStone = {255, 0, 0, 255};
const rgb_color kHoverStone = {255, 180, 0, 255};
const rgb_color kBlinkStone = {255, 255, 255, 255};
const rgb_color kOutline = {0, 0, 0, 255};
const float kStoneDiameter = 14;
// An odd count makes the first timer step draw the blink colour; the last step, at 0, restores the
// normal one.
const int kBlinkSteps = 5;
const double kBlinkDelay = 80000;
const bigtime_t kAttachDelay = 500000;

// Where the stones of a hole lie, in sevenths of a pixel; stone s from
// point s.
const int kStoneLayout[36][2] = {
    {455, 360}, {440, 454}, {532, 419}, {357, 370}, {344, 467}, {544, 317}, {516, 514}, {463, 263}, {365, 275},
    {429, 551}, {621, 378}, {611, 474}, {266, 410}, {276, 314}, {336, 564}, {548, 220}, {507, 608}, {256, 508},
    {631, 271}, {597, 568}, {465, 164}, {284, 220}, {367, 167}, {394, 641}, {700, 435}, {706, 332}, {186, 352},
    {687, 533}, {177, 453}, {248, 605}, {634, 174}, {194, 255}, {551, 123}, {722, 237}, {412, 82}, {784, 391},
};

// The engine's holes by the letter of its move, field 1 first.
const char* const kEngineLetters = "dcba98";

// The last stone count reported to the window.
int32 gLastStones = 0;

// One row of a table searched from the top: the word fits values under the bound that no earlier
// row took, so the bounds must rise.
struct Prospect {
    double below;
    const char* word;
};

// Distance in whole pixels, with the fraction dropped from each difference and from the root.
unsigned PointDistance(YPoint a, YPoint b)
{
    long dx = long(a.x - b.x), dy = long(a.y - b.y);
    return unsigned(std::sqrt(double(dx * dx + dy * dy)));
}

YPoint Centre(YRect r)
{
    return YPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool StartsWith(const char* line, const char* prefix)
{
    return strncmp(line, prefix, strlen(prefix)) == 0;
}

// The game-over alert; closing it answers the engine's "Another game? ".
class Alert : public YAlert {
public:
    explicit Alert(const char* text) : YAlert("", text, "Okay", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_EMPTY_ALERT) {}
    ~Alert() override { WriteToEngine("y\n"); }
};

}   // namespace

// Lays out the board for records 0 to 13: a calah at each end, 1 to 6 along the top and 8 to 13
// along the bottom, both rows left to right. Holes are 78 wide but only 72 apart, so neighbours
// overlap by 6: record 3 spans 234 to 312 and record 4 starts at 306.
YRect HoleFrame(int k)
{
    if (k == 0)
        return YRect(8, 61, 124, 177);
    if (k <= 6)
        return YRect(float(90 + 72 * (k - 1)), 10, float(168 + 72 * (k - 1)), 88);
    if (k == 7)
        return YRect(494, 61, 610, 177);
    return YRect(float(90 + 72 * (k - 8)), 150, float(168 + 72 * (k - 8)), 228);
}

int HoleAt(YPoint point)
{
    unsigned best = UINT_MAX;
    int result = -1;
    for (int k = 0; k < kHoles; k++) {
        YRect frame = HoleFrame(k);
        unsigned d = PointDistance(point, Centre(frame));
        // The strict comparison gives a tie to the lower record: (165, 49) is 36 from the centres
        // of both 1 and 2 and yields 1. At (168, 49) record 1 is 39 away, which is not under its
        // limit of 39, and record 2 wins with 33.
        if (d < best && d < unsigned(int(frame.Width()) / 2)) {
            best = d;
            result = k;
        }
    }
    return result;
}

const char* ProspectsWord(const char* line)
{
    // The engine's six decimals, held as a 32-bit float and compared with
    // the bounds (leaf values of the engine's evaluator) as doubles.
    float p = strlen(line) > 12 ? float(atof(line + 12)) : 0;
    // A line too short to hold a number ends here, as does text that atof cannot read, since it
    // returns 0 for that.
    if (p == 0)
        return "Nonexistent";
    static const Prospect kBelow[] = {
        {0.3392292, "Minuscule"}, {0.3788793, "Feeble"}, {0.456533, "Diminished"}};
    for (const Prospect& b : kBelow)
        if (double(p) < b.below)
            return b.word;
    // One half is exact in a float, so equality works. Everything else from 0.456533 up goes on to
    // the next table: 0.48 is Middling, 0.6 is Encouraging, and 1 or more falls through to
    // Assured.
    if (p == 0.5f)
        return "Drawish";
    static const Prospect kAbove[] = {
        {0.5598765, "Middling"}, {0.6312018, "Encouraging"}, {0.7043011, "Strong"}, {1.0, "Overwhelming"}};
    for (const Prospect& b : kAbove)
        if (double(p) < b.below)
            return b.word;
    return "Assured";
}

// ---- B

B::B(const RNode& windowLink, YPoint position)
    : YView(kFrame, "Board", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fWindowLink(windowLink)
{
    for (int k = 0; k < kHoles; k++)
        holes[k].frame = HoleFrame(k);
    MoveTo(position);
}

B::~B() = default;

void B::AttachedToWindow()
{
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    // Give the engine's first lines time to arrive; they wait in the input
    // node until it is bound below.
    snooze(kAttachDelay);
    // The binds need the window as their looper, so they cannot be done in the constructor.
    fWindowLink.Bind(this, Window(), "Board");
    AttachInput(Window());
    AttachTimer(Window());
    fDepthOpen = true;
    fWindowLink.PostMessage(kDepthOn);
}

void B::FlushWindow()
{
    if (Window() != nullptr)
        Window()->Flush();
}

void B::Draw(YRect)
{
    SetHighColor(kHoleColour);
    // All holes are filled before any stones are drawn: frames overlap, and filling a hole later
    // could cover a neighbour's stones.
    for (int k = 0; k < kHoles; k++)
        FillEllipse(holes[k].frame);
    for (int k = 0; k < kHoles; k++)
        DrawStones(k);
}

// Centres the first n layout points on the hole by taking away their mean, then turns them by the
// hole's angle. One stone thus lies exactly in the middle; two lie about 13.6 pixels apart.
// Nothing is erased here: a redraw with the same count and angle covers the same spots, which is
// enough to change the colour, but a new count needs the hole filled first.
void B::DrawStones(int k)
{
    const hole& h = holes[k];
    // The layout has 36 points; a larger count is kept in the record but shows 36 stones.
    int n = std::min(int(h.count), 36);
    if (n <= 0)
        return;
    YPoint centre = Centre(h.frame);
    double mx = 0, my = 0;
    for (int s = 0; s < n; s++) {
        mx += kStoneLayout[s][0];
        my += kStoneLayout[s][1];
    }
    mx /= n;
    my /= n;
    rgb_color colour = kStone;
    // The blink colour wins over the hover colour, and shows on odd steps only.
    if (fBlinkSteps % 2 == 1 && k == fBlinkHole)
        colour = kBlinkStone;
    else if (k == fHover)
        colour = kHoverStone;
    double c = std::cos(double(h.angle)), si = std::sin(double(h.angle));
    for (int s = 0; s < n; s++) {
        double dx = (kStoneLayout[s][0] - mx) / 7, dy = (kStoneLayout[s][1] - my) / 7;
        float x = float(dx * c - dy * si), y = float(dx * si + dy * c);
        YPoint at(centre.x + x, centre.y + y);
        YRect stone(at.x - kStoneDiameter / 2, at.y - kStoneDiameter / 2, at.x + kStoneDiameter / 2,
            at.y + kStoneDiameter / 2);
        SetHighColor(colour);
        FillEllipse(stone);
        SetHighColor(kOutline);
        StrokeEllipse(stone);
    }
}

void B::SetCount(int k, int n)
{
    // An unchanged hole keeps its angle, so its stones do not jump each time a board line arrives.
    if (holes[k].count == n)
        return;
    holes[k].count = n;
    holes[k].angle = float(rand());
    SetHighColor(kHoleColour);
    FillEllipse(holes[k].frame);
    DrawStones(k);
    // The hole that changed may be the one under the mouse, whose count the window shows.
    UpdateStoneCount();
}

// True means only that the window is active and the position was read. The point may lie outside
// the view, and it is not set when the result is false.
bool B::MouseInWindow(YPoint* where)
{
    if (Window() == nullptr || !Window()->IsActive())
        return false;
    uint32 buttons;
    GetMouse(where, &buttons, false);
    return true;
}

// Brings the highlight into line with the mouse and the turn, so it is called after either
// changes. DrawStones picks its colour from fHover, which is why fHover is changed before the old
// hole is redrawn.
void B::UpdateHover()
{
    YPoint where;
    if (fPlayersTurn && MouseInWindow(&where)) {
        int h = HoleAt(where);
        // Covers the engine's holes, both calahs and -1 for no hole: none of them can be played.
        if (h < 8) {
            if (fHover >= 0) {
                int old = fHover;
                fHover = -1;
                DrawStones(old);
            }
        } else if (h != fHover) {
            int old = fHover;
            fHover = h;
            if (old >= 0)
                DrawStones(old);
            DrawStones(h);
        }
    } else if (fHover >= 0) {
        int old = fHover;
        fHover = -1;
        DrawStones(old);
    }
}

void B::UpdateStoneCount()
{
    YPoint where;
    int32 n = 0;
    if (MouseInWindow(&where) && Bounds().Contains(where)) {
        int h = HoleAt(where);
        if (h >= 0)
            n = holes[h].count;
    }
    // Mouse moves come in a stream; the window hears only when the number differs from the last
    // one sent.
    if (n == gLastStones)
        return;
    gLastStones = n;
    auto* message = new YMessage(kStones);
    message->AddInt32(kField, n);
    fWindowLink.PostMessage(message);
}

void B::MouseDown(YPoint where)
{
    int h = HoleAt(where);
    if (h >= 8 && fPlayersTurn && holes[h].count != 0) {
        // The first accepted click ends the turn, so that a double click
        // writes one move, not a second line the engine would take as a
        // tick answer or its next move.
        fPlayersTurn = false;
        fDepthOpen = false;
        fWindowLink.PostMessage(kDepthOff);
        // Records 8 to 13 are written as moves 1 to 6, so a click on record 10 sends 3.
        WriteToEngine("%d\n", h - 7);
        UpdateHover();
        FlushWindow();
        return;
    }
    beep();
}

void B::MouseMoved(YPoint, uint32, const YMessage*)
{
    UpdateHover();
    UpdateStoneCount();
    FlushWindow();
}

void B::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kActive:
            UpdateHover();
            UpdateStoneCount();
            FlushWindow();
            return;
        case kDepthNew: {
            int32 depth = 0;
            if (message->FindInt32(kField, &depth) != Y_OK)
                return;
            if (fDepthOpen) {
                WriteToEngine("d %u\n", unsigned(depth));
                // The depth just written replaces any older one still waiting.
                fPendingDepth = -1;
            } else {
                // The engine searches now and would take the line for a
                // tick answer.
                fPendingDepth = depth;
            }
            return;
        }
        default:
            return;
    }
}

void B::ShowProspects(const char* line)
{
    auto* message = new YMessage(kProspects);
    message->AddString(kField, ProspectsWord(line));
    fWindowLink.PostMessage(message);
}

// Nothing changes on screen until the first timer step. Callers must not ask for a line
// themselves, as TimerFired does so at the end.
void B::StartBlink(int record)
{
    fBlinkSteps = kBlinkSteps;
    fBlinkHole = record;
    StartTimer(kBlinkDelay);
}

// One step of the blink: draw with the current count, then count down. From 5 the hole is drawn in
// the blink colour at 5, 3 and 1 and in its normal one at 4, 2 and 0, six firings in all; the last
// asks for the next line.
void B::TimerFired()
{
    if (fBlinkHole >= 0)
        DrawStones(fBlinkHole);
    FlushWindow();
    if (fBlinkSteps == 0) {
        RequestLine();
        return;
    }
    fBlinkSteps--;
    StartTimer(kBlinkDelay);
}

void B::GameOver(const char* line)
{
    // These two carry no field, unlike those sent by ShowProspects and for a tick.
    fWindowLink.PostMessage(kProspects);
    fWindowLink.PostMessage(kTick);
    // Cleared directly, because UpdateHover would go by the turn flag and the mouse and might keep
    // the highlight.
    if (fHover >= 0) {
        int old = fHover;
        fHover = -1;
        DrawStones(old);
    }
    FlushWindow();
    (new Alert(line))->Go();
    RequestLine();
}

void B::EngineLine(YMessage* m)
{
    if (m->what == kEndOfInput) {
        // The window node has two sources (this link and the depth
        // control), so closing the link alone would not end its input: the
        // end is posted through it first.
        fWindowLink.PostMessage(kEndOfInput);
        fWindowLink.Close();
        return;
    }
    const char* line = nullptr;
    if (m->what != kLine || m->FindString(kField, &line) != Y_OK)
        return;
    if (StartsWith(line, "Game over") || StartsWith(line, "The game is a draw")) {
        GameOver(line);
    } else if (StartsWith(line, "Another game?")) {
        fDepthOpen = true;
        fWindowLink.PostMessage(kDepthOn);
        RequestLine();
    } else if (StartsWith(line, "tick")) {
        // The copy keeps the engine's text; only the message code changes on its way to the
        // window.
        auto* tick = new YMessage(*m);
        tick->what = kTick;
        fWindowLink.PostMessage(tick);
        WriteToEngine("\n");
        RequestLine();
    } else if (StartsWith(line, "I move ")) {
        const char* at = strlen(line) > 7 ? strchr(kEngineLetters, line[7]) : nullptr;
        if (at == nullptr || *at == '\0') {
            RequestLine();   // not one of the engine's holes: skipped
            return;
        }
        StartBlink(int(at - kEngineLetters) + 1);
    } else if (StartsWith(line, "Please ")) {
        if (fPendingDepth >= 0) {
            // At the prompt: the engine takes the depth and asks again.
            WriteToEngine("d %u\n", unsigned(fPendingDepth));
            // The engine's repeated prompt comes back through this branch; without the reset the
            // depth would be sent at every prompt.
            fPendingDepth = -1;
        }
        fPlayersTurn = true;
        fWindowLink.PostMessage(kHuman);
        UpdateHover();
        RequestLine();
    } else if (StartsWith(line, "You move ")) {
        char d = strlen(line) > 9 ? line[9] : '\0';
        if (d < '1' || d > '6') {
            RequestLine();   // not one of the player's holes: skipped
            return;
        }
        fPlayersTurn = false;
        fWindowLink.PostMessage(kMachine);
        UpdateHover();
        // The reverse of the sum in MouseDown: move 3 is record 10.
        StartBlink(d - '0' + 7);
    } else if (StartsWith(line, "You've ")) {
        ShowProspects(line);
        RequestLine();
    } else if (line[0] == '!') {
        size_t length = strlen(line);
        // Fields are three characters wide from offset 1, so record 0 is read at 1 and record 13
        // at 40. atoi skips leading blanks and stops at the first character that is not a digit,
        // so a blank must part the numbers. Records beyond the end of a short line keep their
        // counts.
        for (int k = 0; k < kHoles; k++)
            if (size_t(1 + 3 * k) < length)
                SetCount(k, atoi(line + 1 + 3 * k));
        RequestLine();
    } else {
        RequestLine();
    }
    FlushWindow();
}

// ---- I

I::I(const RNode& input) : YHandler("Board::I"), fInput(input) {}

I::~I() = default;

// The end of input is passed on too, as EngineLine handles it. The call reaches B through the
// virtual base V that both share in Obj.
void I::MessageReceived(YMessage* message)
{
    EngineLine(message);
}

void I::AttachInput(YLooper* looper)
{
    fInput.Bind(this, looper, "Board::I");
}

// The same code serves both ways: posted here it asks for a line, and received it carries one.
void I::RequestLine()
{
    fInput.PostMessage(kLine);
}

// ---- F

F::F() : YHandler("Board::F") {}

F::~F() = default;

void F::MessageReceived(YMessage* message)
{
    if (message->what != kEndOfInput)
        TimerFired();
}

void F::AttachTimer(YLooper* looper)
{
    // Connected to itself, the node delivers what is posted to it back to this handler.
    fTimer.Connect(fTimer);
    fTimer.Bind(this, looper, "Board::F");
}

void F::StartTimer(double delay)
{
    // The code is only a carrier; MessageReceived treats anything but the end of input as a timer
    // step.
    YTimer::Post(fTimer, new YMessage(kLine), bigtime_t(delay));
}

// ---- Obj

Obj::Obj(const RNode& input, const RNode& windowLink, YPoint position) : B(windowLink, position), I(input) {}

Obj::~Obj() = default;

}   // namespace Board
