// The Settings window and its Editor and Font panels. In process: the panels
// drawn against the goldens at 8 and 32 bits, the Font menu against what
// fc-list says is installed, the panels' change tracking as a table. Across
// processes: Tavik's Settings window driven with the display controls, each
// panel saved into the New Projects records of the settings file (read
// back with attrtool), and the ask-to-save question on leaving a panel and
// closing the window.

#include "PanelHost.h"
#include "SettingsWindowFixture.h"
#include "testing/PngGolden.h"
#include "VEditorView.h"
#include "VFontView.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "InterfaceDefs.h"
#include "DisplayControl.h"
#include "Font.h"
#include "Menu.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "RadioButton.h"
#include "CheckBox.h"
#include "YMessage.h"

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

using namespace settings_test;



YMessage WithRecord(const char* name, const void* data, size_t size)
{
    YMessage message;
    message.AddData(name, kPrefsType, data, ssize_t(size));
    return message;
}

TEST(SettingsPanels, DrawnAsTheGoldens)
{
    const struct {
        color_space space;
        const char* suffix;
    } depths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};
    for (const auto& depth : depths) {
        SCOPED_TRACE(depth.suffix);
        {
            PanelHost host(depth.space);
            ASSERT_TRUE(host.bitmap.IsValid());
            VEditorView* panel = host.Add<VEditorView>();
            EditorPrefs prefs;
            DefaultEditorPrefs(&prefs);
            prefs.useDocumentFont = false;
            prefs.useProjectFont = true;
            prefs.useAppFont = false;
            YMessage message = WithRecord("EditorPrefs", &prefs, sizeof prefs);
            host.Show(panel, &message);
            EXPECT_TRUE(CompareWithGolden(host.bitmap, std::string("editor_panel_") + depth.suffix));
        }
        {
            PanelHost host(depth.space);
            VFontView* panel = host.Add<VFontView>();
            FontPrefs prefs;
            DefaultFontPrefs(&prefs);
            prefs.fontSize = 14;
            prefs.tabWidth = 8;
            prefs.autoIndent = true;
            YMessage message = WithRecord("FontPrefs", &prefs, sizeof prefs);
            host.Show(panel, &message);
            EXPECT_TRUE(CompareWithGolden(host.bitmap, std::string("font_panel_") + depth.suffix));
        }
    }
}

