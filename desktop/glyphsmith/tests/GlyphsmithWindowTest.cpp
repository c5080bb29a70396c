// Glyphsmith's windows: goldens of the icon view with a floating selection,
// the palettes and the parameter window drawn offscreen at 8 and 32 bits;
// then the program across processes, driven with displayctl as a person
// drives it: its windows where they belong, an icon drawn with the pencil
// in a chosen colour and saved into the file's attributes (read back with
// attrtool), an untitled icon saved through the Save panel, the save prompt,
// Paste enabled in every window, the pointer's shape, and files that cannot
// be opened.

#include "GlyphsmithDefs.h"
#include "IconDocument.h"
#include "IconEditor.h"
#include "TColorWindow.h"
#include "TIconView.h"
#include "TParamWindow.h"
#include "TPatWindow.h"
#include "TToolWindow.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Gallery.h"
#include <testing/LabelFits.h>
#include "testing/PngGolden.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <ground/Kernel.h>

#include <testing/Alerts.h>
#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 60000000;

// The palettes' views drawn offscreen stand in for the palette windows.
class ViewPalettes : public IconPalettes {
public:
    ViewPalettes(TColorView* colors, TToolView* tools, TPatView* patterns)
        : fColors(colors), fTools(tools), fPatterns(patterns)
    {
    }
    int16 FrontColor() const override { return fColors->FrontColor(); }
    int16 BackColor() const override { return fColors->BackColor(); }
    void SetFrontColor(int16 index) override { fColors->SetFrontColor(index); }
    void SetBackColor(int16 index) override { fColors->SetBackColor(index); }
    pattern CurrentPattern() const override { return TPatView::PatternAt(fPatterns->CurrentPattern()); }
    int16 CurrentCell() const override { return fTools->CurrentCell(); }
    void SelectCell(int16 cell) override { fTools->SelectCell(cell); }
    ShapeParameters Shape() const override { return ShapeParameters(); }

private:
    TColorView* fColors;
    TToolView* fTools;
    TPatView* fPatterns;
};

struct Canvas {
    Canvas(float width, float height, color_space space)
        : bitmap(std::make_unique<YBitmap>(YRect(0, 0, width - 1, height - 1), Y_BITMAP_ACCEPTS_VIEWS, space))
    {
    }
    void Add(YView* view)
    {
        bitmap->AddChild(view);
        bitmap->Lock();
        view->AttachedToWindow();
        bitmap->Unlock();
    }
    std::unique_ptr<YBitmap> bitmap;
};

// The icon view with its three palettes, each in a bitmap of its own.
struct EditingViews {
    explicit EditingViews(color_space space)
        : colors(264, 111, space), tools(296, 72, space), patterns(248, 48, space), icon(416, 411, space),
          colorView(new TColorView(colors.bitmap->Bounds())), toolView(new TToolView(tools.bitmap->Bounds())),
          patView(new TPatView(patterns.bitmap->Bounds())), palettes(colorView, toolView, patView)
    {
        colors.Add(colorView);
        tools.Add(toolView);
        patterns.Add(patView);
        colorView->SetPatternView(patView);
        patView->SetColorView(colorView);
        view = new TIconView(icon.bitmap->Bounds(), nullptr, &palettes, &clipboard);
        icon.Add(view);
    }
    Canvas colors, tools, patterns, icon;
    TColorView* colorView;
    TToolView* toolView;
    TPatView* patView;
    ViewPalettes palettes;
    IconClipboard clipboard;
    TIconView* view = nullptr;
};

const char* Bits(color_space space)
{
    return space == Y_CMAP8 ? "8" : "32";
}

}   // namespace

TEST(GlyphsmithLooks, IconViewWithASelectionAndThePalettes)
{
    for (color_space space : {Y_CMAP8, Y_RGB32}) {
        EditingViews views(space);
        Canvas &colors = views.colors, &tools = views.tools, &patterns = views.patterns, &icon = views.icon;
        TColorView* colorView = views.colorView;
        TToolView* toolView = views.toolView;
        TPatView* patView = views.patView;
        TIconView* view = views.view;

        // A red line and a blue filled ellipse, then a block selected and
        // moved, in a second record with a name.
        colors.bitmap->Lock();
        colorView->SetFrontColor(42);
        colorView->SetBackColor(100);
        colors.bitmap->Unlock();
        patView->SetPattern(13);
        IconEditor& editor = view->Editor();
        editor.CreateIcon();
        snprintf(editor.Current()->name, 256, "text/x-note");
        toolView->SelectCell(3);
        editor.ToolPress(32, 0, YPoint(2.5, 2.5));
        editor.ToolPass(YPoint(28.5, 12.5), 0);
        editor.ToolRelease();
        toolView->SelectCell(6);
        editor.ToolPress(32, 0, YPoint(6.5, 16.5));
        editor.ToolPass(YPoint(26.5, 29.5), 0);
        editor.ToolRelease();
        toolView->SelectCell(0);
        editor.ToolPress(32, 0, YPoint(10.5, 14.5));
        editor.ToolPass(YPoint(20.5, 24.5), 0);
        editor.ToolRelease();
        editor.ToolPress(32, 0, YPoint(15.5, 19.5));
        editor.ToolPass(YPoint(17.5, 18.5), 0);
        editor.ToolRelease();
        ASSERT_TRUE(editor.HasSelection());

        for (Canvas* canvas : {&colors, &tools, &patterns, &icon})
            gallery::DrawOffscreen(canvas->bitmap.get());
        EXPECT_TRUE(CompareWithGolden(*icon.bitmap, std::string("glyphsmith_icon_view_") + Bits(space)));
        EXPECT_TRUE(CompareWithGolden(*colors.bitmap, std::string("glyphsmith_colors_") + Bits(space)));
        EXPECT_TRUE(CompareWithGolden(*tools.bitmap, std::string("glyphsmith_tools_") + Bits(space)));
        EXPECT_TRUE(CompareWithGolden(*patterns.bitmap, std::string("glyphsmith_patterns_") + Bits(space)));
    }
}

