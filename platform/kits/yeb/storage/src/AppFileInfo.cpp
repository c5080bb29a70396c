// YAppFileInfo.

#include "AppFileInfo.h"

#include "Entry.h"
#include "File.h"
#include "Resources.h"
#include "StoragePrivate.h"

#include <YMessage.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// One version record is 340 bytes: five 32-bit numbers in bytes 0 to 19, the short text in 20 to
// 83 and the long text in 84 to 339. encode_version and decode_version spell out the same offsets,
// so a change of layout has to be made in both as well as here.
constexpr size_t kVersionBytes = 5 * 4 + 64 + 256;

void encode_version(const version_info& v, uint8* out)
{
    uint32 numbers[5] = {v.major, v.middle, v.minor, v.variety, v.internal};
    // Shifting out the lowest byte first makes the stored form independent of the machine's byte
    // order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 5; i++)
        for (int b = 0; b < 4; b++)
            out[i * 4 + b] = (uint8)(numbers[i] >> (8 * b));
    memcpy(out + 20, v.short_info, 64);
    memcpy(out + 84, v.long_info, 256);
    // A text that fills its whole field loses its last byte here, so that the stored record is
    // terminated.
    out[20 + 63] = '\0';
    out[84 + 255] = '\0';
}

void decode_version(const uint8* in, version_info* v)
{
    uint32 numbers[5];
    for (int i = 0; i < 5; i++) {
        numbers[i] = 0;
        // The cast comes before the shift because a plain uint8 would be promoted to int, where a
        // byte of 0x80 or more shifted by 24 does not fit.
        for (int b = 0; b < 4; b++)
            numbers[i] |= (uint32)in[i * 4 + b] << (8 * b);
    }
    v->major = numbers[0];
    v->middle = numbers[1];
    v->minor = numbers[2];
    v->variety = numbers[3];
    v->internal = numbers[4];
    memcpy(v->short_info, in + 20, 64);
    memcpy(v->long_info, in + 84, 256);
    // The bytes can come from an attribute or resource that encode_version did not write, so
    // termination is forced again on the way in.
    v->short_info[63] = '\0';
    v->long_info[255] = '\0';
}

} // namespace

namespace {

// The attribute of a type's icon; empty for a name no attribute can carry.
std::string type_icon_attr(const char* type, icon_size which)
{
    if (type == nullptr || *type == '\0' || strcmp(type, "STD_ICON") == 0)
        return {};
    std::string name = which == Y_MINI_ICON ? "VERDAN:M:" : "VERDAN:L:";
    name += type;
    // A name that reaches the limit is given up, not cut: two long types with the same beginning
    // would otherwise share one attribute. The prefix takes 9 of the characters.
    return name.size() < Y_ATTR_NAME_LENGTH ? name : std::string();
}

} // namespace

YAppFileInfo::YAppFileInfo() : fFile(nullptr) {}

YAppFileInfo::YAppFileInfo(YFile* file) : fFile(nullptr)
{
    SetTo(file);
}

YAppFileInfo::~YAppFileInfo() = default;

status_t YAppFileInfo::SetTo(YFile* file)
{
    // The pointer is borrowed and never deleted here, so the file must outlive this object. When
    // the base class refuses the file it is cleared again, which UpdateFromRsrc and the resource
    // fallback of GetVersionInfo test for.
    fFile = file;
    status_t status = YNodeInfo::SetTo(file);
    if (status != Y_OK)
        fFile = nullptr;
    return status;
}

status_t YAppFileInfo::GetSignature(char* signature) const
{
    if (signature == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    status_t status = storage::read_mime_string_attr(fNode, Y_APP_SIGNATURE_ATTR, signature);
    if (status != Y_OK)
        return status;
    // The text has already been read into the caller's buffer at this point, so on Y_BAD_DATA the
    // buffer can hold the invalid signature.
    return YMimeType::IsValid(signature) ? Y_OK : Y_BAD_DATA;
}

status_t YAppFileInfo::SetSignature(const char* signature)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    return storage::write_mime_string_attr(fNode, Y_APP_SIGNATURE_ATTR, signature);
}