// fc-list's scalable fonts, "family style" by their first names.
std::set<std::string> InstalledFonts()
{
    std::set<std::string> fonts;
    std::istringstream lines(run_command("fc-list :scalable=true family style"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(":style=");
        if (colon == std::string::npos)
            continue;
        std::string family = line.substr(0, colon);
        std::string style = line.substr(colon + 7);
        family = family.substr(0, family.find(','));
        style = style.substr(0, style.find(','));
        if (family.size() <= Y_FONT_FAMILY_LENGTH && style.size() <= Y_FONT_STYLE_LENGTH)
            fonts.insert(family + " " + style);
    }
    return fonts;
}

YMenu* FontMenu(VFontView* panel)
{
    for (YView* box = panel->ChildAt(0); box != nullptr; box = nullptr)
        for (int32 i = 0; i < box->CountChildren(); i++)
            if (auto* field = dynamic_cast<YMenuField*>(box->ChildAt(i)); field != nullptr
                && std::strcmp(field->Label(), "Font") == 0)
                return field->Menu();
    return nullptr;
}

TEST(SettingsPanels, TheFontMenuListsWhatFcListFinds)
{
    const std::set<std::string> installed = InstalledFonts();
    ASSERT_FALSE(installed.empty());
    PanelHost host(Y_RGB32);
    VFontView* panel = host.Add<VFontView>();
    YMenu* menu = FontMenu(panel);
    ASSERT_NE(menu, nullptr);
    std::set<std::string> items;
    for (int32 i = 0; i < menu->CountItems(); i++)
        items.insert(menu->ItemAt(i)->Label());
    EXPECT_EQ(items, installed);
    EXPECT_EQ(size_t(menu->CountItems()), items.size());   // each font once

    // A family that is not installed marks the fixed font; the record keeps
    // its names.
    FontPrefs prefs;
    DefaultFontPrefs(&prefs);
    std::strcpy(prefs.fontFamily, "No Such Family");
    std::strcpy(prefs.fontStyle, "Regular");
    prefs.fontSize = 30;
    YMessage message = WithRecord("FontPrefs", &prefs, sizeof prefs);
    host.bitmap.Lock();
    panel->SetData(&message);
    font_family family;
    font_style style;
    yeb_fixed_font->GetFamilyAndStyle(&family, &style);
    ASSERT_NE(menu->FindMarked(), nullptr);
    EXPECT_EQ(std::string(menu->FindMarked()->Label()), std::string(family) + " " + style);
    EXPECT_STREQ(panel->Edited().fontFamily, "No Such Family");
    // 30 points is out of the menu's range: shown as 12, a change.
    EXPECT_EQ(panel->Edited().fontSize, 12.0f);
    EXPECT_FALSE(panel->IsDirty());
    panel->ValueChanged();
    EXPECT_TRUE(panel->IsDirty());
    host.bitmap.Unlock();
}

// A record of the wrong length (a corrupt or foreign block) is refused:
// the panel keeps its copies rather than reading past the data.
TEST(SettingsPanels, ARecordOfAnotherLengthIsLeftAlone)
{
    PanelHost host(Y_RGB32);
    VFontView* font = host.Add<VFontView>();
    VEditorView* editor = host.Add<VEditorView>();
    const FontPrefs fontBefore = font->Edited();
    const EditorPrefs editorBefore = editor->Edited();
    const char shortRecord[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    YMessage fontMessage = WithRecord("FontPrefs", shortRecord, sizeof shortRecord);
    YMessage editorMessage = WithRecord("EditorPrefs", shortRecord, sizeof shortRecord);
    host.bitmap.Lock();
    font->SetData(&fontMessage);
    editor->SetData(&editorMessage);
    EXPECT_EQ(std::memcmp(&font->Edited(), &fontBefore, sizeof fontBefore), 0);
    EXPECT_EQ(std::memcmp(&editor->Edited(), &editorBefore, sizeof editorBefore), 0);
    host.bitmap.Unlock();
}

TEST(SettingsPanels, EditorChoicesAndTheDirtyFlag)
{
    const struct {
        bool loaded[3];
        int click;   // the button clicked, -1 for none
        int shownOn;   // the button shown on after loading, -1 for none
        bool dirty;
    } cases[] = {
        {{false, false, false}, -1, -1, false},
        {{false, false, false}, 2, -1, true},
        {{true, true, false}, -1, 0, false},
        {{true, true, false}, 0, 0, true},   // both bytes rewritten: only the first stays
        {{false, true, false}, 1, 1, false},   // clicking the loaded one changes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loaded[0] << c.loaded[1] << c.loaded[2] << " click " << c.click);
        PanelHost host(Y_RGB32);
        VEditorView* panel = host.Add<VEditorView>();
        EditorPrefs prefs;
        DefaultEditorPrefs(&prefs);
        prefs.useDocumentFont = c.loaded[0];
        prefs.useProjectFont = c.loaded[1];
        prefs.useAppFont = c.loaded[2];
        YMessage message = WithRecord("EditorPrefs", &prefs, sizeof prefs);
        host.bitmap.Lock();
        panel->SetData(&message);
        panel->Commit();
        std::vector<YRadioButton*> buttons;
        for (int32 i = 0; i < panel->ChildAt(0)->CountChildren(); i++)
            if (auto* button = dynamic_cast<YRadioButton*>(panel->ChildAt(0)->ChildAt(i)))
                buttons.push_back(button);
        ASSERT_EQ(buttons.size(), 3u);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(buttons[size_t(i)]->Value() != 0, i == c.shownOn) << i;
        if (c.click >= 0) {
            buttons[size_t(c.click)]->SetValue(1);
            YMessage click('RBCl');
            panel->MessageReceived(&click);
            const bool* bytes[3] = {&panel->Edited().useDocumentFont, &panel->Edited().useProjectFont,
                &panel->Edited().useAppFont};
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(*bytes[i], i == c.click) << i;
        }
        EXPECT_EQ(panel->IsDirty(), c.dirty);
        panel->Revert();
        EXPECT_FALSE(panel->IsDirty());
        host.bitmap.Unlock();
    }
}

// ---- Tavik's Settings window across processes ----


TEST_F(SettingsWindowTest, EachPanelSavesIntoTheNewProjectsRecords)
{
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    EXPECT_FALSE(Enabled("Save"));
    EXPECT_FALSE(Enabled("Revert"));
    EXPECT_TRUE(Enabled("FactorySettings"));
    ExpectGoldens(fWindow.id, "settings_window");
    ASSERT_TRUE(switch_screen("800x600x32"));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);

    // Editor: the project's font settings, saved.
    ASSERT_EQ(fControl.Click(Center("rb1", 1)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    std::string editor;
    ASSERT_TRUE(wait_until([&] {
        editor = Record("EditorPrefs");
        return editor.size() == 20 && editor[5] == 1;
    }, kWait)) << editor.size();
    EXPECT_EQ(editor[4], 0);
    EXPECT_EQ(editor[6], 0);
    ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));

    // Font: Auto Indent turned over and saved.
    const std::string before = Record("FontPrefs");
    ASSERT_EQ(before.size(), 144u);
    ClickLine(2);
    ASSERT_TRUE(wait_until([&] { return Shown("fontview"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("autoindent")), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);   // Save is the default button
    std::string font;
    ASSERT_TRUE(wait_until([&] {
        font = Record("FontPrefs");
        return font.size() == 144 && font[12] != before[12];
    }, kWait));
    EXPECT_EQ(font.substr(16), before.substr(16));   // the names as they were
}

// Each panel, as the list shows it, with every label whole.
TEST_F(SettingsWindowTest, EveryPanelShowsItsLabelsWhole)
{
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    // The list's lines below the headings Editor (0), General (4),
    // Project (8), Language (11), Code Generation (13) and Linker (15).
    for (int line : {1, 2, 3, 5, 6, 7, 9, 10, 12, 14, 16}) {
        SCOPED_TRACE(line);
        ClickLine(line);
        ViewInfo list;
        ASSERT_TRUE(wait_until([&] { return Find("listview", 0, &list) && list.value == std::to_string(line); },
            kWait));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        // Also the Target panel's column headings, one of which is wider
        // than its column in this system's font.
        EXPECT_TRUE(labels_fit(fControl, fWindow));
    }
}

TEST_F(SettingsWindowTest, ADirtyPanelIsAskedAbout)
{
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("rb1", 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));

    // Leaving the panel: Cancel keeps it shown and dirty.
    ClickLine(2);
    Answer("Save changes to this preferences panel?", "Cancel");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(Shown("editorview"));
    EXPECT_FALSE(Shown("fontview"));
    EXPECT_TRUE(Enabled("Save"));

    // Closing the window: Cancel keeps it open.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    Answer("Save changes to this preferences panel?", "Cancel");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(Enabled("Save"));

    // Don't Save: the panel reverts, nothing is stored, the window hides.
    const std::string stored = Record("EditorPrefs");
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    Answer("Save changes to this preferences panel?", "Don't Save");
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::none_of(windows.begin(), windows.end(),
            [&](const WindowInfo& w) { return w.id == fWindow.id && !w.hidden; });
    }, kWait));
    EXPECT_EQ(Record("EditorPrefs"), stored);
}

