// The system Installer as a person uses it, across processes: the program
// runs in the headless display server over volumes the test mounts (folder
// volumes of the storage kit), with install scripts that log their
// arguments; the test drives it with the display controls only and checks
// what reached the destination with diff, find and attrtool.

#include "TEngine.h"

#include "DisplayControl.h"
#include "FsAddOn.h"
#include "File.h"
#include "FsInfo.h"
#include "InterfaceDefs.h"
#include "testing/Goldens.h"

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>
#include <testing/XWindows.h>

#include <ground/FileCalls.h>
#include <ground/Power.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;
const char* const kChoose = "Choose the disk you want to install onto from the pop-up menu. Then click \"Begin\".";
const char* const kSuccess = "Installation was successful. Your machine will reboot after you quit.";

TEST(InstallerScripts, ArgumentsKeepTheNameWhole)
{
    const struct {
        std::string name, extra;
        bool clean, conflict, noBootMenu;
        std::vector<std::string> arguments;
    } cases[] = {
        {"Disk", "", false, false, false, {"S", "Disk"}},
        {"My Disk", "/dev/disk/x/0_1", false, false, true, {"S", "My Disk", "/dev/disk/x/0_1", "-nobootmenu"}},
        {"v;touch INJ", "", true, true, false, {"S", "v;touch INJ", "-clean"}},
        {"x$(id)", "", false, true, false, {"S", "x$(id)", "-merge"}},
        {"a|b\tc", "/d", false, true, true, {"S", "a|b\tc", "/d", "-merge", "-nobootmenu"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TEngine::ScriptArguments("S", c.name, c.extra, c.clean, c.conflict, c.noBootMenu), c.arguments);
    }
    // The exit status itself comes back, not the wait status.
    EXPECT_EQ(TEngine::RunProgram({"/bin/sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(TEngine::RunProgram({"/bin/true"}), 0);
    EXPECT_LT(TEngine::RunProgram({"/nonexistent/program"}), 0);
}

TEST(InstallerScripts, FreeSpaceLimits)
{
    EXPECT_TRUE(TEngine::EnoughSpace(83886080, false));
    EXPECT_FALSE(TEngine::EnoughSpace(83886079, false));
    EXPECT_FALSE(TEngine::EnoughSpace(83886080, true));
    EXPECT_TRUE(TEngine::EnoughSpace(314572800, true));
    EXPECT_FALSE(TEngine::EnoughSpace(-1, false));
}

// Writes a file with its bytes, mode and modification time.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644, time_t mtime = 1000000000)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class InstallerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        fLogs = root_path() + "/script-logs";
        std::filesystem::create_directories(fLogs);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    // Where a folder volume's folder ("/target") lies: in the root, never on
    // the host.
    static std::string Host(const std::string& folder) { return root_path() + folder; }
    // A folder of the root mounted as a volume of that name.
    dev_t Mount(const std::string& folder, const std::string& name, uint32 flags = 0)
    {
        std::filesystem::create_directories(Host(folder));
        dev_t device = -1;
        EXPECT_EQ(fs_mount_volume(Host(folder).c_str(), name.c_str(),
                      flags | Y_FS_HAS_ATTR | Y_FS_HAS_MIME | Y_FS_IS_PERSISTENT, &device),
            Y_OK)
            << folder;
        return device;
    }

    // The install medium's two scripts: each logs its arguments (separated
    // by 0x1F, a run a line); the preparation script waits for `goFile`
    // when given and ends with `initExit`.
    void InstallScripts(int initExit = 0, const std::string& goFile = "")
    {
        const std::string folder = system_path("/boot/verdan/system/boot");
        std::filesystem::create_directories(folder);
        for (const char* script : {"InstallerInitScript", "InstallerFinishScript"}) {
            const bool init = strcmp(script, "InstallerInitScript") == 0;
            std::string path = folder + "/" + script;
            std::ofstream(path) << "#!/bin/sh\n"
                << "for a in \"$@\"; do printf '%s\\037' \"$a\"; done >> '" << fLogs << "/" << script << "'\n"
                << "echo >> '" << fLogs << "/" << script << "'\n"
                << (init && !goFile.empty() ? "while [ ! -e '" + goFile + "' ]; do sleep 0.05; done\n" : "")
                << "exit " << (init ? initExit : 0) << "\n";
            chmod(path.c_str(), 0755);
        }
    }
    // Each run of the script: its arguments.
    std::vector<std::vector<std::string>> ScriptRuns(const char* script)
    {
        std::vector<std::vector<std::string>> runs;
        std::istringstream lines(read_file(fLogs + "/" + script));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> arguments;
            size_t at = 0;
            for (size_t end; (end = line.find('\x1f', at)) != std::string::npos; at = end + 1)
                arguments.push_back(line.substr(at, end - at));
            runs.push_back(arguments);
        }
        return runs;
    }

    // Starts the Installer and agrees to the agreement.
    void Start()
    {
        fTeam = start_team(bin_path("Installer"));
        ASSERT_GE(fTeam, 0);
        WindowInfo legal;
        ASSERT_TRUE(WindowWithView("legal stuff", &legal));
        // Read for longer than the agreement asks.
        snooze(500000);
        ClickView(legal, "agree");
        ASSERT_EQ(fControl.WaitForWindow("Installer", kWait, &fWindow), Y_OK);
        ASSERT_TRUE(TextBecomes(fWindow, "TextView", kChoose)) << Text(fWindow, "TextView");
        EXPECT_TRUE(wait_until([&] { return !WindowWithView("legal stuff", &legal, 0); }, kWait));
    }

    bool WindowWithView(const std::string& name, WindowInfo* window, bigtime_t timeout = kWait)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                if (w.hidden || w.team != fTeam || !w.active)
                    continue;
                std::vector<ViewInfo> views;
                if (fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
                    continue;
                for (const ViewInfo& v : views)
                    if (v.name == name) {
                        *window = w;
                        return fControl.Sync(w) == Y_OK;
                    }
            }
            return false;
        }, timeout);
    }

    // Waits until the window is in front (a modal box closed over it).
    bool Active(const WindowInfo& window)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.id == window.id)
                    return w.active && !w.hidden;
            return false;
        }, kWait);
    }
    std::optional<ViewInfo> View(const WindowInfo& window, const std::string& name)
    {
        fControl.Sync(window);
        ViewInfo view;
        if (!find_view(fControl, window, name.c_str(), &view))
            return std::nullopt;
        return view;
    }
    std::string Text(const WindowInfo& window, const std::string& name)
    {
        std::optional<ViewInfo> view = View(window, name);
        return view ? view->text : std::string("<no view " + name + ">");
    }
    std::string Label(const WindowInfo& window, const std::string& name)
    {
        std::optional<ViewInfo> view = View(window, name);
        return view ? view->label : std::string("<no view " + name + ">");
    }
    bool TextBecomes(const WindowInfo& window, const std::string& name, const std::string& text)
    {
        return wait_until([&] { return Text(window, name) == text; }, kWait);
    }
    // The status line, and once an attempt ended, the main button no longer
    // reading "Stop".
    bool StatusIs(const std::string& text)
    {
        return TextBecomes(fWindow, "TextView", text)
            && wait_until([&] { return Label(fWindow, "Button") != "Stop" || text == "Stopping installation..."; }, kWait);
    }
    YPoint Center(const WindowInfo& window, YRect frame)
    {
        return YPoint(window.frame.left + (frame.left + frame.right) / 2,
            window.frame.top + (frame.top + frame.bottom) / 2);
    }
    void ClickView(const WindowInfo& window, const std::string& name)
    {
        // A box or menu closing over the window takes clicks until it went.
        ASSERT_TRUE(Active(window)) << window.title;
        std::optional<ViewInfo> view;
        ASSERT_TRUE(wait_until([&] { return (view = View(window, name)) && !view->disabled; }, kWait)) << name;
        ASSERT_EQ(fControl.Click(Center(window, view->frame)), Y_OK);
        fControl.Sync(window);
    }
    // Opens the menu field (found by its label) and chooses the item.
    void ChooseFromField(const WindowInfo& window, const std::string& fieldLabel, const std::string& menuTitle,
        const std::string& item, float divider)
    {
        ASSERT_TRUE(Active(window)) << window.title;
        std::optional<ViewInfo> field;
        ASSERT_TRUE(wait_until([&] {
            fControl.Sync(window);
            std::vector<ViewInfo> views;
            fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
            for (const ViewInfo& v : views)
                if (v.label == fieldLabel && !v.disabled)
                    field = v;
            return field.has_value();
        }, kWait)) << fieldLabel;
        // On the menu, just right of the label (the source field is wider
        // than the options box).
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + field->frame.left + divider + 20,
                      window.frame.top + field->frame.top + 8)),
            Y_OK);
        WindowInfo menu;
        ASSERT_EQ(fControl.WaitForWindow(menuTitle.c_str(), kWait, &menu), Y_OK) << menuTitle << " field " << field->frame.left << "," << field->frame.top << "," << field->frame.right << "," << field->frame.bottom << " window " << window.frame.left << "," << window.frame.top << " " << field->className << " " << field->name;
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
        std::string labels;
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& i : v.items) {
                labels += "[" + i.label + "]";
                if (i.label == item) {
                    ASSERT_EQ(fControl.Click(Center(menu, i.frame)), Y_OK);
                    // The menu goes, and the window takes the choice.
                    EXPECT_TRUE(wait_until([&] {
                        std::vector<WindowInfo> windows;
                        fControl.ListWindows(&windows);
                        for (const WindowInfo& w : windows)
                            if (w.id == menu.id && !w.hidden)
                                return false;
                        return true;
                    }, kWait));
                    EXPECT_TRUE(Active(window));
                    return;
                }
            }
        FAIL() << "no item " << item << " in " << labels;
    }
    void ChooseDestination(const std::string& label) { ChooseFromField(fWindow, "Onto:", "scanning...", label, 30); }
    // Through the options box, which lends the source field.
    void ChooseSource(const std::string& name)
    {
        ClickView(fWindow, "options");
        WindowInfo options;
        ASSERT_TRUE(WindowWithView("partwright", &options));
        ChooseFromField(options, "Install from:", "Volumes1", name, 60);
        ClickView(options, "ok");
        ASSERT_TRUE(TextBecomes(fWindow, "source", "Install from: " + name)) << Text(fWindow, "source");
    }
    void Answer(const std::string& text, const char* button)
    {
        ASSERT_TRUE(answer_alert(fControl, text, button, kWait)) << text << " / " << button << "\n" << AllWindows();
    }
    // Every window's texts, for a failure's message.
    std::string AllWindows()
    {
        std::string out;
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            out += "window \"" + w.title + "\"" + (w.active ? " active" : "") + (w.hidden ? " hidden" : "") + ":";
            std::vector<ViewInfo> views;
            fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts);
            for (const ViewInfo& v : views)
                if (!v.text.empty() || !v.label.empty())
                    out += " [" + v.name + ": " + v.label + " | " + v.text + "]";
            out += "\n";
        }
        return out;
    }
    static std::string Target(const std::string& name, const std::string& at)
    {
        return name + " (" + at + " partition: 0) [vfs]";
    }

    // A small install medium under /medium: files, links, modes, times,
    // attributes, and the special folders.
    void MakeMedium()
    {
        const std::string m = Host("/medium");
        WriteFile(m + "/verdan/readme", "the system\n");
        WriteFile(m + "/verdan/bin/tool", std::string(70000, 't'), 0755, 1100000000);
        WriteFile(m + "/verdan/private", "mine\n", 0600);
        WriteFile(m + "/verdan/locked", "read only\n", 0444);
        WriteFile(m + "/home/config/settings/prefs", "settings\n");
        WriteFile(m + "/top-file", "at the top\n", 0640);
        WriteFile(m + "/skipped/_do_not_install_", "");
        WriteFile(m + "/skipped/lost", "never\n");
        // An optional folder, and in it a folder of the marker's name that
        // never goes along.
        WriteFile(m + "/extras/_optional_install_/x", "never either\n");
        WriteFile(m + "/extras/demo", "optional\n");
        symlink("verdan/readme", (m + "/readme-link").c_str());
        symlink("../nowhere", (m + "/verdan/dangling").c_str());
        mkdir((m + "/empty").c_str(), 0700);
        // Attributes live with their volume: written once it is mounted.
        Mount("/medium", "Medium");
        ASSERT_EQ(run_command(bin_path("attrtool") + " write '" + m + "/verdan/readme' Note CSTR 'kept along'"), "");
        ASSERT_EQ(run_command(bin_path("attrtool") + " write '" + m + "/verdan' Folder LONG 42"), "");
        ASSERT_NE(Attr(m + "/verdan/readme", "Note").find("kept along"), std::string::npos);
    }
    // What find sees of a tree, the names left out of the medium not
    // among them: name, type, mode, time and link text.
    static std::string Listing(const std::string& folder)
    {
        return run_command("cd '" + folder + "' && find . -mindepth 1 -path ./skipped -prune -o -path ./extras -prune -o "
            "-path ./home/config/settings -prune -o -printf '%p %y %m %T@ %l\\n' | sort");
    }
    static std::string Attr(const std::string& path, const char* name)
    {
        return run_command(bin_path("attrtool") + " read '" + path + "' " + name);
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
    std::string fLogs;
};

