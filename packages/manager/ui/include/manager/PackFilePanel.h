#pragma once
// The open panel of the main window's "Install" button: it starts in the
// downloads folder and, with "Package files" chosen, lists only package
// files (and folders), never partial downloads.

#include "FilePanel.h"

namespace pellam {

class PRefFilter : public YRefFilter {
public:
    explicit PRefFilter(bool packagesOnly) : fPackagesOnly(packagesOnly) {}

    bool Filter(const entry_ref* ref, YNode* node, struct stat* st, const char* mimeType) override;
    void SetPackagesOnly(bool on) { fPackagesOnly = on; }

private:
    bool fPackagesOnly;
};

// Whether the file at the host path starts with the package signature.
bool IsPackageFile(const char* path);

class PackFilePanel : public YFilePanel {
public:
    // Replies '_RRC' with the chosen file to the target.
    explicit PackFilePanel(YMessenger* target);
    ~PackFilePanel() override;

private:
    PRefFilter fFilter;
};

}   // namespace pellam
