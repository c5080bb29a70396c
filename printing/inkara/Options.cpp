/*
 * Edits a copy of a job's print settings and hands it back by message. Setup, called once the
 * window is built, makes the copy and shows the window; from then on handlers change the member
 * fields, UpdateViews shows them, and StoreFields writes them into the copy. The model's tables
 * supply the names, and the paper, microweave and speed that go with a quality. On closing, the
 * owner gets a message that apply_options can merge into its settings. Named configurations travel
 * in the same message but do not depend on OK.
 */
#include "Options.h"

#include "Driver.h"
#include "Generator.h"
#include "PrinterModel.h"

#include "Beep.h"
#include "Button.h"
#include "InterfaceDefs.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "TextControl.h"

#include <cstring>
#include <functional>

namespace inkara {

namespace {

constexpr rgb_color kBarColor = {152, 152, 255, 255};

// The fields a saved configuration holds. StoreFields and the 'conf' branch use the same names, so
// a field added here needs a place in both; the spelling is part of the stored data.
const char* const kConfigFields[] = {"quality", "paper_type", "color", "microweave", "unidirectionnal"};

// The name of the window archive, once a printer model is known to be
// loaded (the dialog shows the model's modes and cannot do without).
const char* needing_model(const char* archive)
{
    if (current_model() == nullptr)
        throw DriverError("Spoolard:\nNo Printer Selected!");
    return archive;
}

// A pop-up menu field in the place of the placeholder of that name; null
// when there is none.
YMenuField* make_menu_field(XIEWindow* window, const char* name, const char* menuName, const char* label,
    float divider)
{
    auto* menu = new YPopUpMenu(menuName, true, true);
    auto* field = new YMenuField(YRect(0, 0, 0, 0), name, label, menu);
    // A field that found no placeholder never joins the window and must be freed here.
    if (window->ReplaceView(name, field) != 0) {
        delete field;
        return nullptr;
    }
    if (window->Lock()) {
        field->SetDivider(label != nullptr && label[0] != '\0' ? divider : 0);
        window->Unlock();
    }
    return field;
}

// One item per entry the model gives, from index 0 until it refuses one:
// `what` with "value" = the index, sent to the window.
void add_model_items(XIEWindow* window, YMenuField* field, uint32 what,
    const std::function<const char*(int32 index)>& nameAt)
{
    if (field == nullptr || !window->Lock())
        return;
    // The "value" is the model's own index, and the menu keeps the same order; UpdateViews marks
    // and disables items by counting on that.
    for (int32 i = 0; const char* name = nameAt(i); i++) {
        auto* message = new YMessage(what);
        message->AddInt32("value", i);
        auto* item = new YMenuItem(name, message);
        item->SetTarget(window);
        field->Menu()->AddItem(item);
    }
    window->Unlock();
}

// The name of the model's paper type or resolution at an index; null past the last.
const char* paper_name(MDefinePrinter* model, int32 index)
{
    PaperTypeEntry* entry = nullptr;
    return model != nullptr && model->PaperType(&entry, index) == 0 && entry != nullptr ? entry->name : nullptr;
}

const char* resolution_name(MDefinePrinter* model, int32 index)
{
    ResolutionEntry* entry = nullptr;
    return model != nullptr && model->Resolution(&entry, index) == 0 && entry != nullptr ? entry->name : nullptr;
}

}   // namespace

void show_bitmap(XIEWindow* window, const char* name, const char* bitmap)
{
    // A picture shown before is changed in place: the quality slider asks
    // for its text while it draws, when no view may come or go.
    if (window->Lock()) {
        // When no such view is there yet, SetBitmap below does the work, after the lock is given
        // back.
        if (auto* view = dynamic_cast<BMPView*>(window->FindView(name))) {
            if (view->LoadBitmap(bitmap) == 0)
                view->Invalidate();
            window->Unlock();
            return;
        }
        window->Unlock();
    }
    window->SetBitmap(name, bitmap);
}

void store_int32(YMessage* message, const char* name, int32 value)
{
    // Adding under a name already there would append a second value, and readers would go on
    // finding the first.
    if (message->HasData(name, Y_INT32_TYPE))
        message->ReplaceInt32(name, value);
    else
        message->AddInt32(name, value);
}

void store_float(YMessage* message, const char* name, float value)
{
    if (message->HasData(name, Y_FLOAT_TYPE))
        message->ReplaceFloat(name, value);
    else
        message->AddFloat(name, value);
}

int32 read_int32(const YMessage* message, const char* name, int32 otherwise)
{
    int32 value;
    return message->FindInt32(name, &value) == Y_OK ? value : otherwise;
}

MDefinePrinter* current_model()
{
    Driver* driver = Driver::Current();
    return driver != nullptr ? driver->Model() : nullptr;
}

// Merges what WOptions sent on closing into the caller's settings. The settings count when
// accepted; the configurations are taken over even after a cancel, so one saved or deleted there
// is not lost.
void apply_options(const YMessage* closed, YMessage* target)
{
    YMessage settings;
    bool accepted = false;
    if (closed->FindBool("accepted", &accepted) == Y_OK && accepted
        && closed->FindMessage("settings", &settings) == Y_OK) {
        const char* name;
        type_code type;
        int32 count;
        for (int32 i = 0; settings.GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++) {
            // Emptied first, so the values replace the old ones instead of joining them. Names the
            // dialog did not send keep their values in target.
            target->RemoveName(name);
            for (int32 j = 0; j < count; j++) {
                const void* data;
                ssize_t size;
                if (settings.FindData(name, type, j, &data, &size) == Y_OK)
                    target->AddData(name, type, data, size, false);
            }
        }
    }
    YMessage configurations;
    if (closed->FindMessage("UserConfigs", &configurations) == Y_OK) {
        // Must follow the loop: the settings began as a copy of the job's and may still carry the
        // configurations as they were at Setup.
        target->RemoveName("UserConfigs");
        target->AddMessage("UserConfigs", &configurations);
    }
}

// ---- WOptions

int32 WOptions::SliderPosition(int32 quality, int32 count)
{
    if (count <= 0)
        return 50;
    // The middle of the quality's band, with index 0 at the Speed end. Of 4 qualities, index 0
    // lies at 100 - (12 + 0) = 88, index 1 at 100 - (12 + 25) = 63 and index 3 at 100 - (12 + 75)
    // = 13.
    return 100 - (100 / (2 * count) + quality * 100 / count);
}

// The inverse of SliderPosition, for a value of 0 to 100. With 4 qualities, 63 gives 37 * 4 / 100
// = 1; 0 gives 400 / 100 = 4, which the cap brings down to the last index, 3.
int32 WOptions::QualityAt(int32 value, int32 count)
{
    if (count <= 0)
        return 0;
    uint32 q = uint32(100 - value) * uint32(count) / 100u;
    return int32(std::min<uint32>(q, uint32(count - 1)));
}

// needing_model throws before the window is built, so a window that exists has a model, and fModel
// is used without a test.
WOptions::WOptions()
    : XIEWindow(needing_model("w:options"), Y_MODAL_APP_WINDOW_FEEL),
      fModel(current_model())
{
    ResolutionEntry* resolution = nullptr;
    while (fModel->Resolution(&resolution, fQualityCount) == 0 && resolution != nullptr)
        fQualityCount++;

    auto* slider = new QSlider(YRect(0, 0, 0, 0), nullptr, nullptr, new YMessage('cent'), 0, 100);
    if (ReplaceView("hslid:quality", slider) == 0) {
        fSlider = slider;
        if (Lock()) {
            slider->SetLimitLabels("Quality", "Speed");
            slider->SetHashMarks(Y_HASH_MARKS_BOTTOM);
            // One mark more than qualities, as the marks bound the bands: 4 qualities have 5.
            slider->SetHashMarkCount(fQualityCount + 1);
            slider->SetBarColor(kBarColor);
            Unlock();
        }
    } else {
        delete slider;
    }

    add_model_items(this, make_menu_field(this, "mf:paper", "Paper", "Paper:", 50), 'papr',
        [this](int32 i) { return paper_name(fModel, i); });
    if (YMenuField* save = make_menu_field(this, "mf:save", "Configurations", "Configuration:", 90)) {
        if (Lock()) {
            save->SetEnabled(false);
            // Nothing is marked: the field shows no name.
            if (YMenuItem* shown = save->MenuItem())
                shown->SetLabel("");
            Unlock();
        }
    }
    if (Lock()) {
        for (const char* name : {"bt:revert", "bt:save"})
            if (auto* button = dynamic_cast<YControl*>(FindView(name)))
                button->SetEnabled(true);
        // The details show at first, the colour adjustment waits for them
        // to be put away.
        if (auto* details = dynamic_cast<YControl*>(FindView("rb:details")))
            details->SetValue(Y_CONTROL_ON);
        if (auto* more = dynamic_cast<YControl*>(FindView("bt:more")))
            more->SetEnabled(false);
        Unlock();
    }
    const std::pair<const char*, const char*> fixed[] = {{"v:icn_paper", "bmp2044"},
        {"v:icn_oritentation", "bmp2045"}, {"v:icn_quality2", "bmp2016"}, {"v:icn_microweave", "bmp2017"},
        {"v:icn_speed", "bmp2019"}, {"v:icn_calibration", "bmp2021"}};
    for (const auto& [view, bitmap] : fixed)
        SetBitmap(view, bitmap);
}

WOptions::~WOptions()
{
    delete fResult;
}

// FindView needs the window's lock: Setup and UpdateViews take it, and message handlers already
// run under it.
YMenuField* WOptions::MenuField(const char* name)
{
    return dynamic_cast<YMenuField*>(FindView(name));
}

void WOptions::AddConfigurationItem(const char* name, const YMessage& config, bool marked)
{
    YMenuField* field = MenuField("mf:save");
    if (field == nullptr)
        return;
    // Choosing the item sends the configuration's fields back as 'conf'. The item's place in the
    // menu must equal the entry's index in fConfigurations, because DeleteConfiguration uses one
    // for the other.
    auto* message = new YMessage(config);
    message->what = 'conf';
    auto* item = new YMenuItem(name, message);
    item->SetTarget(this);
    field->Menu()->AddItem(item);
    if (marked)
        item->SetMarked(true);
}

void WOptions::Setup(const char* title, const YMessage* settings, YMessenger owner)
{
    SetTitle(title);
    YMessage configurations;
    if (settings->FindMessage("UserConfigs", &configurations) == Y_OK) {
        fConfigurations = configurations;
        if (Lock()) {
            int32 added = 0;
            YMessage entry;
            for (int32 i = 0; fConfigurations.FindMessage("a_config", i, &entry) == Y_OK; i++) {
                const char* name = "";
                entry.FindString("name", &name);
                YMessage config;
                entry.FindMessage("the_config", &config);
                AddConfigurationItem(name, config, false);
                added++;
            }
            if (YMenuField* field = MenuField("mf:save"); field != nullptr && added > 0)
                field->SetEnabled(true);
            Unlock();
        }
    }
    fOwner = owner;
    delete fResult;
    fResult = new YMessage(*settings);
    // Cancel is the starting state, so closing the window without OK changes no settings.
    fResult->what = 'CNCL';
    Load();
    // Fills in the fields the job lacked, so the copy kept for Revert is complete.
    StoreFields();
    fRevert = *fResult;
    if (Lock()) {
        UpdateViews();
        MoveSlider(false);
        Unlock();
    }
    int32 orientation = read_int32(fResult, "orientation", 0);
    SetText("str:page_orientation", orientation == 0 ? "Portrait" : "Landscape");
    PageFormatRecord format = {};
    if (fModel->PageFormat(&format, read_int32(fResult, "idx_page", 0)) == 0 && format.name != nullptr)
        SetText("str:page_format", format.name);
    Show();
}

// Fills the fields from fResult. Quality comes first, because its print mode gives the defaults
// for paper, microweave and speed; a value in the job wins over the mode's, and with neither it is
// 0. A job without a quality starts at 1.
void WOptions::Load()
{
    fQuality = read_int32(fResult, "quality", 1);
    int32 paper = 0, microweave = 0, speed = 0;
    if (PrintModeRecord* mode = fModel->PrintMode(fQuality, -1)) {
        paper = mode->fields[2];
        microweave = mode->fields[4];
        speed = mode->fields[5];
    }
    fPaper = read_int32(fResult, "paper_type", paper);
    fMicroweave = read_int32(fResult, "microweave", microweave);
    fSpeed = read_int32(fResult, "unidirectionnal", speed);
    fColor = read_int32(fResult, "color", 0);
}

void WOptions::StoreFields()
{
    if (fResult == nullptr)
        return;
    store_int32(fResult, "quality", fQuality);
    store_int32(fResult, "paper_type", fPaper);
    store_int32(fResult, "color", fColor);
    store_int32(fResult, "microweave", fMicroweave);
    store_int32(fResult, "unidirectionnal", fSpeed);
    // The resolution follows the quality, so a change of quality reaches the job's dpi through
    // here. An index the model refuses leaves the old dpi.
    ResolutionEntry* resolution = nullptr;
    if (fModel->Resolution(&resolution, fQuality) == 0 && resolution != nullptr) {
        store_float(fResult, "printer_x_dpi", float(resolution->x));
        store_float(fResult, "printer_y_dpi", float(resolution->y));
    }
}

// Shows the fields without changing them. A name the model cannot give leaves the old text.
void WOptions::UpdateViews()
{
    ResolutionEntry* resolution = nullptr;
    if (fModel->Resolution(&resolution, fQuality) == 0 && resolution != nullptr)
        SetText("str:quality", resolution->name);
    ModeEntry* mode = nullptr;
    if (fModel->MicroweaveMode(&mode, fMicroweave) == 0 && mode != nullptr)
        SetText("str:microweave", mode->name);
    mode = nullptr;
    if (fModel->SpeedMode(&mode, fSpeed) == 0 && mode != nullptr)
        SetText("str:speed", mode->name);
    SetText("str:calibration", "Epson Calibration");
    show_bitmap(this, "v:icn_quality", fQuality == 0 ? "bmp2006" : fQuality == 2 ? "bmp2007" : "bmp2008");
    show_bitmap(this, "v:icn_color", fColor == 0 ? "bmp2011" : "bmp2010");
    SetValue("rb:color", fColor == 0 ? Y_CONTROL_ON : Y_CONTROL_OFF);
    SetValue("rb:black", fColor != 0 ? Y_CONTROL_ON : Y_CONTROL_OFF);
    if (!Lock())
        return;
    if (YMenuField* field = MenuField("mf:paper")) {
        YMenu* menu = field->Menu();
        for (int32 i = 0; YMenuItem* item = menu->ItemAt(i); i++) {
            // A paper the quality does not allow stays in the menu, disabled, so positions still
            // match the model's indices.
            item->SetEnabled(fModel->PaperAllowed(fQuality, i));
            item->SetMarked(i == fPaper);
        }
    }
    Unlock();
}

// Puts the slider in the middle of fQuality's band. With keepModes, fLastSliderQuality is set
// before the slider moves: quality 1 of 4 goes to 63, QualityAt(63) is 1 again, and QualityChanged
// returns without calling ApplyMode.
void WOptions::MoveSlider(bool keepModes)
{
    // Kept, the slider's following of its new place does not put the
    // print mode's paper, microweave and speed over the values just set.
    if (keepModes)
        fLastSliderQuality = QualityAt(SliderPosition(fQuality, fQualityCount), fQualityCount);
    if (fSlider != nullptr && Lock()) {
        fSlider->SetValue(SliderPosition(fQuality, fQualityCount));
        Unlock();
    }
}

// Takes paper, microweave and speed from the mode for this quality and paper. Without one, the
// mode found with -1 for the paper serves, which may change the paper; without that too, the
// fields stay.
void WOptions::ApplyMode(int32 quality, int32 paper)
{
    PrintModeRecord* mode = fModel->PrintMode(quality, paper);
    if (mode == nullptr)
        mode = fModel->PrintMode(quality, -1);
    if (mode == nullptr)
        return;
    fPaper = mode->fields[2];
    fMicroweave = mode->fields[4];
    fSpeed = mode->fields[5];
}

// Acts when the slider enters another quality's band, not at each step. Of 4 qualities, 60 and 70
// both give index 1, so a move between them changes nothing.
void WOptions::QualityChanged(int32 value)
{
    int32 q = QualityAt(value, fQualityCount);
    if (q == fLastSliderQuality)
        return;
    fQuality = q;
    ApplyMode(q, fPaper);
    UpdateViews();
    fLastSliderQuality = q;
}

void WOptions::SaveConfiguration(const char* name)
{
    YMenuField* field = MenuField("mf:save");
    if (field == nullptr)
        return;
    // The configuration is read from fResult, which can lag behind the fields until this call.
    StoreFields();
    YMessage config;
    for (const char* f : kConfigFields)
        config.AddInt32(f, read_int32(fResult, f, 0));
    YMessage entry;
    entry.AddString("name", name);
    entry.AddMessage("the_config", &config);
    // Appended, as the menu item is below, to keep both in step. A name already in use gets a
    // second entry.
    fConfigurations.AddMessage("a_config", &entry);
    if (YMenuItem* marked = field->Menu()->FindMarked())
        marked->SetMarked(false);
    AddConfigurationItem(name, config, true);
    if (!field->IsEnabled())
        field->SetEnabled(true);
}

void WOptions::DeleteConfiguration()
{
    YMenuField* field = MenuField("mf:save");
    YMenuItem* marked = field != nullptr ? field->Menu()->FindMarked() : nullptr;
    if (marked == nullptr) {
        beep();
        return;
    }
    // Needed before the item leaves the menu: the entry at the same index goes with it. With B
    // marked among A, B and C, the index is 1, and A and C are kept.
    int32 index = field->Menu()->IndexOf(marked);
    // The entries in order, but the one at the item's index.
    YMessage kept;
    YMessage entry;
    for (int32 i = 0; fConfigurations.FindMessage("a_config", i, &entry) == Y_OK; i++)
        if (i != index)
            kept.AddMessage("a_config", &entry);
    fConfigurations.RemoveName("a_config");
    for (int32 i = 0; kept.FindMessage("a_config", i, &entry) == Y_OK; i++)
        fConfigurations.AddMessage("a_config", &entry);
    // Out of the menu, the item belongs to us again.
    field->Menu()->RemoveItem(marked);
    delete marked;
    // The field shows the marked item's label: nothing is marked now.
    if (YMenuItem* shown = field->MenuItem())
        shown->SetLabel("");
}

void WOptions::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case 'cent': {
            void* source = nullptr;
            if (message->FindPointer("source", &source) == Y_OK && source != nullptr)
                QualityChanged(static_cast<YControl*>(source)->Value());
            break;
        }
        case 'papr': {
            int32 value = read_int32(message, "value", fPaper);
            if (value != fPaper) {
                fPaper = value;
                // Quality stays; microweave and speed follow the new paper where the model has a
                // mode for the pair, and otherwise keep their values.
                if (PrintModeRecord* mode = fModel->PrintMode(fQuality, fPaper)) {
                    fMicroweave = mode->fields[4];
                    fSpeed = mode->fields[5];
                }
                UpdateViews();
            }
            break;
        }
        case kOptionsColor:
            // 0 stands for colour and 1 for black, as UpdateViews reads it too.
            fColor = 0;
            show_bitmap(this, "v:icn_color", "bmp2011");
            break;
        case kOptionsBlack:
            fColor = 1;
            show_bitmap(this, "v:icn_color", "bmp2010");
            break;
        case kOptionsDetails:
            if (auto* more = dynamic_cast<YControl*>(FindView("bt:more")))
                more->SetEnabled(false);
            ShowView("v:quality", true);
            break;
        case kOptionsAdjust:
            if (auto* more = dynamic_cast<YControl*>(FindView("bt:more")))
                more->SetEnabled(true);
            ShowView("v:quality", false);
            break;
        case kOptionsMore:
            // fMore may name a window that has closed, so the messenger is asked before the
            // pointer is used.
            if (fMore != nullptr && fMoreMessenger.LockTarget()) {
                fMore->Activate();
                fMore->Unlock();
            } else {
                fMore = new WMoreOptions;
                fMoreMessenger = YMessenger(fMore);
                AddChildWindow(fMore);
            }
            break;
        case kOptionsOK:
            // Just a mark: QuitRequested reads it and sends the answer, as it does for a cancel or
            // a plain close.
            if (fResult != nullptr)
                fResult->what = 'GOOD';
            PostMessage(Y_QUIT_REQUESTED);
            break;
        case kOptionsCancel:
            if (fResult != nullptr)
                fResult->what = 'CNCL';
            PostMessage(Y_QUIT_REQUESTED);
            break;
        case kOptionsRevert:
            // Back to the state after Setup. MoveSlider gets true so that the slider's new place
            // does not apply a mode over the values restored. Configurations saved since are kept.
            if (fResult != nullptr) {
                *fResult = fRevert;
                fResult->what = 'CNCL';
                Load();
                UpdateViews();
                MoveSlider(true);
            }
            break;
        case kOptionsSave:
            // The window shows itself and sends back 'cnfr' with the name, so nothing waits here.
            new WConfname(new YMessage('cnfr'), YMessenger(this));
            break;
        case 'cnfr': {
            const char* name = message->GetString("name", "");
            SaveConfiguration(name);
            break;
        }
        case 'conf':
            if (fResult != nullptr) {
                // A field the configuration lacks keeps its present value. StoreFields also brings
                // the dpi in line with the new quality.
                fQuality = read_int32(message, "quality", fQuality);
                fPaper = read_int32(message, "paper_type", fPaper);
                fColor = read_int32(message, "color", fColor);
                fMicroweave = read_int32(message, "microweave", fMicroweave);
                fSpeed = read_int32(message, "unidirectionnal", fSpeed);
                StoreFields();
                Load();
                UpdateViews();
                MoveSlider(true);
            }
            break;
        case kOptionsDelete:
            DeleteConfiguration();
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

// Sends the owner the answer, however the window was closed. The configurations go along in both
// cases, the settings when OK has marked the copy 'GOOD'.
bool WOptions::QuitRequested()
{
    YMessage closed(kOptionsClosed);
    bool accepted = fResult != nullptr && fResult->what == 'GOOD';
    closed.AddBool("accepted", accepted);
    if (accepted) {
        // Before AddMessage, which takes a copy of fResult as it stands.
        StoreFields();
        closed.AddMessage("settings", fResult);
    }
    closed.AddMessage("UserConfigs", &fConfigurations);
    delete fResult;
    // Handlers that still run after this test for null and leave the settings alone.
    fResult = nullptr;
    if (fOwner.IsValid())
        fOwner.SendMessage(&closed);
    return XIEWindow::QuitRequested();
}

// ---- WConfname

WConfname::WConfname(YMessage* message, YMessenger target)
    : XIEWindow("w:confname", Y_MODAL_APP_WINDOW_FEEL),
      YInvoker(message, target)
{
    if (Lock()) {
        if (auto* name = dynamic_cast<YTextControl*>(FindView("tc:name")))
            name->MakeFocus(true);
        Unlock();
    }
    Show();
}

WConfname::~WConfname() = default;

status_t WConfname::Invoke(YMessage* message)
{
    // Works on a copy, so names do not pile up in the stored message. A message given comes first,
    // then the stored one, then a bare 'cnfr'; without a text field the name is empty.
    YMessage copy(message != nullptr ? *message : Message() != nullptr ? *Message() : YMessage('cnfr'));
    auto* field = dynamic_cast<YTextControl*>(FindView("tc:name"));
    copy.AddString("name", field != nullptr ? field->Text() : "");
    // Qualified, or it would call this override again.
    return YInvoker::Invoke(&copy);
}

void WConfname::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kConfnameOK:
            // Before the quit, while the text field is still there to read.
            Invoke();
            PostMessage(Y_QUIT_REQUESTED);
            break;
        case kConfnameCancel:
            PostMessage(Y_QUIT_REQUESTED);
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

// ---- WMoreOptions

WMoreOptions::WMoreOptions() : XIEWindow("w:more_options", Y_MODAL_APP_WINDOW_FEEL)
{
    const std::pair<const char*, const char*> fixed[] = {{"v:icn_color", "bmp2011"}, {"v:icn_cyan", "bmp2022"},
        {"v:icn_magenta", "bmp2023"}, {"v:icn_yellow", "bmp2024"}, {"v:icn_microweave", "bmp2017"},
        {"v:icn_speed", "bmp2019"}, {"v:icn_mirror", "bmp2020"}, {"v:icn_details", "bmp2047"},
        {"v:icn_dithering", "bmp2018"}, {"v:icn_paper", "bmp2046"}, {"v:icn_quality", "bmp2016"},
        {"v:icn_dither_sample", "bmp2015"}};
    for (const auto& [view, bitmap] : fixed)
        SetBitmap(view, bitmap);
    struct Slider {
        const char* placeholder;
        uint32 what;
        rgb_color bar;
    };
    const Slider sliders[] = {{"hslid:light", '.lum', kBarColor}, {"hslid:contrast", '.con', kBarColor},
        {"hslid:saturation", '.sat', kBarColor}, {"hslid:cyan", '.cya', {64, 255, 255, 255}},
        {"hslid:magenta", '.mag', {255, 64, 255, 255}}, {"hslid:yellow", '.yel', {255, 255, 64, 255}}};
    for (const Slider& s : sliders) {
        auto* slider = new ColorSlider(new YMessage(s.what), s.bar);
        if (ReplaceView(s.placeholder, slider) != 0)
            delete slider;
    }
    // No test is needed here: paper_name and resolution_name accept a null model, and the menus
    // then stay empty.
    MDefinePrinter* model = current_model();
    add_model_items(this, make_menu_field(this, "mf:paper_type", "Paper type", "Paper:", 50), 'papr',
        [model](int32 i) { return paper_name(model, i); });
    add_model_items(this, make_menu_field(this, "mf:quality", "Quality", "Quality:", 50), 'reso',
        [model](int32 i) { return resolution_name(model, i); });
    Show();
}

WMoreOptions::~WMoreOptions() = default;

void WMoreOptions::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case 353: case 355: case 357: case 361: case 365: case 369: case 373: case 377: case 381:
        case 389: case 391: case 393: case 395: case 469: case 473: case 'papr': case 'reso':
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

}   // namespace inkara
