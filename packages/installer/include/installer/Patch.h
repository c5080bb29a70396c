#pragma once
// Patches ('SCpt'): a header with the sizes and CRC-32s of the file to patch
// and of the patched file, then instructions that insert bytes or copy
// ranges of the file to patch.
//
// Opcode byte: low 4 bits the operation, high 4 bits h start the length:
// short h + 1; medium (h * 256 + b1) + 17; long (h * 65536 + b1 * 256 + b2)
// + 4113. Operations 0-2 insert (short, medium, long), 3-5, 6-8 and 9-11
// copy with a 2, 3 or 4-byte offset, 15 ends.

#include <functional>

#include "ground/Status.h"
#include "ground/Types.h"

namespace installer {

// Builds newPath from oldPath and the patch file. Mismatches of the file to
// patch warn; a result whose size or CRC differs from the header fails (the
// caller then keeps the old file). progress receives the patch bytes read,
// scaled to total, at most once per 4096 bytes.
status_t ApplyPatch(const char* oldPath, const char* newPath, const char* patchPath,
    int64 total, const std::function<void(int64)>& progress = nullptr);

// zlib's CRC-32 of a whole file; false when it cannot be read.
bool FileCrc32(const char* path, uint32* crc, int64* length);

}   // namespace installer