// Enter in the question about a dirty panel saves it, as in the text
// windows' question; it threw the edits away.
TEST_F(SettingsWindowTest, EnterInTheDirtyPanelQuestionSaves)
{
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("rb1", 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(window_showing(fControl, "Save changes to this preferences panel?", kWait, true));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] {
        const std::string editor = Record("EditorPrefs");
        return editor.size() == 20 && editor[6] == 1;
    }, kWait)) << Record("EditorPrefs").size();
}

// Escape in that question is its Cancel: the window stays with the panel
// shown and dirty.
TEST_F(SettingsWindowTest, EscapeInTheDirtyPanelQuestionCancels)
{
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("rb1", 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    const std::string stored = Record("EditorPrefs");
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(key_answers_alert(fControl, "Save changes to this preferences panel?", Y_ESCAPE_KEY, kWait));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    bool listed = false;
    Active(fWindow.id, &listed);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(Shown("editorview"));
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_EQ(Record("EditorPrefs"), stored);
}

TEST_F(SettingsWindowTest, QuittingWithADirtyNewProjectsPanelAsks)
{
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("rb1", 1)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    WindowInfo untitled;
    ASSERT_EQ(fControl.WaitForWindow("Untitled 1", kWait, &untitled), Y_OK);
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(untitled, {"File", "Quit"}, &error), Y_OK) << error;
    // Cancel: Tavik stays, the panel still dirty.
    Answer("Save changes to this preferences panel?", "Cancel");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_NE(wait_team(fTeam, 0), Y_OK);
    // Save, the default button, stores what the question guarded.
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        const std::string editor = Record("EditorPrefs");
        return editor.size() == 20 && editor[5] == 1;
    }, kWait));
}

TEST_F(SettingsWindowTest, TheFontOfTheMessageWindowIsSavedThere)
{
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ClickLine(2);
    ASSERT_TRUE(wait_until([&] { return Shown("fontview"); }, kWait));
    Pick(0, "applyto", "Message Window");
    Pick(2, "sizemenu", "16");
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    // The message window's record, big-endian: the size at byte 4.
    std::string record;
    ASSERT_TRUE(wait_until([&] {
        record = Record("MessageWindow");
        return record.size() == 144 && record.substr(4, 4) == std::string("\x41\x80\x00\x00", 4);
    }, kWait)) << record.size();
    // The Editor panel does not apply to the message window: it edits New
    // Projects then.
    ClickLine(1);
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("rb1", 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        const std::string editor = Record("EditorPrefs");
        return editor.size() == 20 && editor[6] == 1 && editor[4] == 0;
    }, kWait));
    // New Projects' font, written with them, is not the message window's.
    const std::string newProjects = Record("FontPrefs");
    ASSERT_EQ(newProjects.size(), 144u);
    EXPECT_NE(newProjects.substr(4, 4), record.substr(4, 4));
}


