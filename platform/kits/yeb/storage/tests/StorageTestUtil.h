#pragma once
// Helpers of the storage tests: the test root (a fresh system root made
// before the first kit call), scratch folders inside it and outside it.

#include <string>

namespace storage_test {

// Host path of the system root of this test process.
const std::string& test_root();
// A fresh folder on the boot volume (inside the root's boot folder).
std::string boot_scratch(const std::string& name);
// A fresh folder outside the root and outside every mapped system path.
std::string host_scratch(const std::string& name);
// Writes a file with the given contents (host path).
void write_file(const std::string& path, const std::string& data);
std::string read_file(const std::string& path);
// Removes a tree (host path).
void remove_tree(const std::string& path);

} // namespace storage_test
