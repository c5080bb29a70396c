/*
 * Asks the store server for newer versions of installed packages and records the answers.
 * TrollForUpdates walks the package records and calls QueryPackageUpdates for those with both a
 * sid and a pid. That function posts a form, splits the reply into one message per version, and
 * has UpgradeItemList convert and merge them. The offers replace the record's update message,
 * while versions not offered before also go into a report kept in the installer settings. The
 * report is filled before the record is overwritten, because newness is judged against the old
 * offers.
 */
#include "manager/UpdateCheck.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "YApplication.h"
#include "YMessenger.h"
#include "ground/Status.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "manager/HTConnection.h"
#include "manager/StoreProtocol.h"

using installer::PackageItem;
using installer::PackageRoster;

namespace {

constexpr type_code kReportResource = 'Rept';

void post_to_application(YMessage* message)
{
    if (yeb_app)
        yeb_app->PostMessage(message);
}

// Does nothing without a valid target, so the check can run silently. amount is sent with
// kMsgProgress alone; error messages carry just the text.
void send_progress(YMessenger* progress, uint32 what, float amount, const char* text)
{
    if (!progress || !progress->IsValid())
        return;
    YMessage m(what);
    if (what == kMsgProgress)
        m.AddFloat("amount", amount);
    m.AddString("message", text);
    progress->SendMessage(&m);
}

void post_changed(const PackageItem& item)
{
    YMessage changed(kMsgPackageChanged);
    changed.AddRef("refs", &item.recordRef);
    post_to_application(&changed);
}

// Number of values stored under name, or 0 when the field does not exist.
int32 count_of(const YMessage& message, const char* name)
{
    type_code type;
    int32 count = 0;
    if (message.GetInfo(name, &type, &count) != Y_OK)
        return 0;
    return count;
}

// Adding to an existing name would append a second value, and a plain find would still return the
// old one.
void replace_bool(YMessage* message, const char* name, bool value)
{
    message->RemoveName(name);
    message->AddBool(name, value);
}

void replace_string(YMessage* message, const char* name, const char* value)
{
    message->RemoveName(name);
    message->AddString(name, value);
}

// Tells AddData whether the values of a type have one fixed size. Strings and whatever is not
// listed are added as variable in size.
bool is_fixed(type_code type)
{
    switch (type) {
    case Y_BOOL_TYPE: case Y_INT8_TYPE: case Y_INT16_TYPE: case Y_INT32_TYPE: case Y_INT64_TYPE:
    case Y_FLOAT_TYPE: case Y_DOUBLE_TYPE: case Y_POINT_TYPE: case Y_RECT_TYPE: case Y_POINTER_TYPE:
        return true;
    default:
        return false;
    }
}

// The i-th value of every field of the reply, as one version's message.
void version_fields(const YMessage& reply, int32 index, YMessage* out)
{
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; reply.GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++) {
        // Values are paired by position. With two versionid values and one sid, version 0 gets the
        // sid and version 1 goes without, so fields that belong to the whole reply end up in the
        // first version; AddServerItem takes them out.
        if (index >= count)
            continue;
        const void* data;
        ssize_t size;
        if (reply.FindData(name, type, index, &data, &size) != Y_OK)
            continue;
        out->AddData(name, type, data, size, is_fixed(type));
    }
}

std::string string_of(const YMessage& message, const char* name)
{
    const char* s = nullptr;
    return message.FindString(name, &s) == Y_OK && s ? s : "";
}

}   // namespace

// #pragma mark - UpgradeItemList

status_t UpgradeItemList::SetFrom(const YMessage* message)
{
    // Emptied before the test, so a null message leaves an empty list as well as returning -1.
    MakeEmpty();
    if (!message)
        return -1;
    YMessage item;
    for (int32 i = 0; message->FindMessage("upgradeitem", i, &item) == Y_OK; i++)
        fItems.push_back(std::make_unique<YMessage>(item));
    return Y_OK;
}

