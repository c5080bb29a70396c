// pellamctl: the package manager's store work from the command line, until
// Pellam's windows exist.
//
//   pellamctl download URL...      downloads through the download manager
//   pellamctl resume FILE...       resumes partial downloads ('_RRC')
//   pellamctl troll                checks every installed package for updates
//   pellamctl register RECORD...   registers packages with the saved data
//   pellamctl set KEY VALUE        changes one setting, typed as the setting
//                                  is (true/false, a number, X,Y, a text)
//   pellamctl records              lists the installed-package records:
//                                  "NAME VERSION FILE" per record
//
// download and resume wait for every item and print "STATE PATH" per item,
// STATE as the download window names it, and ": REASON" after a failed one.
// troll prints "count: N" and the upgrade report. register prints
// "registered NAME PID" per package.
// Alerts go to standard error (and are answered with their first button).
// Exit status: 0 when everything completed, 1 otherwise, 2 for bad usage.

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Entry.h"
#include "Path.h"
#include "Point.h"
#include "YLooper.h"
#include "YMessenger.h"
#include "installer/Alerts.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "manager/DownloadManager.h"
#include "manager/Registration.h"
#include "manager/UpdateCheck.h"

using namespace installer;

namespace {

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    fprintf(out,
        "usage: pellamctl download URL...\n"
        "       pellamctl resume FILE...\n"
        "       pellamctl troll\n"
        "       pellamctl register RECORD...\n"
        "       pellamctl set KEY VALUE\n"
        "       pellamctl records\n");
    return out == stdout ? 0 : 2;
}

bool IsFinal(int32 state)
{
    return state == kDownloadCompleted || state == kDownloadCanceled || state == kDownloadError
        || state == kDownloadDeferred;
}

// Stands in the download window's place: keeps each item's last state and
// file, and wakes the waiter when every item has ended.
class DownloadWatcher : public YLooper {
public:
    explicit DownloadWatcher(int32 expected)
        : YLooper("pellamctl downloads")
        , fExpected(expected)
    {
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what != kMsgStatus) {
            YLooper::MessageReceived(message);
            return;
        }
        std::lock_guard<std::mutex> lock(fLock);
        int32 id, state;
        if (message->FindInt32("id", &id) != Y_OK || message->FindInt32("status", &state) != Y_OK)
            return;
        Item& item = fItems[id];
        item.state = state;
        const char* reason;
        if (message->FindString("reason", &reason) == Y_OK)
            item.reason = reason;
        entry_ref ref;
        if (message->FindRef("refs", &ref) == Y_OK) {
            YPath path(&ref);
            item.path = path.InitCheck() == Y_OK ? path.Path() : (ref.name ? ref.name : "");
        }
        fReports++;
        fChanged.notify_all();
    }

    // Waits for the end of every item; a failed start leaves the queue
    // waiting, so the next queued item is activated then.
    bool Wait(DownloadManager* manager)
    {
        std::unique_lock<std::mutex> lock(fLock);
        for (;;) {
            int32 final = 0;
            int32 queued = -1;
            bool active = false;
            for (const auto& [id, item] : fItems) {
                if (IsFinal(item.state))
                    final++;
                else if (item.state == kDownloadQueued && queued < 0)
                    queued = id;
                else if (item.state == kDownloadActive)
                    active = true;
            }
            if ((int32)fItems.size() >= fExpected && final == (int32)fItems.size())
                break;
            if (!active && queued >= 0 && (int32)fItems.size() >= fExpected) {
                // The reports may be behind: the manager itself says whether
                // it is idle with that item still queued. Activated from a
                // message in its queue instead, an item that started and
                // failed meanwhile would be queued again and fetched twice.
                uint64 seen = fReports;
                lock.unlock();
                if (manager->Lock()) {
                    if (!manager->HasActiveItem() && manager->StateOf(queued) == kDownloadQueued) {
                        YMessage activate(kMsgActivate);
                        activate.AddInt32("id", queued);
                        manager->MessageReceived(&activate);
                    }
                    manager->Unlock();
                }
                lock.lock();
                // A report that came meanwhile is looked at before waiting.
                if (fReports != seen)
                    continue;
            }
            fChanged.wait(lock);
        }
        bool allCompleted = true;
        for (const auto& [id, item] : fItems) {
            if (item.state == kDownloadError && !item.reason.empty())
                printf("%s %s: %s\n", DownloadStateName(item.state), item.path.c_str(), item.reason.c_str());
            else
                printf("%s %s\n", DownloadStateName(item.state), item.path.c_str());
            if (item.state != kDownloadCompleted)
                allCompleted = false;
        }
        fflush(stdout);
        return allCompleted;
    }

