#pragma once
// Makes an 'SCpt' patch that rebuilds a new file from an old one.

#include <string>

namespace pkgmaker {

// The patch bytes that turn oldData into newData.
std::string MakePatch(const std::string& oldData, const std::string& newData);

}   // namespace pkgmaker
