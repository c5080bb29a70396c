#pragma once
// File kinds by name extension and by MIME type, the MIME type a file of a
// kind is given when it has none, stored (big-endian) rectangles, 8-bit
// bitmaps from pixel tables, and small list helpers the IDE shares.

#include "ground/Types.h"

#include "Rect.h"

class YBitmap;
class YList;
class YResources;
struct entry_ref;
struct TargetRec;

enum {
    kUnknownKind = 0,
    kHeaderKind = 1,
    kCKind = 2,
    kCPlusPlusKind = 3,
    kPrecompiledHeaderKind = 4,
    kDumpKind = 5,
    kLibraryKind = 6,
    kProjectKind = 7,
    kExportListKind = 8,
    kXCOFFKind = 9,
    kJavaKind = 10,
    kJavaClassKind = 11,
    kZipKind = 12,
};

int32 FileKindOfName(const char* name);
// The lists are ended by an empty text.
bool IsInExtensionList(const char* const* list, const char* extension);
// The MIME type for a kind, or nullptr (kinds 5 and 0).
const char* MimeTypeOfKind(int32 kind);
// 'TEXT' for "text/...", 'VVPr' for the project type, else 0.
uint32 KindCodeOfMimeType(const char* type);
// Reads the file's MIME type and maps it as KindCodeOfMimeType; 0 when it
// cannot be read.
uint32 GetFileKind(const entry_ref* ref);
bool SetTypeFromName(const entry_ref* ref);
bool SetTypeFromTargets(const entry_ref* ref, const TargetRec* rows, int32 rowCount);

// Stored rectangles: four big-endian floats.
void SwapRectBigToHost(YRect* rect);
void SwapRectHostToBig(YRect* rect);
YRect ContentRect(YRect rect);
// How far a window whose frame is `frame` must move to stay reachable on a
// screen of `screen`: (0, 0) when at least 20 x 10 points of it show.
YPoint OffsetIntoScreen(YRect frame, YRect screen);

// An 8-bit colour-mapped bitmap filled row by row from width x height bytes.
YBitmap* MakeBitmap(const uint8* pixels, int32 width, int32 height);
YBitmap* LoadBitmapResource(YResources* resources, uint32 type, int32 id, int32 width,
    int32 height);

int CompareStringPointers(const void* a, const void* b);
// Frees every item (plain malloc blocks) and empties the list.
void FreeListItems(YList* list);