// Change Binding as it opens on Select All, at 32 and at 8 bits.
TEST_F(SettingsWindowTest, ChangeBindingDrawnAsTheGoldens)
{
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ClickLine(6);
    ASSERT_TRUE(wait_until([&] { return Shown("keybindingview"); }, kWait));
    WindowInfo binding;
    OpenBindingRow(1, 8, &binding);
    // Dragged by its tab below the Settings window, so that only the
    // desktop shows beside the tab.
    const float drop = fWindow.frame.bottom + 30 - binding.frame.top;
    ASSERT_EQ(fControl.Drag(YPoint(binding.frame.left + 40, binding.frame.top - 8),
                  YPoint(binding.frame.left + 40, binding.frame.top - 8 + drop)),
        Y_OK);
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == binding.id && w.frame.top > fWindow.frame.bottom + 20) {
                binding = w;
                return true;
            }
        return false;
    }, kWait));
    ExpectGoldens(binding.id, "change_binding");
}

// Select All given Command+J in Change Binding, saved: the bindings in force
// change, and the keystroke selects the text of a text window. A key that
// is already bound is refused with the alert naming both commands.
TEST_F(SettingsWindowTest, AChangedBindingWorksInATextWindow)
{
    WindowInfo untitled;
    ASSERT_EQ(fControl.WaitForWindow("Untitled 1", kWait, &untitled), Y_OK);
    ASSERT_EQ(fControl.Activate(untitled), Y_OK);
    ASSERT_TRUE(ActiveTitled("Untitled 1", &untitled));
    ASSERT_EQ(fControl.Type("hello"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return TextOf(untitled) == "hello"; }, kWait));
    const std::string before = Record("KBind");
    // Command+J selects nothing yet.
    ASSERT_EQ(fControl.PressKey(0x42 /* j */, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(untitled), Y_OK);
    const std::string typed = TextOf(untitled);
    const std::string end = std::to_string(typed.size());
    ASSERT_EQ(TextSelection(untitled), end + "," + end);

    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
    ClickLine(6);
    ASSERT_TRUE(wait_until([&] { return Shown("keybindingview"); }, kWait));
    // "Edit Menu" is the second group; "Select All" its seventh row.
    WindowInfo binding;
    OpenBindingRow(1, 8, &binding);

    // Command+S is Save's: refused, nothing changes.
    ASSERT_EQ(fControl.PressKey(0x3d /* s */, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(binding), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(binding, &views, nullptr, DisplayControl::kWholeTexts, "OK"), Y_OK);
    ASSERT_FALSE(views.empty());
    ASSERT_EQ(fControl.Click(Middle(binding, views[0])), Y_OK);
    Answer("Couldn't assign a binding to \u201cSelect All\u201d because the binding you entered is already "
           "assigned to the command \u201cSave\u201d.",
        "OK");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_FALSE(Enabled("Save"));

    // Command+J is free.
    ASSERT_EQ(fControl.Activate(binding), Y_OK);
    ASSERT_TRUE(ActiveTitled("Change Binding", &binding));
    ASSERT_EQ(fControl.PressKey(0x42 /* j */, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(binding), Y_OK);
    ASSERT_EQ(fControl.Click(Middle(binding, views[0])), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Close(binding), Y_OK);
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        const std::string now = Record("KBind");
        return !now.empty() && now != before;
    }, kWait));

    // The text window takes the new key.
    ASSERT_EQ(fControl.Activate(untitled), Y_OK);
    ASSERT_TRUE(ActiveTitled("Untitled 1", &untitled));
    ASSERT_EQ(TextSelection(untitled), end + "," + end);
    ASSERT_EQ(fControl.PressKey(0x42 /* j */, Y_COMMAND_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return TextSelection(untitled) == "0," + end; }, kWait)) << TextSelection(untitled);
}

