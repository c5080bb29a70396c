// The panels of the gcc preference plug-in in their hosts. In process: the
// add-on loaded as Tavik loads it, each panel drawn against its goldens at 8
// and 32 bits, the records it writes back (the other panels' switches kept)
// and the two ways of tracking a change as tables. Across processes: Tavik's
// Settings window on a real project, each panel changed, reverted, saved and
// read back from the project file; the recompile and relink questions with
// both answers; an optimisation level and a stripped link reaching the next
// build (the object's `size -A` equal to gcc's at that level).

#include "PanelHost.h"
#include "SettingsWindowFixture.h"
#include "VPlugInShepard.h"

#include "CheckBox.h"
#include "Gallery.h"
#include "MenuField.h"
#include "PopUpMenu.h"
#include "TextControl.h"
#include "YMessage.h"
#include "ground/Image.h"

#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

using namespace settings_test;

const std::string kPlugIn = std::string(VERDAN_BINARY_DIR) + "/Tavik/plugins/Prefs_add_ons/ZQPrefsPluginx86";
constexpr uint32 kFlagsType = 'ZQgc';

// The plug-in's add-on and its panel maker.
class PlugIn {
public:
    PlugIn()
    {
        fImage = load_add_on(kPlugIn.c_str());
        void* symbol = nullptr;
        if (fImage >= 0 && get_image_symbol(fImage, "MakePlugInView", Y_SYMBOL_TYPE_TEXT, &symbol) == Y_OK)
            fMake = reinterpret_cast<MakePlugInViewFunc>(symbol);
    }
    ~PlugIn()
    {
        if (fImage >= 0)
            unload_add_on(fImage);
    }
    MakePlugInViewFunc Make() const { return fMake; }

private:
    image_id fImage = -1;
    MakePlugInViewFunc fMake = nullptr;
};

// One plug-in panel in its shepard, laid out in an offscreen bitmap. The
// bitmap goes before the add-on.
struct HostedPanel {
    HostedPanel(const PlugIn& plugIn, int32 index, color_space space) : host(space)
    {
        VPlugInPanel* view = nullptr;
        status = plugIn.Make()(index, host.bitmap.Bounds(), &view);
        if (view == nullptr)
            return;
        shepard = new VPlugInShepard(nullptr, view, host.bitmap.Bounds(), view->Name());
        host.bitmap.AddChild(shepard);
        host.bitmap.Lock();
        view->AttachedToWindow();
        host.bitmap.Unlock();
    }
    template <typename Control>
    Control* Find(const char* name)
    {
        return dynamic_cast<Control*>(shepard->FindView(name));
    }
    void Load(const char* c, const char* cxx, const char* ld)
    {
        YMessage message;
        message.AddData("CFlags", kFlagsType, c, ssize_t(std::strlen(c) + 1));
        message.AddData("CXXFlags", kFlagsType, cxx, ssize_t(std::strlen(cxx) + 1));
        message.AddData("LDFlags", kFlagsType, ld, ssize_t(std::strlen(ld) + 1));
        shepard->SetData(&message);
        shepard->Commit();
    }
    std::string Stored(const char* name)
    {
        YMessage message;
        shepard->GetData(&message, false);
        const void* data = nullptr;
        ssize_t size = 0;
        if (message.FindData(name, kFlagsType, &data, &size) != Y_OK)
            return "<none>";
        return std::string(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size_t(size)));
    }
    // What a control's own message does, as the window would deliver it.
    void Send(YView* control)
    {
        auto* invoker = dynamic_cast<YInvoker*>(control);
        ASSERT_NE(invoker, nullptr);
        YMessage* message = invoker->Message();
        if (auto* text = dynamic_cast<YTextControl*>(control))
            message = text->ModificationMessage();
        ASSERT_NE(message, nullptr);
        YMessage copy(*message);
        shepard->PlugInView()->MessageReceived(&copy);
    }
    void Choose(const char* menuName, const char* label)
    {
        auto* menu = dynamic_cast<YPopUpMenu*>(FindMenu(menuName));
        ASSERT_NE(menu, nullptr) << menuName;
        YMenuItem* item = menu->FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        item->SetMarked(true);
        YMessage copy(*item->Message());
        shepard->PlugInView()->MessageReceived(&copy);
    }
    YMenu* FindMenu(const char* name)
    {
        auto* field = dynamic_cast<YMenuField*>(shepard->FindView(name));
        return field != nullptr ? field->Menu() : nullptr;
    }

    PanelHost host;
    status_t status = Y_ERROR;
    VPlugInShepard* shepard = nullptr;
};

constexpr int32 kLanguage = 0;
constexpr int32 kCodeGeneration = 1;
constexpr int32 kLinker = 2;