status_t UpgradeItemList::AddTo(YMessage* message) const
{
    // Appends to whatever upgradeitem values the message already has; a caller who wants to
    // replace them empties the message first.
    for (const auto& item : fItems)
        message->AddMessage("upgradeitem", item.get());
    return Y_OK;
}

bool UpgradeItemList::HasVersion(int64 versionId) const
{
    for (const auto& item : fItems) {
        int64 id;
        if (item->FindInt64("versionid", &id) == Y_OK && id == versionId)
            return true;
    }
    return false;
}

// Takes ownership of item, which is deleted here when it is merged into an entry with the same
// versionid. Returns true if the list grew and false after a merge, so the caller must not use the
// pointer afterwards in either case.
bool UpgradeItemList::AddItem(YMessage* item, int32 index)
{
    std::unique_ptr<YMessage> owned(item);
    int64 id = 0;
    bool hasId = item->FindInt64("versionid", &id) == Y_OK;
    // An item without a versionid skips the search and is added as a new entry.
    for (auto it = fItems.rbegin(); hasId && it != fItems.rend(); ++it) {
        int64 other;
        if ((*it)->FindInt64("versionid", &other) != Y_OK || other != id)
            continue;
        YMessage* old = it->get();
        // Merging adds the new item's first language and platform unless the old entry has them,
        // ignoring case. An entry with "English" that meets "english" is unchanged; one that meets
        // "German" then lists both.
        for (const char* field : {"language", "platform"}) {
            const char* value;
            if (item->FindString(field, &value) != Y_OK)
                continue;
            bool known = false;
            const char* have;
            for (int32 i = 0; old->FindString(field, i, &have) == Y_OK; i++) {
                if (strcasecmp(have, value) == 0) {
                    known = true;
                    break;
                }
            }
            if (!known)
                old->AddString(field, value);
        }
        // The lower price wins: 29 against 19 leaves 19. If either side has no fprice, the old
        // entry keeps what it had.
        float oldPrice, newPrice;
        if (old->FindFloat("fprice", &oldPrice) == Y_OK && item->FindFloat("fprice", &newPrice) == Y_OK
            && oldPrice > newPrice) {
            old->RemoveName("fprice");
            old->AddFloat("fprice", newPrice);
        }
        return false;
    }
    // A negative index, or one past the end, means append.
    if (index < 0 || index > (int32)fItems.size())
        fItems.push_back(std::move(owned));
    else
        fItems.insert(fItems.begin() + index, std::move(owned));
    return true;
}

// Converts the server's text fields in m to typed ones and adds a copy to the list; m stays with
// the caller, changed. False means that versionid or upgradeprice was missing, or that the item
// was merged into an existing entry. In each conversion text points into m, so the number is read
// before the field is removed.
bool UpgradeItemList::AddServerItem(YMessage* m)
{
    const char* text;
    if (m->FindString("versionid", &text) != Y_OK)
        return false;
    long long id = 0;
    sscanf(text, "%lld", &id);
    m->RemoveName("versionid");
    m->AddInt64("versionid", (int64)id);
    if (m->FindString("newprice", &text) == Y_OK) {
        float price = (float)atof(text);
        m->RemoveName("newprice");
        m->AddFloat("newprice", price);
    }
    // The server's upgradeprice is stored as fprice, the name AddItem compares. A version without
    // it is not offered.
    if (m->FindString("upgradeprice", &text) != Y_OK)
        return false;
    float price = (float)atof(text);
    m->RemoveName("upgradeprice");
    m->AddFloat("fprice", price);
    if (m->FindString("mediatype", &text) == Y_OK) {
        int32 media = (int32)atol(text);
        m->RemoveName("mediatype");
        m->AddInt32("mediatype", media);
    }
    if (m->FindString("competitive", &text) == Y_OK) {
        bool competitive = atol(text) != 0;
        m->RemoveName("competitive");
        m->AddBool("competitive", competitive);
    }
    // These describe the whole reply or the package, not one version. The caller's reply is
    // untouched, since m was filled from it by copying.
    for (const char* name : {"status", "message", "sid", "pid", "upservice", "regservice"})
        m->RemoveName(name);
    return AddItem(new YMessage(*m), -1);
}