private:
    struct Item {
        int32 state = kDownloadUnknown;
        std::string path;
        std::string reason;   // why it failed, when it did
    };
    std::mutex fLock;
    std::condition_variable fChanged;
    std::map<int32, Item> fItems;
    int32 fExpected;
    uint64 fReports = 0;   // status reports taken so far
};

int Download(int argc, char** argv, bool resume)
{
    int32 count = argc - 2;
    YMessage request(resume ? (uint32)Y_REFS_RECEIVED : (uint32)kMsgUrl);
    for (int i = 2; i < argc; i++) {
        if (!resume) {
            request.AddString("url", argv[i]);
            continue;
        }
        entry_ref ref;
        if (get_ref_for_path(argv[i], &ref) != Y_OK || !YEntry(argv[i]).Exists()) {
            fprintf(stderr, "pellamctl: no file %s\n", argv[i]);
            return 1;
        }
        request.AddRef("refs", &ref);
    }
    DownloadWatcher* watcher = new DownloadWatcher(count);
    watcher->Run();
    DownloadManager* manager = new DownloadManager();
    manager->SetWindow(YMessenger(watcher));
    manager->Run();
    manager->PostMessage(&request);
    bool ok = watcher->Wait(manager);
    if (manager->Lock())
        manager->Quit();
    if (watcher->Lock())
        watcher->Quit();
    return ok ? 0 : 1;
}

void PrintReport(const YMessage& report)
{
    const char* package;
    for (int32 i = 0; report.FindString("package", i, &package) == Y_OK; i++) {
        const char* version = "";
        const char* sid = "";
        const char* pid = "";
        if (report.FindString("version", i, &version) != Y_OK)
            version = "";
        if (report.FindString("sid", i, &sid) != Y_OK)
            sid = "";
        if (report.FindString("pid", i, &pid) != Y_OK)
            pid = "";
        printf("package: %s %s sid=%s pid=%s\n", package, version, sid, pid);
        YMessage list;
        report.FindMessage("upgradelist", i, &list);
        YMessage item;
        for (int32 k = 0; list.FindMessage("upgradeitem", k, &item) == Y_OK; k++) {
            int64 id = 0;
            float price = 0;
            item.FindInt64("versionid", &id);
            item.FindFloat("fprice", &price);
            printf("  versionid %lld price %.2f", (long long)id, price);
            const char* text;
            for (int32 j = 0; item.FindString("language", j, &text) == Y_OK; j++)
                printf(" language %s", text);
            for (int32 j = 0; item.FindString("platform", j, &text) == Y_OK; j++)
                printf(" platform %s", text);
            printf("\n");
        }
    }
}

int Troll()
{
    int32 checked = 0;
    int32 count = TrollForUpdates(TrollWalk::SkipFailures, &checked);
    printf("count: %d\n", (int)count);
    YMessage report;
    if (gSettings->ReadMessage('Rept', 0, &report) == Y_OK)
        PrintReport(report);
    fflush(stdout);
    return checked > 0 ? 0 : 1;
}

// Keeps the registration worker's reports and wakes the waiter at the end.
class RegisterWatcher : public YLooper {
public:
    RegisterWatcher() : YLooper("pellamctl register") {}

    void MessageReceived(YMessage* message) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        switch (message->what) {
        case kMsgRegDone: {
            entry_ref ref;
            message->FindRef("refs", &ref);
            const char* pid = message->GetString("pid", "");
            printf("registered %s %s\n", ref.name ? ref.name : "", pid);
            return;
        }
        case kMsgRegError: {
            const char* text = message->GetString("message", "Error sending registration");
            fprintf(stderr, "pellamctl: %s\n", text);
            fResult = 1;
            fDone = true;
            fChanged.notify_all();
            return;
        }
        case kMsgRegAllDone:
            fDone = true;
            fChanged.notify_all();
            return;
        case kMsgRegConnecting:
        case kMsgRegSending:
            return;
        default:
            YLooper::MessageReceived(message);
        }
    }

    int Wait()
    {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait(lock, [this] { return fDone; });
        return fResult;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fDone = false;
    int fResult = 0;
};

