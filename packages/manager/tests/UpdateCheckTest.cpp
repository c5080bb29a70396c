// The update check: upgrade lists (server items, merging), and runs of
// `pellamctl troll` against the store server over records on two volumes
// installed by pkginstall from pkgmaker packages, and over records made with
// the record API for the edge cases.

#include "manager/UpdateCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "FsInfo.h"
#include "YApplication.h"
#include "YMessenger.h"
#include "Peers.h"
#include "ground/Status.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include <testing/TestRoot.h>

using namespace verdan_test;
using installer::PackageItem;
using installer::PackageRoster;
namespace fs = std::filesystem;

namespace {

// Follows update information from a server's reply into the package records and the stored report.
// UpgradeItemList is tested alone first; the later tests write a catalog, start a store server,
// put its address in the settings and then walk the records. Most walks run as a separate
// pellamctl process, which shares only files with the test, so the address has to be saved before
// the walk and results are read back from disk afterwards. The last test walks in its own process,
// to see the messages posted to the application. This helper builds a version with string fields
// only, as a parsed reply has them.
YMessage server_version(std::initializer_list<std::pair<const char*, const char*>> fields)
{
    YMessage m;
    for (const auto& [k, v] : fields)
        m.AddString(k, v);
    return m;
}

// Reads the ids through UpgradeItemList and keeps the list's order, so order is compared too. An
// item without an id shows up as -1 instead of being skipped.
std::vector<int64> version_ids(const YMessage& holder)
{
    std::vector<int64> ids;
    UpgradeItemList list(&holder);
    for (int32 i = 0; i < list.CountItems(); i++) {
        int64 id = -1;
        list.ItemAt(i)->FindInt64("versionid", &id);
        ids.push_back(id);
    }
    return ids;
}

TEST(UpgradeItemListTest, ServerItemsAndMerging)
{
    UpgradeItemList list;
    // All values start as strings; the checks below expect an int64 versionid, floats for the
    // prices, an int32 mediatype and a bool for competitive. "upgradeprice" is stored as "fprice",
    // status and sid are dropped because they belong to the reply and not to the version, and an
    // unknown field such as "note" is kept.
    YMessage a = server_version({{"versionid", "5"}, {"upgradeprice", "19.5"}, {"newprice", "30"},
        {"mediatype", "2"}, {"competitive", "1"}, {"language", "English"}, {"platform", "x86"}, {"status", "0"},
        {"sid", "S"}, {"note", "shown"}});
    EXPECT_TRUE(list.AddServerItem(&a));
    YMessage noPrice = server_version({{"versionid", "6"}});
    // A version needs both an id and an upgrade price; with either missing it is refused.
    EXPECT_FALSE(list.AddServerItem(&noPrice));
    YMessage noId = server_version({{"upgradeprice", "1"}});
    EXPECT_FALSE(list.AddServerItem(&noId));
    // The same version again: languages merge, the lower price wins.
    YMessage b = server_version({{"versionid", "5"}, {"upgradeprice", "9.5"}, {"language", "german"},
        {"platform", "X86"}});
    // False here means that no item was added, not that nothing changed: the item for version 5
    // now has price 9.5 instead of 19.5 and a second language. "X86" equals "x86" without regard
    // to case, so no second platform is added.
    EXPECT_FALSE(list.AddServerItem(&b));
    ASSERT_EQ(list.CountItems(), 1);
    const YMessage* item = list.ItemAt(0);
    int64 id = 0;
    float price = 0, newPrice = 0;
    int32 media = 0;
    bool competitive = false;
    EXPECT_EQ(item->FindInt64("versionid", &id), Y_OK);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(item->FindFloat("fprice", &price), Y_OK);
    EXPECT_FLOAT_EQ(price, 9.5f);
    EXPECT_EQ(item->FindFloat("newprice", &newPrice), Y_OK);
    EXPECT_FLOAT_EQ(newPrice, 30.0f);
    EXPECT_EQ(item->FindInt32("mediatype", &media), Y_OK);
    EXPECT_EQ(media, 2);
    EXPECT_EQ(item->FindBool("competitive", &competitive), Y_OK);
    EXPECT_TRUE(competitive);
    const char* s;
    EXPECT_EQ(item->FindString("language", 1, &s), Y_OK);
    EXPECT_STREQ(s, "german");
    EXPECT_NE(item->FindString("platform", 1, &s), Y_OK);
    EXPECT_FALSE(item->HasData("status"));
    EXPECT_FALSE(item->HasData("sid"));
    EXPECT_FALSE(item->HasData("upgradeprice"));
    EXPECT_EQ(item->FindString("note", &s), Y_OK);
    // Round trip through a message keeps the order.
    YMessage c = server_version({{"versionid", "3"}, {"upgradeprice", "1"}});
    list.AddServerItem(&c);
    YMessage holder;
    list.AddTo(&holder);
    EXPECT_EQ(version_ids(holder), (std::vector<int64> {5, 3}));
    // A null message gives -1 and also empties the list, so the old items do not survive.
    EXPECT_EQ(list.SetFrom(nullptr), -1);
    EXPECT_EQ(list.CountItems(), 0);
}

class UpdateCheckTest : public NetServerSuite {
protected:
    void SetUp() override
    {
        fFiles = root_path() + "/store";
        fs::create_directories(fFiles);
    }

