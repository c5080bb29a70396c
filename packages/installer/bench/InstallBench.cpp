// Installing a 10,000-file, 200 MB tree: a package from pkgmaker installed by
// the install engine (context, install looper, record; no install log), and
// unpacked by the plain extractor, against tar -xzf of a tar -czf archive
// and dpkg-deb -x of a dpkg-deb -b package of the same tree, each into a
// fresh folder of one volume. Packing times are shown beside each other too.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "FsInfo.h"
#include "installer/Alerts.h"
#include "installer/Extract.h"
#include "installer/InstallContext.h"
#include "installer/InstallLooper.h"
#include "installer/PackageFile.h"
#include "installer/Settings.h"

#include <testing/BenchRoot.h>

#include "BenchTree.h"

namespace {

// Uses the steady clock, so a change of the system time cannot distort a run. The time is returned
// even when the work fails, so callers must look at *ok.
double Seconds(const std::function<bool()>& work, bool* ok)
{
    auto start = std::chrono::steady_clock::now();
    *ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// True only for exit status 0. It waits for the command to end, so timing a call covers the whole
// child process.
bool Sh(const std::string& command)
{
    return system(command.c_str()) == 0;
}

}   // namespace

int main()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char base[] = "/tmp/installer-bench-XXXXXX";
    if (mkdtemp(base) == nullptr)
        return 1;
    std::string b = base;
    setenv("VERDAN_ROOT", (b + "/root").c_str(), 1);
    // Answers with the first button at once, so no alert can stop the run to wait for a person.
    installer::SetAlertHandler([](const std::string& text, const std::vector<std::string>&) {
        fprintf(stderr, "alert: %s\n", text.c_str());
        return 0;
    });
    std::string tree = b + "/tree";
    installer_bench::MakeTree(tree + "/Bench");
    // dpkg-deb -b needs this control file in the tree. The comparison at the end leaves the DEBIAN
    // folder out.
    Sh("mkdir -p " + tree + "/Bench/DEBIAN && printf 'Package: bench\\nVersion: 1\\n"
       "Architecture: all\\nMaintainer: bench <bench@localhost>\\nDescription: bench\\n' > "
       + tree + "/Bench/DEBIAN/control");
    std::string pkgmaker = std::string(VERDAN_BINARY_DIR) + "/bin/pkgmaker";
    bool ok1, ok2, ok3;
    double packPkg = Seconds([&] { return Sh(pkgmaker + " " + tree + "/Bench " + b + "/b.pkg"); }, &ok1);
    double packTar = Seconds([&] { return Sh("tar -czf " + b + "/b.tgz -C " + tree + " Bench"); }, &ok2);
    // gzip is asked for by name so that the package is compressed by the same method as the tar
    // archive.
    double packDeb = Seconds([&] {
        return Sh("dpkg-deb -Zgzip -b " + tree + "/Bench " + b + "/b.deb >/dev/null");
    }, &ok3);
    if (!ok1 || !ok2 || !ok3) {
        fprintf(stderr, "packing failed\n");
        return 1;
    }
    // Writes out the tree and the archives now, so that this disk work does not fall into the
    // first timed install.
    Sh("sync");
    // The install folders lie on the boot volume of the system root.
    std::string boot = b + "/root/boot";
    Sh("mkdir -p " + boot);
    installer::gSettings = new installer::SettingsFile(true);
    installer::gSettings->settings.ReplaceBool("install/preview", false);
    installer::gSettings->settings.ReplaceBool("install/log", false);
    bool ok4;
    // From here ok1, ok2 and ok3 are reused for the installs; the packing results were checked
    // above.
    double installPkg = Seconds([&] {
        Sh("mkdir -p " + boot + "/out-pkg");
        installer::PackageFile package((b + "/b.pkg").c_str());
        installer::PackageCatalog catalog;
        if (!package.IsValid() || package.ReadCatalog(&catalog) != Y_OK)
            return false;
        package.Close();
        std::string folder = boot + "/out-pkg";
        // The context is given the catalog's address, so the catalog is declared first and
        // outlives it.
        installer::InstallContext context(&catalog);
        if (!context.Prepare(folder.c_str(), nullptr, (int32)dev_for_path(folder.c_str()), true))
            return false;
        int32 items = 0;
        int64 bytes = 0;
        uint32 groups = 0;
        // Counts what group mask 1 selects. The same mask goes into the message below, so the
        // totals match what is extracted.
        installer::InstallLooper::CountSelection(&package, 1, &items, &bytes, &groups);
        installer::InstallLooper* looper = new installer::InstallLooper(&package);
        YMessage extract('Extr');
        extract.AddInt32("groups", 1);
        extract.AddInt64("bytes", bytes);
        extract.AddInt32("item count", items);
        extract.AddPointer("destinations", &context);
        // Called directly and not posted, so the status is known before the clock stops. The
        // message carries only the context's address, which must stay valid until this returns.
        status_t status = looper->Extract(&extract);
        // The looper was given the package's address, so it is told to quit while the package
        // still exists.
        looper->Quit();
        return status == Y_OK;
    }, &ok1);
    double extractPkg = Seconds([&] {
        Sh("mkdir -p " + boot + "/out-extract");
        installer::PackageFile package((b + "/b.pkg").c_str());
        return package.IsValid()
            && installer::ExtractArchive(&package, (boot + "/out-extract").c_str()) == Y_OK;
    }, &ok4);
    double installTar = Seconds([&] {
        return Sh("mkdir -p " + boot + "/out-tar && tar -xzf " + b + "/b.tgz -C " + boot + "/out-tar");
    }, &ok2);
    // No mkdir here, as dpkg-deb -x creates the target folder itself.
    double installDeb = Seconds([&] {
        return Sh("dpkg-deb -x " + b + "/b.deb " + boot + "/out-deb");
    }, &ok3);
    // The tar output is the reference for both the engine and the extractor; the dpkg-deb output
    // is not compared.
    bool same = Sh("diff -r -x DEBIAN " + boot + "/out-tar/Bench " + boot + "/out-pkg/Bench")
        && Sh("diff -r -x DEBIAN " + boot + "/out-tar/Bench " + boot + "/out-extract/Bench");
    struct stat st;
    auto size = [&](const std::string& p) { return stat(p.c_str(), &st) == 0 ? st.st_size : 0; };
    printf("tree: 10000 files, %.0f MB\n", 0.0 + std::stoll(
        [&] { FILE* p = popen(("du -sb " + tree + " | cut -f1").c_str(), "r"); char l[64] = "0";
              if (p) { if (!fgets(l, sizeof(l), p)) l[0] = '0'; pclose(p); } return std::string(l); }())
        / 1e6);
    printf("pack:    pkgmaker %.2f s (%lld bytes)  tar -czf %.2f s (%lld bytes)  dpkg-deb -b %.2f s\n",
        packPkg, (long long)size(b + "/b.pkg"), packTar, (long long)size(b + "/b.tgz"), packDeb);
    printf("install: install engine %.2f s%s  extractor %.2f s%s  baseline tar -xzf %.2f s  "
        "dpkg-deb -x %.2f s%s\n", installPkg, ok1 ? "" : " (FAILED)", extractPkg,
        ok4 ? "" : " (FAILED)", installTar, installDeb, ok2 && ok3 ? "" : " (FAILED)");
    // For example, 3.0 s against 2.0 s gives 1.50, just within the goal. The ratio is only printed
    // and does not affect the exit status.
    printf("ratio:   install engine / tar -xzf = %.2f (goal 1.5 or less); %s\n",
        installPkg / installTar, same ? "trees equal" : "TREES DIFFER");
    // The folder (the root in it) goes once this program has ended: removed
    // now, the root's kernel service may still be writing into it.
    verdan_test::remove_root_after_exit(b);
    // Success needs both package runs and equal trees; a failed tar or dpkg-deb run is marked in
    // the output above.
    return ok1 && ok4 && same ? 0 : 1;
}
