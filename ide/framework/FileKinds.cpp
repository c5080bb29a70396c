/*
 * Works out what a file is from its name extension or its MIME type, writes a missing type back to
 * the file, and holds the shared rectangle, bitmap and list helpers. A name goes through the
 * extension tables to a kind number, and the kind to a MIME type; the target rows are tried before
 * that route and fall back to it. Types read from a file take the other direction, to a
 * four-character code. The functions share only constant tables, so they need no set-up and no
 * order of calls.
 */
#include "FileKinds.h"

#include "PrefsRecords.h"

#include "Bitmap.h"
#include "Entry.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Resources.h"
#include "YByteOrder.h"
#include "YList.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* const kCExtensions[] = {"c", ""};
const char* const kCPlusPlusExtensions[] = {"cpp", "cp", "c++", "cc", "C", "cxx", ""};
const char* const kHeaderExtensions[] = {"h", "hpp", "h++", "H", "HH", "hxx", "hh", ""};
const char* const kPrecompiledExtensions[] = {"pch", "pch++", ""};
const char* const kDumpExtensions[] = {"dump", ""};
const char* const kLibraryExtensions[] = {"o", "a", "lib", ""};
const char* const kProjectExtensions[] = {"\xB5", "\xB9", "proj", "prj", "\xCF\x80", "\xC2\xB5", ""};
const char* const kExportExtensions[] = {"exp", ""};
const char* const kXCOFFExtensions[] = {"xcoff", "xcof", ""};
const char* const kJavaExtensions[] = {"java", ""};
const char* const kClassExtensions[] = {"class", ""};
const char* const kZipExtensions[] = {"zip", ""};

struct KindRow {
    int32 kind;
    const char* const* extensions;
};

// The first row whose list holds the extension decides the kind. Matching is by exact bytes, so
// case counts: "c" gives kCKind but "C" gives kCPlusPlusKind.
const KindRow kKindRows[] = {
    {kCKind, kCExtensions},
    {kCPlusPlusKind, kCPlusPlusExtensions},
    {kHeaderKind, kHeaderExtensions},
    {kPrecompiledHeaderKind, kPrecompiledExtensions},
    {kDumpKind, kDumpExtensions},
    {kLibraryKind, kLibraryExtensions},
    {kProjectKind, kProjectExtensions},
    {kExportListKind, kExportExtensions},
    {kXCOFFKind, kXCOFFExtensions},
    {kJavaKind, kJavaExtensions},
    {kJavaClassKind, kClassExtensions},
    {kZipKind, kZipExtensions},
};

// Reverses the bytes through an integer copy, because a reversed pattern need not be a meaningful
// float and should not pass through float arithmetic.
void SwapFloat(float* value)
{
    uint32 bits;
    std::memcpy(&bits, value, 4);
    bits = y_swap_int32(bits);
    std::memcpy(value, &bits, 4);
}

bool SetType(const entry_ref* ref, const char* type)
{
    YNode node(ref);
    YNodeInfo info(&node);
    return info.InitCheck() == Y_OK && info.SetType(type) == Y_OK;
}

}  // namespace

int32 FileKindOfName(const char* name)
{
    // Only the part after the last dot counts: "a.b.zip" is looked up as "zip". A null name, a
    // name without a dot and a name ending in one are all unknown.
    const char* dot = name == nullptr ? nullptr : std::strrchr(name, '.');
    if (dot == nullptr)
        return kUnknownKind;
    const char* extension = dot + 1;
    if (*extension == '\0')
        return kUnknownKind;
    for (const KindRow& row : kKindRows) {
        if (IsInExtensionList(row.extensions, extension))
            return row.kind;
    }
    return kUnknownKind;
}

bool IsInExtensionList(const char* const* list, const char* extension)
{
    // The empty text is the only stop, so a list without it would be read past its end.
    for (; **list != '\0'; list++) {
        if (std::strcmp(*list, extension) == 0)
            return true;
    }
    return false;
}

const char* MimeTypeOfKind(int32 kind)
{
    switch (kind) {
    case kHeaderKind:
    case kCKind:
    case kCPlusPlusKind:
    case kPrecompiledHeaderKind:
    case kExportListKind:
    case kJavaKind:
        return "text/x-source-code";
    case kLibraryKind:
        return "application/x-zq-library";
    case kProjectKind:
        return "application/x-zq-project";
    case kXCOFFKind:
        return "application/x-xcoff";
    case kJavaClassKind:
        return "application/java-byte-code";
    case kZipKind:
        return "application/zip";
    default:
        return nullptr;
    }
}

uint32 KindCodeOfMimeType(const char* type)
{
    if (type == nullptr)
        return 0;
    if (std::strncmp(type, "text/", 5) == 0)
        return 'TEXT';
    if (std::strcmp(type, "application/x-zq-project") == 0)
        return 'VVPr';
    return 0;
}