UpgradeItemList RecordUpgrades(const PackageItem& item)
{
    return UpgradeItemList(&item.update);
}

// #pragma mark - the check

int32 QueryPackageUpdates(YMessage* form, PackageItem* item, PackageRoster* roster, PwHTConnection* connection,
    YMessenger* progress, YMessage* report)
{
    // Returns 0 when the record was updated, -3 when no connection could be made and -1 for other
    // failures; TrollForUpdates relies on the difference. progress and report may be null.
    send_progress(progress, kMsgProgress, 0.5f, "Connecting to server...");
    status_t r = connection->Connect();
    if (r < 0) {
        std::string text = std::string("Could not connect ") + status_string(r);
        send_progress(progress, kMsgProgressError, 0, text.c_str());
        return -3;
    }
    send_progress(progress, kMsgProgress, 1.5f, "Looking for newer versions...");
    int32 status = connection->Post(form);
    if (!IsHTTPSuccess(status)) {
        std::string text = status < 0 ? std::string("Error posting data ") + status_string(status)
                                      : "Error posting data " + std::to_string(status);
        connection->Close();
        send_progress(progress, kMsgProgressError, 0, text.c_str());
        return -1;
    }
    YMessage reply;
    ReadReply(connection, &reply);
    connection->Close();

    bool touched = false;
    for (const char* field : {"upservice", "regservice"}) {
        const char* value;
        if (reply.FindString(field, &value) == Y_OK) {
            replace_bool(&item->record, field, atol(value) != 0);
            touched = true;
        }
    }
    int32 replyStatus = -1;
    reply.FindInt32("status", &replyStatus);
    if (replyStatus < 0) {
        // A refusal leaves the stored offers alone, but service flags that came with it are still
        // saved.
        if (touched && roster->WriteRecord(item, installer::kRecordInfo) == Y_OK)
            post_changed(*item);
        if (progress && progress->IsValid()) {
            YMessage refusal(reply);
            refusal.what = kMsgProgressError;
            progress->SendMessage(&refusal);
        }
        return -1;
    }

    UpgradeItemList offered;
    // The number of versionid values sets the number of versions; other fields are matched to them
    // by index.
    int32 versions = count_of(reply, "versionid");
    for (int32 i = 0; i < versions; i++) {
        YMessage version;
        version_fields(reply, i, &version);
        offered.AddServerItem(&version);
    }

    // The report has one upgradelist, package, version, sid and pid per entry, all at the same
    // index. An entry belongs to a package name together with the installed version, so a package
    // that has since been upgraded gets a new entry.
    if (report) {
        UpgradeItemList known = RecordUpgrades(*item);
        std::string package = string_of(item->record, "package");
        std::string installed = string_of(item->record, "version");
        int32 entry = -1;
        int32 entries = count_of(*report, "package");
        for (int32 i = 0; i < entries; i++) {
            const char* p;
            const char* v;
            if (report->FindString("package", i, &p) == Y_OK && report->FindString("version", i, &v) == Y_OK
                && strcasecmp(p, package.c_str()) == 0 && strcasecmp(v, installed.c_str()) == 0) {
                entry = i;
                break;
            }
        }
        UpgradeItemList entryList;
        YMessage fresh;
        if (entry >= 0) {
            YMessage old;
            report->FindMessage("upgradelist", entry, &old);
            entryList.SetFrom(&old);
        }
        bool added = false;
        for (int32 i = 0; i < offered.CountItems(); i++) {
            int64 id = 0;
            offered.ItemAt(i)->FindInt64("versionid", &id);
            // Already offered at an earlier check, so it is not news. If the record knows version
            // 7 and the server offers 7 and 8, just 8 reaches the report.
            if (known.HasVersion(id))
                continue;
            // An existing entry is extended through AddItem, which merges repeated versions; a new
            // entry is collected in fresh.
            if (entry >= 0)
                entryList.AddItem(new YMessage(*offered.ItemAt(i)), -1);
            else
                fresh.AddMessage("upgradeitem", offered.ItemAt(i));
            added = true;
        }
        if (added && entry >= 0) {
            YMessage list;
            entryList.AddTo(&list);
            // Replacing in place keeps the index, and with it the link to the entry's package,
            // version, sid and pid.
            report->ReplaceMessage("upgradelist", entry, &list);
        } else if (added) {
            // The five values are added together, since leaving one out would shift the later
            // entries against each other.
            report->AddMessage("upgradelist", &fresh);
            report->AddString("package", package.c_str());
            report->AddString("version", installed.c_str());
            report->AddString("sid", string_of(item->record, "sid").c_str());
            report->AddString("pid", string_of(item->record, "pid").c_str());
        }
    }

    // known was taken from this message above, so it can be emptied only now. Clearing it first
    // also keeps offers the server no longer makes from staying in the record.
    item->update.MakeEmpty();
    offered.AddTo(&item->update);
    item->upgradesCurrent = false;
    send_progress(progress, kMsgProgress, 1.0f,
        versions > 0 ? "New version/s successfully found" : "No new versions found");

    const char* sid;
    if (reply.FindString("sid", &sid) == Y_OK)
        replace_string(&item->record, "sid", sid);
    else
        replace_string(&item->record, "sid", string_of(*form, "sid").c_str());
    const char* pid;
    if (reply.FindString("pid", &pid) == Y_OK)
        replace_string(&item->record, "pid", pid);
    item->update.RemoveName("lastcheckdate");
    item->update.AddInt32("lastcheckdate", (int32)time(nullptr));
    // The change is announced after the record is written, so a failed write sends no notice.
    if (roster->WriteRecord(item, installer::kRecordAll) != Y_OK)
        return -1;
    post_changed(*item);
    return 0;
}