    // The catalog is written before Start, and the address is taken after it, from the running
    // server. Call this before any walk, since the walk finds the store through the saved setting.
    void StartStore(const std::string& catalog)
    {
        std::ofstream(fFiles + "/catalog.json") << catalog;
        ASSERT_TRUE(fStore.Start(fFiles));
        // gSettings is global to the process, so a later test in the same run finds the object
        // made by an earlier one and reuses it.
        if (!installer::gSettings)
            installer::gSettings = new installer::SettingsFile(false);
        // AddString adds a further value to a name that exists already, so without the removal the
        // address of an earlier test's server would stay first.
        installer::gSettings->settings.RemoveName("comm/servername");
        installer::gSettings->settings.AddString("comm/servername", fStore.Url().c_str());
        // pellamctl is another process and cannot see this one's memory; the address reaches it
        // only once it is saved.
        installer::gSettings->Save();
    }

    // A package made by pkgmaker and installed by pkginstall into folder.
    void Install(const std::string& name, const std::string& manifest, const std::string& folder)
    {
        std::string work = root_path() + "/pack-" + name;
        fs::create_directories(work + "/tree");
        std::ofstream(work + "/tree/readme") << "the " << name << " package\n";
        // Every package gets its folder and name lines here; the manifest argument supplies the
        // rest, each line with its own line end.
        std::ofstream(work + "/manifest") << "folder: tree\nname: " << name << "\n" << manifest;
        int status = -1;
        std::string out = run_command(bin_path("pkgmaker") + " --manifest '" + work + "/manifest' '" + work
                + "/p.pkg' 2>&1",
            &status);
        ASSERT_EQ(status, 0) << out;
        fs::create_directories(folder);
        out = run_command(bin_path("pkginstall") + " --no-log --folder '" + folder + "' '" + work + "/p.pkg' 2>&1",
            &status);
        ASSERT_EQ(status, 0) << out;
    }

    // Error output is merged into the result, so that a failed run explains itself in the test's
    // message. Several checks therefore compare only the start of the text or search in it.
    std::string Troll(int* status)
    {
        return run_command(bin_path("pellamctl") + " troll 2>&1", status);
    }

    // Works in two steps: FindPackage locates the record, and its recordRef is then used to read
    // all parts of the record from the file. Each call looks afresh, so it sees what a pellamctl
    // run has written since.
    PackageItem Record(const char* name)
    {
        PackageRoster roster;
        PackageItem item;
        EXPECT_EQ(roster.FindPackage(&item, name, nullptr, nullptr), Y_OK) << name;
        PackageItem full;
        YEntry entry(&item.recordRef);
        EXPECT_EQ(roster.ReadRecord(&full, &entry, installer::kRecordAll), Y_OK);
        return full;
    }

    YMessage Report()
    {
        // Opened anew on each call, because the report is written by the pellamctl process.
        installer::SettingsFile settings(true);
        YMessage report;
        settings.ReadMessage('Rept', 0, &report);
        return report;
    }

