#include "manager/PackFilePanel.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "Entry.h"
#include "YMessage.h"
#include "installer/PackageFile.h"
#include "installer/Settings.h"
#include "manager/PellamDefs.h"

namespace pellam {

bool IsPackageFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    char bytes[8];
    return file.read(bytes, sizeof(bytes)) && memcmp(bytes, installer::kPackageSignature, 8) == 0;
}

bool PRefFilter::Filter(const entry_ref* ref, YNode*, struct stat*, const char* mimeType)
{
    if (!fPackagesOnly)
        return true;
    if (mimeType != nullptr && strcmp(mimeType, kPartialType) == 0)
        return false;
    // Links are followed: a folder, or a link that leads to no file, shows.
    YEntry entry(ref, true);
    if (entry.InitCheck() != Y_OK || !entry.IsFile())
        return true;
    return IsPackageFile(entry.HostPath().c_str());
}

PackFilePanel::PackFilePanel(YMessenger* target)
    :
    YFilePanel(Y_OPEN_PANEL, target, nullptr, Y_FILE_NODE, false, nullptr, nullptr, false, true),
    fFilter(true)
{
    YMessage refs(Y_REFS_RECEIVED);
    SetMessage(&refs);
    SetRefFilter(&fFilter);
    const char* downloads = nullptr;
    if (installer::gSettings != nullptr
        && installer::gSettings->settings.FindString("download/path", &downloads) == Y_OK
        && downloads != nullptr)
        SetPanelDirectory(downloads);
}

PackFilePanel::~PackFilePanel()
{
    SetRefFilter(nullptr);
}

}   // namespace pellam