TEST_F(InstallerTest, InstallsTheMediumOntoAVolumeAsItStands)
{
    MakeMedium();
    Mount("/target", "Target");
    InstallScripts();
    Start();
    ChooseSource("Medium");
    ChooseDestination(Target("Target", "/target"));
    ClickView(fWindow, "Button");
    // Three volumes of the system's own kind: the startup question.
    Answer("Do you want to make \"Target\" the startup disk?", "OK");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView");
    EXPECT_TRUE(wait_until([&] { return Label(fWindow, "Button") == "Quit"; }, kWait));

    const std::string m = Host("/medium"), t = Host("/target");
    EXPECT_EQ(Listing(t), Listing(m));
    EXPECT_EQ(run_command("diff -r --no-dereference -x skipped -x extras -x _optional_install_ -x home '" + m + "' '"
                  + t + "'"),
        "");
    EXPECT_EQ(read_file(t + "/home/config/settings/prefs"), "settings\n");
    EXPECT_FALSE(std::filesystem::exists(t + "/skipped"));
    EXPECT_FALSE(std::filesystem::exists(t + "/extras"));
    EXPECT_EQ(Attr(t + "/verdan/readme", "Note"), Attr(m + "/verdan/readme", "Note"));
    EXPECT_NE(Attr(t + "/verdan/readme", "Note").find("kept along"), std::string::npos);
    EXPECT_EQ(Attr(t + "/verdan", "Folder"), Attr(m + "/verdan", "Folder"));
    // The boot-volume marker, empty, under the destination's own root.
    struct stat marker;
    ASSERT_EQ(stat((t + "/home/config/settings/Is_Default_Volume").c_str(), &marker), 0);
    EXPECT_EQ(marker.st_size, 0);
    // The scripts: the name as it stands; no device for a folder volume;
    // the finishing one with "-nobootmenu".
    EXPECT_EQ(ScriptRuns("InstallerInitScript"), (std::vector<std::vector<std::string>>{{"Target"}}));
    EXPECT_EQ(ScriptRuns("InstallerFinishScript"), (std::vector<std::vector<std::string>>{{"Target", "-nobootmenu"}}));

    // "Quit" quits.
    ClickView(fWindow, "Button");
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(fTeam, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
    fTeam = -1;
}

TEST_F(InstallerTest, NamesReachTheScriptsExactly)
{
    MakeMedium();
    InstallScripts();
    const std::vector<std::string> names = {"v;touch INJ", "a|b", "x$(id)", "tab\there", "two  blanks"};
    for (size_t i = 0; i < names.size(); i++)
        Mount("/t" + std::to_string(i), names[i]);
    Start();
    ChooseSource("Medium");
    for (size_t i = 0; i < names.size(); i++) {
        SCOPED_TRACE(names[i]);
        ChooseDestination(Target(names[i], "/t" + std::to_string(i)));
        // The choice resets the controls on the engine's thread.
        ASSERT_TRUE(wait_until([&] { return Label(fWindow, "Button") == "Begin"; }, kWait));
        ClickView(fWindow, "Button");
        Answer("the startup disk?", "No");
        ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView");
        EXPECT_FALSE(std::filesystem::exists(Host("/t" + std::to_string(i) + "/home/config/settings/Is_Default_Volume")));
    }
    std::vector<std::vector<std::string>> init, finish;
    for (const std::string& name : names) {
        init.push_back({name});
        finish.push_back({name, "-nobootmenu"});
    }
    EXPECT_EQ(ScriptRuns("InstallerInitScript"), init);
    EXPECT_EQ(ScriptRuns("InstallerFinishScript"), finish);
    // Nothing ran that a name spelt.
    EXPECT_FALSE(std::filesystem::exists(root_path() + "/INJ"));
    EXPECT_EQ(run_command("find '" + root_path() + "' -name INJ"), "");
}

TEST_F(InstallerTest, ExistingItemsAreMergedAskedAboutAndMarkTheNextRunMerge)
{
    MakeMedium();
    const std::string t = Host("/target");
    // An older tool, a newer readme, a private file of the same time, an
    // own file in a merged folder.
    WriteFile(t + "/verdan/bin/tool", "old tool\n", 0755, 1000000000);
    WriteFile(t + "/verdan/readme", "newer readme\n", 0644, 1200000000);
    WriteFile(t + "/verdan/private", "other\n", 0600, 1000000000);
    WriteFile(t + "/verdan/own", "the user's\n");
    Mount("/target", "Target");
    InstallScripts();
    Start();
    ChooseSource("Medium");
    ChooseDestination(Target("Target", "/target"));
    ClickView(fWindow, "Button");
    // The folder "verdan" is merged without a question; the files ask in
    // the order of the folder, so each question is answered by its text.
    std::map<std::string, const char*> answers = {
        {"A newer copy of \"readme\" already exists on the destination volume. Do you want to replace it?", "Keep New"},
        {"An older copy of \"tool\" already exists on the destination volume. Do you want to replace it?", "Replace"},
        {"A  copy of \"private\" already exists on the destination volume. Do you want to replace it?", "Keep"},
    };
    for (int i = 0; i < 3; i++) {
        std::string asked;
        ASSERT_TRUE(wait_until([&] {
            for (const auto& [text, button] : answers)
                if (answer_alert(fControl, text, button, 200000)) {
                    asked = text;
                    return true;
                }
            return false;
        }, kWait)) << "question " << i;
        answers.erase(asked);
    }
    Answer("the startup disk?", "No");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView");
    EXPECT_EQ(read_file(t + "/verdan/readme"), "newer readme\n");
    EXPECT_EQ(read_file(t + "/verdan/bin/tool"), std::string(70000, 't'));
    EXPECT_EQ(read_file(t + "/verdan/private"), "other\n");
    EXPECT_EQ(read_file(t + "/verdan/own"), "the user's\n");
    EXPECT_EQ(read_file(t + "/verdan/locked"), "read only\n");

    // Again onto the same volume: a question was shown, so both scripts get
    // "-merge"; "Replace All Older" answers the older and same-time files.
    WriteFile(t + "/verdan/locked", "old\n", 0644, 900000000);
    ChooseDestination(Target("Target", "/target"));
    ClickView(fWindow, "Button");
    // The link at the top comes first: "Replace All Older" answers it and
    // every older or same-time file after it; the newer readme still asks.
    Answer("A  copy of \"readme-link\" already exists", "Replace All Older");
    Answer("A newer copy of \"readme\"", "Keep New");
    Answer("the startup disk?", "No");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView");
    EXPECT_EQ(read_file(t + "/verdan/locked"), "read only\n");
    EXPECT_EQ(read_file(t + "/verdan/private"), "mine\n");
    EXPECT_EQ(read_file(t + "/verdan/readme"), "newer readme\n");
    std::vector<std::vector<std::string>> runs = ScriptRuns("InstallerInitScript");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], (std::vector<std::string>{"Target", "-merge"}));
    EXPECT_EQ(ScriptRuns("InstallerFinishScript").back(), (std::vector<std::string>{"Target", "-merge", "-nobootmenu"}));
}

