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
//    anew) against filling that area (goal: within 3x).
// The windows run in this process without a display server.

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

ScrollTimes ScrollBench(int rounds = 5)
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
    YRect area(0, 0, 435, 165);
    YBitmap bitmap(area, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* list = new pellam::ManagerListView(area, nullptr);
    for (auto& item : items)
        list->Rows()->AddItem(static_cast<installer::ListItem*>(item.get()));
    bitmap.AddChild(list);
    // Rounds of each in turn, the best of each kept, so that a burst of load
    // on a shared machine weighs on both alike.
    const int pages = 200;
    double scroll = 1e9;
    double fill = 1e9;
    bitmap.Lock();
    for (int round = 0; round < rounds; round++) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < pages; i++) {
            float top = (float)((i % 150) * 166);
            list->ScrollTo(YPoint(0, top));
            YRect shown = list->Bounds();
            list->Draw(shown);
            list->Sync();
        }
        scroll = std::min(scroll, Since(start));
        start = Clock::now();
        for (int i = 0; i < pages; i++) {
            list->FillRect(list->Bounds(), Y_SOLID_LOW);
            list->Sync();
        }
        fill = std::min(fill, Since(start));
    }
    bitmap.Unlock();
    return {pages, scroll, fill};
}

void PrintScroll(const ScrollTimes& t)
{
    printf("scroll: %d pages of the 1,000-row list %.4f s  baseline filling the area %.4f s\n",
        t.pages, t.scroll, t.fill);
    printf("ratio:   scroll a page / fill the area = %.2f (goal 3 or less)\n", t.scroll / t.fill);
}

}   // namespace

int main(int argc, char** argv)
{
    installer::LoadInterfaceBitmaps();
    // "scroll [ROUNDS]" runs the list's part alone (for profiling it).
    if (argc > 1 && strcmp(argv[1], "scroll") == 0) {
        PrintScroll(ScrollBench(argc > 2 ? std::max(1, atoi(argv[2])) : 5));
        return 0;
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
    PrintScroll(ScrollBench());
    fflush(stdout);
    verdan_test::remove_root_after_exit(b);
    _exit(okPkginstall && okTar && same && found && removed ? 0 : 1);
}