    std::string fFiles;
    peers::StoreServer fStore;
};

TEST_F(UpdateCheckTest, RecordsOnTwoVolumesGetTheirOwnReplies)
{
    // PA's reply carries a new sid, while PB's has neither sid nor pid, nor a language for its
    // version. These gaps show whether values from one reply leak into the next record.
    StartStore(R"({"update": {
        "PA": {"status": 0, "upservice": 1, "regservice": 1, "sid": "SA2", "pid": "PA",
               "versions": [{"versionid": "5", "upgradeprice": "10", "language": "English", "blurb": "five"},
                            {"versionid": "6", "upgradeprice": "12", "language": "English"}]},
        "PB": {"status": 0, "upservice": 0, "versions": [{"versionid": "7", "upgradeprice": "1.5"}]}}})");
    std::string volume = root_path() + "/vol-second";
    fs::create_directories(volume);
    dev_t device = -1;
    uint32 flags = Y_FS_IS_PERSISTENT | Y_FS_HAS_ATTR | Y_FS_HAS_MIME | Y_FS_HAS_QUERY;
    // The volume has to be mounted before Beta is installed into it, so that Beta's record goes to
    // the second volume and not beside Alpha's.
    ASSERT_EQ(fs_mount_volume(volume.c_str(), "Second", flags, &device), Y_OK);
    Install("Alpha", "version: 1.0\npid: PA\nvid: VA\ntrailer: sid: SA\n", system_path("/boot/apps"));
    Install("Beta", "version: 2.0\npid: PB\nvid: VB\ntrailer: sid: SB\n", volume + "/apps");
    // The record's file name is the package name and version run together, followed by ".db".
    EXPECT_TRUE(fs::exists(volume + "/home/config/settings/Glenvar/packages/Beta2.0.db"));
    // A record whose version list already holds version 5 gets only 6 reported.
    {
        PackageRoster roster;
        PackageItem alpha = Record("Alpha");
        YMessage known = server_version({{"versionid", "5"}, {"upgradeprice", "10"}});
        UpgradeItemList list;
        list.AddServerItem(&known);
        list.AddTo(&alpha.update);
        ASSERT_EQ(roster.WriteRecord(&alpha, installer::kRecordAll), Y_OK);
    }

    int status = -1;
    std::string out = Troll(&status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(0, 9), "count: 2\n") << out;
    // Version 5 was in the record already, so only 6 is listed. The line shows sid SA, the one
    // sent with the request, although the record holds SA2 after the run.
    EXPECT_NE(out.find("package: Alpha 1.0 sid=SA pid=PA\n  versionid 6 price 12.00 language English\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("package: Beta 2.0 sid=SB pid=PB\n  versionid 7 price 1.50\n"), std::string::npos) << out;

    PackageItem alpha = Record("Alpha");
    PackageItem beta = Record("Beta");
    // The record keeps every known version, the old 5 and the new 6, whereas the report further
    // down holds only 6.
    EXPECT_EQ(version_ids(alpha.update), (std::vector<int64> {5, 6}));
    EXPECT_EQ(version_ids(beta.update), (std::vector<int64> {7}));
    EXPECT_EQ(alpha.String("sid"), "SA2");
    // Beta's reply named no sid, so the record's own must stay.
    EXPECT_EQ(beta.String("sid"), "SB");
    EXPECT_EQ(beta.String("pid"), "PB");
    // Starts as the opposite of the expected value, so the check cannot pass on a value that was
    // never written. The second read, for Alpha, gains the same from the false left by the first.
    bool up = true;
    EXPECT_EQ(beta.record.FindBool("upservice", &up), Y_OK);
    EXPECT_FALSE(up);
    EXPECT_EQ(alpha.record.FindBool("upservice", &up), Y_OK);
    EXPECT_TRUE(up);
    // Beta's record holds nothing of Alpha's reply.
    const char* text;
    YMessage betaItem;
    ASSERT_EQ(beta.update.FindMessage("upgradeitem", &betaItem), Y_OK);
    EXPECT_NE(betaItem.FindString("language", &text), Y_OK);
    EXPECT_NE(betaItem.FindString("blurb", &text), Y_OK);
    int32 checkedAt = 0;
    EXPECT_EQ(alpha.update.FindInt32("lastcheckdate", &checkedAt), Y_OK);
    // Allows two minutes between the walk and this check; a date still at 0 fails.
    EXPECT_LE(std::abs(checkedAt - (int32)time(nullptr)), 120);

    YMessage report = Report();
    EXPECT_EQ(report.FindString("package", 0, &text), Y_OK);
    EXPECT_STREQ(text, "Alpha");
    YMessage first;
    // The report pairs its fields by index: "upgradelist" 0 belongs to "package" 0, which is
    // Alpha.
    ASSERT_EQ(report.FindMessage("upgradelist", 0, &first), Y_OK);
    EXPECT_EQ(version_ids(first), (std::vector<int64> {6}));

    // The forms went in the order sid, pid, vid.
    bool sawAlpha = false;
    // Searches all requests, so the test does not depend on which volume is walked first.
    for (const std::string& r : fStore.Requests())
        sawAlpha |= r.find("\r\n\r\nsid=SA&pid=PA&vid=VA\r\n") != std::string::npos;
    EXPECT_TRUE(sawAlpha);

    // Nothing new the second time; an emptied report is written empty.
    out = Troll(&status);
    // The count is still 2 although no new version was found, and falls to 0 only after the stored
    // report has been emptied. A run that finds nothing new therefore leaves the earlier report in
    // place.
    EXPECT_EQ(out.substr(0, 9), "count: 2\n") << out;
    installer::SettingsFile settings(false);
    ASSERT_EQ(settings.WriteMessage('Rept', 0, YMessage()), Y_OK);
    out = Troll(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "count: 0\n");
    fs_unmount_volume(device);
}

TEST_F(UpdateCheckTest, RefusalsErrorsAndRecordsWithoutIdentifiers)
{
    // One catalog entry for each outcome: a refusal that still carries a field, an HTTP error with
    // a page, and a success whose two versions share a single price. The price is matched by
    // position, so version 1 gets the 3 and version 2 is left without one.
    StartStore(R"({"update": {
        "PR": {"status": -1, "message": "Unknown product", "upservice": 0},
        "PH": {"html": "<html><body>Broken</body></html>", "http_status": 500},
        "PK": {"status": 0, "versions": [{"versionid": "1"}, {"versionid": "2", "upgradeprice": "3"}]}}})");
    PackageRoster roster;
    // Writes a record directly, with no package behind it, so that identifiers can be left empty.
    auto make = [&](const char* name, const char* sid, const char* pid) {
        PackageItem item;
        item.record.ReplaceString("package", name);
        item.record.ReplaceString("version", "1");
        item.record.ReplaceString("sid", sid);
        item.record.ReplaceString("pid", pid);
        ASSERT_EQ(roster.CreateRecord(&item), Y_OK);
    };
    make("Refused", "SR", "PR");
    make("Html", "SH", "PH");
    make("Kept", "SK", "PK");
    // PN is not in the catalog; what matters is the empty sid, which must keep this record from
    // being sent at all.
    make("NoSid", "", "PN");
    int status = -1;
    std::string out = Troll(&status);
    // The HTTP 500 for one record does not fail the run; the other records are still checked.
    EXPECT_EQ(status, 0) << out;
    // Two version ids and one price: one version (the first price is the
    // second id's in the parallel lists).
    EXPECT_EQ(version_ids(Record("Kept").update), (std::vector<int64> {1}));
    bool up = true;
    EXPECT_EQ(Record("Refused").record.FindBool("upservice", &up), Y_OK);
    // A refused reply still updates the service flag in the record.
    EXPECT_FALSE(up);
    // After an error page the record is not marked as checked.
    EXPECT_FALSE(Record("Html").update.HasData("lastcheckdate"));
    for (const std::string& r : fStore.Requests())
        EXPECT_EQ(r.find("pid=PN"), std::string::npos);

    // A server that cannot be reached ends the walk: nothing checked.
    fStore.Stop();
    out = Troll(&status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.substr(0, 9), "count: 0\n");
}

}   // namespace

