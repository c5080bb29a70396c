/*
 * Shows a fixed text in a window and keeps it in step with a separate scroll bar through a pair of
 * connected nodes. The text view measures itself when it is attached or resized and posts
 * position, steps, range and proportion; the bar takes these on and posts its value back as a bare
 * message code, to which the text view scrolls. Scrolling on such a code sends no new report, and
 * that ends the exchange.
 */
#include "Rules.h"

#include "CalahDefs.h"

#include "YMessage.h"

#include <cmath>

using namespace calah;

// Shown in this order. Adjoining literals form one piece up to the comma; a lost comma would join
// two pieces and leave a null pointer at the end, which the loop in AttachedToWindow would hand to
// Insert.
const char* const kRulesPieces[22] = {
    "BACKGROUND\n",
    "Zezov belongs to the mancala family of games, which have been played in Africa for thousands of years. "
    "This simplest variant is described by A. G. Bell and C. Hagenauer in \"Mancala: a simple game\", "
    "Journal of Recreational Mathematics, 1969.\n",
    "\n",
    "BOARD DESCRIPTION\n",
    "The game is played with 36 stones on a board with 14 holes.  The holes are arranged in an oval track with two "
    "larger holes at each end: these are called the \"calahs\".  The left calah is assigned to the computer, while "
    "yours is to the right.\n",
    "\n",
    "OBJECT\n",
    "At the start of the game, both calahs are empty; the remaining holes each contain 3 stones.  You move first.  "
    "The goal is to collect as many stones as possible in your calah: stones in a calah remain there for the rest "
    "of the game.  The other stones can move from hole to hole.\n",
    "\n",
    "MOVEMENT\n",
    "Turns alternate between players, with the current player being allowed to move stones.  First, a non-empty "
    "hole is selected from the player's side of the board.  For you, these are the six holes along the bottom.  "
    "Then, the stones are removed and \"seeded\".  Seeding proceeds in a counter-clockwise direction, starting with "
    "the neighboring hole.  One stone is added to each hole, until all stones have been placed.  The opponent's "
    "calah is never seeded.\n",
    "\n",
    "The last hole seeded determines whether the player can make a free move or conduct a capture.\n",
    "\n",
    "FREE MOVE\n",
    "If the last hole seeded was the player's calah, the player moves again immediately.\n",
    "\n",
    "CAPTURES\n",
    "If the last seeded hole was empty, and was on the player's side of the board, and the corresponding hole on "
    "the opponent's side is non-empty, a capture occurs.  Stones from both holes are moved to the player's calah.\n",
    "\n",
    "END OF GAME\n",
    "The game ends when the current player has no move, i.e. there are no stones in the player's holes.  Any "
    "stones on the other side go into the opponent's calah.  The winner is the player whose calah has the most "
    "stones.\n",
};

namespace {
const YRect kFrame(100, 100, 599, 299);
// Begins just right of the text area's last column, 485, and ends 14 pixels above the window's
// bottom edge, 185 against 199, clear of the resize corner.
const YRect kBar(486, 0, 499, 185);
const YRect kTextArea(0, 0, 485, 199);
const float kTextSize = 12;
const float kMinimumSize = 30;
}   // namespace

// ---- the scroll bar

Rules::SB::SB(const RNode& node, YRect frame) : YScrollBar(frame, "SB", nullptr, 0, 100, Y_VERTICAL), fNode(node) {}

void Rules::SB::AttachedToWindow()
{
    YScrollBar::AttachedToWindow();
    fNode.Bind(this, Window(), "A::Rules::SB");
}

void Rules::SB::MessageReceived(YMessage* message)
{
    if (message->what == kEndOfInput)
        return;
    int32 small = 0, large = 0, range = 0, value = 0;
    float proportion = 0;
    if (message->FindInt32("v", &value) != Y_OK) {
        YScrollBar::MessageReceived(message);
        return;
    }
    message->FindInt32("s", &small);
    message->FindInt32("S", &large);
    message->FindInt32("r", &range);
    if (message->FindFloat(kField, &proportion) == Y_OK)
        SetProportion(proportion);
    SetSteps(float(small), float(large));
    // The range goes before the value, since a value outside the current range would be cut to it.
    SetRange(0, float(range));
    SetValue(float(value));
}

