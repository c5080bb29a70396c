#include "manager/RegisterWindow.h"

#include <atomic>
#include <cstdio>

#include "Button.h"
#include "CheckBox.h"
#include "Font.h"
#include "StatusBar.h"
#include "TextControl.h"
#include "TextView.h"
#include "YApplication.h"
#include "installer/Alerts.h"
#include "installer/LabelView.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "installer/SimpleListView.h"
#include "installer/WindowUtils.h"
#include "manager/HTConnection.h"
#include "manager/ManagerListView.h"
#include "manager/PellamDefs.h"
#include "manager/Registration.h"

using installer::PackageItem;

namespace pellam {

namespace {

enum : uint32 {
    kMsgSaveToggle = 'RSRe',
    kMsgRegisterOK = 'ReOK',
    kMsgFieldChanged = 'SRIn',
};

constexpr float kFill = 2147483648.0f;
constexpr bigtime_t kClosePause = 600000;

std::atomic<int32> sManagerRegistrations {0};

const struct {
    const char* key;
    const char* label;
} kFields[] = {
    {"name", "Name"}, {"email", "EMail"}, {"company", "Company"}, {"address", "Address"},
    {"city", "City"}, {"state", "State"}, {"zip", "Zip/Postal Code"}, {"country", "Country"},
    {"telephone", "Phone"}, {"fax", "FAX"},
};

void SetControlsEnabled(YView* view, bool enabled)
{
    for (int32 i = 0; YView* child = view->ChildAt(i); i++) {
        if (auto* control = dynamic_cast<YControl*>(child))
            control->SetEnabled(enabled);
        SetControlsEnabled(child, enabled);
    }
}

}   // namespace

int32 CountManagerRegistrations()
{
    return sManagerRegistrations.load();
}

// #pragma mark - RegInfoView

RegInfoView::RegInfoView(YRect frame, YMessage* source, YMessage* destination)
    :
    YView(frame, "reginfoview", Y_FOLLOW_NONE, Y_WILL_DRAW),
    fSource(source),
    fDestination(destination)
{
    SetViewColor(230, 230, 230);
    ResizeTo(260, 228);
}

void RegInfoView::AttachedToWindow()
{
    YView::AttachedToWindow();
    YRect row = Bounds().InsetByCopy(5, 5);
    row.bottom = row.top + 16;
    for (const auto& field : kFields) {
        auto* control = new YTextControl(row, field.key, field.label, "",
            new YMessage(kMsgFieldChanged), Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP,
            Y_WILL_DRAW | Y_NAVIGABLE);
        control->SetFont(yeb_plain_font);
        control->SetDivider(100);
        AddChild(control);
        control->SetTarget(this);
        const char* text = nullptr;
        if (fSource != nullptr && fSource->FindString(field.key, &text) == Y_OK && text != nullptr)
            control->SetText(text);
        row.OffsetBy(0, 22);
    }
}

void RegInfoView::MessageReceived(YMessage* message)
{
    if (message->what != kMsgFieldChanged) {
        YView::MessageReceived(message);
        return;
    }
    void* source = nullptr;
    if (message->FindPointer("source", &source) != Y_OK || source == nullptr || fDestination == nullptr)
        return;
    auto* control = dynamic_cast<YTextControl*>(static_cast<YView*>(source));
    if (control == nullptr)
        return;
    const char* text = control->Text() != nullptr ? control->Text() : "";
    if (fDestination->HasData(control->Name(), Y_STRING_TYPE))
        fDestination->ReplaceString(control->Name(), text);
    else
        fDestination->AddString(control->Name(), text);
}

// #pragma mark - RegisterView

RegisterView::RegisterView(YRect frame, YMessage* packages, const YMessenger& target)
    :
    YView(frame, "registerview", Y_FOLLOW_ALL, Y_WILL_DRAW),
    fPackages(packages),
    fTarget(target)
{
    type_code type;
    fCount = 0;
    packages->GetInfo("items", &type, &fCount);
    if (installer::gSettings != nullptr)
        fData = installer::gSettings->registration;
}

RegisterView::~RegisterView() = default;

void RegisterView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(230, 230, 230);
    YRect text = Bounds().InsetByCopy(8, 8);
    text.bottom = text.top + 16;
    AddChild(new installer::LabelView(text, fCount > 1
        ? "The following registration information will be sent for the selected packages:"
        : "Send the following registration information:"));

