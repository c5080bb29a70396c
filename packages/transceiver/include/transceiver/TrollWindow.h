#pragma once
// The transceiver's "Update Notice": a small window at the top right of the
// screen saying that updates were found, with a blinking icon; "Yes" opens
// Pellam's updates report, "No" closes the notice.

#include <memory>

#include "View.h"
#include "Window.h"

class YBitmap;

class TrollView : public YView {
public:
    explicit TrollView(YRect frame);
    ~TrollView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void Pulse() override;

private:
    std::unique_ptr<YBitmap> fIcon;
    std::unique_ptr<YBitmap> fDarkIcon;
    int32 fBlink = 1;
};

class TrollWindow : public YWindow {
public:
    TrollWindow();
    ~TrollWindow() override;

    void MessageReceived(YMessage* message) override;
};
