#pragma once
// The preferences window: the home page, the proportional and fixed fonts
// of the two font sets, and the HTTP and FTP proxies. Edits stay in the
// view until OK applies them through the settings' owners; Cancel, the
// close box and Escape discard them. One at a time.

#include <View.h>
#include <Window.h>

class YCheckBox;
class YMenuField;
class YTextControl;

class PrefsView : public YView {
public:
    explicit PrefsView(YRect frame);
    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    struct FontRecord {
        char proportional[64];
        int32_t proportionalSize;
        char fixed[64];
        int32_t fixedSize;
    };
    void MarkFonts();
    void EnableProxyFields(bool enabled);
    void Apply();
    YMenuField* FamilyField(YRect frame, const char* name, const char* label, uint32 what);
    YMenuField* SizeField(YRect frame, const char* name, uint32 what);

    FontRecord fRecords[2];
    FontRecord* fCurrent = &fRecords[0];
    bool fFontsChanged = false;
};

class PrefsWindow : public YWindow {
public:
    PrefsWindow();
    ~PrefsWindow() override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;

    // Opens the window, or brings the open one to the front.
    static void OpenPreferences();
};