namespace {

// The application object the check reports to.
class RecordingApp : public YApplication {
public:
    RecordingApp() : YApplication("application/x-vnd.verdan-test-pellam") {}
    // Notes the two messages the check sends and hands all others to YApplication, so normal
    // handling goes on.
    void MessageReceived(YMessage* message) override
    {
        if (message->what == kMsgPackageChanged) {
            entry_ref ref;
            message->FindRef("refs", &ref);
            // A message without a usable ref is noted as an empty name, which then fails the
            // comparison instead of crashing on a null string.
            changed.push_back(ref.name ? ref.name : "");
            return;
        }
        if (message->what == kMsgReport) {
            // A report that lacks its count is noted as -1 and cannot be mistaken for a count of
            // 0.
            int32 count = -1;
            message->FindInt32("count", &count);
            reports.push_back(count);
            return;
        }
        YApplication::MessageReceived(message);
    }
    // Both lists fill while Run handles the messages, so read them only after Run has returned.
    std::vector<std::string> changed;
    std::vector<int32> reports;
};

TEST_F(UpdateCheckTest, ChangedRecordsAndTheReportGoToTheApplication)
{
    // The "*" entry answers for any pid without an entry of its own, here "First" and "Second".
    StartStore(R"({"update": {"*": {"status": 0, "versions": [{"versionid": "9", "upgradeprice": "2"}]}}})");
    PackageRoster roster;
    for (const char* name : {"First", "Second"}) {
        PackageItem item;
        item.record.ReplaceString("package", name);
        item.record.ReplaceString("version", "3");
        item.record.ReplaceString("sid", "S");
        item.record.ReplaceString("pid", name);
        ASSERT_EQ(roster.CreateRecord(&item), Y_OK);
    }
    // The application object must exist before the walk, since the walk posts its messages to it.
    RecordingApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    int32 checked = 0;
    EXPECT_EQ(TrollForUpdates(TrollWalk::SkipFailures, &checked), 2);
    EXPECT_EQ(checked, 2);
    // What was posted waits for Run; the quit request comes after it.
    yeb_app_messenger.SendMessage(Y_QUIT_REQUESTED);
    app.Run();
    // The order in which the records are walked is not part of the test, so the names are sorted
    // first.
    std::sort(app.changed.begin(), app.changed.end());
    EXPECT_EQ(app.changed, (std::vector<std::string> {"First3.db", "Second3.db"}));
    // One report for the whole walk, not one for each changed record.
    EXPECT_EQ(app.reports, std::vector<int32> {2});
}

}   // namespace
