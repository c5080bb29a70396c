// The installer's and the manager's windows at work, each against what a
// user would do instead, in one run:
//  - install: a 10,000-file, 200 MB package through the install window,
//    from "Begin" to the final question (status window and all), against
//    pkginstall of it into a fresh folder (goal: within 1.1x), with
//    tar -xzf of the same tree beside it;
//  - uninstall: the uninstall window's tree filled from the record and its
//    removal of every checked entry, against rm -rf of a copy (goal: within
//    1.5x);
//  - scrolling the manager's 1,000-record list by a page (the rows drawn
//    anew) against filling that area (goal: within 3x): in a window of a
//    headless display server, as the manager's window holds the list, the
//    page scrolled by its scroll bar and drawn by the window's update, each
//    page and each fill on the screen before the next; and, beside it, the
//    list's own drawing into a bitmap of this process against a fill of that
//    bitmap, with no display server in the way.
// The install and uninstall windows run in this process without a display
// server.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "Control.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "Window.h"
#include "YMessage.h"
#include "installer/Alerts.h"
#include "installer/InstallWindow.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/PackageFile.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "installer/TreeView.h"
#include "installer/UninstallWindow.h"
#include "manager/ManagerListView.h"

#include <testing/BenchRoot.h>
#include <testing/TestRoot.h>

#include "../../bench/BenchTree.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Sh(const std::string& command)
{
    return system(command.c_str()) == 0;
}

// The manager's list: a page of 1,000 rows scrolled and drawn, against
// filling the same area; the two times in seconds.
struct ScrollTimes {
    int pages;
    double scroll;
    double fill;
};

// Pages scrolled in a round. Rounds of each (the pages, then the fills) run
// in turn and the best of each is kept, so that a burst of load on a shared
// machine weighs on both alike.
constexpr int kPages = 200;

// The list's 1,000 records (the rows belong to the caller, as they belong
// to the manager's view).
std::vector<std::unique_ptr<installer::PackageItem>> ListRecords()
{
    std::vector<std::unique_ptr<installer::PackageItem>> items;
    for (int i = 0; i < 1000; i++) {
        auto item = std::make_unique<installer::PackageItem>();
        item->record.ReplaceString("package", ("Package " + std::to_string(i)).c_str());
        item->record.ReplaceString("developer", "Glenvar");
        item->record.ReplaceString("version", "1.0");
        item->record.ReplaceString("description", "A package of the benchmark's list");
        items.push_back(std::move(item));
    }
    return items;
}

// The top of the list's page `i`: 150 pages down the list, then again from
// the top.
float PageTop(int i)
{
    return (float)((i % 150) * 166);
}

// Runs the timed rounds on the window's own thread, where a page scrolled
// by the user is scrolled and drawn: the scroll bar moved by a page, the
// window's update drawing what it showed, and everything pushed to the
// display server and drawn there before the next page. The baseline fills
// the list's area the same way.
class PageTimer : public YHandler {
public:
    PageTimer(pellam::ManagerListView* list, int rounds) : YHandler("page timer"), fList(list), fRounds(rounds) {}

    void MessageReceived(YMessage* message) override
    {
        if (message->what != 'time') {
            YHandler::MessageReceived(message);
            return;
        }
        YWindow* window = fList->Window();
        YScrollBar* bar = fList->ScrollBar(Y_VERTICAL);
        double scroll = 1e9;
        double fill = 1e9;
        for (int round = 0; round < fRounds; round++) {
            Clock::time_point start = Clock::now();
            for (int i = 0; i < kPages; i++) {
                bar->SetValue(PageTop(i));
                window->UpdateIfNeeded();
                window->Sync();
            }
            scroll = std::min(scroll, Since(start));
            start = Clock::now();
            for (int i = 0; i < kPages; i++) {
                fList->FillRect(fList->Bounds(), Y_SOLID_LOW);
                window->Sync();
            }
            fill = std::min(fill, Since(start));
        }
        YMessage reply('rslt');
        reply.AddDouble("scroll", scroll);
        reply.AddDouble("fill", fill);
        reply.AddBool("moved", bar->Value() == PageTop(kPages - 1));
        message->SendReply(&reply);
    }

private:
    pellam::ManagerListView* fList;
    int fRounds;
};

