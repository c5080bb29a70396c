/*
 * Collects a printer's settings in a dialog and writes them to a printer node. Setup loads the
 * state members from an existing node or from defaults, then fills the sliders, the model list and
 * the output menu from them, so the loading has to come first. Later the window's messages change
 * that state, and the Add message hands it to WriteNode, which makes a new node or updates the
 * given one. Without a node, Go blocks its caller on the semaphore fDone until QuitRequested
 * releases it, and then closes the window itself. With a node there is no waiting caller, and the
 * window closes in the usual way.
 */
#include "AddPrinter.h"

#include "Controls.h"
#include "Entries.h"
#include "Options.h"
#include "PageSetup.h"

#include "PrintDriver.h"

#include "Alert.h"
#include "Button.h"
#include "File.h"
#include "ListView.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "MimeType.h"
#include "NodeInfo.h"
#include "Path.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "Slider.h"
#include "StringItem.h"
#include "TextControl.h"
#include "TextView.h"
#include "YRoster.h"

#include <ground/FileCalls.h>
#include <ground/FindDirectory.h>
#include <hw/SerialPort.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <vector>

namespace inkara {

namespace {

constexpr const char* kPrinterType = "application/x-printer";
// Stored as the output name when the file item is chosen, and also when no port is found for a new
// printer.
constexpr const char* kFileOutput = "/boot/home/output.prn";
constexpr const char* kFileManager = "application/x-vnd.Yeb-NAVR";
constexpr rgb_color kBarColor = {152, 152, 255, 255};
constexpr rgb_color kFillColor = {255, 102, 102, 255};

// These numbers are stored in the node as "_printer_output", so changing one would change the
// meaning of existing nodes. kNoOutput does not reach a node, because OutputPresent turns it down
// before anything is written.
enum Output : int32 { kNoOutput = -1, kParallelOutput = 0, kSerialOutput = 1, kFileOutputType = 2 };

// Reads at most limit bytes of a string attribute. A missing, empty or unreadable attribute gives
// an empty string, so callers cannot tell these cases apart.
std::string read_cstring(const YNode& node, const char* name, size_t limit)
{
    std::vector<char> buffer(limit + 1, '\0');
    ssize_t got = node.ReadAttr(name, 'CSTR', 0, buffer.data(), limit);
    if (got <= 0)
        return {};
    // The text ends at the first NUL or after the bytes read, whichever comes first, so a value
    // stored without a terminator works too. The 5 bytes of "free" and its NUL give a string of 4
    // characters.
    return std::string(buffer.data(), strnlen(buffer.data(), size_t(got)));
}

void write_attr(YNode* node, const char* name, type_code type, const void* data, size_t size)
{
    // A shorter value must not keep the tail of a longer one.
    node->RemoveAttr(name);
    node->WriteAttr(name, type, 0, data, size);
}

// The terminating NUL is stored with the text, hence the size plus one; an empty string still
// writes one byte.
void write_cstring(YNode* node, const char* name, const std::string& value)
{
    write_attr(node, name, 'CSTR', value.c_str(), value.size() + 1);
}

void write_ulong(YNode* node, const char* name, uint32 value)
{
    write_attr(node, name, 'ULNG', &value, sizeof(value));
}

// The entries of a system folder in its own order.
std::vector<std::string> folder_entries(const std::string& path, bool* opened = nullptr)
{
    std::vector<std::string> names;
    // A folder that cannot be opened and an empty one both give an empty list; only the opened
    // flag tells them apart.
    DIR* folder = sys_opendir(path.c_str());
    if (opened != nullptr)
        *opened = folder != nullptr;
    if (folder == nullptr)
        return names;
    // Each name is copied into the vector at once, because the directory entry may be reused by
    // the next read.
    while (struct dirent* entry = sys_readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    sys_closedir(folder);
    return names;
}

// Lists the serial ports afresh on each call, so OutputPresent sees the ports as they are when the
// user presses Add. A port whose name cannot be fetched is left out.
std::vector<std::string> serial_devices()
{
    std::vector<std::string> names;
    YSerialPort port;
    char name[33];
    for (int32 i = 0; i < port.CountDevices(); i++)
        if (port.GetDeviceName(i, name, sizeof(name)) == Y_OK)
            names.push_back(name);
    return names;
}

}   // namespace

// Rounds to the nearest of the slider's three marks, 0, 50 and 100, and looks up the share for it.
// For example 24 gives (24 + 25) / 50 = 0 and so 4, 25 gives 1 and so 5, and 75 gives 2 and so 10.
// The clamp keeps the index inside the table for values outside the slider's range.
uint32 cpu_usage_for_slider(int32 value)
{
    static const uint32 kUsages[] = {4, 5, 10};
    return kUsages[std::clamp((value + 25) / 50, 0, 2)];
}

// The reverse of cpu_usage_for_slider for 4, 5 and 10. Another stored share shows as the middle
// position.
int32 slider_for_cpu_usage(uint32 usage)
{
    return usage == 4 ? 0 : usage == 10 ? 100 : 50;
}

WAddPrinter::WAddPrinter(window_feel feel)
    : XIEWindow("w:add_printer", feel),
      fDone(create_sem(0, "WAddPrinter"))
{
}

WAddPrinter::~WAddPrinter()
{
    delete_sem(fDone);
}

// Must not be called from the window's own thread: that thread has to handle the messages that end
// in QuitRequested, which releases fDone.
char* WAddPrinter::Go(const char* driverName)
{
    Setup(driverName, nullptr);
    // An interrupted wait is not an answer from the user, so it starts again.
    while (acquire_sem(fDone) == Y_INTERRUPTED) {
    }
    char* name = nullptr;
    // fStatus is 0 only after WriteNode has succeeded; closing the dialog in another way leaves it
    // at -1, and the caller gets null. The name is copied before Quit, since the window and its
    // members are gone afterwards.
    if (fStatus == 0) {
        name = static_cast<char*>(malloc(fPrinterName.size() + 1));
        if (name != nullptr)
            memcpy(name, fPrinterName.c_str(), fPrinterName.size() + 1);
    }
    // QuitRequested refused to close the window in add mode, so it has to be ended here. Quit
    // needs the window locked.
    if (Lock())
        Quit();
    return name;
}

// The node decides the mode: fNode is set only when one is given, and the other methods test fNode
// to know whether they edit or add.
void WAddPrinter::Setup(const char* title, const YFile* node)
{
    Lock();
    fStatus = -1;
    SetTitle(title != nullptr ? title : "");
    if (node != nullptr) {
        fNode = std::make_unique<YFile>(*node);
        // An existing printer keeps its model and name, so the list part is dropped, the settings
        // move to the top left corner and the window shrinks to their size. The view leaves its
        // parent before it is deleted.
        if (YView* list = FindView("v:add_list")) {
            list->RemoveSelf();
            delete list;
        }
        if (YView* settings = FindView("v:add_settings")) {
            settings->MoveTo(0, 0);
            ResizeTo(settings->Bounds().Width(), settings->Bounds().Height());
        }
        // Has to run before the unit buttons, the sliders and the output menu are set up below,
        // since they show the values it loads.
        ReadNode();
        for (const char* name : {"bt:options", "bt:page"})
            if (auto* button = dynamic_cast<YControl*>(FindView(name)))
                button->SetEnabled(true);
    } else {
        fOutputName[0] = '\0';
        fOutputType = kNoOutput;
        fMemoryUsage = 15;
        fCpuUsage = 5;
        fUnit = 2.54f;
        // A new printer has no job settings to edit yet, and WriteNewPrinter does not store any,
        // so both buttons are hidden.
        for (const char* name : {"bt:options", "bt:page"})
            if (YView* button = FindView(name))
                button->Hide();
    }
    // The name follows from the factor, so the stored "_unit_name" need not be read. The exact
    // comparison works because fUnit only ever holds 1.0 or 2.54 as literals; ReadNode maps other
    // values to 2.54.
    fUnitName = fUnit == 1.0f ? "in" : "cm";
    Unlock();
    SetValue("rb:inch", fUnit == 1.0f ? 1 : 0);
    SetValue("rb:cm", fUnit == 1.0f ? 0 : 1);
    Lock();
    if (auto* comments = dynamic_cast<YTextView*>(FindView("tv:comments")))
        comments->SetText(fNode != nullptr ? read_cstring(*fNode, "Comments", 256).c_str() : "");
    Unlock();
    MakeSliders();
    FillModels();
    FillOutputs();
    Show();
}

// Each attribute is taken only if it is there in full size. Otherwise the member keeps its initial
// value from the class, for example 15 for the memory and no output for the output type.
void WAddPrinter::ReadNode()
{
    std::string output = read_cstring(*fNode, "Output", 256);
    snprintf(fOutputName, sizeof(fOutputName), "%s", output.c_str());
    uint32 value;
    if (fNode->ReadAttr("_printer_output", 'ULNG', 0, &value, 4) == 4)
        fOutputType = int32(value);
    // Kept within the range of the memory slider, so a stored 5 becomes 10 and a stored 95 becomes
    // 90.
    if (fNode->ReadAttr("_memory_usage", 'ULNG', 0, &value, 4) == 4)
        fMemoryUsage = std::clamp<uint32>(value, 10, 90);
    if (fNode->ReadAttr("_cpu_usage", 'ULNG', 0, &value, 4) == 4)
        fCpuUsage = value;
    float unit;
    if (fNode->ReadAttr("_unit_fact", 'FLOT', 0, &unit, 4) == 4)
        fUnit = unit == 1.0f ? 1.0f : 2.54f;
    // The printer's default job settings are the node's data.
    off_t size = 0;
    // An empty node has no job settings, and the limit of 1 MiB keeps a damaged or foreign file
    // from causing a huge allocation. A short read is dropped rather than unflattened in part.
    if (fNode->GetSize(&size) == Y_OK && size > 0 && size <= (1 << 20)) {
        std::string bytes(size_t(size), '\0');
        if (fNode->ReadAt(0, bytes.data(), bytes.size()) == ssize_t(bytes.size()))
            fSettings.Unflatten(bytes.data(), ssize_t(bytes.size()));
    }
}

// Puts the two sliders in the place of the views of the same name in the dialog. A slider that
// ReplaceView did not accept still belongs to this method and is deleted.
void WAddPrinter::MakeSliders()
{
    auto* memory = new SSlider(YRect(0, 0, 0, 0), "hslid:memory", "Memory (%)", new YMessage('.mem'), 10, 90);
    if (ReplaceView("hslid:memory", memory) == 0) {
        Lock();
        memory->SetLimitLabels("10%", "90%");
        memory->SetHashMarks(Y_HASH_MARKS_BOTTOM);
        // One mark for each ten percent from 10 to 90, which makes nine.
        memory->SetHashMarkCount(9);
        memory->SetBarColor(kBarColor);
        memory->UseFillColor(true, &kFillColor);
        memory->SetValue(int32(fMemoryUsage));
        Unlock();
    } else {
        delete memory;
    }
    auto* cpu = new YSlider(YRect(0, 0, 0, 0), "hslid:cpu", "CPU", new YMessage('.cpu'), 0, 100, Y_TRIANGLE_THUMB,
        kSliderResizing, kSliderFlags);
    if (ReplaceView("hslid:cpu", cpu) == 0) {
        Lock();
        cpu->SetLimitLabels("Low", "High");
        cpu->SetHashMarks(Y_HASH_MARKS_BOTTOM);
        // The three marks stand at 0, 50 and 100, the positions that cpu_usage_for_slider rounds
        // to.
        cpu->SetHashMarkCount(3);
        cpu->SetBarColor(kBarColor);
        cpu->UseFillColor(true, &kFillColor);
        cpu->SetValue(slider_for_cpu_usage(fCpuUsage));
        Unlock();
    } else {
        delete cpu;
    }
}

void WAddPrinter::FillModels()
{
    Lock();
    auto* list = dynamic_cast<YListView*>(FindView("bl:printers"));
    if (list != nullptr) {
        // The list moves into a scroll view that takes its place in the same parent. The parent is
        // fetched first because the list has none once it is removed.
        YView* parent = list->Parent();
        list->RemoveSelf();
        parent->AddChild(new YScrollView("sc:printers", list, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true,
            Y_FANCY_BORDER));
        // Kept for reading the selection later in MessageReceived and WriteNewPrinter. It stays
        // null if the dialog has no such list, and both check for that.
        fModels = list;
        for (const std::string& name : folder_entries(model_folder()))
            list->AddItem(new YStringItem(name.c_str()));
        // Add waits for a model to be chosen, also when none is installed
        // (it did nothing then, without a word).
        if (auto* add = dynamic_cast<YControl*>(FindView("bt:add")))
            add->SetEnabled(false);
    }
    Unlock();
}

// Adds the ports found now to the menu and marks the item for the current output. The menu's first
// item stands for output to a file. With a new printer it also picks the starting output.
void WAddPrinter::FillOutputs()
{
    Lock();
    auto* field = dynamic_cast<YMenuField*>(FindView("mf:output"));
    YMenu* menu = field != nullptr ? field->Menu() : nullptr;
    if (menu == nullptr) {
        Unlock();
        return;
    }
    struct Port {
        YMenuItem* item;
        int32 type;
        std::string name;
    };
    std::vector<Port> ports;
    std::vector<std::string> parallel = folder_entries("/dev/parallel");
    if (!parallel.empty())
        menu->AddSeparatorItem();
    for (const std::string& name : parallel) {
        auto* message = new YMessage('PARA');
        // The message carries the bare port name, because MessageReceived stores it as the output
        // name and OutputPresent compares it with the device names. The label with its suffix is
        // only for display.
        message->AddString("name", name.c_str());
        std::string label = name + ": (Parallel port)";
        auto* item = new YMenuItem(label.c_str(), message);
        menu->AddItem(item);
        ports.push_back({item, kParallelOutput, name});
    }
    std::vector<std::string> serial = serial_devices();
    if (!serial.empty())
        menu->AddSeparatorItem();
    for (const std::string& name : serial) {
        auto* message = new YMessage('PORT');
        message->AddString("name", name.c_str());
        std::string label = name + ": (Serial port)";
        auto* item = new YMenuItem(label.c_str(), message);
        menu->AddItem(item);
        ports.push_back({item, kSerialOutput, name});
    }
    YMenuItem* marked = nullptr;
    // Marks an item and takes over its type and name together, so that the menu and the stored
    // output agree even if the user never touches the menu.
    auto choose = [&](const Port& port) {
        marked = port.item;
        fOutputType = port.type;
        snprintf(fOutputName, sizeof(fOutputName), "%s", port.name.c_str());
    };
    // Without ports, a new printer or one with no port of its own gets the file output. An edited
    // printer whose port has gone keeps that port's name and no item is marked, so Add can say
    // which port is missing.
    if (ports.empty()) {
        if (fNode == nullptr || fOutputType == kNoOutput || fOutputType == kFileOutputType) {
            marked = menu->ItemAt(0);
            fOutputType = kFileOutputType;
            snprintf(fOutputName, sizeof(fOutputName), "%s", kFileOutput);
        }
    } else if (fOutputType == kNoOutput) {
        // Parallel ports were added first, so ports[0] is a serial port only when there is no
        // parallel one, and ports[1] is the second parallel port when the test below holds.
        choose(ports[0]);
        // A new printer goes to the second parallel port when there is one.
        if (fNode == nullptr && ports[0].type == kParallelOutput && parallel.size() > 1)
            choose(ports[1]);
    } else if (fNode != nullptr && fOutputType == kFileOutputType) {
        marked = menu->ItemAt(0);
    } else if (fNode != nullptr) {
        // Both type and name must match. If the port is no longer there, nothing is marked and the
        // stored output stays as it was until the user chooses another.
        for (const Port& port : ports)
            if (port.type == fOutputType && port.name == fOutputName)
                marked = port.item;
    }
    if (marked != nullptr)
        marked->SetMarked(true);
    Unlock();
}

// With sAlertHook set, the text goes to the hook and no alert is shown.
void WAddPrinter::Tell(const std::string& text)
{
    if (sAlertHook != nullptr) {
        sAlertHook(text);
        return;
    }
    // The dialog stays usable while the alert shows.
    (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
}

// Looks at the devices again instead of trusting the menu, which was filled when the dialog
// opened; a port may have gone since.
bool WAddPrinter::OutputPresent() const
{
    if (fOutputType == kParallelOutput) {
        std::vector<std::string> ports = folder_entries("/dev/parallel");
        return std::find(ports.begin(), ports.end(), fOutputName) != ports.end();
    }
    if (fOutputType == kSerialOutput) {
        std::vector<std::string> ports = serial_devices();
        return std::find(ports.begin(), ports.end(), fOutputName) != ports.end();
    }
    // A file output only needs a name; the file itself is not looked for. No output, or an unknown
    // type read from a node, gives false.
    return fOutputType == kFileOutputType && fOutputName[0] != '\0';
}

// Checks the output first for both modes, so neither path writes a node that points to a missing
// port. A result other than 0 keeps the dialog open.
int32 WAddPrinter::WriteNode()
{
    std::string folder;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false) != Y_OK)
        return -1;
    if (!OutputPresent()) {
        Tell(fOutputType == kParallelOutput || fOutputType == kSerialOutput
                ? std::string("Spoolard:\nThe port \"") + fOutputName + "\" is missing. Please choose another output."
                : std::string("Spoolard:\nPlease choose an output for the printer."));
        return -1;
    }
    if (fNode != nullptr) {
        WriteEditedPrinter();
        return 0;
    }
    return WriteNewPrinter(folder);
}

// Checks the model and the name before it touches the disk, so a refused input leaves no node
// behind. The model supplies the "_addon_path", and the window's title the "Driver Name".
int32 WAddPrinter::WriteNewPrinter(const std::string& settingsFolder)
{
    const int32 selected = fModels != nullptr ? fModels->CurrentSelection() : -1;
    auto* item = selected >= 0 ? dynamic_cast<YStringItem*>(fModels->ItemAt(selected)) : nullptr;
    auto* nameField = dynamic_cast<YTextControl*>(FindView("tc:printer_name"));
    if (item == nullptr || nameField == nullptr)
        return -1;
    const std::string model = item->Text();
    const std::string name = nameField->Text();
    if (name.empty()) {
        Tell("Spoolard:\nPlease give the printer a name.");
        return -1;
    }
    // The name is the node's file name in the printers folder.
    if (!printing::is_plain_name(name) || name[0] == '.') {
        Tell("Spoolard:\nA printer name cannot hold \"/\" or start with \".\".");
        return -1;
    }
    const std::string printers = settingsFolder + "/printers";
    // The folder may well exist already, so the result is not looked at; if it could not be made,
    // creating the node below fails and is reported.
    sys_mkdir(printers.c_str());
    const std::string path = printers + "/" + name;
    // An existing printer is never overwritten.
    YFile node(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_FAIL_IF_EXISTS);
    if (node.InitCheck() != Y_OK) {
        // Creating fails both for a name in use and for other reasons, such as a folder that
        // cannot be written. Looking for the path afterwards tells which message fits.
        struct stat st;
        if (sys_stat(path.c_str(), &st) == 0)
            Tell("Spoolard:\nA printer named \"" + name + "\" exists already. Please choose another name.");
        else
            Tell("Spoolard:\nThe printer \"" + name + "\" cannot be made.");
        return -1;
    }
    node.SetSize(0);
    // Go hands this name to its caller once the dialog has closed.
    fPrinterName = name;
    auto* comments = dynamic_cast<YTextView*>(FindView("tv:comments"));
    // All of the new printer's attributes in one change: a machine stopping
    // meanwhile leaves it with all of them or none, never some.
    const std::string driver = Title();
    const std::string comment = comments != nullptr ? comments->Text() : "";
    const std::string outputName = fOutputName;
    const std::string addOn = settingsFolder + "/Epson/" + model;
    const uint32 output = uint32(fOutputType);
    const uint32 memory = fMemoryUsage;
    const uint32 cpu = fCpuUsage;
    // The entry points into the string and does not copy it. Each value passed must therefore be a
    // named string that lives until WriteAttrs returns; a temporary would leave a dangling
    // pointer.
    auto text = [](const char* attr, const std::string& value) {
        return attr_value {attr, 'CSTR', value.c_str(), value.size() + 1};
    };
    const attr_value attrs[] = {
        text("Driver Name", driver),
        text("Printer Name", name),
        text("Comments", comment),
        text("Output", outputName),
        {"status", 'CSTR', "free", 5},
        {"_printer_output", 'ULNG', &output, sizeof(output)},
        {"_memory_usage", 'ULNG', &memory, sizeof(memory)},
        {"_cpu_usage", 'ULNG', &cpu, sizeof(cpu)},
        {"_unit_fact", 'FLOT', &fUnit, sizeof(fUnit)},
        text("_unit_name", fUnitName),
        text("_addon_path", addOn),
    };
    node.WriteAttrs(attrs, sizeof(attrs) / sizeof(attrs[0]));
    InstallPrinterType(&node);

    // The file manager shows the printers folder.
    YMessage show(Y_REFS_RECEIVED);
    entry_ref ref;
    if (get_ref_for_path(printers.c_str(), &ref) == Y_OK) {
        show.AddRef("refs", &ref);
        // The messenger is valid only if the file manager is running. If it is not, it is launched
        // with the same message, so the folder opens either way.
        YMessenger manager(kFileManager);
        if (manager.IsValid())
            manager.SendMessage(&show, static_cast<YHandler*>(nullptr), Y_INFINITE_TIMEOUT);
        else
            yeb_roster->Launch(kFileManager, &show);
    }
    return 0;
}

// Updates the attributes the dialog can change. The driver name, printer name and add-on path stay
// as they were when the printer was made.
void WAddPrinter::WriteEditedPrinter()
{
    auto* comments = dynamic_cast<YTextView*>(FindView("tv:comments"));
    write_cstring(fNode.get(), "Comments", comments != nullptr ? comments->Text() : "");
    write_cstring(fNode.get(), "Output", fOutputName);
    write_cstring(fNode.get(), "status", "free");
    write_ulong(fNode.get(), "_printer_output", uint32(fOutputType));
    write_ulong(fNode.get(), "_memory_usage", fMemoryUsage);
    write_ulong(fNode.get(), "_cpu_usage", fCpuUsage);
    write_attr(fNode.get(), "_unit_fact", 'FLOT', &fUnit, sizeof(fUnit));
    write_cstring(fNode.get(), "_unit_name", fUnitName);
    // The default job settings, and nothing after them.
    std::string bytes(size_t(fSettings.FlattenedSize()), '\0');
    // The new settings are written over the old ones first and the file is cut to their length
    // afterwards. If old data of 900 bytes is replaced by 600, the last 300 go. After a failed or
    // short write the size is left alone.
    if (fSettings.Flatten(bytes.data(), ssize_t(bytes.size())) == Y_OK
        && fNode->WriteAt(0, bytes.data(), bytes.size()) == ssize_t(bytes.size()))
        fNode->SetSize(off_t(bytes.size()));
}

// Describes the printer file type to the system and gives the node that type. An installed type is
// not installed again, but its icons, descriptions and columns are set anew each time.
void WAddPrinter::InstallPrinterType(YFile* node)
{
    if (!YMimeType::IsValid(kPrinterType))
        return;
    YMimeType type(kPrinterType);
    if (!type.IsInstalled())
        type.Install();
    ResourceHolder* holder = ResourceHolder::Current();
    size_t size = 0;
    // SetIcon gets only a pointer, so the size is checked here: a large icon is 32 by 32 pixels of
    // one byte, which makes 1024. Without a matching resource the type keeps the icon it has.
    if (const void* icon = holder != nullptr ? holder->FindResource("icn:printer_large", 'ICON', &size) : nullptr;
        icon != nullptr && size == 1024)
        type.SetIcon(static_cast<const uint8*>(icon), Y_LARGE_ICON);
    // The same check for the small icon, 16 by 16 or 256 bytes.
    if (const void* icon = holder != nullptr ? holder->FindResource("icn:printer_small", 'MICN', &size) : nullptr;
        icon != nullptr && size == 256)
        type.SetIcon(static_cast<const uint8*>(icon), Y_MINI_ICON);
    type.SetLongDescription("Printer data");
    type.SetShortDescription("Printer data");
    type.SetPreferredApp("application/x-qv-epson");
    struct Column {
        const char* publicName;
        const char* attribute;
        int32 width;
    };
    static const Column kColumns[] = {{"Comments", "Comments", 150}, {"Printer name", "Printer Name", 150},
        {"Output", "Output", 50}, {"Page", "Page", 64}, {"Copy", "Copy", 64}, {"Status", "status", 64}};
    YMessage info;
    // The fields are parallel lists: entry number n of each name together describes column n.
    // Every field must therefore be added exactly once per column, or later columns would get the
    // wrong values.
    for (const Column& column : kColumns) {
        info.AddString("attr:public_name", column.publicName);
        info.AddString("attr:name", column.attribute);
        info.AddInt32("attr:type", int32('CSTR'));
        info.AddBool("attr:editable", false);
        info.AddBool("attr:viewable", true);
        info.AddBool("attr:extra", false);
        info.AddInt32("attr:alignment", 0);
        info.AddInt32("attr:width", column.width);
    }
    type.SetAttrInfo(&info);
    YNodeInfo nodeInfo(node);
    nodeInfo.SetType(kPrinterType);
}

// The controls' messages change only the members; nothing is written to the node before Add.
void WAddPrinter::MessageReceived(YMessage* message)
{
    switch (message->what) {
    // The selection in the model list changed. A missing or negative index means that nothing is
    // selected, which disables Add and clears the name; otherwise the model's name is offered as
    // the printer's name.
    case 0: {
        int32 index = -1;
        if (message->FindInt32("index", &index) != Y_OK)
            index = -1;
        auto* add = dynamic_cast<YControl*>(FindView("bt:add"));
        auto* name = dynamic_cast<YTextControl*>(FindView("tc:printer_name"));
        auto* item = index >= 0 && fModels != nullptr ? dynamic_cast<YStringItem*>(fModels->ItemAt(index)) : nullptr;
        if (add != nullptr)
            add->SetEnabled(item != nullptr);
        if (name != nullptr)
            name->SetText(item != nullptr ? item->Text() : "");
        break;
    }
    case 68:
        fUnit = 1.0f;
        fUnitName = "in";
        break;
    case 70:
        fUnit = 2.54f;
        fUnitName = "cm";
        break;
    case 'PARA':
    case 'PORT': {
        const char* name = nullptr;
        // A message without a name leaves the former output in place, so type and name change only
        // together.
        if (message->FindString("name", &name) == Y_OK && name != nullptr) {
            snprintf(fOutputName, sizeof(fOutputName), "%s", name);
            fOutputType = message->what == 'PARA' ? kParallelOutput : kSerialOutput;
        }
        break;
    }
    case 167:
        snprintf(fOutputName, sizeof(fOutputName), "%s", kFileOutput);
        fOutputType = kFileOutputType;
        break;
    case '.mem':
        // The slider itself, not a pointer a message could carry.
        if (auto* slider = dynamic_cast<YControl*>(FindView("hslid:memory")))
            fMemoryUsage = uint32(std::clamp<int32>(slider->Value(), 10, 90));
        break;
    case '.cpu':
        if (auto* slider = dynamic_cast<YControl*>(FindView("hslid:cpu")))
            fCpuUsage = cpu_usage_for_slider(slider->Value());
        break;
    // Add was pressed. The dialog closes only after the node was written; after a refusal it stays
    // open with its entries for another try.
    case 185:
        fStatus = WriteNode();
        if (fStatus == 0)
            PostMessage(Y_QUIT_REQUESTED);
        break;
    case 141:
        PostMessage(Y_QUIT_REQUESTED);
        break;
    case 151:
        // An exception while the dialog is built is reported here, so it does not leave the
        // message loop and end this window's thread.
        try {
            auto* options = new WOptions;
            AddChildWindow(options);
            options->Setup("Options", &fSettings, YMessenger(this));
        } catch (...) {
            report_exception(std::current_exception());
        }
        break;
    case kOptionsClosed:
        // The options dialog's answer, applied in this window's thread.
        apply_options(message, &fSettings);
        break;
    case 193: {
        // The page setup gets the unit as it is chosen now, even if it has not been saved to the
        // node.
        YMessage unit;
        unit.AddFloat("unit", fUnit);
        unit.AddString("unit_name", fUnitName.c_str());
        try {
            auto* setup = new WPageFormat(&fSettings, &unit, false, YMessenger(this));
            AddChildWindow(setup);
            setup->Go();
        } catch (...) {
            report_exception(std::current_exception());
        }
        break;
    }
    case kPageSetupDone: {
        // The page setup's accepted settings become the printer's defaults.
        YMessage settings;
        if (message->FindMessage("settings", &settings) == Y_OK) {
            // Assigning the message would also replace its what code, so the former code is put
            // back.
            const uint32 what = fSettings.what;
            fSettings = settings;
            fSettings.what = what;
        }
        break;
    }
    // Handled by doing nothing, so it does not go on to the base class.
    case 180:
        break;
    default:
        XIEWindow::MessageReceived(message);
    }
}

// In add mode the window must outlive this call, because Go still reads fStatus and fPrinterName
// from it. So it only wakes Go and refuses to close; Go then calls Quit.
bool WAddPrinter::QuitRequested()
{
    if (fNode == nullptr) {
        release_sem(fDone);
        return false;
    }
    return true;
}

}   // namespace inkara