TEST_F(InstallerTest, OptionsBoxCleanInstallAndOptionalItems)
{
    MakeMedium();
    const std::string t = Host("/target");
    WriteFile(t + "/verdan/readme", "old readme\n", 0644, 900000000);
    Mount("/target", "Target");
    Mount("/other", "Other");
    InstallScripts();
    Start();
    ChooseSource("Medium");
    // Cancel puts the old source back, after another was chosen in the box.
    ClickView(fWindow, "options");
    WindowInfo options;
    ASSERT_TRUE(WindowWithView("partwright", &options));
    ChooseFromField(options, "Install from:", "Volumes1", "Other", 60);
    EXPECT_TRUE(TextBecomes(fWindow, "source", "Install from: Other"));
    ClickView(options, "cancel");
    EXPECT_TRUE(TextBecomes(fWindow, "source", "Install from: Medium")) << Text(fWindow, "source");

    // OK stores both boxes.
    ClickView(fWindow, "options");
    ASSERT_TRUE(WindowWithView("partwright", &options));
    EXPECT_EQ(View(options, "clean")->value, "0");
    ClickView(options, "clean");
    ClickView(options, "optional");
    ClickView(options, "ok");
    ChooseDestination(Target("Target", "/target"));
    ClickView(fWindow, "Button");
    // Clean install: the existing folder is asked about; Replace All then
    // answers everything.
    Answer("\"verdan\" already exists on the destination volume. Do you want to replace it? If you choose to replace a "
           "folder, you will cause all it's contents to get destroyed",
        "Replace All");
    Answer("the startup disk?", "No");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView");
    EXPECT_EQ(read_file(t + "/verdan/readme"), "the system\n");
    EXPECT_EQ(read_file(t + "/extras/demo"), "optional\n");
    EXPECT_FALSE(std::filesystem::exists(t + "/skipped"));
    EXPECT_FALSE(std::filesystem::exists(t + "/extras/_optional_install_"));
    EXPECT_EQ(ScriptRuns("InstallerInitScript").back(), (std::vector<std::string>{"Target", "-clean"}));
    EXPECT_EQ(ScriptRuns("InstallerFinishScript").back(), (std::vector<std::string>{"Target", "-clean", "-nobootmenu"}));
    // The box shows the options as they are now.
    ClickView(fWindow, "options");
    ASSERT_TRUE(WindowWithView("partwright", &options));
    EXPECT_EQ(View(options, "clean")->value, "1");
    EXPECT_EQ(View(options, "optional")->value, "1");
    ClickView(options, "cancel");
}