// Returns the number of entries in the report, not the number of packages checked, which goes to
// checkedOut if that is given. The report starts from the stored one: with 2 old entries and 1
// new, the result is 3.
int32 TrollForUpdates(TrollWalk walk, int32* checkedOut)
{
    PackageRoster roster;
    YMessage report;
    PwHTConnection connection;
    // Left without a target, so send_progress drops its messages during the walk.
    YMessenger progress;
    if (installer::gSettings)
        installer::gSettings->ReadMessage(kReportResource, 0, &report);
    connection.ResolveURL(kUpdatePath);
    roster.Rewind();
    int32 checked = 0;
    for (;;) {
        // A fresh item per record: reads merge into the item they are given.
        PackageItem item;
        if (roster.GetNextPackage(&item, installer::kRecordAll, -1) != Y_OK)
            break;
        std::string sid = string_of(item.record, "sid");
        std::string pid = string_of(item.record, "pid");
        std::string vid = string_of(item.record, "vid");
        // Without both ids there is nothing to ask the server with; the package is passed over and
        // not counted.
        if (sid.empty() || pid.empty())
            continue;
        YMessage form('form');
        form.AddString("sid", sid.c_str());
        form.AddString("pid", pid.c_str());
        form.AddString("vid", vid.c_str());
        int32 result = QueryPackageUpdates(&form, &item, &roster, &connection, &progress, &report);
        if (result == 0) {
            checked++;
            continue;
        }
        // A failed connection ends the walk whatever the mode, as the next package would use the
        // same server. Other failures end it under StopAtFailure and otherwise cost just that
        // package.
        if (result == -3 || walk == TrollWalk::StopAtFailure)
            break;
    }
    if (checkedOut)
        *checkedOut = checked;
    // With no successful check the stored report is left as it is and no message is posted.
    if (checked == 0)
        return 0;
    int32 count = count_of(report, "upgradelist");
    // The application is told about the report once it has been written; the count is returned
    // either way.
    if (installer::gSettings && installer::gSettings->WriteMessage(kReportResource, 0, report) == Y_OK) {
        YMessage done(kMsgReport);
        done.AddInt32("count", count);
        post_to_application(&done);
    }
    return count;
}
