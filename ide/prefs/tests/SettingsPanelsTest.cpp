// The Settings panels beyond Editor and Font, in process: each drawn against
// the goldens at 8 and 32 bits, their loaded states as tables, the change
// tracking of their controls, the box control's rows, the Targets panel's
// sorted rows and buttons, and the dialog lists' item records.

#include "PanelHost.h"
#include "testing/PngGolden.h"
#include "VAccessPathsView.h"
#include "VBuildExtras.h"
#include "VBindingWindow.h"
#include "VBoxControl.h"
#include "VKeyBindingView.h"
#include "VDialogLists.h"
#include "VEditorColorsPrefsView.h"
#include "VSyntaxStylePrefsView.h"
#include "VTargetView.h"

#include "Bitmap.h"
#include "Button.h"
#include "CheckBox.h"
#include "RadioButton.h"
#include "ColorControl.h"
#include "Font.h"
#include "Gallery.h"
#include "Menu.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "TextControl.h"
#include "Directory.h"
#include "File.h"
#include "NodeInfo.h"
#include "YMallocIO.h"
#include "YMessage.h"

#include <testing/FileSizeCap.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {


// Packs the raw bytes of a plain record under its name with kPrefsType, the form that the panels'
// SetData takes. The size comes from the static type of the argument, so a pointer passed here
// would be stored as the pointer itself and not as the record.
template <typename Record>
YMessage WithRecord(const char* name, const Record& record)
{
    YMessage message;
    message.AddData(name, kPrefsType, &record, sizeof record);
    return message;
}

// Every descendant of a view, depth first.
void Walk(YView* view, const std::function<void(YView*)>& visit)
{
    // A child is visited before its own children, and the view handed in is not visited itself.
    // The order follows the child order at each level, which makes indexes into the result of All
    // repeatable.
    for (int32 i = 0; i < view->CountChildren(); i++) {
        visit(view->ChildAt(i));
        Walk(view->ChildAt(i), visit);
    }
}

// Collects in Walk's order every descendant that is a T. Tests index into the result (buttons[1],
// boxes[2]), so they check its size first: a control added to a panel shifts those indexes.
template <typename T>
std::vector<T*> All(YView* view)
{
    std::vector<T*> found;
    Walk(view, [&](YView* v) {
        // The cast also accepts classes derived from T, so the counts that tests check include
        // them.
        if (auto* t = dynamic_cast<T*>(v))
            found.push_back(t);
    });
    return found;
}

// Gives the first view of that name that is also a T, or null. A view with the right name but
// another type leaves the result null, and the search goes on to later views.
template <typename T>
T* Named(YView* view, const char* name)
{
    T* found = nullptr;
    Walk(view, [&](YView* v) {
        // Walk cannot be stopped early, so the null check is what keeps a later view of the same
        // name from replacing the first match.
        if (found == nullptr && std::strcmp(v->Name(), name) == 0)
            found = dynamic_cast<T*>(v);
    });
    return found;
}

// Finds a menu by the label in front of its field, exactly as spelled ("Tool Name:" with its
// colon), and gives null if no field has it. Marked accepts that null; Choose does not.
YMenu* FieldMenu(YView* panel, const char* label)
{
    for (YMenuField* field : All<YMenuField>(panel))
        if (std::strcmp(field->Label(), label) == 0)
            return field->Menu();
    return nullptr;
}

// Gives the label of the marked item, and the empty string both for a null menu and for a menu
// with nothing marked. A missing field therefore shows up as a failed comparison and not as a
// crash.
std::string Marked(YMenu* menu)
{
    YMenuItem* item = menu != nullptr ? menu->FindMarked() : nullptr;
    return item != nullptr ? item->Label() : "";
}

// A menu choice as the item sends it.
void Choose(YView* panel, YMenu* menu, const char* label)
{
    YMenuItem* item = menu->FindItem(label);
    // A fatal assertion returns only from this helper. The calling test goes on and fails again at
    // its own checks.
    ASSERT_NE(item, nullptr) << label;
    // The mark is set first, so the menu already shows the choice when the panel handles the
    // message.
    item->SetMarked(true);
    // A copy is sent, so that adding "source" does not alter the message the item itself holds.
    // Otherwise a second choice of the same item would carry two sources.
    YMessage message(*item->Message());
    message.AddPointer("source", item);
    panel->MessageReceived(&message);
}

// Draws each panel in a bitmap host of its own, once for each colour depth. The golden's name is
// the panel's stem plus the depth suffix, such as "build_extras_panel_8". Where a record is
// loaded, one or two of its fields are set after the defaults, so that the picture also depends on
// the load.
TEST(SettingsPanels, TheOtherPanelsDrawnAsTheGoldens)
{
    const struct {
        color_space space;
        const char* suffix;
    } depths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};
    for (const auto& depth : depths) {
        SCOPED_TRACE(depth.suffix);
        {
            PanelHost host(depth.space);
            auto* panel = host.Add<VBuildExtras>();
            BuildExtrasPrefs prefs;
            DefaultBuildExtrasPrefs(&prefs);
            // The factory count is 1. With 3 the golden would not match if the panel drew its
            // factory state instead of the record.
            prefs.concurrentCompiles = 3;
            YMessage message = WithRecord("BuildExtrasPrefs", prefs);
            host.Show(panel, &message);
            EXPECT_TRUE(CompareWithGolden(host.bitmap, std::string("build_extras_panel_") + depth.suffix));
        }
        {
            PanelHost host(depth.space);
            auto* panel = host.Add<VEditorColorsPrefsView>();
            AppEditorPrefs prefs;
            DefaultAppEditorPrefs(&prefs);
            prefs.background = {255, 255, 200, 255};
            prefs.highlight = {120, 180, 255, 255};
            YMessage message = WithRecord("AppEditorPrefs", prefs);
            host.Show(panel, &message);
            EXPECT_TRUE(CompareWithGolden(host.bitmap, std::string("editor_settings_panel_") + depth.suffix));
        }
        {
            PanelHost host(depth.space);
            auto* panel = host.Add<VSyntaxStylePrefsView>();
            SyntaxPrefs prefs;
            DefaultSyntaxPrefs(&prefs);
            prefs.styles[2].size = 14;
            YMessage message = WithRecord("SyntaxPrefs", prefs);
            host.Show(panel, &message);
            EXPECT_TRUE(CompareWithGolden(host.bitmap, std::string("syntax_styling_panel_") + depth.suffix));
        }
        {
            PanelHost host(depth.space);
            auto* panel = host.Add<VKeyBindingView>();
            // Key bindings have no fixed record: they are flattened into a stream of varying
            // length, so its buffer and length are added directly and WithRecord cannot be used.
            YMallocIO stream;
            VKeyBindingManager::FlattenDefaults(&stream);
            YMessage message;
            message.AddData("KBind", kPrefsType, stream.Buffer(), ssize_t(stream.BufferLength()), false);
            // The load is done by hand here because the group has to be opened after the data is
            // in and before the drawing. The list is closed after a load, and a closed list would
            // show only the group names.
            host.bitmap.Lock();
            panel->SetData(&message);
            panel->Commit();
            panel->List()->Expand(1);   // Edit Menu
            host.bitmap.Unlock();
            gallery::DrawOffscreen(&host.bitmap);
            EXPECT_TRUE(CompareWithGolden(host.bitmap, std::string("key_bindings_panel_") + depth.suffix));
        }
        {
            PanelHost host(depth.space);
            auto* panel = host.Add<VAccessPathsView>();
            host.bitmap.Lock();
            // No record is loaded for this panel or the Targets panel below: the picture shows
            // what FactorySettings fills in.
            panel->FactorySettings();
            panel->Commit();
            host.bitmap.Unlock();
            gallery::DrawOffscreen(&host.bitmap);
            EXPECT_TRUE(CompareWithGolden(host.bitmap, std::string("access_paths_panel_") + depth.suffix));
        }
        {
            PanelHost host(depth.space);
            auto* panel = host.Add<VTargetView>();
            host.bitmap.Lock();
            panel->FactorySettings();
            panel->Commit();
            host.bitmap.Unlock();
            gallery::DrawOffscreen(&host.bitmap);
            EXPECT_TRUE(CompareWithGolden(host.bitmap, std::string("target_panel_") + depth.suffix));
        }
    }
}

