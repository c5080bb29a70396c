#pragma once
// CPUButton: the on/off button of one processor. It shows whether the
// processor runs (pressed: on) and follows the kernel at each pulse; a
// press switches the processor, unless it is the last one running. The
// class is exported by Ravev's library, so a shelf that takes the button's
// archive (with "add_on" naming Ravev) keeps it working without Ravev.

#include "PictureButton.h"

inline constexpr const char* kRavevSignature = "application/x-vnd.Yeb-VODU";
// What the button sends itself when pressed.
inline constexpr uint32 kCPUButtonPush = 'push';

class __attribute__((visibility("default"))) CPUButton : public YPictureButton {
public:
    // The label is not shown.
    CPUButton(YRect frame, const char* name, const char* label, int32 cpu, YPicture* off, YPicture* on);
    explicit CPUButton(YMessage* archive);
    ~CPUButton() override;

    // A button for an archive of the class "CPUButton" whose "cpu" is one
    // of the machine's processors; none otherwise.
    static YArchivable* Instantiate(YMessage* archive);
    // The picture button's fields, "add_on" (Ravev's signature) and "cpu".
    status_t Archive(YMessage* into, bool deep = true) const override;

    void InitObject(int32 cpu);
    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;
    void Pulse() override;

    int32 Processor() const { return fCpu; }
    bool ProcessorEnabled() const { return fEnabled; }

private:
    void Switch();
    void Refuse(const char* text);

    bool fEnabled = true;
    int32 fCpu = 0;
};