TEST_F(InstallerTest, StopAsksAndStopsAndTheWindowStaysWhileInstalling)
{
    MakeMedium();
    Mount("/target", "Target");
    Mount("/second", "Second");
    const std::string go = root_path() + "/go";
    InstallScripts(0, go);
    Start();
    ChooseSource("Medium");
    ChooseDestination(Target("Target", "/target"));
    ClickView(fWindow, "Button");
    ASSERT_TRUE(wait_until([&] { return Label(fWindow, "Button") == "Stop"; }, kWait));
    // Closing refuses while installing.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    Answer("Please click the \"Stop\" button to stop the installation before closing the Installer window.", "OK");
    // Stop, then Continue: the copy goes on to the end.
    ClickView(fWindow, "Button");
    ASSERT_TRUE(StatusIs("Stopping installation..."));
    WriteFile(go, "");
    Answer("Are you sure you want to stop the installation?", "Continue");
    Answer("the startup disk?", "No");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView");
    EXPECT_EQ(read_file(Host("/target/verdan/readme")), "the system\n");

    // Onto a fresh volume; this time Stop: nothing was copied, and the
    // finishing script never runs.
    std::filesystem::remove(go);
    ChooseDestination(Target("Second", "/second"));
    ClickView(fWindow, "Button");
    ASSERT_TRUE(wait_until([&] { return Label(fWindow, "Button") == "Stop"; }, kWait));
    ClickView(fWindow, "Button");
    ASSERT_TRUE(StatusIs("Stopping installation..."));
    WriteFile(go, "");
    Answer("Are you sure you want to stop the installation?", "Stop");
    ASSERT_TRUE(StatusIs("Installation stopped.")) << Text(fWindow, "TextView");
    EXPECT_TRUE(wait_until([&] { return Label(fWindow, "Button") == "Begin"; }, kWait));
    EXPECT_TRUE(std::filesystem::is_empty(Host("/second")));
    EXPECT_EQ(ScriptRuns("InstallerInitScript").size(), 2u);
    EXPECT_EQ(ScriptRuns("InstallerFinishScript").size(), 1u);
}