void Rules::SB::ValueChanged(float value)
{
    YScrollBar::ValueChanged(value);
    // The value itself is the message code, cut to a whole number: 37.6 goes out as 37. The range
    // starts at 0, so no negative value turns into a huge code.
    fNode.PostMessage(uint32(int32(value)));
}

// ---- the text

Rules::Text::T::T(const RNode& node, YRect frame)
    : YTextView(frame, "T", frame.OffsetToCopy(0, 0), Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS), fNode(node)
{
}

void Rules::Text::T::AttachedToWindow()
{
    YTextView::AttachedToWindow();
    YFont font;
    GetFont(&font);
    font.SetSize(kTextSize);
    SetFontAndColor(&font, Y_FONT_ALL);
    MakeEditable(false);
    MakeSelectable(false);
    SetWordWrap(true);
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    for (const char* piece : kRulesPieces)
        Insert(piece);
    ScrollTo(YPoint(0, 0));
    ReportScroll();
    fNode.Bind(this, Window(), "A::Rules::Text::T");
}

void Rules::Text::T::FrameResized(float width, float height)
{
    YTextView::FrameResized(width, height);
    // Below 30 in either direction the former text rectangle stays, so the text is not wrapped to
    // a sliver; the report still goes out, as the visible height may have changed.
    if (width >= kMinimumSize && height >= kMinimumSize)
        SetTextRect(Bounds().OffsetToCopy(0, 0));
    ReportScroll();
}

// With 40 lines of 15 pixels and 180 pixels visible, the proportion is 180 / 600 = 0.3, the small
// step 15, the large one 180 and the range 600 - 180 = 420. Text shorter than the view gives a
// range of 0, so there is nothing to scroll.
void Rules::Text::T::ReportScroll()
{
    YRect bounds = Bounds();
    float lineHeight = LineHeight(0);
    float visible = bounds.Height();
    float text = TextHeight(0, CountLines() - 1);
    auto* report = new YMessage(kLine);
    report->AddInt32("v", int32(std::lround(bounds.top)));
    // Zero here would be a division by zero; the field is then left out and the bar keeps its
    // former proportion.
    float product = float(CountLines()) * lineHeight;
    if (product != 0)
        report->AddFloat(kField, visible / product);
    report->AddInt32("s", int32(std::lround(lineHeight)));
    report->AddInt32("S", int32(std::lround(visible)));
    report->AddInt32("r", text < visible ? 0 : int32(std::lround(text - visible)));
    fNode.PostMessage(report);
}

void Rules::Text::T::MessageReceived(YMessage* message)
{
    if (message->what == kEndOfInput)
        return;
    // The scroll bar's values arrive as codes; the kit's own messages carry
    // four-character codes far above any scroll position.
    if (message->what > 0xffffff) {
        YTextView::MessageReceived(message);
        return;
    }
    ScrollTo(YPoint(0, float(int32(message->what))));
}

Rules::Text::Text(const RNode& node, YRect frame) : YView(frame, "Text", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    SetViewColor(kBackground);
    AddChild(new T(node, frame.OffsetToCopy(0, 0).InsetByCopy(10, 10)));
}

// ---- the window

Rules::Rules() : YWindow(kFrame, "Rules of Zezov", Y_DOCUMENT_WINDOW, 0)
{
    // Joined in both directions; the views keep copies, so the link outlasts these locals.
    RNode r1, r2;
    r1.Connect(r2);
    r2.Connect(r1);
    AddChild(new SB(r1, kBar));
    AddChild(new Text(r2, kTextArea));
    Show();
}

Rules::~Rules() = default;