// The manager's list in a window of a headless display server that this
// program starts: a list of the manager's frame in its scroll view (a
// vertical bar, no border), with the column header above it.
ScrollTimes WindowScrollBench(int rounds = 5)
{
    char root[] = "/tmp/verdan-bench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return {kPages, -1, -1};
    setenv("VERDAN_ROOT", root, 1);
    setenv("VERDAN_KERNEL_SERVICE", (std::string(VERDAN_BINARY_DIR) + "/bin/verdan_kernel").c_str(), 1);
    ScrollTimes times{kPages, -1, -1};
    {
        verdan_test::Services services;
        if (services.StartDisplay("1024x768") != Y_OK) {
            fprintf(stderr, "cannot start the display server\n");
        } else {
            std::vector<std::unique_ptr<installer::PackageItem>> items = ListRecords();
            auto* window = new YWindow(YRect(40, 40, 40 + 449, 40 + 219), "Software Manager", Y_TITLED_WINDOW,
                Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE);
            auto* holder = new YView(YRect(0, 0, 449, 219), "manageview", Y_FOLLOW_ALL, Y_WILL_DRAW);
            holder->SetViewColor(220, 220, 255);
            auto* list = new pellam::ManagerListView(YRect(0, 19, 435, 19 + 166), nullptr);
            for (auto& item : items)
                list->Rows()->AddItem(static_cast<installer::ListItem*>(item.get()));
            auto* scroller = new YScrollView("scroller", list, Y_FOLLOW_ALL, 0, false, true, Y_NO_BORDER);
            scroller->SetViewColor(Y_TRANSPARENT_32_BIT);
            window->AddChild(holder);
            holder->AddChild(scroller);
            auto* timer = new PageTimer(list, rounds);
            window->Lock();
            window->AddHandler(timer);
            window->Show();
            window->Unlock();
            YMessage reply;
            YMessage ask('time');
            if (YMessenger(timer, window).SendMessage(&ask, &reply) == Y_OK && reply.GetBool("moved", false)) {
                reply.FindDouble("scroll", &times.scroll);
                reply.FindDouble("fill", &times.fill);
            } else {
                fprintf(stderr, "the list in its window did not scroll\n");
            }
            if (window->Lock())
                window->Quit();
        }
    }
    verdan_test::remove_root_after_exit(root);
    return times;
}

// The list's own drawing: the same list in a 32-bit bitmap of this process,
// each page scrolled to and drawn whole, against filling the bitmap's area.
ScrollTimes BitmapScrollBench(int rounds = 5)
{
    std::vector<std::unique_ptr<installer::PackageItem>> items = ListRecords();
    YRect area(0, 0, 435, 165);
    YBitmap bitmap(area, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* list = new pellam::ManagerListView(area, nullptr);
    for (auto& item : items)
        list->Rows()->AddItem(static_cast<installer::ListItem*>(item.get()));
    bitmap.AddChild(list);
    double scroll = 1e9;
    double fill = 1e9;
    bitmap.Lock();
    for (int round = 0; round < rounds; round++) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kPages; i++) {
            list->ScrollTo(YPoint(0, PageTop(i)));
            YRect shown = list->Bounds();
            list->Draw(shown);
            list->Sync();
        }
        scroll = std::min(scroll, Since(start));
        start = Clock::now();
        for (int i = 0; i < kPages; i++) {
            list->FillRect(list->Bounds(), Y_SOLID_LOW);
            list->Sync();
        }
        fill = std::min(fill, Since(start));
    }
    bitmap.Unlock();
    return {kPages, scroll, fill};
}

void PrintScroll(const ScrollTimes& window, const ScrollTimes& bitmap)
{
    if (window.scroll > 0 && window.fill > 0) {
        printf("scroll: %d pages of the 1,000-row list in its window %.4f s  baseline filling the area in the "
            "window %.4f s\n", window.pages, window.scroll, window.fill);
        printf("ratio:   scroll a page / fill the area, in the window = %.2f (goal 3 or less)\n",
            window.scroll / window.fill);
    } else {
        printf("scroll in the window: FAILED\n");
    }
    printf("scroll: %d pages of the list drawn into a bitmap %.4f s  baseline filling the bitmap's area %.4f s\n",
        bitmap.pages, bitmap.scroll, bitmap.fill);
    printf("ratio:   the list's own drawing of a page / a fill in memory = %.2f\n", bitmap.scroll / bitmap.fill);
}

}   // namespace