TEST(GlyphsmithLooks, RoundRectParameters)
{
    for (color_space space : {Y_CMAP8, Y_RGB32}) {
        Canvas canvas(233, 121, space);
        float x = 8, y = 8;
        canvas.Add(new TParamView(canvas.bitmap->Bounds(), kToolRoundRect, &x, &y));
        gallery::DrawOffscreen(canvas.bitmap.get());
        EXPECT_TRUE(CompareWithGolden(*canvas.bitmap, std::string("glyphsmith_parameters_") + Bits(space)));
    }
}

// Create and Delete show the record that becomes current in both magnified
// areas at once: what the view shows then is what a full redraw shows.
TEST(GlyphsmithLooks, CreateAndDeleteShowTheCurrentRecordInBothAreas)
{
    EditingViews views(Y_RGB32);
    Canvas& icon = views.icon;
    TIconView* view = views.view;
    gallery::DrawOffscreen(icon.bitmap.get());

    auto shown = [&] {
        const uint8* bits = static_cast<const uint8*>(icon.bitmap->Bits());
        return std::vector<uint8>(bits, bits + icon.bitmap->BitsLength());
    };
    for (const char* command : {"Create", "Delete"}) {
        icon.bitmap->Lock();
        if (std::string(command) == "Create")
            view->CreateIcon();
        else
            view->DeleteIcon();
        view->Sync();
        icon.bitmap->Unlock();
        std::vector<uint8> after = shown();
        gallery::DrawOffscreen(icon.bitmap.get());
        EXPECT_TRUE(after == shown()) << command;
    }
}

namespace {

class GlyphsmithWindow : public ProgramTest<> {
protected:
    void SetUp() override
    {
        fFolder = root_path() + "/work";
        fs::create_directories(fFolder);
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    }
    team_id Start(const std::vector<std::string>& args = {}) { return ProgramTest::Start(bin_path("Glyphsmith"), args); }
    WindowInfo Window(const char* title)
    {
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(title, kWait, &window), Y_OK) << title;
        return window;
    }
    // The screen point of icon pixel (x, y) of the large (32) or mini (16)
    // magnified area of an icon window.
    YPoint Cell(const WindowInfo& window, int x, int y, int size = 32)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kNoTexts, "menubar");
        float top = views.empty() ? 20 : views[0].frame.bottom + 1;
        return YPoint(window.frame.left + 7 + 8 * x + 4, window.frame.top + top + (size == 32 ? 7 : 275) + 8 * y + 4);
    }
    void Menu(const WindowInfo& window, const std::vector<std::string>& labels)
    {
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(window, labels, &error), Y_OK) << error;
    }
    // A file with the standard icons `large` and `mini`, an application
    // signature and a type icon (the same pixels) for each of `types`.
    void IconFile(const std::string& path, const std::string& signature, const std::string& large,
        const std::string& mini, const std::vector<std::string>& types = {})
    {
        std::ofstream(path) << "a program\n";
        std::ofstream(path + ".l", std::ios::binary) << large;
        std::ofstream(path + ".m", std::ios::binary) << mini;
        std::string attrtool = bin_path("attrtool") + " write '" + path + "' ";
        run_command(attrtool + "VERDAN:L:STD_ICON ICON --file '" + path + ".l'");
        run_command(attrtool + "VERDAN:M:STD_ICON MICN --file '" + path + ".m'");
        run_command(attrtool + "VERDAN:APP_SIG MIMS " + signature);
        for (const std::string& type : types) {
            run_command(attrtool + "'VERDAN:L:" + type + "' ICON --file '" + path + ".l'");
            run_command(attrtool + "'VERDAN:M:" + type + "' MICN --file '" + path + ".m'");
        }
    }
    // The screen point of the middle of list slot `index` of an icon window.
    YPoint Slot(const WindowInfo& window, int index)
    {
        return Cell(window, 0, 0) - YPoint(11, 11) + YPoint(287, 19 + 68 * index);
    }
    std::string Attr(const std::string& path, const std::string& name)
    {
        return run_command(bin_path("attrtool") + " read '" + path + "' '" + name + "' --raw");
    }
    bool Gone(const char* title)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == title && !w.hidden)
                return false;
        return true;
    }

    std::string fFolder;
};

