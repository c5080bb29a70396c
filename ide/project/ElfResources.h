#pragma once
// Resources of a built ELF program. The storage kit reads an executable's
// resources from its resource section (read-only); the build's merge stage
// writes that section here, with binutils' objcopy, into a copy that then
// replaces the program, so a failure leaves the old program as it was.

#include "ground/Types.h"

#include <string>

// True when the file at path starts with the ELF magic.
bool IsElfFile(const std::string& path);

// Makes `block` (a whole resource block, build_resource_block) the program's
// resource section, replacing any it had. On failure *error tells why.
status_t WriteElfResources(const std::string& path, const std::string& block, std::string* error);
