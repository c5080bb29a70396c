#pragma once
// The Installer's visible side: the application that starts the engine, the
// installer window with its main view, and the options box.

#include <DeviceList.h>
#include <Box.h>
#include <ground/Kernel.h>
#include <Window.h>
#include <YApplication.h>

class TEngine;
class YBitmap;
class YButton;
class YCheckBox;
class YMenu;
class YMenuField;
class YPopUpMenu;
class YStringView;
class YTextView;

class TIApp : public YApplication {
public:
    TIApp();
    ~TIApp() override;
    bool QuitRequested() override;
    void ReadyToRun() override;

private:
    TEngine* fEngine = nullptr;
};

// The engine hands the device list's InitializeControlBlock (DeviceList.h)
// to the initializing of a partition: where its answer goes and the
// semaphore the window releases once the answer came.

class TIWindow : public YWindow {
public:
    explicit TIWindow(TEngine* engine);
    ~TIWindow() override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    void SetStatus(const char* text);
    void SetButtonLabel(const char* text);
    InitializeControlBlock* ControlBlock() { return &fBlock; }

private:
    TEngine* fEngine;
    InitializeControlBlock fBlock;
};

class TIView : public YBox {
public:
    explicit TIView(YRect frame);
    ~TIView() override;
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;

    YPopUpMenu* SourceMenu() const { return fSourceMenu; }
    YPopUpMenu* DestinationMenu() const { return fDestinationMenu; }
    YMenuField* SourceField() const { return fSourceField; }
    YMenuField* DestinationField() const { return fDestinationField; }
    YStringView* SourceLine() const { return fSourceLine; }

private:
    YBitmap* fPicture = nullptr;
    YTextView* fStatus = nullptr;
    YPopUpMenu* fSourceMenu = nullptr;
    YPopUpMenu* fDestinationMenu = nullptr;
    YMenuField* fSourceField = nullptr;
    YMenuField* fDestinationField = nullptr;
    YStringView* fSourceLine = nullptr;
};

class OptionView : public YBox {
public:
    OptionView(YRect frame, TEngine* engine, YMenuField* sourceField);
    ~OptionView() override;
    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;

private:
    void GiveBackSourceField();

    YCheckBox* fClean = nullptr;
    YCheckBox* fOptional = nullptr;
    TEngine* fEngine;
    int32 fSavedSource = -1;
    YButton* fOK = nullptr;
    YButton* fCancel = nullptr;
    YButton* fPartwright = nullptr;
    YMenuField* fSourceField;
};

// The 64 x 95 picture beside the status text: 18240 bytes, 3 a pixel
// (blue, green, red).
void MakeInstallerPicture(uint8 pixels[18240]);