std::string RedRow(int from, int to)
{
    std::string row(32, '\xff');
    for (int x = from; x <= to; x++)
        row[size_t(x)] = char(42);
    return row;
}

}   // namespace

TEST_F(GlyphsmithWindow, OpensUntitledWithThePalettesAtTheRightOfTheScreen)
{
    Start();
    WindowInfo icon = Window("Icon");
    EXPECT_EQ(icon.frame.LeftTop(), YPoint(6, 25));
    WindowInfo colors = Window("Colors"), tools = Window("Tools"), patterns = Window("Patterns");
    EXPECT_EQ(colors.frame, YRect(494, 25, 494 + 263, 25 + 110));
    EXPECT_EQ(tools.frame, YRect(494, 170, 494 + 295, 170 + 71));
    EXPECT_EQ(patterns.frame, YRect(494, 276, 494 + 247, 276 + 47));
    EXPECT_EQ(icon.frame.Width(), 415);
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    Screenshot shot = settled_screenshot(fControl, icon.id, kWait);
    EXPECT_TRUE(CompareWithGolden(*screenshot_bitmap(shot), "glyphsmith_window"));

    // A second window opens 10 pixels right of and below the first.
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    Menu(icon, {"File", "New"});
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        int count = 0;
        for (const WindowInfo& w : windows)
            if (w.title == "Icon" && !w.hidden && w.frame.LeftTop() == YPoint(16, 35))
                count++;
        return count == 1;
    }, kWait));
}

// Where the task bar runs, the palettes' column keeps clear of it: it
// stands above every window and would hide them.
TEST_F(GlyphsmithWindow, ThePalettesKeepClearOfTheTaskBar)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ProgramTest::Start(bin_path("TaskBar"));
    WindowInfo bar = Window("Task Bar");
    Start();
    WindowInfo colors = Window("Colors"), tools = Window("Tools"), patterns = Window("Patterns");
    for (const WindowInfo& palette : {colors, tools, patterns}) {
        SCOPED_TRACE(palette.title);
        EXPECT_FALSE(palette.frame.Intersects(bar.frame)) << bar.frame.left;
    }
    // As far right as the task bar leaves room: 305 pixels left of it.
    EXPECT_EQ(colors.frame, YRect(334, 25, 334 + 263, 25 + 110));
    EXPECT_EQ(tools.frame, YRect(334, 170, 334 + 295, 170 + 71));
    EXPECT_EQ(patterns.frame, YRect(334, 276, 334 + 247, 276 + 47));
}

TEST_F(GlyphsmithWindow, AnIconDrawnWithThePencilIsSavedIntoTheFilesAttributes)
{
    std::string path = fFolder + "/Tool";
    std::ofstream(path) << "a program\n";
    std::string std32(1024, '\x11'), std16(256, '\x12');
    std::ofstream(fFolder + "/l.bin", std::ios::binary) << std32;
    std::ofstream(fFolder + "/m.bin", std::ios::binary) << std16;
    run_command(bin_path("attrtool") + " write '" + path + "' VERDAN:L:STD_ICON ICON --file '" + fFolder + "/l.bin'");
    run_command(bin_path("attrtool") + " write '" + path + "' VERDAN:M:STD_ICON MICN --file '" + fFolder + "/m.bin'");
    run_command(bin_path("attrtool") + " write '" + path + "' VERDAN:APP_SIG MIMS application/x-vnd.test-tool");
    team_id team = Start({path});
    WindowInfo icon = Window("Tool");
    WindowInfo colors = Window("Colors");

    // Front colour 42: column 10, row 1 of the colour palette.
    ASSERT_EQ(fControl.Click(YPoint(colors.frame.left + 8 * 10 + 7, colors.frame.top + 8 * 1 + 7)), Y_OK);
    ASSERT_EQ(fControl.Sync(colors), Y_OK);
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    ASSERT_EQ(fControl.Drag(Cell(icon, 2, 3), Cell(icon, 12, 3)), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);

    // The pencil's pointer while over the icon.
    ASSERT_EQ(fControl.MovePointer(Cell(icon, 20, 20)), Y_OK);
    std::vector<uint8> cursor;
    bool shown = false;
    EXPECT_TRUE(wait_until([&] {
        return fControl.GetCursor(&cursor, &shown) == Y_OK && cursor.size() == 68 && cursor[2] == 14 && cursor[3] == 3;
    }, 5000000)) << (cursor.size() > 3 ? int(cursor[2]) : -1) << "," << (cursor.size() > 3 ? int(cursor[3]) : -1);

    Menu(icon, {"File", "Save"});
    std::string name = "VERDAN:L:application/x-vnd.test-tool";
    ASSERT_TRUE(wait_until([&] { return Attr(path, name).size() == 1024; }, kWait)) << Attr(path, name);
    std::string large = Attr(path, name);
    EXPECT_EQ(large.substr(3 * 32, 32), std::string(2, '\x11') + RedRow(2, 12).substr(2, 11) + std::string(19, '\x11'));
    EXPECT_EQ(large.substr(0, 32), std::string(32, '\x11'));
    EXPECT_EQ(Attr(path, "VERDAN:M:application/x-vnd.test-tool"), std16);
    // The standard icon is the platform's own: never written.
    EXPECT_EQ(Attr(path, "VERDAN:L:STD_ICON"), std32);

    // Read back by a new run: record 0 shows the standard icon again, and the
    // drawing is the signature's type icon in the second slot, drawn there
    // at its size.
    ASSERT_EQ(fControl.Close(icon), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(team, kWait, &exitValue), Y_OK);
    Start({path});
    WindowInfo again = Window("Tool");
    ASSERT_EQ(fControl.Activate(again), Y_OK);
    Screenshot shot = settled_screenshot(fControl, again.id, kWait);
    YPoint corner = Cell(again, 0, 0) - YPoint(11, 11);   // the view's top left
    YPoint red = corner + YPoint(276 + 5, 8 + 68 + 3);
    YPoint standard = corner + YPoint(276 + 5, 8 + 3);
    const uint8* grey = &shot.pixels[size_t((int(standard.y - shot.frame.top) * shot.width
        + int(standard.x - shot.frame.left)) * 4)];
    EXPECT_EQ(grey[2], system_colors()->color_list[0x11].red);
    const uint8* pixel = &shot.pixels[size_t((int(red.y - shot.frame.top) * shot.width + int(red.x - shot.frame.left)) * 4)];
    rgb_color expected = system_colors()->color_list[42];
    EXPECT_EQ(pixel[2], expected.red);
    EXPECT_EQ(pixel[1], expected.green);
    EXPECT_EQ(pixel[0], expected.blue);
}