TEST(PluginPanelHost, TheAddOnMakesThreePanelsThenStops)
{
    PlugIn plugIn;
    ASSERT_NE(plugIn.Make(), nullptr);
    const struct {
        int32 index;
        status_t status;
        const char* title;
        const char* name;
        bool pointers;
        uint32 targets;
    } cases[] = {
        {kLanguage, Y_OK, "Language/C and C++", "shepard:gcclanguage", true, 3},
        {kCodeGeneration, Y_OK, "Code Generation/x86", "shepard:gcccodegen", true, 3},
        // The last panel comes with the status that ends the calls.
        {kLinker, Y_ERROR, "Linker/gcc Linker", "shepard:gcclinker", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        HostedPanel panel(plugIn, c.index, Y_RGB32);
        EXPECT_EQ(panel.status, c.status);
        ASSERT_NE(panel.shepard, nullptr);
        EXPECT_STREQ(panel.shepard->Title(), c.title);
        EXPECT_STREQ(panel.shepard->Name(), c.name);
        EXPECT_EQ(panel.shepard->UsesRecordPointers(), c.pointers);
        EXPECT_EQ(panel.shepard->Targets(), c.targets);
        EXPECT_EQ(panel.shepard->PlugInView()->Frame().LeftTop(), YPoint(0, 0));
    }
    VPlugInPanel* none = nullptr;
    EXPECT_NE(plugIn.Make()(3, YRect(0, 0, 10, 10), &none), Y_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(PluginPanelHost, DrawnAsTheGoldens)
{
    PlugIn plugIn;
    ASSERT_NE(plugIn.Make(), nullptr);
    const char* names[] = {"plugin_language_panel", "plugin_codegen_panel", "plugin_linker_panel"};
    for (const auto& [space, suffix] : {std::pair{Y_CMAP8, "_8"}, std::pair{Y_RGB32, "_32"}}) {
        for (int32 index = 0; index < 3; index++) {
            SCOPED_TRACE(std::string(names[index]) + suffix);
            HostedPanel panel(plugIn, index, space);
            ASSERT_NE(panel.shepard, nullptr);
            panel.host.bitmap.Lock();
            panel.Load("-std=c99 -O2 -g -Wall -DNDEBUG", "-std=c++17 -O2 -g -Wall -fno-rtti",
                "-s -Wl,--as-needed -lm -lpthread");
            panel.host.bitmap.Unlock();
            gallery::DrawOffscreen(&panel.host.bitmap);
            EXPECT_TRUE(CompareWithGolden(panel.host.bitmap, names[index] + std::string(suffix)));
        }
    }
}

// Each panel edits only its own switches: the others come back as they
// were, the panel's own in one order.
TEST(PluginPanelHost, RecordsKeepTheSwitchesOfTheOtherPanels)
{
    PlugIn plugIn;
    ASSERT_NE(plugIn.Make(), nullptr);
    struct Case {
        const char* what;
        int32 panel;
        const char* c;
        const char* cxx;
        const char* ld;
        std::function<void(HostedPanel&)> change;
        const char* record;
        const char* stored;
    };
    const Case cases[] = {
        {"a level chosen", kCodeGeneration, "-std=c99 -O2 -DX=1 -Wall", "", "",
            [](HostedPanel& p) { p.Choose("optimization", "Most (-O3)"); }, "CFlags", "-std=c99 -O3 -Wall -DX=1"},
        {"the same level for C++", kCodeGeneration, "-O2", "-fno-rtti", "",
            [](HostedPanel& p) { p.Choose("optimization", "Size (-Os)"); }, "CXXFlags", "-Os -fno-rtti"},
        {"-O0 is no switch", kCodeGeneration, "-O3 -g", "", "",
            [](HostedPanel& p) { p.Choose("optimization", "None (-O0)"); }, "CFlags", "-g"},
        {"the last level counts", kCodeGeneration, "-O1 -O", "", "", [](HostedPanel&) {}, "CFlags", "-O1"},
        {"debugging information", kCodeGeneration, "-O2 -fno-common", "", "",
            [](HostedPanel& p) {
                p.Find<YCheckBox>("debuginfo")->SetValue(1);
                p.Send(p.Find<YCheckBox>("debuginfo"));
            },
            "CFlags", "-O2 -g -fno-common"},
        {"warnings for both", kLanguage, "-O2 -g -Wextra -fno-common", "-O1", "",
            [](HostedPanel& p) {
                p.Find<YCheckBox>("allwarnings")->SetValue(1);
                p.Send(p.Find<YCheckBox>("allwarnings"));
            },
            "CXXFlags", "-O1 -Wall"},
        {"a dialect", kLanguage, "-O2 -std=gnu11 -I/x", "", "",
            [](HostedPanel& p) { p.Choose("cdialect", "ISO C17"); }, "CFlags", "-std=c17 -O2 -I/x"},
        {"an unknown dialect stays other", kLanguage, "-std=c2x", "", "", [](HostedPanel&) {}, "CFlags", "-std=c2x"},
        {"other switches typed", kLanguage, "-O2 -DA", "", "",
            [](HostedPanel& p) {
                p.Find<YTextControl>("cother")->SetText("-DB -fwrapv");
                p.Send(p.Find<YTextControl>("cother"));
            },
            "CFlags", "-O2 -DB -fwrapv"},
        {"strip off", kLinker, "", "", "-lm -Wl,-z,now -s",
            [](HostedPanel& p) {
                p.Find<YCheckBox>("strip")->SetValue(0);
                p.Send(p.Find<YCheckBox>("strip"));
            },
            "LDFlags", "-Wl,-z,now -lm"},
        {"libraries by name", kLinker, "", "", "-static",
            [](HostedPanel& p) {
                p.Find<YTextControl>("libraries")->SetText("m  z");
                p.Send(p.Find<YTextControl>("libraries"));
            },
            "LDFlags", "-static -lm -lz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostedPanel panel(plugIn, c.panel, Y_RGB32);
        ASSERT_NE(panel.shepard, nullptr);
        panel.host.bitmap.Lock();
        panel.Load(c.c, c.cxx, c.ld);
        c.change(panel);
        EXPECT_EQ(panel.Stored(c.record), c.stored);
        panel.host.bitmap.Unlock();
    }
}

// With record pointers the host compares the records: a change taken back is
// no change. Without them the plug-in's flag says changed until it is saved
// or reverted.
TEST(PluginPanelHost, TheDirtyFlagByComparisonAndByThePlugIn)
{
    PlugIn plugIn;
    ASSERT_NE(plugIn.Make(), nullptr);
    const struct {
        int32 panel;
        const char* check;
        bool dirtyWhenTakenBack;
    } cases[] = {{kLanguage, "allwarnings", false}, {kCodeGeneration, "debuginfo", false}, {kLinker, "strip", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        HostedPanel panel(plugIn, c.panel, Y_RGB32);
        ASSERT_NE(panel.shepard, nullptr);
        panel.host.bitmap.Lock();
        panel.Load("-O2", "", "-lm");
        VPlugInShepard* shepard = panel.shepard;
        EXPECT_FALSE(shepard->IsDirty());
        auto* check = panel.Find<YCheckBox>(c.check);
        ASSERT_NE(check, nullptr);
        // The window's answer to the plug-in's message.
        auto toggle = [&](int32 value) {
            check->SetValue(value);
            panel.Send(check);
            shepard->PlugInChanged();
        };
        toggle(1);
        EXPECT_TRUE(shepard->IsDirty());
        EXPECT_TRUE(shepard->PlugInView()->fDirty);
        toggle(0);
        EXPECT_EQ(shepard->IsDirty(), c.dirtyWhenTakenBack);
        toggle(1);
        shepard->Revert();
        EXPECT_FALSE(shepard->IsDirty());
        EXPECT_EQ(check->Value(), 0);
        // Saved: the flag clears and the saved copy is the new one.
        toggle(1);
        shepard->Commit();
        EXPECT_FALSE(shepard->IsDirty());
        shepard->Revert();
        EXPECT_EQ(check->Value(), 1);
        // Factory values differ from the saved ones.
        shepard->FactorySettings();
        EXPECT_EQ(check->Value(), 0);
        if (shepard->UsesRecordPointers())
            EXPECT_TRUE(shepard->IsDirty());
        shepard->SetDirty(true);
        EXPECT_TRUE(shepard->PlugInView()->fDirty);
        panel.host.bitmap.Unlock();
    }
}

TEST(PluginPanelHost, TheRebuildEachPanelAsksFor)
{
    PlugIn plugIn;
    ASSERT_NE(plugIn.Make(), nullptr);
    const struct {
        int32 panel;
        bool recompile;
        bool relink;
    } cases[] = {{kLanguage, true, false}, {kCodeGeneration, true, false}, {kLinker, false, true}};
    for (const auto& c : cases) {
        HostedPanel panel(plugIn, c.panel, Y_RGB32);
        ASSERT_NE(panel.shepard, nullptr);
        EXPECT_EQ(panel.shepard->NeedsRebuild(0), c.recompile) << c.panel;
        EXPECT_EQ(panel.shepard->NeedsRebuild(1), c.relink) << c.panel;
    }
}

// ---- Tavik across processes, on a project ----

const char* kRecompile = "Changes in this preferences panel may require that sources be recompiled -- Proceed?";
const char* kRelink = "Changes in this preferences panel may require that sources be relinked -- Proceed?";

// A plug-in record among packed ones (a project file's 'GenB' blocks, the
// settings file's "GenericPrefs"): the type (little-endian), the size
// (big-endian), the name and the data.
std::string PackedRecord(const std::string& bytes, const std::string& name)
{
    const std::string key = name + '\0';
    for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        if (at < 8)
            continue;
        auto byte = [&](size_t i) { return uint32(uint8(bytes[i])); };
        const uint32 type = byte(at - 8) | byte(at - 7) << 8 | byte(at - 6) << 16 | byte(at - 5) << 24;
        const uint32 size = byte(at - 4) << 24 | byte(at - 3) << 16 | byte(at - 2) << 8 | byte(at - 1);
        if (type != kFlagsType || at + key.size() + size > bytes.size())
            continue;
        const std::string data = bytes.substr(at + key.size(), size);
        return data.substr(0, data.find('\0'));
    }
    return "<none>";
}

std::string ProjectRecord(const std::string& file, const std::string& name)
{
    return PackedRecord(read_file(file), name);
}

// Sections and sizes, without the file's name.
std::string Sections(const std::string& object)
{
    const std::string out = run_command("size -A '" + object + "' 2>&1");
    const size_t nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string ModifiedAt(const std::string& file)
{
    return run_command("stat -c %.9Y '" + file + "' 2>/dev/null");
}

const char* kSource = "int sum(const int* v, int n)\n{\n    int s = 0;\n    for (int i = 0; i < n; i++)\n"
                      "        s += v[i] * i;\n    return s;\n}\n\nint main(void)\n{\n    int v[8] = {1, 2, 3, 4};\n"
                      "    return sum(v, 8) == 0;\n}\n";

// A project of one source in the home folder's NAME, made by tavikproject;
// answers the project file, or "" (and a failure).
std::string MakeProject(const std::string& name, const char* source)
{
    for (const char* folder : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp",
             "/boot/develop/headers/posix", "/boot/develop/lib", "/boot/verdan/system/lib"})
        run_command("mkdir -p '" + system_path(folder) + "'");
    const std::string folder = system_path("/boot/home/" + name);
    run_command("mkdir -p '" + folder + "'");
    { std::ofstream(folder + "/main.c") << source; }
    // Older than the first compile by more than the build's one-second
    // clock: a source changed in the second a compile starts is compiled
    // again.
    run_command("touch -d '-1 minute' '" + folder + "/main.c'");
    int status = 0;
    const std::string out = run_command("cd '" + folder + "' && '" + std::string(VERDAN_BINARY_DIR)
            + "/Tavik/tavikproject' new " + name + ".proj main.c 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0 ? folder + "/" + name + ".proj" : std::string();
}

class PluginPanelWindow : public SettingsWindowTest {
protected:
    // A project of one source, made by tavikproject, opened in Tavik; the
    // Settings window in front again.
    void OpenProject(const char* name, const char* source = kSource)
    {
        fProjectFile = MakeProject(name, source);
        ASSERT_FALSE(fProjectFile.empty());
        Open(name);
    }
    // The project made for NAME, opened in Tavik.
    void Open(const char* name)
    {
        fFolder = fProjectFile.substr(0, fProjectFile.find_last_of('/'));
        ASSERT_GE(start_team(kTavik, {fProjectFile}), 0);
        ASSERT_EQ(fControl.WaitForWindow((std::string(name) + ".proj").c_str(), kWait, &fProject), Y_OK);
        ASSERT_EQ(fControl.Sync(fProject), Y_OK);
        FrontSettings();
    }
    void FrontSettings()
    {
        // Another window of Tavik coming up (the message window) may take
        // the front back once.
        ASSERT_TRUE(wait_until([&] { return Active(fWindow.id) || (fControl.Activate(fWindow), false); }, kWait));
    }
    // Shows the panel of that list line. The line is reached with keys, so
    // no other window of Tavik may come to the front meanwhile: after a
    // build with messages, wait for BuildEnded first.
    void ShowRow(int line, const char* panel)
    {
        ASSERT_TRUE(wait_until([&] { return Shown("listview"); }, kWait));
        FrontSettings();
        ClickLine(line);
        ASSERT_TRUE(wait_until([&] { return Shown(panel); }, kWait)) << "no panel " << panel;
    }
    // Waits until the build has ended: the project window's status line
    // shows the file count again. The build brought the message window to
    // the front for the last time before that; once it has handled what
    // it was sent, nothing of the build takes the front any more.
    void BuildEnded(const WindowInfo& messages)
    {
        ASSERT_TRUE(wait_until([&] {
            fControl.Sync(fProject);
            std::vector<ViewInfo> views;
            fControl.ListViews(fProject, &views, nullptr, DisplayControl::kWholeTexts, "infoview");
            for (const ViewInfo& v : views)
                if (v.className == "VProjectInfoView")
                    return v.text == "1 file";
            return false;
        }, kWait));
        ASSERT_EQ(fControl.Sync(messages), Y_OK);
    }
    // Shows the panel of that list line, on the current project.
    void ShowPanel(int line, const char* shepard)
    {
        ShowRow(line, shepard);
        ViewInfo applyTo;
        ASSERT_TRUE(Find("applytobar", 0, &applyTo));
        if (applyTo.text != "Current Project")
            Pick(0, "applyto", "Current Project");
        ASSERT_TRUE(wait_until([&] { return Find("applytobar", 0, &applyTo) && applyTo.text == "Current Project"; },
            kWait))
            << applyTo.text;
    }
    void Make()
    {
        std::string error;
        ASSERT_EQ(fControl.Activate(fProject), Y_OK);
        ASSERT_EQ(fControl.ChooseMenu(fProject, {"Project", "Make"}, &error), Y_OK) << error;
    }
    void SaveAnswering(const char* question)
    {
        ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
        ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
        ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
        Answer(question, "OK");
        ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));
    }
    std::string Object() const { return fFolder + "/(Objects)/main.o"; }
    std::string Application() const { return fFolder + "/Application"; }
    // gcc's own object of the source at those switches, with debugging
    // information as the project's debugger setting (a new project's: on)
    // gives it.
    std::string GccSections(const std::string& flags)
    {
        const std::string object = fFolder + "/reference.o";
        int status = 0;
        const std::string out
            = run_command("gcc -g " + flags + " -c '" + fFolder + "/main.c' -o '" + object + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return Sections(object);
    }

    std::string fFolder;
    std::string fProjectFile;
    WindowInfo fProject;
};

constexpr int kLanguageLine = 12;
constexpr int kCodeGenerationLine = 14;
constexpr int kLinkerLine = 16;

TEST_F(PluginPanelWindow, EachPanelChangedRevertedSavedAndReadBackFromTheProject)
{
    OpenProject("pp");
    const auto tick = [&](const char* name) { ASSERT_EQ(fControl.Click(Center(name)), Y_OK); };
    struct Case {
        int line;
        const char* shepard;
        std::function<void()> first;    // reverted
        std::function<void()> second;   // saved
        const char* question;
    };
    const Case cases[] = {
        {kLanguageLine, "shepard:gcclanguage", [&] { tick("extrawarnings"); }, [&] { tick("allwarnings"); },
            kRecompile},
        {kCodeGenerationLine, "shepard:gcccodegen",
            [&] { Pick(0, "optimization", "Most (-O3)", "optimization"); },
            [&] { Pick(0, "optimization", "More (-O2)", "optimization"); }, kRecompile},
        {kLinkerLine, "shepard:gcclinker",
            [&] {
                ASSERT_EQ(fControl.Click(Center("libraries")), Y_OK);
                ASSERT_EQ(fControl.Type("m"), Y_OK);
            },
            [&] { tick("strip"); }, kRelink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shepard);
        ShowPanel(c.line, c.shepard);
        ASSERT_FALSE(Enabled("Save"));
        ASSERT_FALSE(Enabled("Revert"));
        c.first();
        ASSERT_TRUE(wait_until([&] { return Enabled("Save") && Enabled("Revert"); }, kWait));
        ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
        ASSERT_EQ(fControl.Click(Center("Revert")), Y_OK);
        ASSERT_TRUE(wait_until([&] { return !Enabled("Save") && !Enabled("Revert"); }, kWait));
        c.second();
        SaveAnswering(c.question);
    }
    // The project written at its close holds the saved switches, none of
    // the reverted ones.
    ASSERT_EQ(fControl.Close(fProject), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !Listed(fControl, fProject.id); }, kWait));
    EXPECT_TRUE(wait_until([&] { return ProjectRecord(fProjectFile, "LDFlags") == "-s"; }, kWait))
        << ProjectRecord(fProjectFile, "LDFlags");
    EXPECT_EQ(ProjectRecord(fProjectFile, "CFlags"), "-O2 -Wall");
    EXPECT_EQ(ProjectRecord(fProjectFile, "CXXFlags"), "-O2 -Wall");

    // Opened again, the panels show what the file holds.
    ASSERT_GE(start_team(kTavik, {fProjectFile}), 0);
    ASSERT_EQ(fControl.WaitForWindow("pp.proj", kWait, &fProject), Y_OK);
    FrontSettings();
    ViewInfo shown;
    ShowPanel(kCodeGenerationLine, "shepard:gcccodegen");
    EXPECT_TRUE(wait_until([&] { return Find("optimization", 0, &shown) && shown.text == "More (-O2)"; }, kWait))
        << shown.text;
    ShowPanel(kLinkerLine, "shepard:gcclinker");
    EXPECT_TRUE(wait_until([&] { return Find("strip", 0, &shown) && shown.value == "1"; }, kWait)) << shown.value;
}

// The optimisation level saved into the project, after the recompile
// question (Cancel stores nothing), reaches the objects of the next Make.
TEST_F(PluginPanelWindow, AnOptimisationLevelReachesTheNextObjects)
{
    OpenProject("opt");
    const std::string atO0 = GccSections("");
    const std::string atO2 = GccSections("-O2");
    ASSERT_NE(atO0, atO2);
    Make();
    ASSERT_TRUE(wait_until([&] { return Sections(Object()) == atO0; }, kWait)) << Sections(Object());

    FrontSettings();
    ShowPanel(kCodeGenerationLine, "shepard:gcccodegen");
    Pick(0, "optimization", "More (-O2)", "optimization");
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    Answer(kRecompile, "Cancel");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_TRUE(Enabled("Revert"));
    SaveAnswering(kRecompile);

    Make();
    EXPECT_TRUE(wait_until([&] { return Sections(Object()) == atO2; }, kWait)) << Sections(Object());
}

// The linker panel asks about relinking: Cancel keeps it dirty and stores
// nothing; OK stores the switch and marks the project for a link, so the next
// Make links again (stripped) and compiles nothing.
TEST_F(PluginPanelWindow, TheRelinkQuestionWithBothAnswers)
{
    OpenProject("rl");
    Make();
    ASSERT_TRUE(wait_until([&] { return !ModifiedAt(Application()).empty(); }, kWait));
    ASSERT_TRUE(wait_until([&] { return run_command("nm '" + Application() + "' 2>&1").find(" T main") != std::string::npos; },
        kWait));
    const std::string linkedAt = ModifiedAt(Application());
    const std::string compiledAt = ModifiedAt(Object());

    FrontSettings();
    ShowPanel(kLinkerLine, "shepard:gcclinker");
    ASSERT_EQ(fControl.Click(Center("strip")), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    Answer(kRelink, "Cancel");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_TRUE(Enabled("Revert"));
    SaveAnswering(kRelink);

    Make();
    EXPECT_TRUE(wait_until([&] { return ModifiedAt(Application()) != linkedAt; }, kWait));
    EXPECT_TRUE(wait_until([&] {
        return run_command("nm '" + Application() + "' 2>&1").find("no symbols") != std::string::npos;
    }, kWait)) << run_command("nm '" + Application() + "' 2>&1");
    EXPECT_EQ(ModifiedAt(Object()), compiledAt);
}

// A folder added in Access Paths (through its folder panel) lets the next
// build find a header that lies only there: a folder in parentheses inside
// the project's folder, which the project's own recursive path leaves out.
TEST_F(PluginPanelWindow, AnAddedAccessPathFindsAHeaderOnlyThere)
{
    OpenProject("ap", "#include \"only_here.h\"\nint main(void) { return ONLY_HERE - 7; }\n");
    const std::string headers = fFolder + "/(headers)";
    run_command("mkdir -p '" + headers + "'");
    { std::ofstream(headers + "/only_here.h") << "#define ONLY_HERE 7\n"; }
    // Not found by gcc from the project's folder alone.
    int status = 0;
    run_command("cd '" + fFolder + "' && gcc -c main.c -o /dev/null 2>&1", &status);
    ASSERT_NE(status, 0);
    Make();
    // The build ends with gcc's error in the message window.
    WindowInfo messages;
    ASSERT_EQ(fControl.WaitForWindow("Message Window", kWait, &messages), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        std::vector<ViewInfo> views;
        fControl.ListViews(messages, &views, nullptr, DisplayControl::kWholeTexts, "count");
        return Listed(fControl, messages.id) && !views.empty() && views[0].text == "1";
    }, kWait));
    EXPECT_FALSE(Exists(Object()));
    BuildEnded(messages);
    ShowRow(9, "accesspathsview");
    Pick(0, "applyto", "Current Project");
    ViewInfo list;
    ASSERT_TRUE(wait_until([&] { return FindAfter(fWindow, "accesspathsview", "project", &list); }, kWait));
    // The project paths' list takes the focus by a click on its row;
    // Settings is in front (the build ended before, the pop-up menu took no
    // focus), so the click reaches the row.
    ASSERT_TRUE(Active(fWindow.id));
    ASSERT_EQ(fControl.Click(In(fWindow, list, 40, LineHeight() / 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("add"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("add")), Y_OK);
    // The folder panel shows the project's folder: the folder entered by
    // typing and Enter, then Add chooses the folder shown.
    WindowInfo panel;
    ASSERT_EQ(fControl.WaitForWindow("Add an Access Path", kWait, &panel), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Active(panel.id); }, kWait));
    ASSERT_EQ(fControl.Type("(h"), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        std::vector<ViewInfo> views;
        fControl.ListViews(panel, &views, nullptr, DisplayControl::kWholeTexts);
        return std::any_of(views.begin(), views.end(),
            [](const ViewInfo& v) { return v.text.find("(headers)") != std::string::npos && v.text.find("ap/") != std::string::npos; });
    }, kWait));
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.Click(panel.frame.RightBottom() - YPoint(48, 22)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    FrontSettings();
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));

    Make();
    EXPECT_TRUE(wait_until([&] { return Exists(Object()); }, kWait));
    EXPECT_EQ(Sections(Object()), GccSections("-I '" + headers + "'"));
}

