#pragma once
// VOpenSelectionWindow: the small "Open Selection" window. The user types a
// file name (the extension typed last is kept between runs, in the stored
// record "OpenSelection") and Open asks the application to find it ('OpSt');
// closing tells the application ('OpCC'), which quits the window.

#include "Window.h"

class YButton;
class YCheckBox;
class VTextView;

class VOpenSelectionWindow : public YWindow {
public:
    VOpenSelectionWindow();
    ~VOpenSelectionWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;

    // The stored record: int32 version 7 (big-endian), then the extension
    // text, NUL-terminated, in 64 bytes.
    static constexpr int32 kRecordSize = 68;
    static void ReadExtension(char extension[64]);
    static void WriteExtension(const char* text);

private:
    VTextView* fName = nullptr;
    YCheckBox* fSystemTree = nullptr;
    YButton* fOpen = nullptr;
};