TEST_F(InstallerTest, RefusedDestinationsAndFailures)
{
    MakeMedium();
    Mount("/locked", "Locked", Y_FS_IS_READONLY);
    Mount("/target", "Target");
    InstallScripts(3);
    Start();
    ChooseSource("Medium");
    // The source itself.
    ChooseDestination(Target("Medium", "/medium"));
    ClickView(fWindow, "Button");
    ASSERT_TRUE(StatusIs("You can't install the contents of a disk onto itself. Please choose a different disk."));
    // A read-only volume: a status line, no alert.
    ChooseDestination(Target("Locked", "/locked"));
    ClickView(fWindow, "Button");
    ASSERT_TRUE(StatusIs("You can't install onto the selected disk because it is read-only. Please choose a different "
                       "disk."));
    EXPECT_TRUE(std::filesystem::is_empty(Host("/locked")));
    // The preparation script fails: Stop keeps its exit status.
    ChooseDestination(Target("Target", "/target"));
    ClickView(fWindow, "Button");
    Answer("There was an error while old items were being moved out of the way.", "Stop");
    ASSERT_TRUE(StatusIs(std::string("Error [") + strerror(3) + "] during installation.")) << Text(fWindow, "TextView");
    EXPECT_FALSE(std::filesystem::exists(Host("/target/verdan")));
    // Continue goes on with the copy.
    ClickView(fWindow, "Button");
    Answer("There was an error while old items were being moved out of the way.", "Continue");
    Answer("the startup disk?", "No");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView");
    EXPECT_EQ(read_file(Host("/target/verdan/readme")), "the system\n");
}

// Onto the running system's own volume: asked first, and after the success
// alert the registrar is asked to restart the machine (what 302), which
// quits the Installer and restarts.
TEST_F(InstallerTest, OntoTheBootVolumeAsksAndThenTheRegistrarRestarts)
{
    clear_power_request();
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    WriteFile(Host("/small") + "/fresh/file", "new on boot\n");
    Mount("/small", "Small");
    InstallScripts();
    Start();
    ChooseSource("Small");
    ChooseDestination(Target("Verdan", "/boot"));
    ASSERT_FALSE(HasFatalFailure());
    // Cancel leaves the volume as it was.
    ClickView(fWindow, "Button");
    Answer("Are you sure you want to install onto the current boot disk?", "Cancel");
    EXPECT_TRUE(wait_until([&] { return Label(fWindow, "Button") != "Stop"; }, kWait));
    EXPECT_FALSE(std::filesystem::exists(Host("/boot/fresh")));
    EXPECT_EQ(power_request(), "");

    ClickView(fWindow, "Button");
    Answer("Are you sure you want to install onto the current boot disk?", "OK");
    Answer("the startup disk?", "No");
    Answer("Installation was successful. The installer will now reboot.", "OK");
    ASSERT_TRUE(wait_until([&] { return power_request() == "restart"; }, 60000000)) << AllWindows();
    EXPECT_EQ(read_file(Host("/boot/fresh/file")), "new on boot\n");
    // Asked to quit by the shutdown sequence, the Installer has ended.
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(fTeam, kWait, &exitValue), Y_OK);
    fTeam = -1;
}

TEST_F(InstallerTest, AgreementTooSoonWarnsAndDisagreeQuits)
{
    fTeam = start_team(bin_path("Installer"));
    ASSERT_GE(fTeam, 0);
    WindowInfo legal;
    ASSERT_TRUE(WindowWithView("legal stuff", &legal));
    EXPECT_EQ(legal.title, "");
    EXPECT_EQ(legal.frame.Width(), 500);
    EXPECT_NE(Text(legal, "legal stuff").find("END-USER AGREEMENT"), std::string::npos);
    // At once: the warning, and the window stays.
    ClickView(legal, "agree");
    Answer("YOU DID NOT READ THE LICENSE AGREEMENT! GO BACK AND READ IT NOW!",
        "Or else the strong arm of the law will get you");
    ASSERT_TRUE(WindowWithView("legal stuff", &legal));
    // Disagree quits the program.
    ClickView(legal, "disagree");
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(fTeam, kWait, &exitValue), Y_OK);
    fTeam = -1;
}