// Tried live once: Tavik under Xvfb, the Code Generation panel reached and
// changed with xdotool's real clicks and keys, saved for New Projects and
// read back from the settings file; a screenshot kept.
TEST(PluginPanelLive, CodeGenerationSavedWithXdotool)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "800x600", &display));
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    const std::string projectFile = MakeProject("lv", kSource);
    ASSERT_FALSE(projectFile.empty());
    DisplayControl control;
    WindowInfo project, settings;
    team_id tavik;
    ASSERT_TRUE(start_with_window(control, kTavik, {projectFile}, "lv.proj", kWait, &tavik, &project));
    std::string error;
    ASSERT_EQ(control.ChooseMenu(project, {"Window", "Settings"}, &error), Y_OK) << error;
    ASSERT_EQ(control.WaitForWindow("Settings", kWait, &settings), Y_OK);
    ASSERT_EQ(control.Sync(settings), Y_OK);
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    auto xdo = [&](const std::string& args) { return Xdo(display, args); };
    auto view = [&](const WindowInfo& w, const char* name, ViewInfo* found) { return ShownView(control, w, name, found); };
    auto click = [&](const WindowInfo& w, const ViewInfo& v, float dx, float dy) {
        return XClick(display, id, w, v, dx, dy);
    };
    // The second row by the pointer, then down the list to "x86".
    ViewInfo list;
    ASSERT_TRUE(view(settings, "listview", &list));
    font_height h;
    yeb_plain_font->GetHeight(&h);
    const float line = std::ceil(h.ascent + h.descent + h.leading);
    ASSERT_TRUE(click(settings, list, 40, line * 1.5f));
    for (int i = 1; i < 14; i++) {
        control.Sync(settings);
        ASSERT_TRUE(xdo("key --window " + id + " Down"));
    }
    ViewInfo panel, debugInfo, save;
    ASSERT_TRUE(wait_until([&] { return view(settings, "shepard:gcccodegen", &panel); }, kWait));
    ASSERT_TRUE(view(settings, "debuginfo", &debugInfo));
    ASSERT_TRUE(click(settings, debugInfo, 8, debugInfo.frame.Height() / 2));
    ASSERT_TRUE(wait_until([&] { return view(settings, "Save", &save) && !save.disabled; }, kWait));
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Screenshot shot;
    ASSERT_TRUE(photograph_x_window(x, Window(std::stoul(id)), &shot));
    XCloseDisplay(x);
    EXPECT_EQ(DisplayControl::WritePNG(shot, (std::string(VERDAN_BINARY_DIR) + "/Testing/plugin-panel-live.png").c_str()),
        Y_OK);
    // Return saves (the default button).
    ASSERT_TRUE(xdo("key --window " + id + " Return"));
    ASSERT_TRUE(wait_until([&] { return view(settings, "Save", &save) && save.disabled; }, kWait));
    EXPECT_TRUE(wait_until([&] {
        const std::string flags = " " + PackedRecord(SettingsRecord("GenericPrefs"), "CFlags") + " ";
        return flags.find(" -g ") != std::string::npos;
    }, kWait))
        << PackedRecord(SettingsRecord("GenericPrefs"), "CFlags");
    stop_team(tavik);
}