// Loads a count, compares the menu with the record, and then makes a choice where the case has
// one. The menu can show less than the record holds: after loading 7 the mark is on "1" while
// Edited still has 7.
TEST(SettingsPanels, BuildExtrasLoadedStates)
{
    const struct {
        int32 loaded;
        const char* marked;   // after loading (the factory "1" stays for a count out of range)
        const char* choose;
        bool dirty;
    } cases[] = {
        {1, "1", nullptr, false},
        {4, "4", nullptr, false},
        {0, "1", nullptr, false},
        {7, "1", nullptr, false},
        {2, "2", "3", true},
        {2, "2", "2", false},
        {7, "1", "1", true},   // the record held 7 until a choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loaded << " " << (c.choose ? c.choose : "-"));
        PanelHost host(Y_RGB32);
        auto* panel = host.Add<VBuildExtras>();
        BuildExtrasPrefs prefs;
        DefaultBuildExtrasPrefs(&prefs);
        host.bitmap.Lock();
        YMessage factory = WithRecord("BuildExtrasPrefs", prefs);
        // The factory record goes in first to put the mark on "1". A following load of 0 or 7 has
        // no item to mark, and the mark stays there.
        panel->SetData(&factory);
        prefs.concurrentCompiles = c.loaded;
        YMessage message = WithRecord("BuildExtrasPrefs", prefs);
        panel->SetData(&message);
        // Commit makes the loaded record the state that IsDirty compares with. It comes after the
        // second load, so the comparison is with the case's count and not with the factory's 1.
        panel->Commit();
        YMenu* menu = FieldMenu(panel, "Concurrent Compiles");
        EXPECT_EQ(Marked(menu), c.marked);
        // An out of range count must survive being loaded. Otherwise merely opening the panel
        // would change the stored settings.
        EXPECT_EQ(panel->Edited().concurrentCompiles, c.loaded);
        if (c.choose != nullptr)
            Choose(panel, menu, c.choose);
        // Loaded 2 and chosen "2" is equal to the committed record, so clean. Loaded 7 and chosen
        // "1" looks unchanged in the menu but turns 7 into 1, so dirty.
        EXPECT_EQ(panel->IsDirty(), c.dirty);
        panel->FactorySettings();
        EXPECT_EQ(Marked(menu), "1");
        EXPECT_EQ(panel->Edited().concurrentCompiles, 1);
        host.bitmap.Unlock();
    }
}

// Runs three records through one panel, so each load also has to replace what the previous one
// left in the controls. Over the three rows every check box is seen both on and off.
TEST(SettingsPanels, EditorSettingsLoadedStatesAndControls)
{
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VEditorColorsPrefsView>();
    const std::vector<YCheckBox*> boxes = All<YCheckBox>(panel);
    // The boxes are addressed by position from here on. A fifth box would shift the meaning of the
    // indexes, so the test stops here in that case.
    ASSERT_EQ(boxes.size(), 4u);
    auto* delay = Named<YTextControl>(panel, "tc1");
    ASSERT_NE(delay, nullptr);
    const struct {
        bool flags[4];   // balance, relaxed, sort, remember
        int32 delay;
    } loaded[] = {{{true, true, false, true}, 10}, {{false, false, true, false}, 0}, {{true, false, true, false}, 99}};
    host.bitmap.Lock();
    for (const auto& l : loaded) {
        AppEditorPrefs prefs;
        DefaultAppEditorPrefs(&prefs);
        prefs.balanceWhileTyping = l.flags[0];
        prefs.relaxedPopupParsing = l.flags[1];
        prefs.sortFunctionPopup = l.flags[2];
        prefs.rememberSelection = l.flags[3];
        prefs.flashingDelay = l.delay;
        prefs.hiddenFlag1 = false;   // passes through untouched
        YMessage message = WithRecord("AppEditorPrefs", prefs);
        panel->SetData(&message);
        // Without this the later IsDirty checks would compare with the record of the previous
        // round.
        panel->Commit();
        // Check boxes in layout order: balance, relaxed, sort, remember.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(boxes[size_t(i)]->Value() != 0, l.flags[i]) << i;
        EXPECT_EQ(std::string(delay->Text()), std::to_string(l.delay));
        // Each control written back changes exactly its byte.
        boxes[2]->SetValue(!l.flags[2]);
        // Setting a control's value from code does not notify the panel, so the message is
        // delivered by hand. It names no source: the panel has to take the new state from the
        // controls themselves.
        YMessage changed('CBCh');
        panel->MessageReceived(&changed);
        EXPECT_EQ(panel->Edited().sortFunctionPopup, !l.flags[2]);
        // The factory value of this field is true and the loaded one false. It would read true
        // here if the panel rebuilt its record from the defaults when a control changes.
        EXPECT_FALSE(panel->Edited().hiddenFlag1);
        EXPECT_TRUE(panel->IsDirty());
        boxes[2]->SetValue(l.flags[2]);
        panel->MessageReceived(&changed);
        // Putting the old value back makes the panel clean again: being dirty is a comparison with
        // the committed record and not a flag that stays set after the first change.
        EXPECT_FALSE(panel->IsDirty());
        // An emptied delay is 0.
        delay->SetText("");
        YMessage typed('TXCh');
        panel->MessageReceived(&typed);
        EXPECT_EQ(panel->Edited().flashingDelay, 0);
        // The row with delay 0 is the exception: emptying its field gives 0 again, so nothing has
        // changed. The rows with 10 and 99 become dirty.
        EXPECT_EQ(panel->IsDirty(), l.delay != 0);
        panel->Revert();
        EXPECT_FALSE(panel->IsDirty());
    }
    // Factory: white background, highlight 216, delay 10, sort off, the rest on.
    panel->FactorySettings();
    EXPECT_EQ(std::string(delay->Text()), "10");
    EXPECT_TRUE(boxes[0]->Value() && boxes[1]->Value() && !boxes[2]->Value() && boxes[3]->Value());
    EXPECT_EQ(panel->Edited().background.red, 255);
    EXPECT_EQ(panel->Edited().highlight.green, 216);
    // The last record loaded had false here, so Factory Settings replaces the whole record and not
    // just the fields that the four boxes stand for.
    EXPECT_TRUE(panel->Edited().hiddenFlag1);
    host.bitmap.Unlock();
}