int main(int argc, char** argv)
{
    installer::LoadInterfaceBitmaps();
    // "scroll [ROUNDS]" runs the list's part alone (for profiling it).
    if (argc > 1 && strcmp(argv[1], "scroll") == 0) {
        int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
        ScrollTimes window = WindowScrollBench(rounds);
        PrintScroll(window, BitmapScrollBench(rounds));
        fflush(stdout);
        _exit(window.scroll > 0 ? 0 : 1);
    }
    char base[] = "/tmp/installer-window-bench-XXXXXX";
    if (mkdtemp(base) == nullptr)
        return 1;
    std::string b = base;
    std::string root = b + "/root";
    setenv("VERDAN_ROOT", root.c_str(), 1);
    std::string tree = b + "/tree";
    installer_bench::MakeTree(tree + "/Bench");
    std::string bin = std::string(VERDAN_BINARY_DIR) + "/bin/";
    // The baseline's package has a name of its own, so that the two
    // installs keep two records.
    if (!Sh(bin + "pkgmaker " + tree + "/Bench " + b + "/b.pkg")
        || !Sh(bin + "pkgmaker --name BenchBaseline " + tree + "/Bench " + b + "/base.pkg")
        || !Sh("tar -czf " + b + "/b.tgz -C " + tree + " Bench")) {
        fprintf(stderr, "packing failed\n");
        return 1;
    }
    std::string boot = root + "/boot";
    Sh("mkdir -p " + boot + "/apps " + boot + "/out-pkginstall " + boot + "/out-tar");
    Sh("sync");

    installer::gSettings = new installer::SettingsFile(true);
    installer::gSettings->settings.ReplaceBool("install/preview", false);
    installer::gSettings->settings.ReplaceBool("install/log", false);
    installer::gSettings->settings.ReplaceBool("install/usepath", false);

    // The install window's run: "Begin" to the final question, which the
    // alert handler answers with "Continue".
    std::atomic<bool> asked{false};
    Clock::time_point finished;
    installer::SetAlertHandler([&](const std::string& text, const std::vector<std::string>&) {
        if (text.compare(0, 24, "Installation is finished") == 0) {
            finished = Clock::now();
            asked = true;
        } else {
            fprintf(stderr, "alert: %s\n", text.c_str());
        }
        return 0;
    });
    auto* package = new installer::PackageFile((b + "/b.pkg").c_str());
    auto* window = new installer::InstallWindow("Installer", package, true);
    Clock::time_point begin = Clock::now();
    window->PostMessage(installer::kMsgInstall);
    while (!asked)
        usleep(1000);
    double installWindow = std::chrono::duration<double>(finished - begin).count();

    Sh("sync");
    Clock::time_point start = Clock::now();
    bool okPkginstall = Sh("VERDAN_ROOT=" + root + " " + bin + "pkginstall --no-log --folder "
        + boot + "/out-pkginstall " + b + "/base.pkg 2>/dev/null");
    double pkginstall = Since(start);
    Sh("sync");
    start = Clock::now();
    bool okTar = Sh("tar -xzf " + b + "/b.tgz -C " + boot + "/out-tar");
    double tar = Since(start);
    bool same = Sh("diff -r " + boot + "/out-tar/Bench " + boot + "/apps/Bench");

    // The uninstall of what the window installed, against rm -rf of a copy;
    // each after a sync, so that neither pays for the other's writes.
    installer::PackageItem record;
    installer::PackageRoster roster;
    bool found = false;
    while (!found && roster.GetNextPackage(&record, installer::kRecordAll) >= 0)
        found = record.String("package") == "Bench";
    Sh("cp -a " + boot + "/apps/Bench " + b + "/copy && sync");
    double uninstall = -1;
    double fillTime = -1;
    int32 rows = 0;
    if (found) {
        Sh("sync");
        start = Clock::now();
        installer::TreeView view(YRect(0, 0, 400, 300), "uninsttree", "", nullptr, Y_FOLLOW_ALL, 0);
        rows = installer::FillUninstallTree(&view, record.record, boot);
        fillTime = Since(start);
        int32 steps = 0;
        installer::RemoveCheckedBelow(view.Root(), [] { return false; }, [&steps] { steps++; });
        uninstall = Since(start);
    }
    Sh("sync");
    start = Clock::now();
    Sh("rm -rf " + b + "/copy");
    double rm = Since(start);
    struct stat st;
    bool removed = stat((boot + "/apps/Bench").c_str(), &st) != 0;


    printf("tree: 10000 files, about 200 MB\n");
    printf("install: window %.2f s  baseline pkginstall %.2f s%s  tar -xzf %.2f s%s; %s\n",
        installWindow, pkginstall, okPkginstall ? "" : " (FAILED)", tar, okTar ? "" : " (FAILED)",
        same ? "trees equal" : "TREES DIFFER");
    printf("ratio:   install window / pkginstall = %.2f (goal 1.1 or less); / tar -xzf = %.2f\n",
        installWindow / pkginstall, installWindow / tar);
    printf("uninstall: window's tree and removal %.2f s (%d rows, the tree %.2f s)  baseline "
        "rm -rf %.2f s%s\n", uninstall, (int)rows, fillTime, rm, removed ? "" : " (FILES LEFT)");
    printf("ratio:   uninstall / rm -rf = %.2f (goal 1.5 or less)\n", uninstall / rm);
    ScrollTimes inWindow = WindowScrollBench();
    PrintScroll(inWindow, BitmapScrollBench());
    fflush(stdout);
    verdan_test::remove_root_after_exit(b);
    _exit(okPkginstall && okTar && same && found && removed ? 0 : 1);
}