// A plug-in's panels are listed only while its linker is the chosen one:
// a project whose target names another linker leaves them out, New Projects
// (gcc's linker) brings them back, and a plug-in panel whose row goes gives
// way to the Target panel.
TEST_F(PluginPanelWindow, PanelsAreListedOnlyWithTheirLinker)
{
    fProjectFile = MakeProject("lk", kSource);
    ASSERT_FALSE(fProjectFile.empty());
    // The target record's linker name (after the block's tag and size, the
    // version, row count and row slot), renamed in the file.
    std::string bytes = read_file(fProjectFile);
    const size_t block = bytes.find("Trgg");
    ASSERT_NE(block, std::string::npos);
    ASSERT_EQ(bytes.compare(block + 20, 8, std::string("zqldx86\0", 8)), 0);
    bytes.replace(block + 20, 7, "zzldx86");
    { std::ofstream(fProjectFile, std::ios::binary | std::ios::trunc) << bytes; }
    Open("lk");

    const auto listed = [&](const char* row) {
        ViewInfo list;
        return Find("listview", 0, &list) && list.text.find(row) != std::string::npos;
    };
    ASSERT_TRUE(wait_until([&] { return Shown("listview"); }, kWait));
    EXPECT_TRUE(listed("C and C++") && listed("x86") && listed("gcc Linker"));
    ShowRow(9, "accesspathsview");
    Pick(0, "applyto", "Current Project");
    EXPECT_TRUE(wait_until([&] { return !listed("C and C++") && !listed("gcc Linker") && listed("Language"); }, kWait));
    Pick(0, "applyto", "New Projects");
    EXPECT_TRUE(wait_until([&] { return listed("C and C++") && listed("gcc Linker"); }, kWait));

    // The Language panel turned to the project: its linker's rows go, and
    // the Target panel shows.
    ShowRow(kLanguageLine, "shepard:gcclanguage");
    Pick(0, "applyto", "Current Project");
    EXPECT_TRUE(wait_until([&] { return Shown("targetview") && !listed("C and C++"); }, kWait));
    ViewInfo list;
    ASSERT_TRUE(Find("listview", 0, &list));
    EXPECT_FALSE(Shown("shepard:gcclanguage"));
}

