// The entry_ref and node_ref fields of messages, in their flattened forms
// ('RREF': int32 device, int64 directory, NUL-terminated name; 'NREF':
// int32 device, int64 node). The storage kit owns both types; these
// definitions are weak so that the storage kit may define its own.

#include "YMessage.h"

#if __has_include("Entry.h") && __has_include("Node.h")

#include <vector>

#include "Entry.h"
#include "Node.h"
#include "YByteOrder.h"

#define YEB_WEAK __attribute__((weak))

YEB_WEAK status_t YMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (ref == nullptr || ref->name == nullptr)
        return Y_BAD_VALUE;
    return AddFlatRef(name, (int32)ref->device, (int64)ref->directory, ref->name);
}

YEB_WEAK status_t YMessage::FindRef(const char* name, entry_ref* ref) const
{
    return FindRef(name, 0, ref);
}

YEB_WEAK status_t YMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    const void* data;
    ssize_t size;
    status_t status = FindData(name, Y_REF_TYPE, index, &data, &size);
    if (status != Y_OK)
        return status;
    if (ref == nullptr)
        return Y_BAD_VALUE;
    return unflatten_ref(ref, data, size);
}

YEB_WEAK status_t YMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
    return ReplaceRef(name, 0, ref);
}

YEB_WEAK status_t YMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
    if (ref == nullptr || ref->name == nullptr)
        return Y_BAD_VALUE;
    std::vector<uint8> data(flattened_ref_size(*ref));
    status_t status = flatten_ref(*ref, data.data(), data.size());
    if (status != Y_OK)
        return status;
    return ReplaceData(name, Y_REF_TYPE, index, data.data(), data.size());
}

YEB_WEAK status_t YMessage::AddNodeRef(const char* name, const node_ref* ref)
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    return AddFlatNodeRef(name, (int32)ref->device, (int64)ref->node);
}

YEB_WEAK status_t YMessage::FindNodeRef(const char* name, node_ref* ref) const
{
    return FindNodeRef(name, 0, ref);
}

YEB_WEAK status_t YMessage::FindNodeRef(const char* name, int32 index, node_ref* ref) const
{
    int32 device;
    int64 node;
    status_t status = FindFlatNodeRef(name, index, &device, &node);
    if (status == Y_OK && ref != nullptr) {
        ref->device = device;
        ref->node = node;
    }
    return status;
}

#endif
