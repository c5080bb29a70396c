#pragma once
// The open panel of the main window's "Install" button: it starts in the
// downloads folder and, with "Package files" chosen in its "Display:" menu,
// lists only package files (and folders), never partial downloads. Below
// the list it previews the selected package's name, version and developer.

#include <memory>
#include <string>

#include "FilePanel.h"

class YFile;

namespace installer {
class PackData;
}

namespace pellam {

class PRefFilter : public YRefFilter {
public:
    explicit PRefFilter(bool packagesOnly) : fPackagesOnly(packagesOnly) {}

    bool Filter(const entry_ref* ref, YNode* node, struct stat* st, const char* mimeType) override;
    void SetPackagesOnly(bool on) { fPackagesOnly = on; }
    bool PackagesOnly() const { return fPackagesOnly; }

private:
    bool fPackagesOnly;
};

// Whether the file at the host path starts with the package signature.
bool IsPackageFile(const char* path);

// The package header at the file's position: the format version and the
// offset of the attribute section.
status_t ReadPackageHeader(installer::PackData* reader, YFile* file, int32* version, int64* offset);
// The attribute section at the file's position: the package's name,
// version and developer (each left empty when the package has none).
status_t ReadPackageIdentity(installer::PackData* reader, YFile* file, std::string* name,
    std::string* version, std::string* developer);

class PackFilePanel : public YFilePanel {
public:
    // Room added to the plain panel: the hint line above, the preview below.
    static constexpr float kAddedHeight = 69;

    // Replies '_RRC' with the chosen file to the target.
    explicit PackFilePanel(YMessenger* target);
    ~PackFilePanel() override;

    // Shows the panel in the downloads folder.
    void Open();

    void SelectionChanged() override;
    // The "Display:" menu's choice: every file (0) or package files only.
    void SetDisplay(int32 index);

private:
    void ShowPreview(const char* name, const char* version, const char* developer);

    PRefFilter fFilter;
    std::unique_ptr<installer::PackData> fReader;
};

}   // namespace pellam