// Saved for New Projects, a plug-in panel's records go into the settings
// file's "GenericPrefs" and come back in the next run.
TEST_F(PluginPanelWindow, NewProjectsKeepThePlugInRecords)
{
    ShowRow(kCodeGenerationLine, "shepard:gcccodegen");
    ViewInfo shown;
    ASSERT_TRUE(Find("applytobar", 0, &shown));
    EXPECT_EQ(shown.text, "New Projects");
    Pick(0, "optimization", "Most (-O3)", "optimization");
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));
    EXPECT_TRUE(wait_until([&] { return PackedRecord(SettingsRecord("GenericPrefs"), "CFlags") == "-O3"; }, kWait))
        << PackedRecord(SettingsRecord("GenericPrefs"), "CFlags");
    EXPECT_EQ(PackedRecord(SettingsRecord("GenericPrefs"), "CXXFlags"), "-O3");

    // The next run shows them.
    stop_team(fTeam);
    StartTavik();
    ShowRow(kCodeGenerationLine, "shepard:gcccodegen");
    EXPECT_TRUE(wait_until([&] { return Find("optimization", 0, &shown) && shown.text == "Most (-O3)"; }, kWait))
        << shown.text;
}

}  // namespace

// A new empty project starts from the New Projects settings: a plug-in
// record and one of the IDE's own, saved for New Projects, are in the
// project file Create writes, and the project's panels show them.
TEST_F(PluginPanelWindow, ANewEmptyProjectStartsFromTheNewProjectsSettings)
{
    // Editor: "Use project font settings", for New Projects.
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("rb1", 1)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));
    // Code Generation: -O3, for New Projects.
    ShowRow(kCodeGenerationLine, "shepard:gcccodegen");
    Pick(0, "optimization", "Most (-O3)", "optimization");
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));
    ASSERT_TRUE(wait_until([&] { return PackedRecord(SettingsRecord("GenericPrefs"), "CFlags") == "-O3"; }, kWait));

    // File > New Project: the Empty Project row is chosen; Create, then the
    // name in the save panel.
    WindowInfo untitled;
    ASSERT_EQ(fControl.WaitForWindow("Untitled 1", kWait, &untitled), Y_OK);
    ASSERT_EQ(fControl.Activate(untitled), Y_OK);
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(untitled, {"File", "New Project"}, &error), Y_OK) << error;
    WindowInfo chooser;
    ASSERT_TRUE(ActiveTitled("New Project", &chooser));
    ViewInfo create;
    ASSERT_TRUE(wait_until([&] { return ShownView(fControl, chooser, "OK", &create) && !create.disabled; }, kWait));
    ASSERT_EQ(fControl.Click(Middle(chooser, create)), Y_OK);
    WindowInfo panel;
    const bool saving = ActiveTitled("Save New Project", &panel);
    if (!saving) {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            ADD_FAILURE() << w.title << " active " << w.active << " hidden " << w.hidden;
    }
    ASSERT_TRUE(saving);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_HOME_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("fresh"), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_EQ(fControl.WaitForWindow("fresh.proj", kWait, &fProject), Y_OK);
    std::string file;
    ASSERT_TRUE(wait_until([&] {
        file = run_command("find '" + root_path() + "/boot' -name fresh.proj -type f | head -1 | tr -d '\\n'");
        return !file.empty() && ProjectRecord(file, "CFlags") == "-O3";
    }, kWait)) << file << " " << (file.empty() ? "" : ProjectRecord(file, "CFlags"));
    // The project's editor record (after its block's tag and size): the
    // project's font settings are the ones used.
    const std::string bytes = read_file(file);
    const size_t editor = bytes.find("DEdt");
    ASSERT_NE(editor, std::string::npos);
    ASSERT_GT(bytes.size(), editor + 8 + 6);
    EXPECT_EQ(bytes[editor + 8 + 4], 0);
    EXPECT_EQ(bytes[editor + 8 + 5], 1);

    // The Code Generation panel on the new project shows -O3.
    FrontSettings();
    ShowPanel(kCodeGenerationLine, "shepard:gcccodegen");
    ViewInfo shown;
    EXPECT_TRUE(wait_until([&] { return Find("optimization", 0, &shown) && shown.text == "Most (-O3)"; }, kWait))
        << shown.text;
}
