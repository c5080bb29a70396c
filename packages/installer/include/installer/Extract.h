#pragma once
// Unpacks a package's archive tree into a folder: folders, files with their
// contents, modes, times, MIME types and attributes. Existing entries of the
// same name are replaced. Names that would leave their folder are refused.

#include "installer/PackageFile.h"

namespace installer {

status_t ExtractArchive(PackageFile* package, const char* folder);

}   // namespace installer