TEST_F(GlyphsmithWindow, AnUntitledIconIsSavedThroughTheSavePanel)
{
    Start();
    WindowInfo icon = Window("Icon");
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    ASSERT_EQ(fControl.Click(Cell(icon, 0, 0)), Y_OK);
    Menu(icon, {"File", "Save"});
    WindowInfo panel = Window("Glyphsmith: Save");
    ASSERT_TRUE(wait_until([&] {
        WindowInfo now;
        return fControl.WaitForWindow("Glyphsmith: Save", kWait, &now) == Y_OK && now.active;
    }, kWait));
    ASSERT_EQ(fControl.Type("Sketch"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    WindowInfo saved = Window("Sketch");
    std::string path = system_path("/boot/home/Sketch");
    ASSERT_TRUE(wait_until([&] { return Attr(path, "VERDAN:L:Untitled-1").size() == 1024; }, kWait));
    EXPECT_EQ(uint8(Attr(path, "VERDAN:L:Untitled-1")[0]), 0);   // the pencil's black
    EXPECT_EQ(Attr(path, "VERDAN:M:Untitled-1").size(), 256u);
}

TEST_F(GlyphsmithWindow, ARelabelledAndACreatedRecordAreSavedUnderTheirNames)
{
    std::string path = fFolder + "/Labels";
    std::ofstream(path) << "labels\n";
    Start({path});
    WindowInfo icon = Window("Labels");
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    YPoint corner = Cell(icon, 0, 0) - YPoint(11, 11);
    // Record 0's label, typed and kept with Enter.
    ASSERT_EQ(fControl.Click(corner + YPoint(300, 50)), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    ASSERT_EQ(fControl.Type("image/x-label"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    // A second record, drawn into, its label typed and then dropped with Escape.
    Menu(icon, {"Icon", "Create"});
    ASSERT_EQ(fControl.Click(Cell(icon, 1, 1)), Y_OK);
    ASSERT_EQ(fControl.Click(corner + YPoint(300, 50 + 68)), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    ASSERT_EQ(fControl.Type("never/kept"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    Menu(icon, {"File", "Save"});
    ASSERT_TRUE(wait_until([&] { return Attr(path, "VERDAN:L:Untitled-1").size() == 1024; }, kWait));
    uint8 picture[32 * 32];
    IconDocument::DefaultPicture(32, picture);
    EXPECT_EQ(Attr(path, "VERDAN:L:image/x-label"), std::string(reinterpret_cast<char*>(picture), 1024));
    std::string second = Attr(path, "VERDAN:L:Untitled-1");
    EXPECT_EQ(uint8(second[1 * 32 + 1]), 0);
    EXPECT_EQ(uint8(second[0]), 255);
    EXPECT_NE(Attr(path, "VERDAN:L:never/kept").find("No such"), std::string::npos);
}

// Deleting the record whose label is being edited takes the edit with it:
// the typed text does not rename the record that moves up into its slot.
TEST_F(GlyphsmithWindow, DeletingTheRecordWhoseLabelIsEditedRenamesNoOther)
{
    std::string path = fFolder + "/Types";
    IconFile(path, "application/x-vnd.test-types", std::string(1024, '\x21'), std::string(256, '\x22'),
        {"text/x-a", "text/x-b", "text/x-c"});
    Start({path});
    WindowInfo icon = Window("Types");
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    YPoint corner = Cell(icon, 0, 0) - YPoint(11, 11);
    // Record 2 (text/x-b) chosen, its label edited, then the record deleted.
    ASSERT_EQ(fControl.Click(Slot(icon, 2)), Y_OK);
    ASSERT_EQ(fControl.Click(corner + YPoint(300, 50 + 68 * 2)), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    ASSERT_EQ(fControl.Type("text/x-typed"), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    Menu(icon, {"Icon", "Delete"});
    // A press in the view ends a label edit, keeping its text.
    ASSERT_EQ(fControl.Click(corner + YPoint(380, 380)), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    Menu(icon, {"File", "Save"});
    ASSERT_TRUE(wait_until([&] { return Attr(path, "VERDAN:L:text/x-b").find("No such") != std::string::npos; }, kWait));
    EXPECT_EQ(Attr(path, "VERDAN:L:text/x-a"), std::string(1024, '\x21'));
    EXPECT_EQ(Attr(path, "VERDAN:L:text/x-c"), std::string(1024, '\x21'));
    EXPECT_NE(Attr(path, "VERDAN:L:text/x-typed").find("No such"), std::string::npos);
}

TEST_F(GlyphsmithWindow, ASaveTheFileRefusesIsReportedAndTheWindowStaysChanged)
{
    std::string path = fFolder + "/Refusing";
    std::ofstream(path) << "refusing\n";
    team_id team = Start({path});
    WindowInfo icon = Window("Refusing");
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    YPoint corner = Cell(icon, 0, 0) - YPoint(11, 11);
    ASSERT_EQ(fControl.Click(corner + YPoint(300, 50)), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    ASSERT_EQ(fControl.Type("STD_ICON"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    Menu(icon, {"File", "Save"});
    ASSERT_TRUE(answer_alert(fControl, "Not every icon could be saved into 'Refusing'.", "Sorry", kWait));
    EXPECT_NE(Attr(path, "VERDAN:L:STD_ICON").find("No such"), std::string::npos);   // never written
    // Still changed: closing asks, and OK tries again and keeps the window.
    ASSERT_EQ(fControl.Close(icon), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Save changes to 'Refusing'?", "OK", kWait));
    ASSERT_TRUE(answer_alert(fControl, "Not every icon could be saved into 'Refusing'.", "Sorry", kWait));
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    EXPECT_FALSE(Gone("Refusing"));
    ASSERT_EQ(fControl.Close(icon), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Save changes to 'Refusing'?", "No", kWait));
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(team, kWait, &exitValue), Y_OK);
}

TEST_F(GlyphsmithWindow, OKOnClosingAnUntitledWindowSavesThroughThePanelAndKeepsIt)
{
    fs::create_directories(system_path("/boot/home/Taken"));
    Start();
    WindowInfo icon = Window("Icon");
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    ASSERT_EQ(fControl.Click(Cell(icon, 6, 6)), Y_OK);
    ASSERT_EQ(fControl.Close(icon), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Save changes to 'Icon'?", "OK", kWait));
    ASSERT_TRUE(wait_until([&] {
        WindowInfo now;
        return fControl.WaitForWindow("Glyphsmith: Save", kWait, &now) == Y_OK && now.active;
    }, kWait));
    // A name the folder cannot take as a file is refused with an alert.
    ASSERT_EQ(fControl.Type("Taken"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Could not create Taken.", "Sorry", kWait));
    EXPECT_FALSE(Gone("Icon"));
    Menu(icon, {"File", "Save As..."});
    ASSERT_TRUE(wait_until([&] {
        WindowInfo now;
        return fControl.WaitForWindow("Glyphsmith: Save", kWait, &now) == Y_OK && now.active;
    }, kWait));
    ASSERT_EQ(fControl.Type("Kept"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    WindowInfo saved = Window("Kept");
    EXPECT_EQ(saved.id, icon.id);
    std::string path = system_path("/boot/home/Kept");
    ASSERT_TRUE(wait_until([&] { return Attr(path, "VERDAN:L:Untitled-1").size() == 1024; }, kWait));
    EXPECT_EQ(uint8(Attr(path, "VERDAN:L:Untitled-1")[6 * 32 + 6]), 0);
}

TEST_F(GlyphsmithWindow, ClosingAChangedWindowAsksAndTheLastWindowEndsTheProgram)
{
    team_id team = Start();
    WindowInfo icon = Window("Icon");
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    ASSERT_EQ(fControl.Click(Cell(icon, 4, 4)), Y_OK);
    ASSERT_EQ(fControl.Close(icon), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Save changes to 'Icon'?", "Cancel", kWait));
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    EXPECT_FALSE(Gone("Icon"));
    ASSERT_EQ(fControl.Close(icon), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Save changes to 'Icon'?", "No", kWait));
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(team, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
}

TEST_F(GlyphsmithWindow, PasteIsOfferedInEveryWindowAfterACopy)
{
    Start();
    WindowInfo first = Window("Icon");
    ASSERT_EQ(fControl.Activate(first), Y_OK);
    Menu(first, {"File", "New"});
    WindowInfo second;
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == "Icon" && !w.hidden && w.frame.LeftTop() == YPoint(16, 35)) {
                second = w;
                return true;
            }
        return false;
    }, kWait));
    std::string error;
    ASSERT_EQ(fControl.Activate(second), Y_OK);
    EXPECT_NE(fControl.ChooseMenu(second, {"Edit", "Paste"}, &error), Y_OK);
    ASSERT_EQ(fControl.Activate(first), Y_OK);
    Menu(first, {"Edit", "Select All"});
    Menu(first, {"Edit", "Copy"});
    ASSERT_EQ(fControl.Activate(second), Y_OK);
    Menu(second, {"Edit", "Paste"});
    ASSERT_EQ(fControl.Sync(second), Y_OK);
    // The pasted picture floats over the empty second icon: Save is offered.
    Menu(second, {"File", "Save"});
    EXPECT_EQ(fControl.WaitForWindow("Glyphsmith: Save", kWait, nullptr), Y_OK);
}

TEST_F(GlyphsmithWindow, FilesThatCannotBeOpenedAreReportedAndTheProgramEnds)
{
    std::string folder = fFolder + "/a-folder";
    fs::create_directories(folder);
    team_id team = Start({folder});
    ASSERT_TRUE(answer_alert(fControl, "Error: Could not open 'a-folder'", "Sorry", kWait));
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(team, kWait, &exitValue), Y_OK);

    std::string missing = fFolder + "/no/such/file";
    team = Start({missing});
    ASSERT_TRUE(answer_alert(fControl, "Error: Could not open '" + missing + "'", "Sorry", kWait));
    EXPECT_EQ(wait_team(team, kWait, &exitValue), Y_OK);
}

TEST_F(GlyphsmithWindow, TabChoosesTheMiniIconAndTheArrowsScrollIt)
{
    std::string path = fFolder + "/Keys";
    std::ofstream(path) << "keys\n";
    Start({path});
    WindowInfo icon = Window("Keys");
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    // Command-Z takes the second step back.
    ASSERT_EQ(fControl.PressKey(0x4c /* z */, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);
    Menu(icon, {"File", "Save"});
    ASSERT_TRUE(wait_until([&] { return Attr(path, "VERDAN:M:Untitled-1").size() == 256; }, kWait));
    uint8 large[32 * 32], mini[16 * 16];
    IconDocument::DefaultPicture(32, large);
    IconDocument::DefaultPicture(16, mini);
    EXPECT_EQ(Attr(path, "VERDAN:L:Untitled-1"), std::string(reinterpret_cast<char*>(large), 1024));
    std::string shifted(256, '\0');
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            shifted[size_t(y * 16 + x)] = char(mini[y * 16 + (x + 15) % 16]);
    EXPECT_EQ(Attr(path, "VERDAN:M:Untitled-1"), shifted);
}

TEST_F(GlyphsmithWindow, ACorruptIconIsReportedAndLeftInTheFile)
{
    std::string path = fFolder + "/Corrupt";
    std::ofstream(path) << "corrupt\n";
    run_command(bin_path("attrtool") + " write '" + path + "' VERDAN:L:text/x-broken ICON --hex 0102030405");
    Start({path});
    ASSERT_TRUE(answer_alert(fControl, "Some icons of 'Corrupt' could not be read. They are left in the file as they are.",
        "OK", kWait));
    WindowInfo icon = Window("Corrupt");
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    ASSERT_EQ(fControl.Click(Cell(icon, 0, 0)), Y_OK);
    Menu(icon, {"File", "Save"});
    ASSERT_TRUE(wait_until([&] { return Attr(path, "VERDAN:L:Untitled-1").size() == 1024; }, kWait));
    EXPECT_EQ(Attr(path, "VERDAN:L:text/x-broken"), std::string("\x01\x02\x03\x04\x05"));
}

TEST_F(GlyphsmithWindow, ADoubleClickOnTheRoundRectangleOpensItsParameters)
{
    Start();
    WindowInfo icon = Window("Icon");
    WindowInfo tools = Window("Tools");
    YPoint roundRect(tools.frame.left + 32 * 5 + 18, tools.frame.top + 18);
    ASSERT_EQ(fControl.Click(roundRect), Y_OK);
    ASSERT_EQ(fControl.Sync(tools), Y_OK);
    ASSERT_EQ(fControl.Click(roundRect, 1, 2), Y_OK);
    WindowInfo params;
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title.empty() && !w.hidden && w.frame.Width() == 232) {
                params = w;
                return true;
            }
        return false;
    }, kWait));
    EXPECT_EQ(params.frame.LeftTop(), YPoint(tools.frame.left + (295 - 232) / 2.0f, tools.frame.top + (71 - 120) / 2.0f));
    // A further click of the series opens no second window.
    ASSERT_EQ(fControl.Click(roundRect, 1, 3), Y_OK);
    ASSERT_EQ(fControl.Sync(tools), Y_OK);
    std::vector<WindowInfo> all;
    fControl.ListWindows(&all);
    int open = 0;
    for (const WindowInfo& w : all)
        open += w.title.empty() && !w.hidden && w.frame.Width() == 232;
    EXPECT_EQ(open, 1);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(params, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    int fields = 0;
    for (const ViewInfo& v : views)
        if (v.name == "first" || v.name == "second") {
            EXPECT_EQ(v.text, "8.000000") << v.name;
            fields++;
        }
    EXPECT_EQ(fields, 2);
    EXPECT_TRUE(verdan_test::labels_fit(fControl, params));
    ASSERT_TRUE(answer_alert(fControl, "8.000000", "Cancel", kWait));
    ASSERT_TRUE(window_hidden(fControl, params, kWait));
}

TEST(GlyphsmithLive, AStrokeDrawnWithXdotoolUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "800x600", &display));
    std::string path = root_path() + "/Live";
    std::ofstream(path) << "live\n";
    team_id app = start_team(bin_path("Glyphsmith"), {path});
    ASSERT_GE(app, 0);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Live", kWait, &window), Y_OK);
    EXPECT_TRUE(verdan_test::labels_fit(control, window));
    ASSERT_EQ(control.WaitForWindow("Patterns", kWait, nullptr), Y_OK);
    std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    std::vector<ViewInfo> views;
    control.ListViews(window, &views, nullptr, DisplayControl::kNoTexts, "menubar");
    ASSERT_FALSE(views.empty());
    float top = window.frame.top + views[0].frame.bottom + 1;
    auto cell = [&](int x, int y) {
        return std::to_string(int(window.frame.left + 7 + 8 * x + 4)) + " " + std::to_string(int(top + 7 + 8 * y + 4));
    };
    // A real press, moves and release: the pencil's black stroke along row 6.
    std::string x = "DISPLAY=" + display + " xdotool ";
    ASSERT_EQ(run_shell(x + "mousemove --window " + id + " " + cell(3, 6) + " mousedown 1").status, 0);
    for (int column = 5; column <= 24; column += 3)
        ASSERT_EQ(run_shell(x + "mousemove --window " + id + " " + cell(column, 6) + " sleep 0.05").status, 0);
    ASSERT_EQ(run_shell(x + "mousemove --window " + id + " " + cell(24, 6) + " sleep 0.1 mouseup 1").status, 0);
    std::string error;
    ASSERT_EQ(control.ChooseMenu(window, {"File", "Save"}, &error), Y_OK) << error;
    std::string saved;
    ASSERT_TRUE(wait_until([&] {
        saved = run_command(bin_path("attrtool") + " read '" + path + "' VERDAN:L:Untitled-1 --raw");
        return saved.size() == 1024;
    }, kWait));
    for (int column = 3; column <= 24; column++)
        EXPECT_EQ(uint8(saved[size_t(6 * 32 + column)]), 0) << column;
    uint8 picture[32 * 32];
    IconDocument::DefaultPicture(32, picture);
    EXPECT_EQ(memcmp(saved.data(), picture, 6 * 32), 0);

    // What the X server shows, for a person to look at (kept where
    // GLYPHSMITH_LIVE_PICTURE names).
    Screenshot photo;
    ASSERT_TRUE(keep_live_picture(display, "GLYPHSMITH_LIVE_PICTURE", &photo));
    YPoint stroke(window.frame.left + 7 + 8 * 12 + 4, top + 7 + 8 * 6 + 4);
    const uint8* pixel = &photo.pixels[size_t((int(stroke.y) * photo.width + int(stroke.x)) * 4)];
    EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0);
    stop_team(app);
}

// Message 0x200 from another program, addressed to the icon window: the
// large icon takes the first 1024 of the 2000 bytes of its one "icon32"
// run, the mini icon the 256 single bytes of "icon16"; the document is
// changed and saved with them; Undo takes the large icon back and again.
TEST_F(GlyphsmithWindow, RawPixelsFromAnotherProgramReplaceTheCurrentIcons)
{
    std::string path = fFolder + "/Raw";
    IconFile(path, "application/x-vnd.test-raw", std::string(1024, '\x11'), std::string(256, '\x12'));
    Start({path});
    WindowInfo icon = Window("Raw");
    ASSERT_EQ(fControl.Sync(icon), Y_OK);

    std::string large(2000, '\0'), mini(256, '\0');
    for (size_t i = 0; i < large.size(); i++)
        large[i] = char(i % 251);
    for (size_t i = 0; i < mini.size(); i++)
        mini[i] = char(255 - i);
    YMessage pixels(0x200);
    ASSERT_EQ(pixels.AddData("icon32", Y_UINT8_TYPE, large.data(), ssize_t(large.size())), Y_OK);
    for (char byte : mini)
        ASSERT_EQ(pixels.AddUInt8("icon16", uint8(byte)), Y_OK);
    ASSERT_EQ(YMessenger(icon.team, icon.port, icon.token).SendMessage(&pixels), Y_OK);
    ASSERT_EQ(fControl.Sync(icon), Y_OK);

    // Shown at once: the magnified cells of row 0 show colour indexes 0, 1,
    // 2 ... now.
    auto shows = [&](int x, uint8 index) {
        Screenshot shot;
        if (fControl.TakeScreenshot(icon.id, &shot) != Y_OK || shot.width == 0)
            return false;
        YPoint cell = Cell(icon, x, 0);
        const uint8* pixel = &shot.pixels[size_t((int(cell.y - shot.frame.top) * shot.width
            + int(cell.x - shot.frame.left)) * 4)];
        rgb_color expected = system_colors()->color_list[index];
        return pixel[2] == expected.red && pixel[1] == expected.green && pixel[0] == expected.blue;
    };
    for (int x : {0, 1, 7})
        EXPECT_TRUE(wait_until([&] { return shows(x, uint8(x)); }, kWait)) << x;

    // Undo gives the large icon back, a second Undo the pixels again.
    ASSERT_EQ(fControl.Activate(icon), Y_OK);
    Menu(icon, {"Edit", "Undo"});
    EXPECT_TRUE(wait_until([&] { return shows(1, 0x11); }, kWait));
    Menu(icon, {"Edit", "Undo"});
    EXPECT_TRUE(wait_until([&] { return shows(1, 1); }, kWait));

    // The document changed: saved, the signature's type icon holds them.
    Menu(icon, {"File", "Save"});
    std::string type = "application/x-vnd.test-raw";
    ASSERT_TRUE(wait_until([&] { return Attr(path, "VERDAN:L:" + type) == large.substr(0, 1024); }, kWait))
        << Attr(path, "VERDAN:L:" + type).size();
    EXPECT_EQ(Attr(path, "VERDAN:M:" + type), mini);
    EXPECT_EQ(Attr(path, "VERDAN:L:STD_ICON"), std::string(1024, '\x11'));
}

// A record dragged from the list of one Glyphsmith's window onto a slot
// of another Glyphsmith's window (another team): the slot's record takes
// both icons and becomes current, and that document saves them; the
// source is left unchanged.
TEST_F(GlyphsmithWindow, ARecordDraggedToAnotherTeamsWindowTakesItsIcons)
{
    ASSERT_EQ(run_shell("'" + bin_path("displayctl") + "' screen 1280x1024x32").status, 0);
    std::string target = fFolder + "/Target", source = fFolder + "/Source";
    IconFile(target, "application/x-vnd.test-target", std::string(1024, '\x21'), std::string(256, '\x22'),
        {"text/x-target"});
    std::string red = RedRow(0, 31) + std::string(31 * 32, '\x11');
    IconFile(source, "application/x-vnd.test-source", red, std::string(256, '\x12'));

    // The target's window is moved aside by its border (the window does not
    // resize) so that both lists show.
    team_id targetTeam = Start({target});
    WindowInfo to = Window("Target");
    ASSERT_EQ(fControl.Activate(to), Y_OK);
    YPoint corner(to.frame.right + 1, to.frame.bottom + 1);
    ASSERT_EQ(fControl.Drag(corner, corner + YPoint(560, 0)), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        return fControl.WaitForWindow("Target", kWait, &to) == Y_OK && to.frame.left == 566;
    }, kWait)) << to.frame.left;

    team_id sourceTeam = Start({source});
    WindowInfo from = Window("Source");
    ASSERT_NE(sourceTeam, targetTeam);
    ASSERT_EQ(fControl.Activate(from), Y_OK);
    ASSERT_EQ(fControl.Sync(from), Y_OK);

    // Pressed on the record's box and moved more than 3 pixels: the drag
    // is under way once the server has it; released on the target's
    // second slot.
    YPoint press = Slot(from, 0);
    ASSERT_EQ(fControl.MovePointer(press), Y_OK);
    ASSERT_EQ(fControl.SetButtons(press, 1), Y_OK);
    ASSERT_EQ(fControl.SetButtons(press + YPoint(4, 0), 1), Y_OK);
    ASSERT_EQ(fControl.SetButtons(press + YPoint(10, 2), 1), Y_OK);
    ASSERT_TRUE(wait_until([&] { return fControl.Dragging(); }, kWait));
    YPoint drop = Slot(to, 1);
    for (int step = 1; step <= 8; step++)
        ASSERT_EQ(fControl.SetButtons(YPoint(std::round(press.x + (drop.x - press.x) * step / 8),
            std::round(press.y + (drop.y - press.y) * step / 8)), 1), Y_OK);
    ASSERT_EQ(fControl.SetButtons(drop, 0), Y_OK);

    // The target's second record is current with the source's icons, and
    // its document changed: saved, the type icon holds them.
    ASSERT_EQ(fControl.Sync(to), Y_OK);
    ASSERT_EQ(fControl.Activate(to), Y_OK);
    Menu(to, {"File", "Save"});
    ASSERT_TRUE(wait_until([&] { return Attr(target, "VERDAN:L:text/x-target") == red; }, kWait))
        << Attr(target, "VERDAN:L:text/x-target").substr(0, 8);
    EXPECT_EQ(Attr(target, "VERDAN:M:text/x-target"), std::string(256, '\x12'));
    EXPECT_EQ(Attr(target, "VERDAN:L:application/x-vnd.test-target"), std::string(1024, '\x21'));
    // The record dropped on is the one being edited: its red top row shows.
    Screenshot shot = settled_screenshot(fControl, to.id, kWait);
    YPoint cell = Cell(to, 5, 0);
    const uint8* pixel = &shot.pixels[size_t((int(cell.y - shot.frame.top) * shot.width
        + int(cell.x - shot.frame.left)) * 4)];
    EXPECT_EQ(pixel[2], system_colors()->color_list[42].red);

    // The source did not change: it closes without asking.
    ASSERT_EQ(fControl.Close(from), Y_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(sourceTeam, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
}