// A colour dragged from another team onto the Comments row of Syntax
// Styling, saved for New Projects: the record holds it, and an open text
// window draws its comments in it.
TEST_F(SettingsWindowTest, AColourDroppedOnASyntaxStylingRow)
{
    const std::string source = root_path() + "/boot/home/colour.c";
    ASSERT_EQ(run_shell("mkdir -p '" + root_path() + "/boot/home' && printf 'int a; /* commented text here */\\n' > '"
                  + source + "'").status,
        0);
    ASSERT_GE(start_team(kTavik, {source}), 0);
    WindowInfo text;
    ASSERT_EQ(fControl.WaitForWindow("colour.c", kWait, &text), Y_OK);
    team_id colours = start_team(bin_path("settings_color_source"), {"200", "0", "200"});
    ASSERT_GE(colours, 0);
    WindowInfo source_window;
    ASSERT_EQ(fControl.WaitForWindow("Colour Source", kWait, &source_window), Y_OK);
    ASSERT_EQ(fControl.Sync(source_window), Y_OK);

    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
    ClickLine(3);
    ASSERT_TRUE(wait_until([&] { return Shown("syntaxview"); }, kWait));
    ViewInfo swatch, row;
    std::vector<ViewInfo> sourceViews;
    ASSERT_EQ(fControl.ListViews(source_window, &sourceViews, nullptr, 0, "swatch"), Y_OK);
    ASSERT_FALSE(sourceViews.empty());
    ASSERT_TRUE(Find("Comments", 0, &row));
    // A press on a window in the back only brings it forward.
    ASSERT_EQ(fControl.Activate(source_window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Active(source_window.id); }, kWait));
    ASSERT_EQ(fControl.Sync(source_window), Y_OK);
    ASSERT_EQ(fControl.Drag(Middle(source_window, sourceViews[0]), In(fWindow, row, 30, row.frame.Height() / 2)),
        Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    // Big-endian record: the entries from byte 8, 136 each; the colour after
    // the size.
    std::string record;
    ASSERT_TRUE(wait_until([&] {
        record = Record("SyntaxPrefs");
        return record.size() == 688 && record.substr(8 + 136 + 4, 3) == std::string("\xc8\x00\xc8", 3);
    }, kWait)) << record.size();
    EXPECT_EQ(record.substr(8 + 4, 3), std::string("\x00\x00\x00", 3));   // Text stays black

    // The comment is drawn in the dropped colour.
    EXPECT_TRUE(wait_until([&] {
        Screenshot shot;
        if (fControl.TakeScreenshot(text.id, &shot) != Y_OK)
            return false;
        int found = 0;
        for (size_t i = 0; i + 3 < shot.pixels.size(); i += 4)
            if (shot.pixels[i] == 200 && shot.pixels[i + 1] == 0 && shot.pixels[i + 2] == 200)
                found++;
        return found > 20;
    }, kWait));
    stop_team(colours);
}

// Each panel's change saved for New Projects lands in its record of the
// settings file; Revert Panel takes an unsaved change back.
TEST_F(SettingsWindowTest, EveryPanelSavesItsRecord)
{
    struct Case {
        int line;
        const char* panel;
        const char* record;
        std::function<void()> change;
        std::function<bool(const std::string&)> stored;
    };
    auto clickNamed = [&](const char* name, int index) {
        ASSERT_EQ(fControl.Click(Center(name, index)), Y_OK);
    };
    const Case cases[] = {
        {5, "buildextras", "BuildExtrasPrefs", [&] { Pick(0, "compilesmenu", "3", "compilesbar"); },
            [](const std::string& r) { return r.size() == 8 && r.substr(4) == std::string("\0\0\0\3", 4); }},
        {7, "colorsview", "AppEditorPrefs", [&] { clickNamed("balance", 2); },   // Sort function popup
            [](const std::string& r) { return r.size() == 24 && r[18] == 1; }},
        {9, "accesspathsview", "AccessPathsPrefs", [&] { clickNamed("includer", 0); },
            [](const std::string& r) { return r.size() == 16 && r[4] == 1; }},
        {10, "targetview", "Target", [&] {
             ViewInfo list;
             ASSERT_TRUE(FindAfter(fWindow, "targetview", "listview", &list));
             ASSERT_EQ(fControl.Click(In(fWindow, list, 40, 5)), Y_OK);
             ASSERT_TRUE(wait_until([&] { return Enabled("add") || true; }, kWait));
             int removes = 0;
             for (const ViewInfo& v : Views(fWindow))
                 if (v.name == "add" && !v.hidden && removes++ == 2)
                     ASSERT_EQ(fControl.Click(Middle(fWindow, v)), Y_OK);
         },
            [](const std::string& r) { return r.size() == 76 && r.substr(4, 4) == std::string("\0\0\0\x19", 4); }},
    };
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        const std::string before = Record(c.record);
        ClickLine(c.line);
        if (!wait_until([&] { return Shown(c.panel); }, kWait)) {
            Screenshot shot;
            fControl.TakeScreenshot(fWindow.id, &shot);
            DisplayControl::WritePNG(shot, "/tmp/idesettings-debug.png");
            FAIL() << "panel not shown";
        }
        ASSERT_FALSE(Enabled("Save"));
        // Changed, then taken back with Revert Panel.
        c.change();
        ASSERT_TRUE(wait_until([&] { return Enabled("Save") && Enabled("Revert"); }, kWait));
        ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
        ASSERT_EQ(fControl.Click(Center("Revert")), Y_OK);
        ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));
        EXPECT_EQ(Record(c.record), before);
        // Changed again and saved.
        c.change();
        ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
        ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
        ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
        std::string stored;
        EXPECT_TRUE(wait_until([&] {
            stored = Record(c.record);
            return c.stored(stored);
        }, kWait)) << stored.size();
        ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));
    }
}