// Dropped colours: on a swatch the swatch becomes current and takes it; on
// the colour control the current swatch takes it.
TEST(SettingsPanels, ColoursDroppedOnSwatchesAndTheColourControl)
{
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VEditorColorsPrefsView>();
    auto swatches = All<VEditorColorView>(panel);
    ASSERT_EQ(swatches.size(), 2u);
    // The swatch is picked by name, so the test does not depend on which of the two comes first in
    // the panel.
    VEditorColorView* background = std::strcmp(swatches[0]->Name(), "Background") == 0 ? swatches[0] : swatches[1];
    host.bitmap.Lock();
    AppEditorPrefs prefs;
    DefaultAppEditorPrefs(&prefs);
    YMessage loaded = WithRecord("AppEditorPrefs", prefs);
    panel->SetData(&loaded);
    panel->Commit();
    // The other swatch has to be current at the start. If the background were current already, the
    // check after the click below would prove nothing.
    ASSERT_NE(panel->CurrentSwatch(), background);
    YMessage drop('DATA');
    const rgb_color red = {200, 10, 20, 255};
    drop.AddData("RGBColor", Y_RGB_COLOR_TYPE, &red, sizeof red);
    drop.SetDropPoint(5, 5, 0, 0);
    // A message counts as dropped once it has a drop point. The steps below rely on that, so it is
    // made sure of first.
    ASSERT_TRUE(drop.WasDropped());
    // The drop goes straight to the swatch and not through the panel. The swatch selects itself
    // and the record has the new colour before the panel is handed any message; only becoming the
    // current swatch waits for 'VwCk'.
    background->MessageReceived(&drop);
    EXPECT_TRUE(background->IsSelected());
    EXPECT_EQ(panel->Edited().background.red, 200);
    EXPECT_EQ(panel->Edited().background.green, 10);
    // The swatch's message reaches the panel: it becomes current.
    YMessage clicked('VwCk');
    clicked.AddPointer("source", background);
    panel->MessageReceived(&clicked);
    EXPECT_EQ(panel->CurrentSwatch(), background);
    EXPECT_TRUE(panel->IsDirty());

    // A colour dropped on the colour control changes the current swatch.
    auto* control = Named<YColorControl>(panel, "color");
    ASSERT_NE(control, nullptr);
    // The filter is called directly instead of being installed on the control, so its answer can
    // be checked for each message.
    ColorDropFilter<YColorControl> filter(control);
    const rgb_color green = {0, 160, 0, 255};
    YMessage onControl('DATA');
    onControl.AddData("RGBColor", Y_RGB_COLOR_TYPE, &green, sizeof green);
    onControl.SetDropPoint(5, 5, 0, 0);
    // Skip means the filter has used up the drop and the control will not see it as an ordinary
    // message. The control now holds the green.
    EXPECT_EQ(filter.Filter(&onControl, nullptr), Y_SKIP_MESSAGE);
    // The control's change reaches the record through this message. The background is still the
    // current swatch, so it is the background that turns green.
    YMessage chosen('CCCk');
    panel->MessageReceived(&chosen);
    EXPECT_EQ(panel->Edited().background.green, 160);
    // The red part falls from 200 to 0: the whole colour is replaced, not only the part that was
    // raised.
    EXPECT_EQ(panel->Edited().background.red, 0);
    // Not on a disabled control, and not without a colour.
    control->SetEnabled(false);
    // Dispatch means the filter leaves the message to its normal handling. The same message was
    // taken a moment ago, so only the disabled state makes the difference.
    EXPECT_EQ(filter.Filter(&onControl, nullptr), Y_DISPATCH_MESSAGE);
    control->SetEnabled(true);
    YMessage plain('DATA');
    // This message is dropped like the others but has no "RGBColor" field, so a drop point alone
    // is not enough for the filter.
    plain.SetDropPoint(5, 5, 0, 0);
    EXPECT_EQ(filter.Filter(&plain, nullptr), Y_DISPATCH_MESSAGE);
    host.bitmap.Unlock();
}

// Checks what the menus show for sizes and families they have no item for. Sizes 5 and 30 are
// shown as "12", 10.5 is shown as "10", and an unknown family is shown as the fixed font. In each
// case the record keeps the value it was loaded with.
TEST(SettingsPanels, SyntaxStylingLoadedStates)
{
    const struct {
        float size;
        const char* family;
        const char* sizeMarked;
        bool fixedMarked;
    } cases[] = {
        {12, nullptr, "12", true},
        {5, nullptr, "12", true},
        {30, nullptr, "12", true},
        {10.5f, nullptr, "10", true},
        {14, "No Such Family", "14", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        PanelHost host(Y_RGB32);
        auto* panel = host.Add<VSyntaxStylePrefsView>();
        SyntaxPrefs prefs;
        DefaultSyntaxPrefs(&prefs);
        prefs.styles[0].size = c.size;
        // A null family keeps the name from the defaults. The last case alone replaces it.
        if (c.family != nullptr)
            std::strcpy(prefs.styles[0].fontFamily, c.family);
        host.bitmap.Lock();
        YMessage message = WithRecord("SyntaxPrefs", prefs);
        panel->SetData(&message);
        panel->Commit();
        EXPECT_EQ(Marked(FieldMenu(panel, "Size")), c.sizeMarked);
        if (c.fixedMarked) {
            font_family family;
            font_style style;
            // The Font menu labels its items with family, a space and style, so the expected label
            // is put together from the system's fixed font and holds whatever font that is.
            yeb_fixed_font->GetFamilyAndStyle(&family, &style);
            EXPECT_EQ(Marked(FieldMenu(panel, "Font")), std::string(family) + " " + style);
        }
        // The record keeps what it held.
        EXPECT_EQ(panel->Edited().styles[0].size, c.size);
        // The unknown family name must also come through unchanged, although the menu marks
        // another font.
        EXPECT_STREQ(panel->Edited().styles[0].fontFamily, prefs.styles[0].fontFamily);
        EXPECT_FALSE(panel->IsDirty());
        // Compares addresses, not contents: the first row is current after a load, and its entry
        // is the one inside the edited record. That is why a size chosen next lands in styles[0]
        // without being copied over.
        EXPECT_EQ(panel->CurrentRow()->Entry(), &panel->Edited().styles[0]);
        // A size chosen lands in the current row's entry.
        Choose(panel, FieldMenu(panel, "Size"), "18");
        EXPECT_EQ(panel->Edited().styles[0].size, 18);
        EXPECT_TRUE(panel->IsDirty());
        // Takes back the chosen size, so that the check box below is tested on the loaded record.
        panel->Revert();
        EXPECT_FALSE(panel->IsDirty());
        // Styling off leaves the rest usable.
        auto* use = Named<YCheckBox>(panel, "usestyles");
        use->SetValue(0);
        YMessage switched('CBCh');
        panel->MessageReceived(&switched);
        EXPECT_FALSE(panel->Edited().useSyntaxStyling);
        host.bitmap.Unlock();
    }
}

// The arrow keys move among the rows and wrap; each move invokes the row.
TEST(SettingsPanels, BoxControlArrowKeysWrap)
{
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VSyntaxStylePrefsView>();
    auto rows = All<VSyntaxStyleView>(panel);
    ASSERT_EQ(rows.size(), 4u);
    // The box control is reached as the parent of the first row. The arrow keys are its business,
    // not that of the rows.
    auto* box = dynamic_cast<VBoxControl*>(rows[0]->Parent());
    ASSERT_NE(box, nullptr);
    host.bitmap.Lock();
    // Gives the index of the first selected row, or -1 when none is selected. That makes a lost
    // selection visible as a wrong number.
    auto selected = [&] {
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i]->IsSelected())
                return int(i);
        return -1;
    };
    // The first row is selected before any record has been loaded.
    EXPECT_EQ(selected(), 0);
    // Up and left go one row back, down and right one row on, counted modulo the 4 rows. From row
    // 0, up wraps to 3, left gives 2, down gives 3, right wraps to 0 and down gives 1.
    const struct {
        char key;
        int now;
    } steps[] = {{Y_UP_ARROW, 3}, {Y_LEFT_ARROW, 2}, {Y_DOWN_ARROW, 3}, {Y_RIGHT_ARROW, 0}, {Y_DOWN_ARROW, 1}};
    for (const auto& step : steps) {
        box->MoveSelection(step.key);
        EXPECT_EQ(selected(), step.now);
    }
    host.bitmap.Unlock();
}