TEST_F(InstallerTest, PartwrightRunsFromTheOptionsBoxAndHoldsTheWindow)
{
    Mount("/target", "Target");
    // A Partwright that logs its start and stays until told to go.
    const std::string go = root_path() + "/partwright-go", log = root_path() + "/partwright-log";
    const std::string folder = system_path("/boot/verdan/preferences");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Partwright") << "#!/bin/sh\necho started >> '" << log << "'\nwhile [ ! -e '" << go
                                          << "' ]; do sleep 0.05; done\n";
    chmod((folder + "/Partwright").c_str(), 0755);
    // A Terminal that only logs that it started.
    const std::string terminalLog = root_path() + "/terminal-log", apps = system_path("/boot/verdan/apps");
    std::filesystem::create_directories(apps);
    std::ofstream(apps + "/Terminal") << "#!/bin/sh\necho started >> '" << terminalLog << "'\n";
    chmod((apps + "/Terminal").c_str(), 0755);
    const uint32 kT = 0x2b, kD = 0x3e, kShortcut = Y_COMMAND_KEY | Y_SHIFT_KEY | Y_CONTROL_KEY;
    Start();
    ClickView(fWindow, "options");
    WindowInfo options;
    ASSERT_TRUE(WindowWithView("partwright", &options));
    ClickView(options, "partwright");
    ASSERT_TRUE(StatusIs("Running Partwright... \nClose Partwright to continue with the installation."));
    EXPECT_TRUE(View(fWindow, "Button")->disabled);
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    Answer("Please close the Partwright window before closing the Installer window.", "OK");
    // The shortcut is no second run, now or once this one ends; nor does
    // the Terminal's open one while Partwright runs.
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.PressKey(kD, kShortcut), Y_OK);
    ASSERT_EQ(fControl.PressKey(kT, kShortcut), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    WriteFile(go, "");
    ASSERT_TRUE(StatusIs(kChoose)) << Text(fWindow, "TextView");
    EXPECT_FALSE(View(fWindow, "Button")->disabled);
    // The shortcut when ready runs it once more.
    std::filesystem::remove(go);
    ASSERT_EQ(fControl.PressKey(kD, kShortcut), Y_OK);
    ASSERT_TRUE(StatusIs("Running Partwright... \nClose Partwright to continue with the installation."));
    WriteFile(go, "");
    ASSERT_TRUE(StatusIs(kChoose));
    EXPECT_EQ(read_file(log), "started\nstarted\n");
    EXPECT_EQ(read_file(terminalLog), "");
    // Ready: the Terminal starts, and the window does not wait for it.
    ASSERT_EQ(fControl.PressKey(kT, kShortcut), Y_OK);
    EXPECT_TRUE(wait_for_line(terminalLog, "started", kWait));
}

// A disk image of one partition of `sectors` sectors from sector 2048,
// attached as the SCSI disk 2: yfs named "Fresh" (made as the yfs add-on
// makes it), or ext2 named "LINUX" (by mke2fs).
class InstallerDiskTest : public InstallerTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(install_system_add_ons("drive_setup/partition", "", {"mbr"}));
        ASSERT_TRUE(install_system_add_ons("drive_setup/fs", "drive_setup/fs/", {"yfs", "ext2", "dos", "iso9660"}));
        ASSERT_TRUE(install_system_add_ons("kernel/file_systems", "file_systems/", {"yfs", "ext2", "dos", "iso9660"}));
    }
    void MakeDisk(int sectors, bool yfs)
    {
        for (const char* tool : {"sfdisk", "debugfs", "e2fsck", "mke2fs"})
            ASSERT_TRUE(have_tool(tool, tool == std::string("sfdisk") ? "fdisk" : "e2fsprogs"));
        fSectors = sectors;
        fImage = root_path() + "/disk.img";
        ASSERT_EQ(run_shell("truncate -s " + std::to_string((2048 + sectors) * 512 + 1048576) + " " + fImage
                      + " && printf 'label: dos\\nstart=2048, size=" + std::to_string(sectors)
                      + ", type=83\\n' | sfdisk -q " + fImage).status,
            0);
        if (!yfs)
            ASSERT_EQ(run_shell("mke2fs -q -F -t ext2 -L LINUX -E offset=1048576 " + fImage + " "
                          + std::to_string(sectors / 2) + "k").status,
                0);
        run_hwctl("add-disk " + fImage + " /dev/disk/scsi/020");
        if (yfs) {
            int fd = sys_open("/dev/disk/scsi/020/0_0", O_RDWR);
            ASSERT_GE(fd, 0);
            DeviceRange range;
            range.fd = fd;
            range.size = uint64(sys_lseek(fd, 0, SEEK_END));
            ASSERT_EQ(make_yfs(range, "Fresh"), 0);
            sys_close(fd);
        }
    }
    // Unmounts the volume and reads the partition back: e2fsck's verdict
    // and the files, dumped by debugfs into `out`.
    void ReadBack(const std::string& mountPoint, const std::string& out)
    {
        ASSERT_EQ(unmount(mountPoint.c_str()), Y_OK);
        const std::string part = root_path() + "/partition.img";
        ASSERT_EQ(run_shell("dd if=" + fImage + " of=" + part + " bs=512 skip=2048 count=" + std::to_string(fSectors)
                      + " status=none").status,
            0);
        CommandRun check = run_shell("e2fsck -fn " + part + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        std::filesystem::create_directories(out);
        CommandRun dump = run_shell("debugfs -R 'rdump / " + out + "' " + part + " 2>&1");
        ASSERT_EQ(dump.status, 0) << dump.output;
    }
    void Quit()
    {
        ClickView(fWindow, "Button");
        ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
        fTeam = -1;
    }
    std::string fImage;
    int fSectors = 0;
};

