// The Settings window's protocol with its panels and targets, without a
// display: a one-record panel loaded from and stored into the message
// window and a project window, its change tracking and the 'PrMd' notices,
// revert, and the cases where a record is missing or a panel has no copies.

#include "PrefsRecords.h"
#include "ProjectTestSupport.h"
#include "VMessageWindow.h"
#include "VPreferencesView.h"
#include "VPrefsTargets.h"
#include "VProjectView.h"
#include "VProjectWindow.h"
#include "VSettingsStore.h"

#include "Entry.h"
#include "File.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

constexpr bigtime_t kWait = 20000000;

// A panel of one record of type T named `name`.
template <typename T>
class RecordPanel : public VPreferencesView {
public:
    RecordPanel(YWindow* window, const char* name)
        : VPreferencesView(window, YRect(135, 35, 535, 310), "panel", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW),
          fName(name)
    {
        std::memset(&fSavedRecord, 0, sizeof fSavedRecord);
        std::memset(&fEditedRecord, 0, sizeof fEditedRecord);
        SetRecordCopies(&fSavedRecord, &fEditedRecord, sizeof(T));
    }
    const char* Title() override { return "Test"; }
    uint32 Targets() override { return kMessageWindowTarget | kCurrentProjectTarget; }
    void GetData(YMessage* message, bool) override
    {
        message->AddData(fName, kPrefsType, &fEditedRecord, sizeof(T));
    }
    void SetData(YMessage* message) override
    {
        const void* data;
        ssize_t size;
        if (message->FindData(fName, kPrefsType, &data, &size) != Y_OK || size != ssize_t(sizeof(T)))
            return;
        std::memcpy(&fSavedRecord, data, sizeof(T));
        std::memcpy(&fEditedRecord, data, sizeof(T));
        UpdateValues();
    }
    T& Edited() { return fEditedRecord; }
    T& Saved() { return fSavedRecord; }

private:
    const char* fName;
    T fSavedRecord;
    T fEditedRecord;
};

// The Settings window stand-in: counts the panels' 'PrMd' notices.
class NoticeWindow : public YWindow {
public:
    NoticeWindow() : YWindow(YRect(0, 0, 100, 100), "Settings", Y_TITLED_WINDOW, 0)
    {
        Show();
        Hide();
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'PrMd')
            fNotices++;
        else
            YWindow::MessageReceived(message);
    }
    std::atomic<int32> fNotices{0};
};

// A new, empty project in its running (hidden) window.
VProjectWindow* NewProject(const std::string& path)
{
    YFile(path.c_str(), Y_CREATE_FILE | Y_READ_WRITE);
    entry_ref ref;
    if (get_ref_for_path(path.c_str(), &ref) != Y_OK)
        return nullptr;
    auto* project = new VProjectWindow(ref, true);
    project->Show();
    project->Hide();
    return project;
}

class PrefsPanelTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VSettingsStore::Open("Tavik_Prefs"), Y_OK); }
    void SetUp() override
    {
        fMessages = new VMessageWindow;
        fSettings = new NoticeWindow;
    }
    void TearDown() override
    {
        for (YWindow* window : {static_cast<YWindow*>(fMessages), static_cast<YWindow*>(fSettings)})
            if (window->Lock())
                window->Quit();
    }
    bool NoticesAre(int32 count)
    {
        return verdan_test::wait_until([&] { return fSettings->fNotices.load() == count; }, kWait);
    }

    VMessageWindow* fMessages = nullptr;
    NoticeWindow* fSettings = nullptr;
};

TEST_F(PrefsPanelTest, TheMessageWindowsFontIsLoadedEditedAndStored)
{
    VMessageWindowTarget target;
    RecordPanel<FontPrefs> panel(fSettings, "FontPrefs");
    LoadPrefsPanel(&panel, &target);
    FontPrefs shown;
    YMessage ask;
    ask.AddData("FontPrefs", kPrefsType, &shown, sizeof shown);
    target.GetPrefs(&ask);
    const void* data;
    ssize_t size;
    ASSERT_EQ(ask.FindData("FontPrefs", kPrefsType, &data, &size), Y_OK);
    EXPECT_EQ(std::memcmp(data, &panel.Saved(), sizeof(FontPrefs)), 0);
    EXPECT_FALSE(panel.IsDirty());

    // An edit makes the panel dirty (one notice); editing it back clears it
    // (another).
    const float size0 = panel.Edited().fontSize;
    panel.Edited().fontSize = size0 + 5;
    panel.ValueChanged();
    EXPECT_TRUE(panel.IsDirty());
    ASSERT_TRUE(NoticesAre(1));
    panel.Edited().fontSize = size0;
    panel.ValueChanged();
    EXPECT_FALSE(panel.IsDirty());
    ASSERT_TRUE(NoticesAre(2));

    // Revert puts the saved values back.
    panel.Edited().fontSize = 33;
    panel.ValueChanged();
    panel.Revert();
    EXPECT_EQ(panel.Edited().fontSize, size0);
    EXPECT_FALSE(panel.IsDirty());

    // Save: the window takes the font and writes it to the settings file.
    panel.Edited().fontSize = 17;
    panel.ValueChanged();
    StorePrefsPanel(&panel, &target);
    EXPECT_FALSE(panel.IsDirty());
    EXPECT_EQ(panel.Saved().fontSize, 17);
    FontPrefs stored;
    int32 length = sizeof stored;
    ASSERT_EQ(VSettingsStore::ReadData("MessageWindow", 'ferp', &stored, &length), Y_OK);
    stored.SwapBigToHost();
    EXPECT_EQ(stored.fontSize, 17);
}