// Makes a row with everything not named here zeroed, its flags included. The texts must fit their
// fields together with the closing zero, since strcpy does not check.
TargetRec Row(const char* type, const char* extension, uint8 stage = 2, const char* tool = "")
{
    TargetRec row{};
    std::strcpy(row.fileType, type);
    std::strcpy(row.extension, extension);
    std::strcpy(row.toolName, tool);
    row.stage = stage;
    return row;
}

TEST(SettingsPanels, TargetRowsInsertSorted)
{
    const struct {
        std::vector<TargetRec> rows;
        TargetRec added;
        int32 at;
    } cases[] = {
        {{}, Row("text/*", "c"), 0},
        {{Row("text/*", "c"), Row("text/*", "h")}, Row("text/*", "cpp"), 1},
        {{Row("text/*", "c")}, Row("", "zip"), 1},
        {{Row("text/*", "c"), Row("", "so")}, Row("", "class"), 1},
        {{Row("text/*", "c"), Row("", "so")}, Row("application/x", "o"), 0},
        {{Row("a", "x")}, Row("a", "x"), 1},   // equal rows go after
    };
    for (const auto& c : cases) {
        // The function takes pointers. These point into the case table, which outlives them.
        std::vector<const TargetRec*> rows;
        for (const TargetRec& r : c.rows)
            rows.push_back(&r);
        EXPECT_EQ(TargetInsertIndex(rows, c.added), c.at) << c.added.fileType << "." << c.added.extension;
    }
}

// Follows one panel through typing, adding, selecting and removing. The steps build on each other,
// and each one that ends clean leaves the list as the factory had it for the next. Messages are
// delivered by hand after each change to a control.
TEST(SettingsPanels, TargetRowsAndButtons)
{
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VTargetView>();
    host.bitmap.Lock();
    panel->FactorySettings();
    panel->Commit();
    VTargetListView* list = panel->List();
    ASSERT_EQ(list->CountLines(), kFactoryTargetRowCount);
    // Untyped rows last, by extension.
    std::vector<std::string> untyped;
    // The extensions are gathered in list order, so the comparison below checks their sorting as
    // well as which ones there are.
    for (int32 i = 0; i < list->CountLines(); i++)
        if (list->Row(i)->fileType[0] == '\0')
            untyped.push_back(list->Row(i)->extension);
    EXPECT_EQ(untyped, (std::vector<std::string>{"class", "rsrc", "so", "xcof", "xcoff", "zip"}));
    // Compares neighbours among the typed rows only. With 9 rows, 6 of them untyped, the bound is
    // 3, and the pairs (0,1) and (1,2) are checked. Equal types are allowed, as one type can have
    // several extensions.
    for (int32 i = 0; i + 1 < list->CountLines() - int32(untyped.size()); i++)
        EXPECT_LE(std::strcmp(list->Row(i)->fileType, list->Row(i + 1)->fileType), 0);

    auto* add = Named<YButton>(panel, "add");
    auto buttons = All<YButton>(panel);
    // The second and third buttons are used by position below: Change at 1 and Remove at 2.
    ASSERT_EQ(buttons.size(), 3u);
    auto* fileType = Named<YTextControl>(panel, "ft");
    auto* extension = Named<YTextControl>(panel, "ext");
    YMessage typed('TXCh');
    fileType->SetText("text/*");
    extension->SetText("cpp");
    // The panel decides anew about its buttons when it gets this message, so it has to follow the
    // SetText calls.
    panel->MessageReceived(&typed);
    EXPECT_FALSE(add->IsEnabled());   // that row exists
    extension->SetText("cxx");
    panel->MessageReceived(&typed);
    EXPECT_TRUE(add->IsEnabled());
    EXPECT_FALSE(buttons[1]->IsEnabled());   // Change: nothing selected
    YMessage added('AddT');
    panel->MessageReceived(&added);
    EXPECT_EQ(list->CountLines(), kFactoryTargetRowCount + 1);
    EXPECT_TRUE(panel->IsDirty());

    // Removing it again leaves the panel clean.
    int32 index = -1;
    // The new row was inserted in sorted order, so its place is not known and is looked up. The
    // index stays -1 if the row is not there, which the assertion below catches.
    for (int32 i = 0; i < list->CountLines(); i++)
        if (std::strcmp(list->Row(i)->extension, "cxx") == 0)
            index = i;
    ASSERT_GE(index, 0);
    list->Select(index);
    YMessage selection('LSel');
    // Selecting in the list is not enough by itself here: with this message the panel takes over
    // the selection and switches its buttons.
    panel->MessageReceived(&selection);
    EXPECT_TRUE(buttons[2]->IsEnabled());
    YMessage removed('RemT');
    panel->MessageReceived(&removed);
    // The rows are compared with the committed ones by content, so an addition and its removal
    // cancel out.
    EXPECT_FALSE(panel->IsDirty());

    // Removing a factory row and adding an identical one back: clean.
    list->Select(0);
    panel->MessageReceived(&selection);
    // This has to be a copy: the row is removed from the list next, and its fields are still
    // needed to build it again.
    const TargetRec first = *list->Row(0);
    EXPECT_STREQ(fileType->Text(), first.fileType);
    panel->MessageReceived(&removed);
    EXPECT_TRUE(panel->IsDirty());
    fileType->SetText(first.fileType);
    extension->SetText(first.extension);
    YMenu* tools = FieldMenu(panel, "Tool Name:");
    ASSERT_NE(tools, nullptr);
    // The panel is clean at the end only if the new row equals the removed one in every field, so
    // the tool, the stage and the flag are set as well as the two texts. A row without a tool
    // corresponds to the first item of the tools menu.
    if (first.toolName[0] != '\0') {
        // The tool of the row is offered by name.
        if (tools->FindItem(first.toolName) == nullptr)
            tools->AddItem(new YMenuItem(first.toolName, new YMessage('TllC')));
        tools->FindItem(first.toolName)->SetMarked(true);
    } else {
        tools->ItemAt(0)->SetMarked(true);
    }
    YMenu* flags = FieldMenu(panel, "Flags:");
    ASSERT_NE(flags, nullptr);
    // The first five items stand for the stages 0 to 4 in order, so an item's index is its stage,
    // and just one of them ends up marked.
    for (int32 stage = 0; stage < 5; stage++)
        flags->ItemAt(stage)->SetMarked(stage == first.stage);
    // The item at index 6 is separate from the stages: it stands for the lowest bit of the flags
    // and may be marked along with any stage.
    flags->ItemAt(6)->SetMarked((first.flags & 1) != 0);
    // Lets the panel take in the typed texts before the Add message builds a row from them.
    panel->MessageReceived(&typed);
    panel->MessageReceived(&added);
    // The sorted insert has put the row back where it was. A row at another position would also
    // leave the panel dirty.
    EXPECT_FALSE(panel->IsDirty());

    // "Compile Stage" twice ends with "Ignored by Make".
    for (int k = 0; k < 2; k++) {
        YMessage chosen('FLgC');
        chosen.AddPointer("source", flags->ItemAt(2));
        panel->MessageReceived(&chosen);
    }
    // Choosing an item that is already in force moves the mark to item 0 and does not leave the
    // stages without one.
    EXPECT_TRUE(flags->ItemAt(0)->IsMarked());
    EXPECT_FALSE(flags->ItemAt(2)->IsMarked());

    // A request names only the 76-byte record.
    YMessage request;
    panel->GetData(&request, true);
    const void* data = nullptr;
    ssize_t size = 0;
    EXPECT_EQ(request.FindData("Target", kPrefsType, &data, &size), Y_OK);
    // The size is written as a number, not as sizeof, so that a change in the record's layout
    // fails here.
    EXPECT_EQ(size, 76);
    EXPECT_FALSE(request.HasData("TargetBlock", kPrefsType));
    YMessage full;
    panel->GetData(&full, false);
    EXPECT_EQ(full.FindData("TargetBlock", kPrefsType, &data, &size), Y_OK);
    // One record for each row, and exactly the factory number of rows: the additions and removals
    // above have left nothing behind.
    EXPECT_EQ(size, ssize_t(kFactoryTargetRowCount * sizeof(TargetRec)));

    // "Target" with rows but no block gives an empty list.
    TargetPrefs record;
    DefaultTargetPrefs(&record);
    YMessage noBlock = WithRecord("Target", record);
    panel->SetData(&noBlock);
    EXPECT_EQ(list->CountLines(), 0);
    host.bitmap.Unlock();
}