status_t YAppFileInfo::GetAppFlags(uint32* flags) const
{
    if (flags == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    uint8 b[4];
    ssize_t n = fNode->ReadAttr(Y_APP_FLAGS_ATTR, Y_APP_FLAGS_TYPE, 0, b, 4);
    if (n < 0)
        return (status_t)n;
    // A shorter attribute is refused, not padded with zeros, and *flags stays untouched on
    // failure.
    if (n != 4)
        return Y_BAD_DATA;
    *flags = (uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24;
    return Y_OK;
}

status_t YAppFileInfo::SetAppFlags(uint32 flags)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    uint8 b[4] = {(uint8)flags, (uint8)(flags >> 8), (uint8)(flags >> 16), (uint8)(flags >> 24)};
    return storage::replace_attr(fNode, Y_APP_FLAGS_ATTR, Y_APP_FLAGS_TYPE, b, 4);
}

status_t YAppFileInfo::GetSupportedTypes(YMessage* types) const
{
    if (types == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    attr_info info;
    status_t status = fNode->GetAttrInfo(Y_SUPPORTED_TYPES_ATTR, &info);
    if (status != Y_OK)
        return status;
    std::string data((size_t)info.size, '\0');
    ssize_t n = fNode->ReadAttr(Y_SUPPORTED_TYPES_ATTR, Y_MESSAGE_TYPE, 0, data.data(), data.size());
    if (n < 0)
        return (status_t)n;
    // The count actually read is passed on, not the size asked for earlier, as the attribute can
    // change between the two calls.
    return types->Unflatten(data.data(), (ssize_t)n);
}

status_t YAppFileInfo::SetSupportedTypes(const YMessage* types)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // Null means "no list": the attribute is removed, and the result of the removal is returned.
    if (types == nullptr)
        return fNode->RemoveAttr(Y_SUPPORTED_TYPES_ATTR);
    // All entries are checked before anything is written, so one invalid type leaves the stored
    // list as it was.
    const char* type;
    for (int32 i = 0; types->FindString(Y_SUPPORTED_MIME_ENTRY, i, &type) == Y_OK; i++)
        if (!YMimeType::IsValid(type))
            return Y_BAD_VALUE;
    ssize_t size = types->FlattenedSize();
    if (size < 0)
        return (status_t)size;
    std::string data((size_t)size, '\0');
    status_t status = types->Flatten(data.data(), size);
    if (status != Y_OK)
        return status;
    return storage::replace_attr(fNode, Y_SUPPORTED_TYPES_ATTR, Y_MESSAGE_TYPE, data.data(), data.size());
}

bool YAppFileInfo::IsSupportedType(const char* type) const
{
    YMessage types;
    if (type == nullptr || GetSupportedTypes(&types) != Y_OK)
        return false;
    YMimeType wanted(type);
    const char* t;
    for (int32 i = 0; types.FindString(Y_SUPPORTED_MIME_ENTRY, i, &t) == Y_OK; i++) {
        YMimeType supported(t);
        // An entry matches when it equals the wanted type or contains it; an
        // "application/octet-stream" entry matches whatever type is asked for.
        if (supported == wanted || supported.Contains(&wanted) || strcmp(t, "application/octet-stream") == 0)
            return true;
    }
    return false;
}

status_t YAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
    if (info == nullptr || (kind != Y_APP_VERSION_KIND && kind != Y_SYSTEM_VERSION_KIND))
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    uint8 data[2 * kVersionBytes];
    ssize_t n = fNode->ReadAttr(Y_APP_VERSION_ATTR, Y_VERSION_INFO_TYPE, 0, data, sizeof(data));
    // Just a failed read leads to the resources. An attribute that exists but is too short is not
    // replaced by them and ends in Y_BAD_DATA below.
    if (n < 0 && fFile != nullptr) {
        // Not yet copied into the attributes (a program run where it was
        // built): the version its resources carry, as the roster reads the
        // signature and flags.
        YFile reader(*fFile);
        YResources res(&reader);
        size_t size = 0;
        const void* v = res.InitCheck() == Y_OK
            ? res.LoadResource(Y_VERSION_INFO_TYPE, Y_APP_VERSION_ATTR, &size) : nullptr;
        if (v != nullptr) {
            // A resource longer than the two records, 680 bytes, is cut to the buffer.
            n = (ssize_t)std::min(size, sizeof(data));
            memcpy(data, v, (size_t)n);
        }
    }
    if (n < 0)
        return (status_t)n;
    // The record asked for must be there in full: a kind of value 0 needs 340 bytes, one of value
    // 1 needs all 680.
    if ((size_t)n < (kind + 1) * kVersionBytes)
        return Y_BAD_DATA;
    decode_version(data + kind * kVersionBytes, info);
    return Y_OK;
}

