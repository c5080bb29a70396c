// A program for the displayctl tests: one window with a menu bar (File
// with a disabled item, a separator and nested submenus, Edit with a marked
// item, View in radio mode), a view that starts a drag once the pointer
// moves while pressed, and a view that takes drops; and a window "Palette"
// without a close button. It logs what reaches it, one line each:
//
//   chose LABEL          a menu item's message
//   view LABEL           the View menu's marked item after a choice
//   dragging             the drag started
//   drop X,Y TEXT        a drop, where in the target view and its text
//   closed               the window was asked to close
//
//   displayctl_menu_fixture LOGFILE [TITLE]

#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "View.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include <testing/DragSource.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : uint32 { kChose = 'CHOS' };

FILE* sLog = nullptr;

void Log(const std::string& line)
{
    fprintf(sLog, "%s\n", line.c_str());
    fflush(sLog);
}

YMenuItem* Item(const char* label, char shortcut = 0)
{
    auto* message = new YMessage(kChose);
    message->AddString("label", label);
    return new YMenuItem(label, message, shortcut);
}

class TargetView : public YView {
public:
    explicit TargetView(YRect frame) : YView(frame, "target", Y_FOLLOW_NONE, Y_WILL_DRAW)
    {
        SetViewColor(make_color(200, 240, 200));
    }
    void MessageReceived(YMessage* message) override
    {
        if (!message->WasDropped()) {
            YView::MessageReceived(message);
            return;
        }
        YPoint where = ConvertFromScreen(message->DropPoint());
        const void* data = nullptr;
        ssize_t size = 0;
        std::string text;
        if (message->FindData("text/plain", 'MIME', &data, &size) == Y_OK)
            text.assign(static_cast<const char*>(data), size_t(size));
        char line[64];
        snprintf(line, sizeof line, "drop %g,%g ", where.x, where.y);
        Log(line + text);
    }
};

class FixtureWindow : public YWindow {
public:
    explicit FixtureWindow(const char* title)
        : YWindow(YRect(40, 40, 339, 239), title, Y_TITLED_WINDOW, Y_NOT_ZOOMABLE | Y_QUIT_ON_WINDOW_CLOSE)
    {
        auto* bar = new YMenuBar(YRect(0, 0, 299, 10), "menubar");
        auto* file = new YMenu("File");
        file->AddItem(Item("Open", 'O'));
        file->AddItem(Item("Save", 'S'));
        file->ItemAt(1)->SetEnabled(false);
        file->AddSeparatorItem();
        auto* recent = new YMenu("Recent");
        recent->AddItem(Item("notes.txt"));
        recent->AddItem(Item("todo.txt"));
        auto* older = new YMenu("Older");
        older->AddItem(Item("2019.txt"));
        recent->AddItem(older);
        file->AddItem(recent);
        file->AddItem(Item("Quit", 'Q'));
        bar->AddItem(file);
        auto* edit = new YMenu("Edit");
        edit->AddItem(Item("Cut", 'X'));
        edit->AddItem(Item("Copy", 'C'));
        edit->AddItem(Item("Paste", 'V'));
        edit->ItemAt(2)->SetMarked(true);
        bar->AddItem(edit);
        fView = new YMenu("View");
        fView->SetRadioMode(true);
        fView->AddItem(Item("Icons"));
        fView->AddItem(Item("List"));
        fView->AddItem(Item("Columns"));
        fView->ItemAt(0)->SetMarked(true);
        bar->AddItem(fView);
        AddChild(bar);
        // Starts a drag once the pointer has moved a few pixels with the button down.
        AddChild(new verdan_test::DragSourceView(YRect(10, 40, 100, 110), "source", make_color(200, 200, 240),
            [](YView*) {
                YMessage drag('DATA');
                drag.AddData("text/plain", 'MIME', "fixture text", 12);
                return drag;
            },
            [] { Log("dragging"); }));
        AddChild(new TargetView(YRect(160, 40, 290, 110)));
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what != kChose) {
            YWindow::MessageReceived(message);
            return;
        }
        const char* label = "";
        message->FindString("label", &label);
        Log(std::string("chose ") + label);
        if (YMenuItem* marked = fView->FindMarked())
            Log(std::string("view ") + marked->Label());
    }

    bool QuitRequested() override
    {
        Log("closed");
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
        return true;
    }

private:
    YMenu* fView = nullptr;
};

class FixtureApp : public YApplication {
public:
    explicit FixtureApp(std::string title)
        : YApplication("application/x-vnd.verdan-displayctl-menu-fixture"), fTitle(std::move(title))
    {}
    void ReadyToRun() override
    {
        // A window without a close button, beside the fixture's.
        auto* palette = new YWindow(YRect(400, 40, 499, 99), "Palette", Y_TITLED_WINDOW,
            Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE | Y_AVOID_FOCUS);
        palette->Show();
        (new FixtureWindow(fTitle.c_str()))->Show();
        Log("ready");
    }

private:
    std::string fTitle;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: displayctl_menu_fixture LOGFILE [TITLE]\n");
        return 2;
    }
    sLog = fopen(argv[1], "a");
    if (sLog == nullptr) {
        perror(argv[1]);
        return 1;
    }
    FixtureApp app(argc == 3 ? argv[2] : "Menus");
    app.Run();
    return 0;
}