// The rest of the record is zeroed first, so two records made from the same arguments have the
// same bytes in every field.
AccessPathData Path(int32 kind, bool recursive, const char* text)
{
    AccessPathData record{};
    record.kind = kind;
    record.recursive = recursive;
    std::strcpy(record.path, text);
    return record;
}

// Builds the message a panel would be loaded from. The fixed record holds the switch and the two
// counts, and the paths themselves travel in a second field, "AccessPathsData", as one block for
// both lists.
YMessage PathsMessage(bool include, const std::vector<AccessPathData>& system,
    const std::vector<AccessPathData>& project)
{
    AccessPathsPrefs prefs;
    DefaultAccessPathsPrefs(&prefs);
    prefs.searchSystemForQuoted = include;
    // The counts have to match the lists passed below: the block runs system paths first, then
    // project paths, and does not itself say where one list ends.
    prefs.systemCount = int32(system.size());
    prefs.projectCount = int32(project.size());
    YMessage message = WithRecord("AccessPathsPrefs", prefs);
    AccessPathList a, b;
    // The list takes non-const pointers, hence the cast. The pointers lead into the caller's
    // vectors, which stay alive until the block has been built.
    for (const AccessPathData& r : system)
        a.AddItem(const_cast<AccessPathData*>(&r));
    for (const AccessPathData& r : project)
        b.AddItem(const_cast<AccessPathData*>(&r));
    // With no paths at all the field is left out instead of being added empty. The panel's own
    // store does the same, as the test below checks.
    if (!system.empty() || !project.empty())
        AddAccessPathsData(&message, a, b);
    return message;
}