// Onto a yfs partition: the Installer mounts it ("Install as is") and
// copies; the volume read back unmounted equals the medium, e2fsck finds it
// clean, and the finishing script got the partition's device.
TEST_F(InstallerDiskTest, InstallsOntoAYfsPartition)
{
    MakeDisk(409600, true);
    MakeMedium();
    InstallScripts();
    Start();
    ChooseSource("Medium");
    ChooseDestination("Fresh (SCSI 2 unit 0 partition: 0) [YFS]");
    ClickView(fWindow, "Button");
    Answer("Would you like to initialize disk \"Fresh\" prior to installation?", "Install as is");
    Answer("Do you want to make \"Fresh\" the startup disk?", "OK");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView");
    EXPECT_EQ(ScriptRuns("InstallerInitScript"), (std::vector<std::vector<std::string>>{{"Fresh"}}));
    EXPECT_EQ(ScriptRuns("InstallerFinishScript"),
        (std::vector<std::vector<std::string>>{{"Fresh", "/dev/disk/scsi/020/0_0", "-nobootmenu"}}));
    Quit();
    // The volume stays mounted after the Installer.
    const std::string out = root_path() + "/fresh-out";
    ReadBack("/Fresh", out);
    const std::string m = Host("/medium");
    EXPECT_EQ(run_command("diff -r --no-dereference -x skipped -x extras -x home '" + m + "' '" + out + "'"
                  " | grep -v '^Only in " + out + "'"),
        "");
    EXPECT_EQ(read_file(out + "/verdan/bin/tool"), std::string(70000, 't'));
    EXPECT_EQ(run_command("stat -c '%a %Y' '" + out + "/verdan/private' '" + out + "/verdan/bin/tool'"),
        "600 1000000000\n755 1100000000\n");
    EXPECT_EQ(run_command("readlink '" + out + "/readme-link'"), "verdan/readme\n");
    EXPECT_TRUE(std::filesystem::exists(out + "/home/config/settings/Is_Default_Volume"));
    EXPECT_FALSE(std::filesystem::exists(out + "/skipped"));
}

// A yfs volume as the source: the attribute store at its top is the
// volume's own and stays there, so nothing is asked about it; the copied
// file's attribute reaches the destination through the destination's store.
TEST_F(InstallerDiskTest, TheSourceVolumesAttributeStoreStaysWithIt)
{
    MakeDisk(409600, true);
    const std::string image = root_path() + "/source.img";
    ASSERT_EQ(run_shell("rm -f " + image + " && truncate -s 64M " + image).status, 0);
    run_hwctl("add-disk " + image + " /dev/disk/scsi/030");
    {
        int fd = sys_open("/dev/disk/scsi/030/raw", O_RDWR);
        ASSERT_GE(fd, 0);
        DeviceRange range;
        range.fd = fd;
        range.size = uint64(sys_lseek(fd, 0, SEEK_END));
        ASSERT_EQ(make_yfs(range, "Source"), 0);
        sys_close(fd);
    }
    std::filesystem::create_directories(Host("/Source"));
    ASSERT_EQ(mount("yfs", "/Source", "/dev/disk/scsi/030/raw", 0, nullptr, 0), Y_OK);
    {
        YFile file("/Source/readme", Y_WRITE_ONLY | Y_CREATE_FILE);
        ASSERT_EQ(file.Write("from the source\n", 16), 16);
    }
    ASSERT_EQ(run_command(bin_path("attrtool") + " write /Source/readme Note CSTR 'kept along'"), "");
    InstallScripts();
    Start();
    ChooseSource("Source");
    ChooseDestination("Fresh (SCSI 2 unit 0 partition: 0) [YFS]");
    ClickView(fWindow, "Button");
    Answer("Would you like to initialize disk \"Fresh\" prior to installation?", "Install as is");
    Answer("Do you want to make \"Fresh\" the startup disk?", "OK");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView") << AllWindows();
    EXPECT_NE(Attr("/Fresh/readme", "Note").find("kept along"), std::string::npos);
    Quit();
    const std::string out = root_path() + "/fresh-out";
    ReadBack("/Fresh", out);
    EXPECT_EQ(read_file(out + "/readme"), "from the source\n");
    EXPECT_TRUE(std::filesystem::exists(out + "/.yfs_attributes"));
    EXPECT_EQ(unmount("/Source"), Y_OK);
}

// An ext2 partition must be initialized first: "Stop installation" and the
// dialog's Cancel end the attempt and leave it alone; the dialog's
// Initialize makes it a yfs volume of the typed name, which is mounted and
// installed onto.
TEST_F(InstallerDiskTest, AForeignPartitionIsInitializedThroughTheDialog)
{
    MakeDisk(262144, false);
    MakeMedium();
    InstallScripts();
    Start();
    ChooseSource("Medium");
    const std::string label = "LINUX (SCSI 2 unit 0 partition: 0) [ext2]";
    ChooseDestination(label);
    const std::string question = "The disk \"LINUX\" you have selected needs to be initialized prior to installation.";
    ClickView(fWindow, "Button");
    Answer(question, "Stop installation");
    ASSERT_TRUE(wait_until([&] { return !View(fWindow, "options")->disabled; }, kWait));
    const char* buttons[] = {"cancel", "initialize"};
    for (const char* button : buttons) {
        SCOPED_TRACE(button);
        ClickView(fWindow, "Button");
        Answer(question, "Initialize");
        WindowInfo dialog;
        ASSERT_EQ(fControl.WaitForWindow("Initialize", kWait, &dialog), Y_OK);
        ASSERT_TRUE(Active(dialog));
        ASSERT_EQ(fControl.Type("Installed"), Y_OK);
        ClickView(dialog, button);
        if (std::string(button) == "cancel") {
            ASSERT_TRUE(wait_until([&] { return !View(fWindow, "options")->disabled; }, kWait));
            EXPECT_EQ(Text(fWindow, "TextView"), kChoose);
            EXPECT_NE(run_command("blkid -p -O 1048576 -o export " + fImage).find("LABEL=LINUX"), std::string::npos);
        }
    }
    Answer("Do you want to make \"Installed\" the startup disk?", "OK");
    ASSERT_TRUE(StatusIs(kSuccess)) << Text(fWindow, "TextView") << AllWindows();
    Quit();
    const std::string out = root_path() + "/installed-out";
    ReadBack("/Installed", out);
    EXPECT_NE(run_command("blkid -p -O 1048576 -o export " + fImage).find("LABEL=Installed"), std::string::npos);
    EXPECT_EQ(read_file(out + "/verdan/readme"), "the system\n");
}

