#pragma once
// The update check: asks the store, package by package, which newer
// versions exist, keeps the answer in each installed-package record
// ('updt' 1) and collects the versions new since the last check in the
// upgrade report (resource 'Rept' 0 of the settings file).

#include <memory>
#include <vector>

#include "YMessage.h"
#include "ground/Types.h"

class YMessenger;
class PwHTConnection;

namespace installer {
class PackageItem;
class PackageRoster;
}

// The versions offered for one package; owns its items.
class UpgradeItemList {
public:
    UpgradeItemList() = default;
    explicit UpgradeItemList(const YMessage* message) { SetFrom(message); }

    // Copies every "upgradeitem" without merging: -1 for null, else 0.
    status_t SetFrom(const YMessage* message);
    // Adds every item as an "upgradeitem" field, in order.
    status_t AddTo(YMessage* message) const;
    // Merges with an item of the same "versionid" (false, item deleted) or
    // inserts at index (appends when negative).
    bool AddItem(YMessage* item, int32 index);
    // Converts a server version's fields and adds a copy; false when
    // "versionid" or "upgradeprice" is missing.
    bool AddServerItem(YMessage* message);
    void MakeEmpty() { fItems.clear(); }

    int32 CountItems() const { return (int32)fItems.size(); }
    const YMessage* ItemAt(int32 index) const { return fItems[(size_t)index].get(); }
    bool HasVersion(int64 versionId) const;

private:
    std::vector<std::unique_ptr<YMessage>> fItems;
};

// The record's current upgrade list, from its update message.
UpgradeItemList RecordUpgrades(const installer::PackageItem& item);

// Which the transceiver's walk takes: it ends at the first failed package.
enum class TrollWalk { SkipFailures, StopAtFailure };

// Checks every installed package with identifiers: the number of packages
// in the report after a run that checked at least one record, else 0.
// *checked (when given) gets the number of records checked.
int32 TrollForUpdates(TrollWalk walk = TrollWalk::SkipFailures, int32* checked = nullptr);

// Checks one package: 0 checked, -1 the post or the server failed, -3 the
// server could not be reached.
int32 QueryPackageUpdates(YMessage* form, installer::PackageItem* item, installer::PackageRoster* roster,
    PwHTConnection* connection, YMessenger* progress, YMessage* report);

// Message codes of the check.
enum : uint32 {
    kMsgPackageChanged = 'PDis',
    kMsgReport = 'Rept',
    kMsgProgress = 'SUpd',
    kMsgProgressError = 'SErr',
};