status_t YAppFileInfo::SetVersionInfo(const version_info* info, version_kind kind)
{
    if (info == nullptr || (kind != Y_APP_VERSION_KIND && kind != Y_SYSTEM_VERSION_KIND))
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // Both kinds live in one attribute, the application's first.
    uint8 data[2 * kVersionBytes] = {};
    // The old attribute is read first so that the other kind's record survives the rewrite.
    // Whatever the read does not deliver stays zero, which decodes as version 0 with empty texts.
    ssize_t n = fNode->ReadAttr(Y_APP_VERSION_ATTR, Y_VERSION_INFO_TYPE, 0, data, sizeof(data));
    (void)n;
    encode_version(*info, data + kind * kVersionBytes);
    return storage::replace_attr(fNode, Y_APP_VERSION_ATTR, Y_VERSION_INFO_TYPE, data, sizeof(data));
}

status_t YAppFileInfo::UpdateFromRsrc()
{
    if (fStatus != Y_OK || fFile == nullptr)
        return Y_NO_INIT;
    YFile reader(*fFile);
    YResources res(&reader);
    if (res.InitCheck() != Y_OK)
        return res.InitCheck();
    size_t size;
    status_t status = Y_OK;
    if (const void* sig = res.LoadResource(Y_MIME_STRING_TYPE, Y_APP_SIGNATURE_ATTR, &size)) {
        // The resource need not end in a NUL, so its size bounds the search for one.
        std::string s((const char*)sig, strnlen((const char*)sig, size));
        status = SetSignature(s.c_str());
    }
    if (const void* flags = res.LoadResource(Y_APP_FLAGS_TYPE, Y_APP_FLAGS_ATTR, &size); flags && size == 4)
        status = storage::replace_attr(fNode, Y_APP_FLAGS_ATTR, Y_APP_FLAGS_TYPE, flags, 4);
    // The bytes are stored as they are, whatever their number; GetVersionInfo checks the length
    // when it reads them.
    if (const void* v = res.LoadResource(Y_VERSION_INFO_TYPE, Y_APP_VERSION_ATTR, &size); v && size > 0)
        status = storage::replace_attr(fNode, Y_APP_VERSION_ATTR, Y_VERSION_INFO_TYPE, v, size);
    if (const void* t = res.LoadResource(Y_MESSAGE_TYPE, Y_SUPPORTED_TYPES_ATTR, &size); t && size > 0) {
        YMessage types;
        // The list takes the way through SetSupportedTypes to get its check of the MIME types,
        // which a plain copy of the bytes would skip.
        if (types.Unflatten((const char*)t, (ssize_t)size) == Y_OK)
            status = SetSupportedTypes(&types);
    }
    if (const void* icon = res.LoadResource(Y_LARGE_ICON_TYPE, Y_LARGE_ICON_ATTR, &size); icon && size == Y_LARGE_ICON_BYTES)
        status = SetIcon((const uint8*)icon, Y_LARGE_ICON);
    if (const void* icon = res.LoadResource(Y_MINI_ICON_TYPE, Y_MINI_ICON_ATTR, &size); icon && size == Y_MINI_ICON_BYTES)
        status = SetIcon((const uint8*)icon, Y_MINI_ICON);
    return status;
}

