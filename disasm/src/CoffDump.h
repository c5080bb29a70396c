#pragma once
// The dump of an i386 COFF object: the symbol names, then for each code, data
// or resource section its header line, its contents (code decoded by the
// instruction decoder, data as hex) and the symbols defined in it.
//
// The object comes from outside and is checked before anything is dumped:
// every offset, count and string-table index must lie inside the file. A bad
// object gives a reason and no dump; a good one is dumped in time linear in
// its size.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zqdis {

class OutputBlock;

// Appends the whole dump of the object (size bytes at data) to out. Returns
// false, with a one-line reason in problem and nothing appended, when the
// object does not fit its own counts and offsets.
bool DumpObject(const uint8_t* data, size_t size, OutputBlock& out, std::string& problem);

}  // namespace zqdis