TEST_F(PrefsPanelTest, AMissingRecordAndAPanelWithoutCopiesChangeNothing)
{
    // The message window holds no editor record: the panel keeps its copies.
    VMessageWindowTarget target;
    RecordPanel<EditorPrefs> panel(fSettings, "EditorPrefs");
    panel.Saved().version = 7;
    panel.Edited().version = 7;
    LoadPrefsPanel(&panel, &target);
    EXPECT_EQ(panel.Saved().version, 7);
    EXPECT_EQ(panel.Edited().version, 7);

    struct Bare : VPreferencesView {
        Bare() : VPreferencesView(nullptr, YRect(0, 0, 10, 10), "bare", 0, 0) {}
        const char* Title() override { return "Bare"; }
    } bare;
    bare.Commit();
    bare.Revert();
    bare.SetDirty(true);
    bare.ValueChanged();   // no copies: never changed
    EXPECT_FALSE(bare.IsDirty());
    EXPECT_EQ(bare.Targets(), 0u);
}

TEST_F(PrefsPanelTest, AProjectTakesItsRecordsAndTheRebuildAnswer)
{
    VProjectWindow* project = NewProject(verdan_test::root_path() + "/settings-project.proj");
    ASSERT_NE(project, nullptr);

    VProjectTarget target(project);
    RecordPanel<EditorPrefs> panel(fSettings, "EditorPrefs");
    LoadPrefsPanel(&panel, &target);
    project->Lock();
    EXPECT_EQ(std::memcmp(&panel.Saved(), &project->Model()->Editor(), sizeof(EditorPrefs)), 0);
    project->Unlock();

    panel.Edited().version += 1;
    panel.ValueChanged();
    StorePrefsPanel(&panel, &target, 0);   // after the recompile question
    project->Lock();
    EXPECT_EQ(project->Model()->Editor().version, panel.Saved().version);
    project->Unlock();
    // The project must be saved: it became dirty.
    EXPECT_TRUE(verdan_test::wait_until([&] {
        project->Lock();
        const bool dirty = project->IsDirty();
        project->Unlock();
        return dirty;
    }, kWait));
    project->Lock();
    project->Quit();
}

// Files from the Add Files panel or a drop ('AddF'): new ones join the
// project, a second copy of one is refused in the message window.
TEST_F(PrefsPanelTest, AddedFilesJoinTheProjectAndRefusalsAreListed)
{
    const std::string folder = verdan_test::root_path() + "/add-files";
    verdan_test::run_command("mkdir -p '" + folder + "'");
    VProjectWindow* project = NewProject(folder + "/adding.proj");
    ASSERT_NE(project, nullptr);
    // C files join without the build plug-ins loaded here.
    project->Lock();
    projecttest::TakeExtensionsWithoutTools(project->Model(), {"c"});
    project->Unlock();
    YMessage add('AddF');
    for (const char* name : {"one.c", "two.c"}) {
        const std::string file = folder + "/" + name;
        YFile(file.c_str(), Y_CREATE_FILE | Y_READ_WRITE);
        entry_ref fileRef;
        ASSERT_EQ(get_ref_for_path(file.c_str(), &fileRef), Y_OK);
        add.AddRef("refs", &fileRef);
    }
    project->PostMessage(&add);
    const auto files = [&] {
        project->Lock();
        const int32 count = project->Model()->CountFileLines();
        project->Unlock();
        return count;
    };
    ASSERT_TRUE(verdan_test::wait_until([&] { return files() == 2; }, kWait));

    // The same file again: refused, said in the message window.
    YMessage again('AddF');
    entry_ref one;
    ASSERT_EQ(get_ref_for_path((folder + "/one.c").c_str(), &one), Y_OK);
    again.AddRef("refs", &one);
    project->PostMessage(&again);
    ASSERT_TRUE(verdan_test::wait_until([&] {
        for (const VMessageWindow::Item& item : fMessages->AllItems())
            if (item.text.find("it's already in the project.") != std::string::npos)
                return true;
        return false;
    }, kWait));
    EXPECT_EQ(files(), 2);
    project->Lock();
    project->Quit();
}

}  // namespace