// A text window and a project whose unsaved settings the Settings window
// edits ask before they close: Cancel keeps them, the answer closes them,
// and the Settings window turns to another target.
TEST_F(SettingsWindowTest, ClosingATargetAsksAboutItsSettings)
{
    // The text window's font.
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    ClickLine(2);
    ASSERT_TRUE(wait_until([&] { return Shown("fontview"); }, kWait));
    Pick(0, "applyto", "Untitled 1");
    Pick(2, "sizemenu", "16");
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    WindowInfo untitled;
    ASSERT_EQ(fControl.WaitForWindow("Untitled 1", kWait, &untitled), Y_OK);
    ASSERT_EQ(fControl.Close(untitled), Y_OK);
    Answer("Save changes to this preferences panel?", "Cancel");
    ASSERT_EQ(fControl.Sync(untitled), Y_OK);
    EXPECT_TRUE(Listed(fControl, untitled.id));
    ASSERT_EQ(fControl.Close(untitled), Y_OK);
    Answer("Save changes to this preferences panel?", "Don't Save");
    EXPECT_TRUE(wait_until([&] { return !Listed(fControl, untitled.id); }, kWait));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    ViewInfo applyTo;
    EXPECT_TRUE(wait_until([&] { return Find("applytobar", 0, &applyTo) && applyTo.text == "New Projects"; }, kWait))
        << applyTo.text;
    EXPECT_FALSE(Enabled("Save"));

    // A project's Editor settings.
    for (const char* folder : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp",
             "/boot/develop/headers/posix", "/boot/develop/lib", "/boot/verdan/system/lib", "/boot/home/pj"})
        run_command("mkdir -p '" + system_path(folder) + "'");
    const std::string folder = system_path("/boot/home/pj");
    ASSERT_EQ(run_shell("printf 'int main(void) { return 0; }\\n' > '" + folder + "/main.c'").status, 0);
    int status = 0;
    const std::string out = run_command(
        "cd '" + folder + "' && '" + std::string(VERDAN_BINARY_DIR) + "/Tavik/tavikproject' new pj.proj main.c 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_GE(start_team(kTavik, {folder + "/pj.proj"}), 0);
    WindowInfo project;
    ASSERT_EQ(fControl.WaitForWindow("pj.proj", kWait, &project), Y_OK);
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
    ClickLine(1);
    ASSERT_TRUE(wait_until([&] { return Shown("editorview"); }, kWait));
    Pick(0, "applyto", "Current Project");
    ASSERT_TRUE(wait_until([&] { return Find("applytobar", 0, &applyTo) && applyTo.text == "Current Project"; },
        kWait));
    ViewInfo radio;
    int on = -1;
    for (int i = 0; i < 3; i++)
        if (Find("rb1", i, &radio) && radio.value == "1")
            on = i;
    ASSERT_EQ(fControl.Click(Center("rb1", on == 0 ? 1 : 0)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));
    ASSERT_EQ(fControl.Close(project), Y_OK);
    Answer("Save changes to this preferences panel?", "Cancel");
    ASSERT_EQ(fControl.Sync(project), Y_OK);
    EXPECT_TRUE(Listed(fControl, project.id));
    ASSERT_EQ(fControl.Close(project), Y_OK);
    Answer("Save changes to this preferences panel?", "Save");
    EXPECT_TRUE(wait_until([&] { return !Listed(fControl, project.id); }, kWait));
    EXPECT_TRUE(wait_until([&] { return Find("applytobar", 0, &applyTo) && applyTo.text == "New Projects"; }, kWait))
        << applyTo.text;
}

