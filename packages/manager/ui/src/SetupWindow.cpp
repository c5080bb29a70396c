#include "manager/SetupWindow.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include <ctime>

#include "Bitmap.h"
#include "Button.h"
#include "CheckBox.h"
#include "Directory.h"
#include "Entry.h"
#include "Font.h"
#include "Path.h"
#include "Resources.h"
#include "SymLink.h"
#include "StringView.h"
#include "YApplication.h"
#include "YRoster.h"
#include "ground/FindDirectory.h"
#include "ground/SystemRoot.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"
#include "manager/PellamDefs.h"
#include "manager/TransceiverControl.h"

using installer::PackageItem;
using installer::gSettings;

namespace pellam {

namespace {

enum : uint32 {
    kMsgCheckBox = 'CbSt',
};

const struct {
    const char* name;
    const char* label;
    const char* note;
} kChoices[] = {
    {"move", "Move Pellam to the \"apps\" folder",
        "Most third-party applications are located in the \"apps\" folder."},
    {"desktop", "Create link to Pellam on the Desktop", nullptr},
    {"menu", "Create link to Pellam in the Dockrail",
        "The Yeb Menu in the Dockrail provides quick access to commonly used applications."},
    {"troll", "Setup Pellam to auto-troll for software updates.",
        "Pellam can locate updates for certain installed applications. This setting enables "
        "automatic searching for updates via the Internet."},
    {"register", "Register Pellam via the Internet", nullptr},
};

const char* const kMovedNames[] = {"Pellam", "Pellam Transceiver", "documentation",
    "Documentation.html"};

int32 ReleaseDate()
{
    struct tm when = {};
    when.tm_year = 98;
    when.tm_mon = 1;
    when.tm_mday = 18;
    when.tm_isdst = -1;
    return (int32)mktime(&when);
}

bool ChoiceOn(const YMessage& choices, const char* name)
{
    bool on = false;
    choices.FindBool(name, &on);
    return on;
}

// A folder of find_directory, made when missing; false when none.
bool StandardFolder(directory_which which, YDirectory* folder)
{
    std::string path;
    if (find_directory(which, &path, true) != Y_OK)
        return false;
    return folder->SetTo(path.c_str()) == Y_OK;
}

void LinkIn(directory_which which, const char* target)
{
    YDirectory folder;
    if (target == nullptr || !StandardFolder(which, &folder))
        return;
    YSymLink link;
    folder.CreateSymLink("Pellam", target, &link);
}

template <typename T>
void Replace(YMessage& record, const char* field, T value);

template <>
void Replace(YMessage& record, const char* field, const char* value)
{
    record.RemoveName(field);
    record.AddString(field, value);
}
template <>
void Replace(YMessage& record, const char* field, int32 value)
{
    record.RemoveName(field);
    record.AddInt32(field, value);
}
template <>
void Replace(YMessage& record, const char* field, int64 value)
{
    record.RemoveName(field);
    record.AddInt64(field, value);
}
template <>
void Replace(YMessage& record, const char* field, bool value)
{
    record.RemoveName(field);
    record.AddBool(field, value);
}

// A label of at least `height` that shows its text whole: the layout's
// heights allow for fewer lines than this system's font wraps some texts
// into, so such a label grows by the lines it needs.
installer::LabelView* WholeLabel(YRect frame, float height, const char* text, const YFont& font)
{
    frame.bottom = frame.top + height;
    auto* label = new installer::LabelView(frame, text);
    label->SetFontAndColor(&font);
    // Its text area and wrapping as it takes them once attached.
    label->SetTextRect(label->Bounds().InsetByCopy(2, 2));
    label->SetWordWrap(true);
    float needed = std::ceil(label->TextHeight(0, label->CountLines() - 1)) + 4;
    if (needed > height + 1)
        label->ResizeBy(0, needed - (height + 1));
    return label;
}

}   // namespace

// #pragma mark - GraphicBox

GraphicBox::GraphicBox(YRect frame, YBitmap* picture)
    :
    YBox(frame, "", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP,
        Y_FANCY_BORDER),
    fPicture(picture)
{
}

GraphicBox::~GraphicBox()
{
    delete fPicture;
}

void GraphicBox::Draw(YRect update)
{
    if (fPicture != nullptr)
        DrawBitmap(fPicture, YPoint(0, 0));
    YBox::Draw(update);
}

// #pragma mark - SetupView

SetupView::SetupView(YRect frame) : YView(frame, "", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
    SetViewColor(230, 230, 230);
    YRect area = frame.OffsetToCopy(0, 0).InsetByCopy(8, 8);
    YRect column = area;
    column.right -= 174;
    float pictureLeft = column.right + 8;

    YFont title;
    title.SetFamilyAndStyle("Baskerville", "Bold");
    title.SetSize(18);
    YFont text(yeb_plain_font);
    text.SetSize(10);

    auto* welcome = new YStringView(YRect(column.left, column.top, column.right, column.top + 20), "",
        "Welcome to Pellam!");
    welcome->SetFont(&title);
    AddChild(welcome);
    float top = column.top + 30;
    auto* intro = WholeLabel(YRect(column.left, top, column.right, top), 56,
        "Pellam\xe2\x84\xa2 is a utility that allows you to install and receive updates for many "
        "popular Verdan\xe2\x84\xa2 software packages. Before using Pellam we need to setup the "
        "program. Please choose from the setup options below.",
        text);
    AddChild(intro);
    top = intro->Frame().bottom + 10;
    float lastBottom = top;
    for (const auto& choice : kChoices) {
        YRect box(column.left, top, column.right, top + 14);
        auto* check = new YCheckBox(box, choice.name, choice.label, new YMessage(kMsgCheckBox));
        AddChild(check);
        lastBottom = box.bottom;
        top = box.bottom + 10;
        if (choice.note != nullptr) {
            YRect noteFrame(column.left + 32, box.bottom + 6, column.right, box.bottom + 6);
            auto* note = WholeLabel(noteFrame, 28, choice.note, text);
            AddChild(note);
            top = note->Frame().bottom + 10;
        }
    }
    YRect later(pictureLeft, lastBottom - 24, pictureLeft + 80, lastBottom);
    AddChild(new YButton(later, "later", "Setup Later", new YMessage(Y_QUIT_REQUESTED)));
    YRect now(area.right - 4 - 80, lastBottom - 24, area.right - 4, lastBottom);
    AddChild(new YButton(now, "now", "Setup Now", new YMessage(Y_QUIT_REQUESTED)));

    YBitmap* picture = nullptr;
    YResources resources;
    size_t size = 0;
    const void* data = resources.SetToImage(nullptr) == Y_OK
        ? resources.LoadResource('BMAP', 12, &size) : nullptr;
    if (data != nullptr)
        picture = installer::CreateBitmapFromData(YRect(0, 0, 175, 287), data, size, Y_RGB32);
    AddChild(new GraphicBox(YRect(pictureLeft, area.top, area.right, later.top - 12), picture));

    for (int32 i = 0; YView* child = ChildAt(i); i++)
        if (auto* check = dynamic_cast<YCheckBox*>(child))
            check->SetValue(1);
}

SetupView::~SetupView() = default;

// #pragma mark - SetupWindow

bool SetupWindow::OpenIfNeeded()
{
    bool done = false;
    if (gSettings != nullptr)
        gSettings->settings.FindBool("firstlaunch/done", &done);
    if (done)
        return false;
    new SetupWindow();
    return true;
}

SetupWindow::SetupWindow()
    :
    YWindow(YRect(0, 0, 480, 346), "Pellam Setup", Y_MODAL_WINDOW, Y_NOT_RESIZABLE)
{
    Lock();
    installer::PlaceWindow(this, 0.5f, 0.3f);
    AddChild(new SetupView(Bounds()));
    if (auto* now = dynamic_cast<YButton*>(FindView("now")))
        SetDefaultButton(now);
    Unlock();
    Show();
}

SetupWindow::~SetupWindow() = default;

void SetupWindow::CollectChoices()
{
    YView* view = FindView("move");
    for (; view != nullptr; view = view->NextSibling())
        if (auto* check = dynamic_cast<YCheckBox*>(view))
            fChoices.AddBool(check->Name(), check->Value() == 1);
}

void SetupWindow::SetUp()
{
    installer::PackageRoster roster;
    auto* item = new PackageItem;
    int32 release = ReleaseDate();
    bool found = roster.FindPackage(item, "Pellam", "1.5", nullptr) == Y_OK
        || roster.FindPreviousRelease(item, "Pellam", nullptr, release) == Y_OK;
    YMessage& record = item->record;
    Replace(record, "package", "Pellam");
    Replace(record, "version", "1.5");
    Replace(record, "developer", "Glenvar Software, Inc.");
    Replace(record, "description", "Software management tool");
    Replace(record, "softtype", (int32)2);
    Replace(record, "releasedate", release);
    Replace(record, "installdate", (int32)time(nullptr));
    Replace(record, "installsize", (int64)2365440);
    Replace(record, "pid", "10000");
    Replace(record, "vid", "1344480");
    Replace(record, "regservice", true);
    Replace(record, "upservice", true);
    if (found)
        roster.WriteRecord(item, installer::kRecordInfo);
    else
        roster.CreateRecord(item);

    CollectChoices();
    // The running program's own file, as the system names it when it lies
    // inside the system root.
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string own = length > 0 ? unmap_system_path(std::string(self, (size_t)length)) : "";
    YEntry application(own.c_str());
    YPath appPath;
    application.GetPath(&appPath);

    // Only a program inside the system root moves; one run from elsewhere
    // (a build tree, the host) stays where it is.
    if (ChoiceOn(fChoices, "move") && appPath.InitCheck() == Y_OK
        && is_system_path(appPath.Path())) {
        YDirectory apps;
        YDirectory target;
        YDirectory current;
        application.GetParent(&current);
        if (StandardFolder(Y_APPS_DIRECTORY, &apps)
            && (apps.CreateDirectory("Pellam", &target) == Y_OK
                || target.SetTo(&apps, "Pellam") == Y_OK)) {
            bool first = true;
            for (const char* name : kMovedNames) {
                YEntry entry(&current, name);
                if (!entry.Exists()) {
                    first = false;
                    continue;
                }
                if (entry.MoveTo(&target) == Y_OK) {
                    YPath moved;
                    entry.GetPath(&moved);
                    YSymLink link;
                    current.CreateSymLink(name, moved.Path(), &link);
                    if (first) {
                        application = entry;
                        appPath = moved;
                    }
                }
                first = false;
            }
        }
    }
    const char* target = appPath.InitCheck() == Y_OK ? appPath.Path() : nullptr;
    if (ChoiceOn(fChoices, "desktop"))
        LinkIn(Y_DESKTOP_DIRECTORY, target);
    if (ChoiceOn(fChoices, "menu"))
        LinkIn(Y_USER_TASK_BAR_DIRECTORY, target);
    if (ChoiceOn(fChoices, "troll")) {
        SetBootLaunch(true);
        gSettings->settings.RemoveName("comm/listenerauto");
        gSettings->settings.AddBool("comm/listenerauto", true);
    }
    if (ChoiceOn(fChoices, "register")) {
        YMessage registration(kMsgRegister);
        registration.AddPointer("package", item);
        yeb_app->PostMessage(&registration);
    } else {
        delete item;
    }
    gSettings->settings.RemoveName("firstlaunch/done");
    gSettings->settings.AddBool("firstlaunch/done", true);
    gSettings->Save();
}

bool SetupWindow::QuitRequested()
{
    Hide();
    YMessage* asking = CurrentMessage();
    void* source = nullptr;
    if (asking != nullptr && asking->FindPointer("source", &source) == Y_OK && source != nullptr
        && strcmp(static_cast<YView*>(source)->Name(), "now") == 0)
        SetUp();
    return true;
}

}   // namespace pellam