uint32 GetFileKind(const entry_ref* ref)
{
    YNode node(ref);
    YNodeInfo info(&node);
    char type[Y_MIME_TYPE_LENGTH];
    if (info.InitCheck() != Y_OK || info.GetType(type) != Y_OK)
        return 0;
    return KindCodeOfMimeType(type);
}

bool SetTypeFromName(const entry_ref* ref)
{
    const char* type = MimeTypeOfKind(FileKindOfName(ref->name));
    return type != nullptr && SetType(ref, type);
}

bool SetTypeFromTargets(const entry_ref* ref, const TargetRec* rows, int32 rowCount)
{
    const char* dot = std::strrchr(ref->name, '.');
    // A name without a dot searches with an empty extension, which matches rows whose extension is
    // empty. With the factory rows it gets the type of the first such row.
    const char* extension = dot == nullptr ? "" : dot + 1;
    for (int32 i = 0; i < rowCount; i++) {
        const TargetRec& row = rows[i];
        const size_t typeLength = strnlen(row.fileType, sizeof row.fileType);
        if (typeLength == 0 || row.fileType[typeLength - 1] == '*')
            continue;
        if (strncmp(row.extension, extension, sizeof row.extension) != 0
            || strlen(extension) >= sizeof row.extension)
            continue;
        char type[sizeof row.fileType + 1];
        std::memcpy(type, row.fileType, typeLength);
        type[typeLength] = '\0';
        if (SetType(ref, type))
            return true;
    }
    return SetTypeFromName(ref);
}

void SwapRectBigToHost(YRect* rect)
{
    SwapFloat(&rect->left);
    SwapFloat(&rect->top);
    SwapFloat(&rect->right);
    SwapFloat(&rect->bottom);
}

void SwapRectHostToBig(YRect* rect)
{
    // Reversing four bytes twice restores them, so one routine serves both directions.
    SwapRectBigToHost(rect);
}

YRect ContentRect(YRect rect)
{
    // Moves the rectangle to its own origin and insets it by 2 on each side: (10, 10, 110, 60)
    // becomes (2, 2, 98, 48).
    return YRect(2, 2, rect.right - rect.left - 2, rect.bottom - rect.top - 2);
}

YPoint OffsetIntoScreen(YRect frame, YRect screen)
{
    const float visibleLeft = frame.left > screen.left ? frame.left : screen.left;
    const float visibleRight = frame.right < screen.right ? frame.right : screen.right;
    const float visibleTop = frame.top > screen.top ? frame.top : screen.top;
    const float visibleBottom = frame.bottom < screen.bottom ? frame.bottom : screen.bottom;
    // Off the screen these differences turn negative, so the same test covers windows that do not
    // show at all.
    if (visibleRight - visibleLeft >= 20 && visibleBottom - visibleTop >= 10)
        return YPoint(0, 0);
    const YRect inner(screen.left + 20, screen.top + 10, screen.right - 20, screen.bottom - 10);
    float dx = 0;
    float dy = 0;
    // dx and dy measure how far the frame lies beyond the inner edge, plus a margin, and are
    // negated on return. With a screen from 0 to 1023, inner.right is 1003; a frame whose left is
    // 1100 gives dx = 117 and moves to 983, leaving 40 points showing.
    if (frame.left > inner.right)
        dx = frame.left - inner.right + 20;
    else if (frame.right < inner.left)
        dx = frame.right - inner.left - 20;
    if (frame.top > inner.bottom)
        dy = frame.top - inner.bottom + 10;
    else if (frame.bottom < inner.top)
        dy = frame.bottom - inner.top - 10;
    return YPoint(-dx, -dy);
}

YBitmap* MakeBitmap(const uint8* pixels, int32 width, int32 height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Rectangle edges are inclusive, so a width of 16 needs a right edge of 15. The caller owns
    // the new bitmap.
    YBitmap* bitmap = new YBitmap(YRect(0, 0, float(width - 1), float(height - 1)), Y_CMAP8);
    for (int32 y = 0; y < height; y++)
        std::memcpy(bitmap->RowAt(y), pixels + int64(y) * width, size_t(width));
    return bitmap;
}

YBitmap* LoadBitmapResource(YResources* resources, uint32 type, int32 id, int32 width,
    int32 height)
{
    size_t size = 0;
    const void* data = resources->LoadResource(type, id, &size);
    // The sign checks must precede the casts, since a negative size would turn into a huge
    // unsigned one. A resource longer than the pixels needed is accepted and its tail ignored.
    if (data == nullptr || width <= 0 || height <= 0 || size < size_t(width) * size_t(height))
        return nullptr;
    return MakeBitmap(static_cast<const uint8*>(data), width, height);
}

int CompareStringPointers(const void* a, const void* b)
{
    // The arguments are addresses of array elements that are themselves text pointers, as qsort
    // passes them, hence the extra dereference.
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

void FreeListItems(YList* list)
{
    for (int32 i = 0; i < list->CountItems(); i++)
        std::free(list->ItemAt(i));
    list->MakeEmpty();
}