// A partition too small for the medium: the space question, then the
// copy's error; the attempt is an error, not a success, and the finishing
// script never runs.
TEST_F(InstallerDiskTest, AFullPartitionIsAnErrorNotASuccess)
{
    MakeDisk(32768, true);
    MakeMedium();
    WriteFile(Host("/medium/verdan/big"), std::string(24 << 20, 'b'));
    InstallScripts();
    Start();
    ChooseSource("Medium");
    ChooseDestination("Fresh (SCSI 2 unit 0 partition: 0) [YFS]");
    ClickView(fWindow, "Button");
    Answer("Would you like to initialize disk \"Fresh\" prior to installation?", "Install as is");
    Answer("The destination disk may not have enough space. Try choosing a different disk.", "Try installing anyway");
    Answer("Could not copy \"big\".", "Cancel");
    ASSERT_TRUE(StatusIs("Error [No space left on device] during installation.")) << Text(fWindow, "TextView");
    EXPECT_EQ(ScriptRuns("InstallerFinishScript").size(), 0u);
    EXPECT_TRUE(wait_until([&] { return Label(fWindow, "Button") == "Begin"; }, kWait));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
    fTeam = -1;
    const std::string out = root_path() + "/full-out";
    ReadBack("/Fresh", out);
    EXPECT_FALSE(std::filesystem::exists(out + "/home/config/settings/Is_Default_Volume"));
}

// Once as a person does it, under Xvfb: real clicks from xdotool on the
// agreement, "Begin" and the startup question.
class InstallerLive : public InstallerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(have_tool("xdotool", "xdotool"));
        ASSERT_TRUE(start_live_display(fServices, "800x600x24", "800x600", &fDisplay));
        fLogs = root_path() + "/script-logs";
        std::filesystem::create_directories(fLogs);
    }
    // A real click in the middle of the view (in screen coordinates of the
    // system's screen, which fills the X window).
    void XClick(const WindowInfo& window, const std::string& name)
    {
        std::optional<ViewInfo> view;
        ASSERT_TRUE(wait_until([&] { return (view = View(window, name)) && !view->disabled; }, kWait)) << name;
        YPoint at = Center(window, view->frame);
        EXPECT_EQ(x_click(fDisplay, fX, at), 0);
    }
    std::string fDisplay, fX;
};

TEST_F(InstallerLive, InstallsWithRealClicks)
{
    MakeMedium();
    Mount("/target", "Target");
    InstallScripts();
    fTeam = start_team(bin_path("Installer"));
    ASSERT_GE(fTeam, 0);
    fX = verdan_xdotool_window(fDisplay);
    ASSERT_FALSE(fX.empty());
    WindowInfo legal;
    ASSERT_TRUE(WindowWithView("legal stuff", &legal));
    snooze(500000);
    XClick(legal, "agree");
    ASSERT_EQ(fControl.WaitForWindow("Installer", kWait, &fWindow), Y_OK);
    ASSERT_TRUE(StatusIs(kChoose));
    ChooseSource("Medium");
    ChooseDestination(Target("Target", "/target"));
    ASSERT_TRUE(Active(fWindow));
    XClick(fWindow, "Button");
    WindowInfo question;
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.team == fTeam && w.active && w.id != fWindow.id && Text(w, "_tv_").find("startup disk") != std::string::npos) {
                question = w;
                return true;
            }
        return false;
    }, kWait)) << AllWindows();
    // Enter presses the rightmost button, "OK".
    EXPECT_EQ(run_shell("DISPLAY=" + fDisplay + " xdotool key --window " + fX + " Return").status, 0);
    ASSERT_TRUE(StatusIs(kSuccess)) << AllWindows();
    EXPECT_EQ(read_file(Host("/target/verdan/readme")), "the system\n");
    EXPECT_TRUE(std::filesystem::exists(Host("/target/home/config/settings/Is_Default_Volume")));
    Display* x = XOpenDisplay(fDisplay.c_str());
    ASSERT_NE(x, nullptr);
    Screenshot shot;
    ASSERT_TRUE(photograph_x_window(x, ::Window(std::stoul(fX)), &shot));
    XCloseDisplay(x);
    EXPECT_EQ(DisplayControl::WritePNG(shot, (std::string(VERDAN_BINARY_DIR) + "/Testing/installer-live.png").c_str()),
        Y_OK);
}

class InstallerLooks : public InstallerTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("800x600x") + GetParam()}),
            Y_OK);
        fLogs = root_path() + "/script-logs";
    }
};

TEST_P(InstallerLooks, TheWindows)
{
    Mount("/target", "Target");
    fTeam = start_team(bin_path("Installer"));
    ASSERT_GE(fTeam, 0);
    WindowInfo legal;
    ASSERT_TRUE(WindowWithView("legal stuff", &legal));
    EXPECT_TRUE(matches_golden(fControl, legal.id, std::string("agreement_") + GetParam(), kWait));
    snooze(500000);
    ClickView(legal, "agree");
    ASSERT_EQ(fControl.WaitForWindow("Installer", kWait, &fWindow), Y_OK);
    ASSERT_TRUE(StatusIs(kChoose));
    EXPECT_TRUE(wait_until([&] { return !WindowWithView("legal stuff", &legal, 0); }, kWait));
    EXPECT_TRUE(matches_golden(fControl, fWindow.id, std::string("installer_") + GetParam(), kWait));
    ClickView(fWindow, "options");
    WindowInfo options;
    ASSERT_TRUE(WindowWithView("partwright", &options));
    EXPECT_TRUE(matches_golden(fControl, options.id, std::string("options_") + GetParam(), kWait));
    // The lent source field: its label whole, its face within the box.
    EXPECT_TRUE(labels_fit(fControl, options));
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(options, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    for (const ViewInfo& v : views)
        if (v.label == "Install from:")
            EXPECT_LE(v.frame.right, options.frame.Width()) << v.frame.right;
}

INSTANTIATE_TEST_SUITE_P(Depths, InstallerLooks, testing::Values("8", "32"));

}   // namespace