// The Target panel saved into the current project asks first whether the
// sources may need recompiling: Cancel stores nothing and keeps the panel
// dirty, OK stores the rows, and the project written at close holds them.
TEST_F(SettingsWindowTest, TheTargetPanelAsksBeforeARecompile)
{
    for (const char* folder : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp",
             "/boot/develop/headers/posix", "/boot/develop/lib", "/boot/verdan/system/lib", "/boot/home/rc"})
        run_command("mkdir -p '" + system_path(folder) + "'");
    const std::string folder = system_path("/boot/home/rc");
    const std::string projectFile = folder + "/rc.proj";
    ASSERT_EQ(run_shell("printf 'int main(void) { return 0; }\\n' > '" + folder + "/main.c'").status, 0);
    int status = 0;
    const std::string out = run_command(
        "cd '" + folder + "' && '" + std::string(VERDAN_BINARY_DIR) + "/Tavik/tavikproject' new rc.proj main.c 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    const std::string made = run_command("cat '" + projectFile + "'");
    ASSERT_GE(start_team(kTavik, {projectFile}), 0);
    WindowInfo project;
    ASSERT_EQ(fControl.WaitForWindow("rc.proj", kWait, &project), Y_OK);
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
    ClickLine(10);
    ASSERT_TRUE(wait_until([&] { return Shown("targetview"); }, kWait));
    Pick(0, "applyto", "Current Project");
    ViewInfo applyTo;
    ASSERT_TRUE(wait_until([&] { return Find("applytobar", 0, &applyTo) && applyTo.text == "Current Project"; },
        kWait));

    // The first row removed: the panel is dirty.
    ViewInfo list;
    ASSERT_TRUE(wait_until([&] { return FindAfter(fWindow, "targetview", "listview", &list); }, kWait));
    ASSERT_EQ(fControl.Click(In(fWindow, list, 60, LineHeight() / 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        ViewInfo remove;
        return Find("add", 2, &remove) && !remove.disabled;
    }, kWait));
    ASSERT_EQ(fControl.Click(Center("add", 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Enabled("Save"); }, kWait));

    const char* question = "Changes in this preferences panel may require that sources be recompiled -- Proceed?";
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    Answer(question, "Cancel");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_TRUE(Enabled("Revert"));
    // Escape is its Cancel too.
    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    ASSERT_TRUE(key_answers_alert(fControl, question, Y_ESCAPE_KEY, kWait));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_TRUE(Enabled("Revert"));

    ASSERT_EQ(fControl.Click(Center("Save")), Y_OK);
    Answer(question, "OK");
    ASSERT_TRUE(wait_until([&] { return !Enabled("Save"); }, kWait));
    EXPECT_FALSE(Enabled("Revert"));

    // Closing the project asks nothing more and writes the changed rows.
    ASSERT_EQ(fControl.Close(project), Y_OK);
    EXPECT_TRUE(wait_until([&] { return !Listed(fControl, project.id); }, kWait));
    EXPECT_TRUE(wait_until([&] {
        const std::string now = run_command("cat '" + projectFile + "'");
        return !now.empty() && now != made;
    }, kWait));
}

// Change Binding tried live: real keys from xdotool into an Xvfb server, the
// binding saved, then used in the text window; a screenshot kept.
TEST(SettingsLive, ABindingChangedWithXdotool)
{
    forget_settings();
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "800x600", &display));
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    DisplayControl control;
    WindowInfo untitled, settings, binding;
    team_id tavik;
    ASSERT_TRUE(start_with_window(control, kTavik, {}, "Untitled 1", kWait, &tavik, &untitled));
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    auto xdo = [&](const std::string& args) { return Xdo(display, args); };
    auto view = [&](const WindowInfo& w, const char* name, ViewInfo* found) { return ShownView(control, w, name, found); };
    auto click = [&](const WindowInfo& w, const ViewInfo& v, float dx, float dy) {
        return XClick(display, id, w, v, dx, dy);
    };
    ASSERT_TRUE(xdo("type --window " + id + " hello"));
    std::string error;
    ASSERT_EQ(control.ChooseMenu(untitled, {"Window", "Settings"}, &error), Y_OK) << error;
    ASSERT_EQ(control.WaitForWindow("Settings", kWait, &settings), Y_OK);
    ASSERT_EQ(control.Sync(settings), Y_OK);
    // The panel list: the second row by the pointer, then four rows down
    // to Key Bindings.
    ViewInfo list;
    ASSERT_TRUE(view(settings, "listview", &list));
    ASSERT_TRUE(click(settings, list, 40, 20));
    for (int i = 0; i < 5; i++) {
        control.Sync(settings);
        ASSERT_TRUE(xdo("key --window " + id + " Down"));
    }
    ViewInfo panel;
    ASSERT_TRUE(wait_until([&] { return view(settings, "keybindingview", &panel); }, kWait));
    // Edit Menu opened by its triangle, Select All by the keys and Return.
    std::vector<ViewInfo> views;
    control.ListViews(settings, &views, nullptr, DisplayControl::kWholeTexts);
    bool after = false;
    for (const ViewInfo& v : views) {
        if (v.name == "keybindingview")
            after = true;
        else if (after && v.name == "listview") {
            list = v;
            break;
        }
    }
    font_height h;
    yeb_plain_font->GetHeight(&h);
    const float line = std::ceil(h.ascent + h.descent + h.leading);
    ASSERT_TRUE(click(settings, list, 6, line + 5));
    control.Sync(settings);
    ASSERT_TRUE(click(settings, list, 60, line + 5));
    for (int i = 0; i < 7; i++) {
        control.Sync(settings);
        ASSERT_TRUE(xdo("key --window " + id + " Down"));
    }
    control.Sync(settings);
    ASSERT_TRUE(xdo("key --window " + id + " Return"));
    ASSERT_EQ(control.WaitForWindow("Change Binding", kWait, &binding), Y_OK);
    ASSERT_EQ(control.Sync(binding), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> all;
        control.ListWindows(&all);
        return std::any_of(all.begin(), all.end(), [&](const WindowInfo& w) { return w.id == binding.id && w.active; });
    }, kWait));
    // The command key of this display is Alt.
    ASSERT_TRUE(xdo("key --window " + id + " alt+j"));
    control.Sync(binding);
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Screenshot shot;
    ASSERT_TRUE(photograph_x_window(x, Window(std::stoul(id)), &shot));
    EXPECT_EQ(DisplayControl::WritePNG(shot, (std::string(VERDAN_BINARY_DIR) + "/Testing/change-binding-live.png").c_str()),
        Y_OK);
    ViewInfo apply;
    ASSERT_TRUE(view(binding, "OK", &apply));
    ASSERT_TRUE(click(binding, apply, 10, 8));
    ViewInfo save;
    EXPECT_TRUE(wait_until([&] { return view(settings, "Save", &save) && !save.disabled; }, kWait));
    ASSERT_EQ(control.Close(binding), Y_OK);
    ASSERT_EQ(control.Activate(settings), Y_OK);
    control.Sync(settings);
    ASSERT_TRUE(click(settings, save, 10, 8));
    EXPECT_TRUE(wait_until([&] { return view(settings, "Save", &save) && save.disabled; }, kWait));
    // Used in the text window.
    ASSERT_EQ(control.Activate(untitled), Y_OK);
    control.Sync(untitled);
    ASSERT_TRUE(xdo("key --window " + id + " alt+j"));
    EXPECT_TRUE(wait_until([&] {
        ViewInfo text;
        return view(untitled, "text", &text) && text.value == "0," + std::to_string(text.text.size())
            && !text.text.empty();
    }, kWait));
    XCloseDisplay(x);
    stop_team(tavik);
}

