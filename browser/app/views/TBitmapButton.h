#pragma once
// TBitmapButton: a control drawn from two built-in 36 x 20 pictures in the
// 8-bit palette (up and pressed) instead of the platform's button look; the
// location strip's back, forward, stop and reload buttons.

#include <array>

#include <Control.h>

class YBitmap;

using ButtonPicture = std::array<uint8, 36 * 20>;
extern const ButtonPicture kReloIconUp, kReloIconDown, kStopIconUp, kStopIconDown, kForwIconUp, kForwIconDown,
    kBackIconUp, kBackIconDown;

class TBitmapButton : public YControl {
public:
    // Picture types: 0 reload (also any value but 1, 2, 3), 1 stop,
    // 2 forward, 3 back.
    TBitmapButton(YRect frame, const char* name, int32 pictureType, YMessage* message, uint32 resizingMode);
    explicit TBitmapButton(YMessage* archive);
    ~TBitmapButton() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void SetEnabled(bool enabled) override;

    int32 PictureType() const { return fType; }
    bool ShowsDownPicture() const { return fShowsDown; }

private:
    void InitData(int32 type);
    void SetButtonState(bool down);
    void Fill(const ButtonPicture& picture);

    int32 fType = 0;
    const ButtonPicture* fUp = nullptr;
    const ButtonPicture* fDown = nullptr;
    YBitmap* fBitmap = nullptr;
    bool fShowsDown = false;
};
