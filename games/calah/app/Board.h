#pragma once
// The board of the engine's game, made of three parts that reach each other
// only through the interface Board::V: the view Board::B (drawing, the
// mouse, the engine's lines, the window link), the input side Board::I
// (the engine's lines from the Input looper) and the timer Board::F (pacing
// the blink of a moved hole). Board::Obj joins the three. Everything runs
// on the main window's thread; the engine's lines and the timer's steps
// arrive there as node messages.

#include "RNode.h"
#include "Rect.h"
#include "View.h"

#include <string>

namespace Board {

class V {
public:
    virtual ~V() = default;
    virtual void AttachInput(YLooper* looper) = 0;
    virtual void AttachTimer(YLooper* looper) = 0;
    virtual void StartTimer(double delay) = 0;
    virtual void EngineLine(YMessage* message) = 0;
    virtual void TimerFired() = 0;
    virtual void RequestLine() = 0;
};

// The hole records, by the fields of the engine's board line: 0 the
// engine's calah, 1 to 6 its holes d to 8, 7 the player's calah, 8 to 13
// the player's holes 1 to 6.
inline constexpr int kHoles = 14;
YRect HoleFrame(int record);
// The hole under a point (the nearest centre within half its width), or -1.
int HoleAt(YPoint point);
// The prospects word of a "You've " line.
const char* ProspectsWord(const char* line);

class B : public YView, public virtual V {
public:
    B(const RNode& windowLink, YPoint position);
    ~B() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MessageReceived(YMessage* message) override;

    void EngineLine(YMessage* message) override;
    void TimerFired() override;

    void SetCount(int record, int count);

private:
    struct hole {
        YRect frame;
        int32 count = 0;
        float angle = 0;
    };
    void DrawStones(int record);
    void UpdateHover();
    void UpdateStoneCount();
    void ShowProspects(const char* line);
    void StartBlink(int record);
    void GameOver(const char* line);
    bool MouseInWindow(YPoint* where);
    void FlushWindow();

    RNode fWindowLink;
    int32 fHover = -1;
    int32 fBlinkSteps = 0;
    int32 fBlinkHole = -1;
    hole holes[kHoles];
    bool fPlayersTurn = false;
    // The engine reads a depth only at its move prompt: from the start of
    // a game until the player's first move. A depth chosen after the move
    // (the control's click can be handled before it hears it has closed)
    // waits here for the next prompt.
    bool fDepthOpen = false;
    int32 fPendingDepth = -1;
};

class I : public YHandler, public virtual V {
public:
    explicit I(const RNode& input);
    ~I() override;

    void MessageReceived(YMessage* message) override;
    void AttachInput(YLooper* looper) override;
    void RequestLine() override;

private:
    RNode fInput;
};

class F : public YHandler, public virtual V {
public:
    F();
    ~F() override;

    void MessageReceived(YMessage* message) override;
    void AttachTimer(YLooper* looper) override;
    void StartTimer(double delay) override;

private:
    RNode fTimer;
};

class Obj : public B, public I, public F {
public:
    Obj(const RNode& input, const RNode& windowLink, YPoint position);
    ~Obj() override;
};

}   // namespace Board