// Carries the file's signature, types and icons into the MIME database. With force, or for a type
// just installed, the available items overwrite; otherwise an item is written when the database
// has none. A failing setter does not stop the later ones.
status_t YAppFileInfo::UpdateMetaMime(const char* path, bool force) const
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    char signature[Y_MIME_TYPE_LENGTH];
    status_t status = GetSignature(signature);
    if (status != Y_OK)
        return status;
    YMimeType mime(signature);
    // This must be asked before Install, after which the type would no longer look new.
    bool fresh = !mime.IsInstalled();
    if (fresh) {
        status = mime.Install();
        if (status != Y_OK && status != Y_FILE_EXISTS)
            return status;
    }
    if (path != nullptr) {
        entry_ref ref;
        if (get_ref_for_path(path, &ref) == Y_OK) {
            entry_ref old;
            if (force || fresh || mime.GetAppHint(&old) != Y_OK)
                mime.SetAppHint(&ref);
        }
    }
    YMessage types;
    if (GetSupportedTypes(&types) == Y_OK) {
        YMessage old;
        if (force || fresh || mime.GetSupportedTypes(&old) != Y_OK)
            mime.SetSupportedTypes(&types);
    }
    uint8 icon[Y_LARGE_ICON_BYTES];
    // Receives the database's icon just to learn whether there is one; its contents are not used.
    uint8 old[Y_LARGE_ICON_BYTES];
    if (GetIcon(icon, Y_LARGE_ICON) == Y_OK && (force || fresh || mime.GetIcon(old, Y_LARGE_ICON) != Y_OK))
        mime.SetIcon(icon, Y_LARGE_ICON);
    if (GetIcon(icon, Y_MINI_ICON) == Y_OK && (force || fresh || mime.GetIcon(old, Y_MINI_ICON) != Y_OK))
        mime.SetIcon(icon, Y_MINI_ICON);
    char description[Y_MIME_DESCRIPTION_LENGTH];
    if ((force || fresh || mime.GetShortDescription(description) != Y_OK) && path != nullptr) {
        // The file's name serves as description: "/apps/Editor" gives "Editor". A path ending in a
        // slash leaves an empty name, and nothing is written.
        std::string leaf = path;
        size_t slash = leaf.rfind('/');
        if (slash != std::string::npos)
            leaf = leaf.substr(slash + 1);
        if (!leaf.empty() && leaf.size() < Y_MIME_DESCRIPTION_LENGTH)
            mime.SetShortDescription(leaf.c_str());
    }
    return Y_OK;
}

status_t YAppFileInfo::GetIconForType(const char* type, uint8* bits, icon_size which) const
{
    if (bits == nullptr || (which != Y_LARGE_ICON && which != Y_MINI_ICON))
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string name = type_icon_attr(type, which);
    if (name.empty())
        return Y_BAD_VALUE;
    return storage::read_exact_attr(fNode, name.c_str(), bits, storage::icon_bytes(which));
}

status_t YAppFileInfo::SetIconForType(const char* type, const uint8* bits, icon_size which)
{
    // The size is checked first because type_icon_attr takes anything but Y_MINI_ICON for the
    // large icon.
    if (which != Y_LARGE_ICON && which != Y_MINI_ICON)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string name = type_icon_attr(type, which);
    if (name.empty())
        return Y_BAD_VALUE;
    if (bits == nullptr)
        return fNode->RemoveAttr(name.c_str());
    return storage::replace_attr(fNode, name.c_str(), which == Y_MINI_ICON ? Y_MINI_ICON_TYPE : Y_LARGE_ICON_TYPE,
        bits, storage::icon_bytes(which));
}