int Register(int argc, char** argv)
{
    const char* problem = CheckRegistrationData(gSettings->registration);
    if (problem) {
        ShowAlert(problem);
        return 1;
    }
    PackageRoster roster;
    std::vector<PackageItem*> items;
    YMessage packages;
    for (int i = 2; i < argc; i++) {
        YEntry entry(argv[i]);
        PackageItem* item = new PackageItem;
        items.push_back(item);
        if (!entry.Exists() || roster.ReadRecord(item, &entry, kRecordAll) != Y_OK) {
            fprintf(stderr, "pellamctl: cannot read the record %s\n", argv[i]);
            for (PackageItem* made : items)
                delete made;
            return 1;
        }
        std::string name = item->String("package");
        bool offered = false;
        if (item->record.FindBool("regservice", &offered) != Y_OK || !offered) {
            ShowFormattedAlert("Registration is not supported for the package \"%s\".", name.c_str());
            continue;
        }
        if (item->String("vid").empty()) {
            ShowFormattedAlert("The package %s does not contain the necessary information for registration. "
                "Either the package developer did not enter the information or there was an error when the "
                "package was installed. Most likely the former...", name.c_str());
            continue;
        }
        packages.AddPointer("items", item);
        packages.AddString("pid", "");
        packages.AddString("vid", item->String("vid").c_str());
    }
    if (!packages.HasData("items")) {
        for (PackageItem* item : items)
            delete item;
        return 1;
    }
    RegisterWatcher* watcher = new RegisterWatcher();
    watcher->Run();
    RegisterThread* worker = new RegisterThread(packages, gSettings->registration, YMessenger(watcher));
    thread_id thread = worker->Thread();
    if (worker->Resume() != Y_OK) {
        delete worker;
        for (PackageItem* item : items)
            delete item;
        return 1;
    }
    int result = watcher->Wait();
    // The worker deletes itself after its last report: let it end first.
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
    fflush(stdout);
    if (watcher->Lock())
        watcher->Quit();
    for (PackageItem* item : items)
        delete item;
    return result;
}

// Sets a setting that exists, keeping its type: a bool takes true/false
// (or 1/0), numbers take numbers, a point takes "X,Y", a text any text.
int Set(const char* key, const char* value)
{
    YMessage& settings = gSettings->settings;
    // Settings a new file lacks until a program first sets them.
    if (strcmp(key, "firstlaunch/done") == 0 && !settings.HasData(key))
        settings.AddBool(key, false);
    type_code type = 0;
    if (settings.GetInfo(key, &type) != Y_OK) {
        fprintf(stderr, "pellamctl: no setting %s\n", key);
        return 1;
    }
    char* end = nullptr;
    status_t status = Y_BAD_VALUE;
    switch (type) {
        case Y_BOOL_TYPE:
            if (strcmp(value, "true") == 0 || strcmp(value, "1") == 0)
                status = settings.ReplaceBool(key, true);
            else if (strcmp(value, "false") == 0 || strcmp(value, "0") == 0)
                status = settings.ReplaceBool(key, false);
            break;
        case Y_INT32_TYPE: {
            long long number = strtoll(value, &end, 0);
            if (*value != '\0' && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX)
                status = settings.ReplaceInt32(key, (int32)number);
            break;
        }
        case Y_INT64_TYPE: {
            long long number = strtoll(value, &end, 0);
            if (*value != '\0' && *end == '\0')
                status = settings.ReplaceInt64(key, number);
            break;
        }
        case Y_FLOAT_TYPE: {
            float number = strtof(value, &end);
            if (*value != '\0' && *end == '\0')
                status = settings.ReplaceFloat(key, number);
            break;
        }
        case Y_POINT_TYPE: {
            float x = strtof(value, &end);
            if (end != value && *end == ',') {
                const char* rest = end + 1;
                float y = strtof(rest, &end);
                if (end != rest && *end == '\0')
                    status = settings.ReplacePoint(key, YPoint(x, y));
            }
            break;
        }
        case Y_STRING_TYPE:
            status = settings.ReplaceString(key, value);
            break;
        default:
            fprintf(stderr, "pellamctl: the setting %s cannot be set from here\n", key);
            return 1;
    }
    if (status != Y_OK) {
        fprintf(stderr, "pellamctl: %s: not a value for the setting %s\n", value, key);
        return 1;
    }
    gSettings->Save();
    return 0;
}

int Records()
{
    PackageRoster roster;
    PackageItem item;
    while (roster.GetNextPackage(&item, kRecordAll) >= 0) {
        YPath path;
        YEntry entry(&item.recordRef);
        std::string file = entry.GetPath(&path) == Y_OK && path.Path() != nullptr ? path.Path() : "";
        printf("%s %s %s\n", item.String("package").c_str(), item.String("version").c_str(),
            file.c_str());
    }
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    gSettings = new SettingsFile(false);
    if ((command == "download" || command == "resume") && argc >= 3)
        return Download(argc, argv, command == "resume");
    if (command == "troll" && argc == 2)
        return Troll();
    if (command == "register" && argc >= 3)
        return Register(argc, argv);
    if (command == "set" && argc == 4)
        return Set(argv[2], argv[3]);
    if (command == "records" && argc == 2)
        return Records();
    return Usage();
}