TEST(SettingsPanels, AccessPathsLoadedStates)
{
    // The expected lines show how each kind is displayed. Kind 0 shows its path as it is, kind 1
    // puts "{project}" in front, and kind 2 with an empty path shows just "{tavik}". A recursive
    // path gets "+ " first, so kind 1 with "/src" becomes "+ {project}/src".
    const struct {
        bool include;
        std::vector<AccessPathData> system, project;
        std::vector<std::string> projectLines, systemLines;
    } cases[] = {
        {false, {}, {}, {}, {}},
        {true, {Path(4, true, "{tavik}")}, {Path(3, true, "{project}")}, {"+ {project}"}, {"+ {tavik}"}},
        {false, {Path(0, false, "/boot/develop/headers/posix")}, {Path(1, true, "/src"), Path(1, false, "../lib")},
            {"+ {project}/src", "{project}../lib"}, {"/boot/develop/headers/posix"}},
        {false, {}, {Path(2, false, "")}, {"{tavik}"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.projectLines.size());
        PanelHost host(Y_RGB32);
        auto* panel = host.Add<VAccessPathsView>();
        host.bitmap.Lock();
        YMessage message = PathsMessage(c.include, c.system, c.project);
        panel->SetData(&message);
        panel->Commit();
        EXPECT_EQ(Named<YCheckBox>(panel, "includer")->Value() != 0, c.include);
        std::vector<std::string> lines;
        for (int32 i = 0; i < panel->ProjectList()->CountLines(); i++)
            lines.push_back(panel->ProjectList()->LineText(panel->ProjectList()->Path(i)));
        EXPECT_EQ(lines, c.projectLines);
        lines.clear();
        for (int32 i = 0; i < panel->SystemList()->CountLines(); i++)
            lines.push_back(panel->SystemList()->LineText(panel->SystemList()->Path(i)));
        EXPECT_EQ(lines, c.systemLines);
        // Checked before any control is touched: displaying the paths must not count as a change.
        EXPECT_FALSE(panel->IsDirty());
        // A request names the record only; the paths go with a store.
        YMessage request, store;
        panel->GetData(&request, true);
        panel->GetData(&store, false);
        EXPECT_TRUE(request.HasData("AccessPathsPrefs", kPrefsType));
        EXPECT_FALSE(request.HasData("AccessPathsData", kPrefsType));
        const void* data = nullptr;
        ssize_t size = 0;
        if (c.system.empty() && c.project.empty()) {
            EXPECT_FALSE(store.HasData("AccessPathsData", kPrefsType));
        } else {
            ASSERT_EQ(store.FindData("AccessPathsData", kPrefsType, &data, &size), Y_OK);
            // Both lists share one block. The third case has 1 system path and 2 project paths, so
            // 3 records are expected.
            EXPECT_EQ(size, ssize_t((c.system.size() + c.project.size()) * sizeof(AccessPathData)));
            // System paths first.
            if (!c.system.empty())
                EXPECT_STREQ(static_cast<const AccessPathData*>(data)->path, c.system[0].path);
        }
        // The include switch and Factory Settings.
        Named<YCheckBox>(panel, "includer")->SetValue(!c.include);
        YMessage switched('CBCh');
        panel->MessageReceived(&switched);
        EXPECT_TRUE(panel->IsDirty());
        panel->Revert();
        EXPECT_FALSE(panel->IsDirty());
        panel->FactorySettings();
        // Fatal, because the next line reads the first path and needs it to be there.
        ASSERT_EQ(panel->ProjectList()->CountLines(), 1);
        EXPECT_EQ(panel->ProjectList()->Path(0)->kind, kProjectFolderPath);
        // Compared with the table of built-in paths instead of a fixed text, so the test holds
        // when the table changes.
        EXPECT_STREQ(panel->SystemList()->Path(0)->path, BuiltInSystemPaths()[0].path);
        host.bitmap.Unlock();
    }
}

TEST(SettingsPanels, AccessPathsRecursiveMarkerAndDefaults)
{
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VAccessPathsView>();
    host.bitmap.Lock();
    YMessage message = PathsMessage(false, {}, {Path(0, false, "/a"), Path(0, true, "/b")});
    panel->SetData(&message);
    panel->Commit();
    VAccessPathListView* list = panel->ProjectList();
    // A click on the marker area toggles the flag and lets the selection go on.
    YRect frame;
    // The click points are taken from the top of the row and not from fixed heights. Across, 5
    // lies in the marker area and 40 beside it; down, 3 keeps the point inside the row.
    list->LineFrame(0, &frame);
    // The answer is false for a click on the marker as well as beside it. It does not tell whether
    // the flag was toggled, so the flag itself is checked each time.
    EXPECT_FALSE(list->ClickLine(YPoint(5, frame.top + 3), 0));
    EXPECT_TRUE(list->Path(0)->recursive);
    YMessage toggled('ValC');
    // The list has changed its own path already. The panel learns of it with this message and
    // compares anew.
    panel->MessageReceived(&toggled);
    EXPECT_TRUE(panel->IsDirty());
    EXPECT_FALSE(list->ClickLine(YPoint(40, frame.top + 3), 0));   // beside it: nothing
    EXPECT_TRUE(list->Path(0)->recursive);
    list->ClickLine(YPoint(5, frame.top + 3), 0);
    panel->MessageReceived(&toggled);
    // The second click on the marker has turned the flag off again, which is the state that was
    // committed.
    EXPECT_FALSE(panel->IsDirty());
    host.bitmap.Unlock();
}

// Project and IDE relative paths equal what coreutils makes of the same two
// folders; a folder outside the base's tree begins with "../".
TEST(SettingsPanels, AccessPathsRelativeAsRealpathMakesThem)
{
    namespace fs = std::filesystem;
    const std::string base = verdan_test::root_path() + "/relative/ide";
    // The folders are made before they are used for anything. The second one, "ide", is the base
    // itself and covers the case of an empty relative path.
    for (const char* folder : {"ide/tools/inc", "ide", "other/include", "ide/a/b/c"})
        fs::create_directories(verdan_test::root_path() + "/relative/" + folder);
    // The base is given to the panel in no other way, so this must come before MakePathRecord is
    // called.
    ASSERT_EQ(LocateIDEFolders(base.c_str()), Y_OK);
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VAccessPathsView>();
    host.bitmap.Lock();
    auto* radio = Named<YRadioButton>(panel, "rb3");
    ASSERT_NE(radio, nullptr);
    radio->SetValue(1);
    YMessage kind('RBCl');
    // The radio button decides which kind of record MakePathRecord makes, and this message tells
    // the panel that it was switched.
    panel->MessageReceived(&kind);
    for (const char* folder : {"ide/tools/inc", "ide", "other/include", "ide/a/b/c"}) {
        SCOPED_TRACE(folder);
        const std::string path = verdan_test::root_path() + "/relative/" + folder;
        // The expected text comes from the realpath command and not from a second implementation
        // in the test. Its output ends with a newline, which is taken off below.
        std::string expected = verdan_test::run_command("realpath --relative-to='" + base + "' '" + path + "'");
        while (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        // Turns realpath's form into the record's. "." becomes the empty path, "tools/inc" becomes
        // "/tools/inc" with a leading slash, and "../other/include" stays as it is.
        if (expected == ".")
            expected.clear();
        else if (expected.compare(0, 2, "..") != 0)
            expected = "/" + expected;
        AccessPathData record;
        EXPECT_TRUE(panel->MakePathRecord(path.c_str(), &record));
        EXPECT_EQ(record.kind, kIDERelativePath);
        EXPECT_EQ(std::string(record.path), expected);
    }
    host.bitmap.Unlock();
}

// An absolute path is kept as the system names it: a folder of the system's
// own tree without the host folder that holds the system, a host folder
// outside it as it stands.
TEST(SettingsPanels, AccessPathsAbsoluteAsTheSystemNamesThem)
{
    namespace fs = std::filesystem;
    // Creates the parent folders too, so "/boot/home" exists for the second case.
    fs::create_directories(verdan_test::system_path("/boot/home/includes/sub"));
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VAccessPathsView>();
    host.bitmap.Lock();
    auto* radio = Named<YRadioButton>(panel, "rb1");
    ASSERT_NE(radio, nullptr);
    radio->SetValue(1);
    YMessage kind('RBCl');
    panel->MessageReceived(&kind);
    // The first column is the folder as the host knows it, the second is the path the record must
    // hold. The first two lose the host's part in front; "/usr/include" lies outside the system's
    // tree and is the same in both.
    const struct {
        std::string folder;
        const char* shown;
    } cases[] = {
        {verdan_test::system_path("/boot/home/includes/sub"), "/boot/home/includes/sub"},
        {verdan_test::system_path("/boot/home"), "/boot/home"},
        {"/usr/include", "/usr/include"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        AccessPathData record;
        EXPECT_TRUE(panel->MakePathRecord(c.folder.c_str(), &record));
        EXPECT_EQ(record.kind, kAbsolutePath);
        EXPECT_STREQ(record.path, c.shown);
    }
    host.bitmap.Unlock();
}

// The flattened bindings vary in length, so the item is added with its real size and as one of no
// fixed size.
YMessage FactoryBindings()
{
    YMallocIO stream;
    VKeyBindingManager::FlattenDefaults(&stream);
    YMessage message;
    message.AddData("KBind", kPrefsType, stream.Buffer(), ssize_t(stream.BufferLength()), false);
    return message;
}

TEST(SettingsPanels, KeyBindingsRowsTimeoutAndFactory)
{
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VKeyBindingView>();
    host.bitmap.Lock();
    YMessage factory = FactoryBindings();
    panel->SetData(&factory);
    panel->Commit();
    VKeyBindingsListView* list = panel->List();
    // Eight groups, all closed.
    ASSERT_EQ(list->CountLines(), 8);
    std::vector<std::string> groups;
    for (int32 i = 0; i < list->CountLines(); i++)
        groups.push_back(list->LineText(list->LineItem(i)));
    EXPECT_EQ(groups, (std::vector<std::string>{"File Menu", "Edit Menu", "Search Menu", "Project Menu",
                          "Window Menu", "Misc.", "Editor Commands", "Prefix Keys"}));
    // The last group is opened, so its members are the lines from 8 on and the other groups keep
    // their line numbers.
    list->Expand(7);
    std::vector<std::string> prefixes;
    for (int32 i = 8; i < list->CountLines(); i++)
        prefixes.push_back(list->LineText(list->LineItem(i)));
    EXPECT_EQ(prefixes, (std::vector<std::string>{"Quote key", "Prefix Key 1", "Prefix Key 2", "Prefix Key 3"}));

    // The factory timeout is 2 seconds: 120 ticks, so typing 120 is no change.
    auto* timeout = Named<YTextControl>(panel, "tc1");
    ASSERT_NE(timeout, nullptr);
    EXPECT_STREQ(timeout->Text(), "120");
    YMessage typed('TXCh');
    timeout->SetText("120");
    panel->MessageReceived(&typed);
    EXPECT_FALSE(panel->IsDirty());
    timeout->SetText("30");
    panel->MessageReceived(&typed);
    EXPECT_TRUE(panel->IsDirty());
    // The field counts ticks, 60 to the second, and the bindings hold microseconds: 30 ticks are
    // half a second, so 500000.
    EXPECT_EQ(panel->EditedBindings()->PrefixTimeout(), 500000);
    // Factory Settings brings the factory tables back: clean again.
    panel->FactorySettings();
    // The committed bindings were the factory ones, so going back to them is no change.
    EXPECT_FALSE(panel->IsDirty());
    EXPECT_STREQ(timeout->Text(), "120");

    // A request names the record only.
    YMessage request;
    panel->GetData(&request, true);
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(request.FindData("KBind", kPrefsType, &data, &size), Y_OK);
    // Only a record of fixed size goes with a request. The flattened tables, which take more than
    // a kilobyte, do not.
    EXPECT_EQ(size, 4);
    host.bitmap.Unlock();
}

// Exported and imported again, the bindings are unchanged; a file of
// another type is not read, and a folder that cannot be written fails.
TEST(SettingsPanels, KeyBindingsExportAndImport)
{
    namespace fs = std::filesystem;
    const std::string folder = verdan_test::root_path() + "/keys";
    fs::create_directories(folder);
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VKeyBindingView>();
    host.bitmap.Lock();
    YMessage factory = FactoryBindings();
    panel->SetData(&factory);
    panel->Commit();
    // One second instead of the factory's two, a value by which the imported bindings can be told
    // from the factory ones.
    panel->EditedBindings()->SetPrefixTimeout(1000000);
    // The bindings were changed directly and not through a control, so the panel has to be told to
    // compare again.
    panel->ValueChanged();
    ASSERT_TRUE(panel->IsDirty());
    entry_ref directory;
    ASSERT_EQ(get_ref_for_path(folder.c_str(), &directory), Y_OK);
    ASSERT_TRUE(panel->Export(directory, "Tavik Key Bindings"));
    YFile written((folder + "/Tavik Key Bindings").c_str(), Y_READ_ONLY);
    char type[256] = "";
    YNodeInfo(&written).GetType(type);
    // Import goes by this type, so an export that did not set it could not be read back.
    EXPECT_STREQ(type, "application/x-zq-keybindings");
    // Puts the two seconds back. Without this the import would find its own value already in
    // place, and the checks after it would hold even if nothing had been read.
    panel->Revert();
    EXPECT_FALSE(panel->IsDirty());
    entry_ref file;
    ASSERT_EQ(get_ref_for_path((folder + "/Tavik Key Bindings").c_str(), &file), Y_OK);
    // Read only: the file's write bits do not matter.
    fs::permissions(folder + "/Tavik Key Bindings", fs::perms::owner_read);
    EXPECT_TRUE(panel->Import(file));
    EXPECT_TRUE(panel->IsDirty());
    EXPECT_EQ(panel->EditedBindings()->PrefixTimeout(), 1000000);

    // Another type: ignored.
    panel->Revert();
    {
        // The file is closed at the end of the block, before the import opens it.
        YFile other((folder + "/other").c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        other.Write("not bindings", 12);
        YNodeInfo(&other).SetType("text/plain");
    }
    entry_ref otherRef;
    ASSERT_EQ(get_ref_for_path((folder + "/other").c_str(), &otherRef), Y_OK);
    EXPECT_FALSE(panel->Import(otherRef));
    EXPECT_FALSE(panel->IsDirty());
    // A corrupt key-binding file: refused, the bindings stay.
    {
        YFile corrupt((folder + "/corrupt").c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        corrupt.Write("\x00\x01\xff\xff garbage that is long enough to be read at all........", 60);
        YNodeInfo(&corrupt).SetType("application/x-zq-keybindings");
    }
    entry_ref corruptRef;
    ASSERT_EQ(get_ref_for_path((folder + "/corrupt").c_str(), &corruptRef), Y_OK);
    // This file has the right type, so it gets past the check that stopped the text file and is
    // refused for its contents.
    EXPECT_FALSE(panel->Import(corruptRef));
    EXPECT_FALSE(panel->IsDirty());
    // A folder that is gone: the export fails (and says so in the panel).
    fs::create_directories(folder + "/gone");
    // The ref is taken while the folder exists and the folder is removed afterwards. The export
    // thus gets a properly filled ref that leads nowhere, and fails at writing.
    entry_ref gone;
    ASSERT_EQ(get_ref_for_path((folder + "/gone").c_str(), &gone), Y_OK);
    fs::remove(folder + "/gone");
    EXPECT_FALSE(panel->Export(gone, "x"));
    EXPECT_FALSE(fs::exists(folder + "/gone/x"));
    host.bitmap.Unlock();
}

// An export cut short (here by the largest file the test may write, as a
// full disk cuts it) fails, and the file it was to replace stays as it was:
// it was emptied first, then written as far as it went.
TEST(SettingsPanels, AKeyBindingsExportCutShortKeepsTheOldFile)
{
    const std::string folder = verdan_test::root_path() + "/keys";
    std::filesystem::create_directories(folder);
    // The stream is a temporary: it is written out and closed at the end of this statement, so the
    // old text is on disk before the export starts.
    std::ofstream(folder + "/Tavik Key Bindings", std::ios::binary) << "old bindings\n";
    PanelHost host(Y_RGB32);
    auto* panel = host.Add<VKeyBindingView>();
    host.bitmap.Lock();
    YMessage factory = FactoryBindings();
    panel->SetData(&factory);
    panel->Commit();
    entry_ref directory;
    ASSERT_EQ(get_ref_for_path(folder.c_str(), &directory), Y_OK);
    // The bindings take more than a kilobyte; no file may grow past one.
    bool exported;
    {
        // The limit holds only inside this block. It has to be gone before the second export
        // below, which must be able to write the whole file.
        verdan_test::FileSizeCap cap(1024);
        // Without a working limit the export would simply succeed, and the test would be checking
        // something else.
        ASSERT_TRUE(cap.Held());
        exported = panel->Export(directory, "Tavik Key Bindings");
    }
    EXPECT_FALSE(exported);
    EXPECT_EQ(verdan_test::read_file(folder + "/Tavik Key Bindings"), "old bindings\n");
    // With room the same export goes through.
    EXPECT_TRUE(panel->Export(directory, "Tavik Key Bindings"));
    // Also proves that the first export was really cut: had the bindings fitted into 1024 bytes,
    // the limit would never have been reached.
    EXPECT_GT(std::filesystem::file_size(folder + "/Tavik Key Bindings"), 1024u);
    host.bitmap.Unlock();
}

// Builds a key press with a fixed time of 1000000 microseconds. The timeout tests count from that
// moment, so the times they give to Step are 1000000 plus the wait.
YMessage KeyDown(int32 key, const char* bytes, int32 modifiers)
{
    YMessage message(Y_KEY_DOWN);
    message.AddInt32("key", key);
    message.AddInt32("modifiers", modifiers);
    message.AddInt32("raw_char", bytes[0]);
    message.AddString("bytes", bytes);
    message.AddInt64("when", 1000000);
    return message;
}

// The key view's capture: modifiers followed on the pulse, one capture per
// press, prefix keys and their timeout, the quote key.
TEST(SettingsPanels, ChangeBindingKeyViewCapture)
{
    YMallocIO stream;
    VKeyBindingManager::FlattenDefaults(&stream);
    // Writing has left the position at the end of the stream. The manager reads from the current
    // position, so it has to go back to the start.
    stream.Seek(0, SEEK_SET);
    VKeyBindingManager bindings(&stream, 1, false);
    KeyBinding prefix2{};
    prefix2.modifiers = kControlKeyBit;
    // Bindings hold the capital letter, while the key press carries "x". The presses below match
    // only because the view converts the letter first.
    prefix2.key = 'X';
    bindings.SetPrefixKey(2, prefix2);
    KeyBinding quote{};
    quote.modifiers = kControlKeyBit;
    quote.key = 'Q';
    // Slot 1 is the quote key and slot 2 a real prefix key, so the same Control modifier leads to
    // two different behaviours below.
    bindings.SetPrefixKey(1, quote);
    // The view is in no window, so no pulse reaches it. Step takes the place of the pulse and is
    // given the keys held, the modifiers and the time.
    VKeyView view(YRect(0, 0, 100, 20), "primary", 0, 0);
    view.SetBindings(&bindings);
    key_info none{}, sHeld{};
    // The key states are a bit map with the highest bit first. Key 0x3d is 61: 61 / 8 is byte 7
    // and 61 % 8 is 5, so the bit is 0x80 >> 5, which is 0x04.
    sHeld.key_states[0x3d / 8] = uint8(0x80 >> (0x3d % 8));

    // Command held: the view follows; then S: Command+S, kept after release.
    view.Step(none, Y_COMMAND_KEY, 0);
    // The capture states seen in this test: 0 at rest, 1 while only modifiers are held, 2 after a
    // prefix key and waiting for the next key, 3 once a key has been captured.
    EXPECT_EQ(view.CaptureState(), 1);
    EXPECT_EQ(view.GetKey().modifiers, kCommandKeyBit);
    view.TakeKeyDown(KeyDown(0x3d, "s", Y_COMMAND_KEY));
    EXPECT_EQ(view.CaptureState(), 3);
    EXPECT_EQ(view.GetKey().key, 'S');
    // Still held: a second press is not taken.
    view.Step(sHeld, Y_COMMAND_KEY, 0);
    // The S key is still down according to the last Step, so this press of another key is ignored
    // and the capture stays as it was.
    view.TakeKeyDown(KeyDown(0x3e, "d", Y_COMMAND_KEY));
    EXPECT_EQ(view.GetKey().key, 'S');
    // With everything released the state returns to rest and the next press may be taken. The
    // captured key stays on show.
    view.Step(none, 0, 0);
    EXPECT_EQ(view.CaptureState(), 0);
    EXPECT_EQ(view.GetKey().key, 'S');
    // Shift afterwards clears it and shows Shift alone.
    view.Step(none, Y_SHIFT_KEY, 0);
    EXPECT_EQ(view.GetKey().key, 0);
    EXPECT_EQ(view.GetKey().modifiers, kShiftKeyBit);
    view.Step(none, 0, 0);

    // Prefix 2, then Command+E within the timeout: Command+E under prefix 2.
    view.TakeKeyDown(KeyDown(0x4d, "x", Y_CONTROL_KEY));
    EXPECT_EQ(view.CaptureState(), 2);
    EXPECT_EQ(view.GetKey().prefix, 2);
    // A tenth of a second after the prefix and well within the two seconds of the factory timeout.
    // The keys are up here, and yet the prefix must be kept.
    view.Step(none, 0, 1000000 + 100000);
    view.TakeKeyDown(KeyDown(0x29, "e", Y_COMMAND_KEY));
    EXPECT_EQ(view.GetKey().prefix, 2);
    EXPECT_EQ(view.GetKey().key, 'E');
    // Ends this capture. Without a release the next press would be ignored like the second key
    // above.
    view.Step(none, 0, 0);
    // Past the timeout the prefix goes.
    view.TakeKeyDown(KeyDown(0x4d, "x", Y_CONTROL_KEY));
    // One microsecond past the limit: with the factory timeout of 2000000 that is 3000001.
    view.Step(none, 0, 1000000 + bindings.PrefixTimeout() + 1);
    EXPECT_EQ(view.CaptureState(), 0);
    EXPECT_EQ(view.GetKey().prefix, 0);
    // The quote key clears the prefix and the key.
    view.TakeKeyDown(KeyDown(0x27, "q", Y_CONTROL_KEY));
    EXPECT_EQ(view.GetKey().key, 0);
    EXPECT_EQ(view.GetKey().prefix, 0);
    // Tab is a key like any other.
    view.Step(none, 0, 0);
    view.TakeKeyDown(KeyDown(0x26, "\t", 0));
    EXPECT_EQ(view.CaptureState(), 3);
    EXPECT_NE(view.GetKey().key, 0);
}

// The triangle list's records: hidden members are counted and keep -1.
TEST(SettingsPanels, TriangleListRecords)
{
    PanelHost host(Y_RGB32);
    host.bitmap.Lock();
    auto* list = new VTriangleListView(YRect(0, 0, 200, 200), "list");
    host.bitmap.AddChild(list);
    static const char* names[] = {"G1", "a", "b", "c", "G2", "d"};
    // The list stores bare pointers and compares them as such, never as text. The cast drops the
    // const, and the names are static so that the pointers stay good.
    list->InsertGroup(0, (void*)names[0]);
    list->InsertLine(1, (void*)names[1]);
    list->InsertLine(2, (void*)names[2]);
    list->InsertLine(3, (void*)names[3]);
    list->InsertGroup(4, (void*)names[4]);
    list->InsertLine(5, (void*)names[5]);
    EXPECT_EQ(list->CountLines(), 6);
    list->Collapse(0);
    // Closing G1 hides its three members, leaving the lines G1, G2 and d.
    EXPECT_EQ(list->CountLines(), 3);
    EXPECT_EQ(list->CountAllItems(), 6);
    EXPECT_EQ(list->LineOfItem(1), -1);
    EXPECT_EQ(list->LineOfItem(4), 1);
    EXPECT_EQ(list->ItemIndexOfLine(2), 5);
    // A member inserted after a closed group stays hidden.
    static const char* hidden = "e";
    // Item index 1 is the place right after G1, so "e" becomes its first member and "a" moves on
    // to 2.
    list->InsertItem(1, (void*)hidden);
    EXPECT_EQ(list->CountLines(), 3);
    EXPECT_EQ(list->LineOfItem(1), -1);
    list->Expand(0);
    EXPECT_EQ(list->CountLines(), 7);
    EXPECT_EQ(list->LineItem(1), hidden);
    // G2 has moved from item 4 to 5 by the insertion. With all groups open, lines and items agree
    // again.
    EXPECT_EQ(list->LineOfItem(5), 5);
    // Takes out "e" and "a". What remains is G1, b, c, G2, d, so "b" is at 1 and "d" at 4.
    list->RemoveItems(1, 2);
    EXPECT_EQ(list->CountLines(), 5);
    EXPECT_EQ(list->LineItem(1), names[2]);
    EXPECT_EQ(list->IndexOf(names[5]), 4);
    // The list is taken out of the bitmap before it is deleted, since the bitmap would otherwise
    // keep a child that no longer exists.
    list->RemoveSelf();
    delete list;
    host.bitmap.Unlock();
}

}  // namespace
