// YNodeInfo.

#include "NodeInfo.h"

#include "Entry.h"
#include "Node.h"
#include "StoragePrivate.h"

#include <cstring>

namespace {

// Everything except Y_MINI_ICON gets the large icon's attribute, so callers check the size first.
const char* icon_attr(icon_size which)
{
    return which == Y_MINI_ICON ? Y_MINI_ICON_ATTR : Y_LARGE_ICON_ATTR;
}

} // namespace

// `value` must hold Y_MIME_TYPE_LENGTH bytes. One less is read, which leaves room for the zero at
// value[n]; longer data is cut.
status_t storage::read_mime_string_attr(const YNode* node, const char* name, char* value)
{
    ssize_t n = node->ReadAttr(name, Y_MIME_STRING_TYPE, 0, value, Y_MIME_TYPE_LENGTH - 1);
    if (n < 0)
        return (status_t)n;
    value[n] = '\0';
    return Y_OK;
}

// For data of fixed size, such as icons. A stored size that differs is refused before reading, so
// `data` is not filled with part of a value.
status_t storage::read_exact_attr(const YNode* node, const char* name, void* data, size_t size)
{
    attr_info info;
    status_t status = node->GetAttrInfo(name, &info);
    if (status != Y_OK)
        return status;
    if ((size_t)info.size != size)
        return Y_BAD_DATA;
    ssize_t n = node->ReadAttr(name, 0, 0, data, size);
    // The attribute may have changed since its size was taken, so a short read is also Y_BAD_DATA.
    return n == (ssize_t)size ? Y_OK : n < 0 ? (status_t)n : Y_BAD_DATA;
}

// A null value removes the attribute and returns the result of that. An invalid type is refused
// before anything stored is touched.
status_t storage::write_mime_string_attr(YNode* node, const char* name, const char* value)
{
    if (value == nullptr)
        return node->RemoveAttr(name);
    if (!YMimeType::IsValid(value))
        return Y_BAD_VALUE;
    return replace_attr(node, name, Y_MIME_STRING_TYPE, value, strlen(value) + 1);
}

YNodeInfo::YNodeInfo() : fStatus(Y_NO_INIT), fNode(nullptr) {}

YNodeInfo::YNodeInfo(YNode* node) : YNodeInfo()
{
    SetTo(node);
}

YNodeInfo::~YNodeInfo() = default;

// The node is borrowed, not owned: it must outlive this object or be replaced by another SetTo.
// Its state is checked only here.
status_t YNodeInfo::SetTo(YNode* node)
{
    fNode = nullptr;
    if (node == nullptr || node->InitCheck() != Y_OK)
        return fStatus = Y_BAD_VALUE;
    fNode = node;
    return fStatus = Y_OK;
}

status_t YNodeInfo::GetType(char* type) const
{
    if (type == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    return storage::read_mime_string_attr(fNode, Y_MIME_TYPE_ATTR, type);
}

status_t YNodeInfo::SetType(const char* type)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    return storage::write_mime_string_attr(fNode, Y_MIME_TYPE_ATTR, type);
}

// Y_OPEN is the only verb accepted; any other is Y_BAD_VALUE, even on an unset object.
status_t YNodeInfo::GetPreferredApp(char* signature, app_verb verb) const
{
    if (signature == nullptr || verb != Y_OPEN)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    return storage::read_mime_string_attr(fNode, Y_PREFERRED_APP_ATTR, signature);
}

status_t YNodeInfo::SetPreferredApp(const char* signature, app_verb verb)
{
    if (verb != Y_OPEN)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    return storage::write_mime_string_attr(fNode, Y_PREFERRED_APP_ATTR, signature);
}

// The hint is kept as a path, so the ref is worked out anew at each call and an error from that is
// passed on.
status_t YNodeInfo::GetAppHint(entry_ref* ref) const
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string path;
    status_t status = fNode->ReadAttrString("VERDAN:PPATH", &path);
    if (status != Y_OK)
        return status;
    return get_ref_for_path(path.c_str(), ref);
}

status_t YNodeInfo::SetAppHint(const entry_ref* ref)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (ref == nullptr)
        return fNode->RemoveAttr("VERDAN:PPATH");
    YEntry entry(ref);
    if (entry.InitCheck() != Y_OK)
        return entry.InitCheck();
    return fNode->WriteAttrString("VERDAN:PPATH", entry.HostPath().c_str());
}

// `bits` must hold icon_bytes(which) bytes. A stored icon of any other size gives Y_BAD_DATA.
status_t YNodeInfo::GetIcon(uint8* bits, icon_size which) const
{
    if (bits == nullptr || (which != Y_LARGE_ICON && which != Y_MINI_ICON))
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    return storage::read_exact_attr(fNode, icon_attr(which), bits, storage::icon_bytes(which));
}

status_t YNodeInfo::SetIcon(const uint8* bits, icon_size which)
{
    if (which != Y_LARGE_ICON && which != Y_MINI_ICON)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // Null bits remove the icon of this size only; the other size is left alone.
    if (bits == nullptr)
        return fNode->RemoveAttr(icon_attr(which));
    return storage::replace_attr(fNode, icon_attr(which), which == Y_MINI_ICON ? Y_MINI_ICON_TYPE : Y_LARGE_ICON_TYPE, bits,
        storage::icon_bytes(which));
}

// Tries the node's own icon, then that of its type, then that of the supertype: for "text/x-a" the
// last step asks "text".
status_t YNodeInfo::GetNavoraIcon(uint8* bits, icon_size which) const
{
    status_t status = GetIcon(bits, which);
    // Bad arguments and an unset node end the search. Any other failure, a missing or wrongly
    // sized icon included, goes on to the type.
    if (status == Y_OK || status == Y_BAD_VALUE || status == Y_NO_INIT)
        return status;
    char type[Y_MIME_TYPE_LENGTH];
    if (GetType(type) != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    YMimeType mime(type);
    if (mime.GetIcon(bits, which) == Y_OK)
        return Y_OK;
    YMimeType super;
    if (mime.GetSupertype(&super) == Y_OK && super.GetIcon(bits, which) == Y_OK)
        return Y_OK;
    return Y_ENTRY_NOT_FOUND;
}

// Returns a step to run on a newly made file. An empty type leaves the file untyped.
std::function<status_t(const std::string& temporary)> type_new_file(const std::string& type)
{
    // The type is captured by value because the function may run after the caller's string has
    // gone. It answers Y_OK even when the type could not be set, so that does not count as a
    // failure of the step.
    return [type](const std::string& temporary) {
        if (!type.empty()) {
            YNode node(temporary.c_str());
            // `info` borrows `node`, so the node must be declared first and thus destroyed last.
            YNodeInfo info(&node);
            if (info.InitCheck() == Y_OK)
                info.SetType(type.c_str());
        }
        return Y_OK;
    };
}