TEST(SettingsLive, SavedWithXdotoolUnderXvfb)
{
    forget_settings();
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "800x600", &display));
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    DisplayControl control;
    WindowInfo untitled, settings;
    team_id tavik;
    ASSERT_TRUE(start_with_window(control, kTavik, {}, "Untitled 1", kWait, &tavik, &untitled));
    std::string error;
    ASSERT_EQ(control.ChooseMenu(untitled, {"Window", "Settings"}, &error), Y_OK) << error;
    ASSERT_EQ(control.WaitForWindow("Settings", kWait, &settings), Y_OK);
    ASSERT_EQ(control.Sync(settings), Y_OK);
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    // A real click on "Use 'New Projects' font settings", then Return saves.
    std::vector<ViewInfo> views;
    ASSERT_EQ(control.ListViews(settings, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    YPoint at;
    int seen = 0;
    for (const ViewInfo& v : views)
        if (v.name == "rb1" && !v.hidden && seen++ == 2)
            at = YPoint(settings.frame.left + v.frame.left + 10, settings.frame.top + (v.frame.top + v.frame.bottom) / 2);
    ASSERT_NE(at, YPoint());
    EXPECT_EQ(x_click(display, id, at), 0);
    EXPECT_TRUE(wait_until([&] {
        std::vector<ViewInfo> now;
        control.ListViews(settings, &now, nullptr, DisplayControl::kWholeTexts, "Save");
        return !now.empty() && !now[0].disabled;
    }, kWait));
    EXPECT_EQ(run_shell("DISPLAY=" + display + " xdotool key --window " + id + " Return").status, 0);
    const std::string file = [] {
        std::string found;
        wait_until([&] {
            found = run_command("find '" + root_path() + "/boot' -name Tavik_Prefs -type f | head -1 | tr -d '\\n'");
            return !found.empty();
        }, kWait);
        return found;
    }();
    EXPECT_TRUE(wait_until([&] {
        const std::string editor = run_command(bin_path("attrtool") + " read '" + file + "' EditorPrefs --raw");
        return editor.size() == 20 && editor[6] == 1;
    }, kWait));
    // What the X server shows, kept for a look.
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Screenshot shot;
    ASSERT_TRUE(photograph_x_window(x, Window(std::stoul(id)), &shot));
    XCloseDisplay(x);
    EXPECT_EQ(DisplayControl::WritePNG(shot, (std::string(VERDAN_BINARY_DIR) + "/Testing/settings-live.png").c_str()), Y_OK);
    stop_team(tavik);
}

}  // namespace