    auto* form = new RegInfoView(YRect(text.left, text.bottom + 12, text.left + 260,
        text.bottom + 12 + 228), &fData, &fData);
    AddChild(form);
    YRect formFrame = form->Frame();

    const char* name = nullptr;
    fSave = fData.FindString("name", &name) != Y_OK || name == nullptr || name[0] == '\0';
    YRect boxFrame(formFrame.left + 24, formFrame.bottom + 4, formFrame.right, formFrame.bottom + 22);
    auto* save = new YCheckBox(boxFrame, "save", "Save this registration information",
        new YMessage(kMsgSaveToggle));
    save->SetFont(yeb_plain_font);
    save->SetValue(fSave ? 1 : 0);
    AddChild(save);
    save->SetTarget(this);

    YRect barFrame = boxFrame.OffsetByCopy(-20, 24);
    barFrame.bottom = barFrame.top + 60;
    auto* bar = new YStatusBar(barFrame, "status");
    bar->SetBarHeight(8);
    AddChild(bar);
    bar->Hide();

    YRect buttons = Bounds().InsetByCopy(8, 12);
    YRect okFrame(buttons.right - 75, buttons.bottom - 20, buttons.right, buttons.bottom);
    auto* ok = new YButton(okFrame, "regok", "Register", new YMessage(kMsgRegisterOK),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    ok->SetFont(yeb_plain_font);
    AddChild(ok);
    ok->SetTarget(this);
    Window()->SetDefaultButton(ok);
    YRect laterFrame = okFrame.OffsetByCopy(-95, 0);
    auto* later = new YButton(laterFrame, "notnow", "Not Now", new YMessage(Y_QUIT_REQUESTED),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    later->SetFont(yeb_plain_font);
    AddChild(later);
    later->SetTarget(Window());
}

void RegisterView::SetIdle(bool idle)
{
    SetControlsEnabled(this, idle);
    auto* ok = dynamic_cast<YButton*>(FindView("regok"));
    auto* bar = dynamic_cast<YStatusBar*>(FindView("status"));
    if (ok != nullptr) {
        ok->SetEnabled(true);
        auto* message = new YMessage(kMsgRegisterOK);
        if (!idle)
            message->AddBool("cancel", true);
        ok->SetMessage(message);
        ok->SetLabel(idle ? "OK" : "Cancel");
    }
    if (bar == nullptr)
        return;
    if (idle) {
        if (!bar->IsHidden())
            bar->Hide();
        return;
    }
    // The value is kept: a second run after a refusal goes on from there.
    bar->SetMaxValue(3.0f * fCount);
    if (bar->IsHidden())
        bar->Show();
}

void RegisterView::Register(YMessage* message)
{
    // The field being edited hands in its text first.
    if (dynamic_cast<YTextView*>(Window()->CurrentFocus()) != nullptr) {
        Window()->CurrentFocus()->MakeFocus(false);
        Window()->PostMessage(message, this);
        return;
    }
    if (const char* problem = CheckRegistrationData(fData)) {
        installer::ShowAlert(problem);
        return;
    }
    if (fSave && installer::gSettings != nullptr) {
        {
            std::lock_guard<std::mutex> guard(installer::gSettings->lock);
            installer::gSettings->registration = fData;
        }
        installer::gSettings->Save();
    }
    SetIdle(false);
    auto* worker = new RegisterThread(*fPackages, fData, YMessenger(this));
    fConnection = worker->Connection();
    worker->Resume();
}

void RegisterView::MessageReceived(YMessage* message)
{
    auto* bar = dynamic_cast<YStatusBar*>(FindView("status"));
    auto advance = [bar](float amount, const char* text) {
        if (bar != nullptr)
            bar->Update(amount, text);
    };
    switch (message->what) {
        case kMsgSaveToggle:
            fSave = !fSave;
            return;
        case kMsgRegisterOK:
            if (message->HasData("cancel")) {
                if (fConnection != nullptr)
                    fConnection->Interrupt();
                fConnection.reset();
                return;
            }
            Register(message);
            return;
        case kMsgRegConnecting:
            advance(0.5f, "Trying to connect...");
            return;
        case kMsgRegSending:
            advance(1.5f, "Sending registration info...");
            return;
        case kMsgRegDone: {
            advance(1.0f, "Registration complete");
            YMessage changed(*message);
            changed.what = kMsgPackagesChanged;
            if (fTarget.IsValid())
                fTarget.SendMessage(&changed);
            return;
        }
        case kMsgRegAllDone:
            fConnection.reset();
            advance(kFill, "Registration complete");
            Window()->UpdateIfNeeded();
            snooze(kClosePause);
            Window()->PostMessage(Y_QUIT_REQUESTED);
            return;
        case kMsgRegError: {
            fConnection.reset();
            const char* text = nullptr;
            if (message->FindString("message", &text) != Y_OK || text == nullptr)
                text = "Error sending registration";
            std::string shown = text;
            advance(kFill, shown.c_str());
            installer::ShowAlert(shown.c_str());
            int32 status = 0;
            if (message->FindInt32("status", &status) == Y_OK && status == -2 && fCount == 1) {
                SetIdle(true);
                return;
            }
            Window()->PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        default:
            YView::MessageReceived(message);
            return;
    }
}

// #pragma mark - RegisterWindow

YMessenger RegisterWindow::Open(PackageItem* package, const YMessenger& target, bool adopt)
{
    std::vector<PackageItem*> candidates;
    if (package != nullptr) {
        candidates.push_back(package);
    } else {
        auto* list = dynamic_cast<installer::SimpleListView*>(target.Target(nullptr));
        auto* manager = dynamic_cast<ManagerListView*>(list);
        for (int32 i = list != nullptr ? list->FirstSelected() : -1;
             manager != nullptr && i >= 0 && i <= list->LastSelected(); i++) {
            PackageItem* item = manager->PackageAt(i);
            if (item != nullptr && item->selected)
                candidates.push_back(item);
        }
    }
    bool single = candidates.size() == 1;
    YMessage packages;
    for (PackageItem* item : candidates) {
        std::string name = item->String("package");
        bool service = false;
        if (item->record.FindBool("regservice", &service) != Y_OK || !service) {
            if (single)
                installer::ShowFormattedAlert("Registration is not supported for the package \"%s\".",
                    name.c_str());
            continue;
        }
        if (item->String("vid").empty()) {
            if (single)
                installer::ShowFormattedAlert("The package %s does not contain the necessary "
                    "information for registration. Either the package developer did not enter the "
                    "information or there was an error when the package was installed. Most likely "
                    "the former...", name.c_str());
            continue;
        }
        packages.AddPointer("items", item);
        packages.AddString("pid", "");
        packages.AddString("vid", item->String("vid").c_str());
    }
    if (!packages.HasData("items")) {
        if (adopt)
            delete package;
        return YMessenger();
    }
    auto* window = new RegisterWindow(packages, adopt ? package : nullptr, target);
    return YMessenger(window);
}

RegisterWindow::RegisterWindow(const YMessage& packages, PackageItem* adopted,
    const YMessenger& target)
    :
    YWindow(YRect(0, 0, 280, 380), "", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE),
    fAdopted(adopted),
    fPackages(packages)
{
    if (fAdopted == nullptr)
        sManagerRegistrations++;
    Lock();
    type_code type;
    int32 count = 0;
    fPackages.GetInfo("items", &type, &count);
    if (count > 1) {
        SetTitle("Multiple Registration");
    } else {
        void* item = nullptr;
        fPackages.FindPointer("items", &item);
        std::string title = "Register \"" + static_cast<PackageItem*>(item)->String("package") + "\"";
        SetTitle(title.c_str());
    }
    installer::PlaceWindow(this, 0.5f, 0.5f);
    AddChild(new RegisterView(Bounds(), &fPackages, target));
    Unlock();
    Show();
    Activate();
}

RegisterWindow::~RegisterWindow()
{
    if (fAdopted != nullptr)
        delete fAdopted;
    else
        sManagerRegistrations--;
}

}   // namespace pellam
