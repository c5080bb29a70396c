#pragma once
// The options dialog (WOptions): print quality on a slider, paper type,
// colour or black, and the microweave and speed modes that follow from the
// printer model's print mode, with named saved configurations kept in the
// settings as "UserConfigs". WConfname asks a configuration's name;
// WMoreOptions is the colour adjustment dialog, whose controls change
// nothing.
//
// The dialog edits a copy of the settings it is opened on. When it closes
// it sends its owner (the window that opened it) kOptionsClosed; the owner
// applies that to its own settings with apply_options, in its own thread,
// so the dialog never writes into a message another window may have freed.

#include "Controls.h"
#include "DialogBase.h"
#include "PrinterModel.h"

#include "Invoker.h"
#include "YMessage.h"

#include <ground/Types.h>

class YMenuField;

namespace inkara {

// 'IOPT': bool "accepted"; message "settings", the accepted settings (only
// when accepted); message "UserConfigs", the saved configurations.
inline constexpr uint32 kOptionsClosed = 'IOPT';

// Puts kOptionsClosed's results into `target`: when accepted every field
// of the settings replaces the target's of that name (the target keeping
// its `what`); in every case the configurations replace its "UserConfigs".
void apply_options(const YMessage* closed, YMessage* target);

// Shows the bitmap resource in the named view (a BMPView once shown).
void show_bitmap(XIEWindow* window, const char* name, const char* bitmap);

// A field of that name and type replaced when the message has one, else added.
void store_int32(YMessage* message, const char* name, int32 value);
void store_float(YMessage* message, const char* name, float value);
int32 read_int32(const YMessage* message, const char* name, int32 otherwise);

// The printer model of the running entry call, or null.
MDefinePrinter* current_model();

// The options dialog's codes.
enum : uint32 {
    kOptionsDetails = 158,
    kOptionsAdjust = 160,
    kOptionsMore = 163,
    kOptionsColor = 179,
    kOptionsBlack = 181,
    kOptionsOK = 183,
    kOptionsCancel = 185,
    kOptionsRevert = 237,
    kOptionsSave = 239,
    kOptionsDelete = 268,
    kConfnameOK = 46,
    kConfnameCancel = 48,
};

class WMoreOptions;

class WOptions : public XIEWindow, public QualityFollower {
public:
    // Throws when no printer model is loaded.
    WOptions();
    ~WOptions() override;

    // Loads the settings (a copy is edited) and shows the window; `owner`
    // gets kOptionsClosed when it closes.
    void Setup(const char* title, const YMessage* settings, YMessenger owner);
    void QualityChanged(int32 value) override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    // The slider position of a quality with `count` qualities, and the
    // quality at a slider value.
    static int32 SliderPosition(int32 quality, int32 count);
    static int32 QualityAt(int32 value, int32 count);

private:
    void Load();
    void StoreFields();
    void UpdateViews();
    void MoveSlider(bool keepModes);
    void ApplyMode(int32 quality, int32 paper);
    void SaveConfiguration(const char* name);
    void DeleteConfiguration();
    YMenuField* MenuField(const char* name);
    void AddConfigurationItem(const char* name, const YMessage& config, bool marked);

    MDefinePrinter* fModel;
    int32 fQuality = 1;
    int32 fSpeed = 0;
    int32 fPaper = 0;
    int32 fMicroweave = 0;
    int32 fColor = 0;
    int32 fLastSliderQuality = -1;
    int32 fQualityCount = 0;
    YMessenger fMoreMessenger;
    WMoreOptions* fMore = nullptr;
    YMessage fConfigurations;
    YMessage fRevert;
    YMessage* fResult = nullptr;
    YMessenger fOwner;
    QSlider* fSlider = nullptr;
};

// Asks a name and sends the invoker's message with it as "name".
class WConfname : public XIEWindow, public YInvoker {
public:
    WConfname(YMessage* message, YMessenger target);
    ~WConfname() override;
    void MessageReceived(YMessage* message) override;
    status_t Invoke(YMessage* message = nullptr) override;
};

class WMoreOptions : public XIEWindow {
public:
    WMoreOptions();
    ~WMoreOptions() override;
    void MessageReceived(YMessage* message) override;
};

}   // namespace inkara
