#pragma once
// node_ref names a node by (volume device, inode). YNode is an open node
// (file, folder or link) with its typed attributes: named byte strings of any
// size tagged with a 32-bit type code, kept in the volume's attribute store.
// Writes of one attribute are atomic: a crash leaves the old or the new value.
// One YNode is not meant to be used by two threads at once.
//
// Flattened node_ref ('NREF'): int32 device, int64 node; little-endian.

#include "Statable.h"

#include <string>
#include <vector>

struct entry_ref;
class YEntry;
class YDirectory;
class YString;
namespace storage {
struct NodeKey;
}

struct node_ref {
    node_ref() : device(-1), node(0) {}
    node_ref(dev_t d, ino_t n) : device(d), node(n) {}
    bool operator==(const node_ref& o) const { return device == o.device && node == o.node; }
    bool operator!=(const node_ref& o) const { return !(*this == o); }
    bool operator<(const node_ref& o) const
    {
        return device != o.device ? device < o.device : node < o.node;
    }

    dev_t device;
    ino_t node;
};

#define Y_FLATTENED_NODE_REF_SIZE 12
status_t flatten_node_ref(const node_ref& ref, void* buffer, size_t size);
status_t unflatten_node_ref(node_ref* ref, const void* data, size_t size);

class YNode : public YStatable {
public:
    YNode();
    explicit YNode(const entry_ref* ref);
    explicit YNode(const YEntry* entry);
    explicit YNode(const char* path);
    YNode(const YDirectory* dir, const char* path);
    YNode(const YNode& other);
    YNode& operator=(const YNode& other);
    ~YNode() override;

    status_t InitCheck() const { return fStatus; }

    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const YEntry* entry);
    status_t SetTo(const char* path);
    status_t SetTo(const YDirectory* dir, const char* path);
    void Unset();

    // Exclusive lock of the node against other YNodes (advisory, flock).
    status_t Lock();
    status_t Unlock();
    status_t Sync();

    // Writes `size` bytes at `offset` into the attribute `name`, creating it
    // and setting its type; bytes beyond the written range are kept (a write
    // never shortens an attribute). Answers the bytes written or an error:
    // Y_EFBIG, before anything is done, for a write that would make the
    // attribute larger than kMaxAttributeSize.
    static constexpr off_t kMaxAttributeSize = 64 * 1024 * 1024;
    ssize_t WriteAttr(const char* name, type_code type, off_t offset,
        const void* buffer, size_t size);
    // Writes several attributes, each whole (an old longer value keeps no
    // tail), as one change: after a crash either all of them are written or
    // none; node monitors hear of each. Nothing is written when one of them
    // is refused.
    status_t WriteAttrs(const attr_value* attrs, size_t count);
    // Reads up to `size` bytes from `offset`. `type` is not compared (any
    // value may be passed). Answers the bytes read or Y_ENTRY_NOT_FOUND.
    ssize_t ReadAttr(const char* name, type_code type, off_t offset,
        void* buffer, size_t size) const;
    status_t RemoveAttr(const char* name);
    status_t RenameAttr(const char* oldName, const char* newName);
    status_t GetAttrInfo(const char* name, attr_info* info) const;
    // Iterates the attribute names in name order; Y_ENTRY_NOT_FOUND at the end.
    status_t GetNextAttrName(char* buffer);   // Y_ATTR_NAME_LENGTH bytes
    status_t RewindAttrs();
    status_t WriteAttrString(const char* name, const char* value);
    status_t ReadAttrString(const char* name, std::string* value) const;

    status_t GetStat(struct stat* st) const override;

    bool operator==(const YNode& other) const;
    bool operator!=(const YNode& other) const { return !(*this == other); }

    // Linux descriptor of the node (O_PATH for links and folders); -1 unset.
    int Dup() const;
    int FD() const { return fFd; }
    // Host path the node was opened at (may be stale after outside renames).
    const std::string& HostPath() const { return fHostPath; }

protected:
    status_t set_stat(const struct stat& st, uint32 which) override;
    // Opens the node at an absolute host path with Linux open flags.
    status_t open_node(const std::string& hostPath, int openFlags, mode_t createMode = 0644);
    void close_node();

    status_t fStatus;
    int fFd;
    std::string fHostPath;

    // Identity of the open node in the volume's attribute store.
    dev_t fDevice;
    uint64 fLinuxDev;
    uint64 fIno;
    // Negative while the node has no identity yet (see store_key).
    mutable int64 fBirth;
    bool fIsDir;

private:
    friend class YAttrGroup;
    status_t set_to_host_path(const std::string& hostPath);
    // The open node's key in the volume's attribute store.
    storage::NodeKey store_key() const;

    std::vector<std::string> fAttrNames;   // snapshot taken by GetNextAttrName
    size_t fAttrCursor;
    bool fAttrSnapshot;
    bool fPlaceNoted;   // the folder chain of fHostPath is in the store
    // The caller's right to read and to write the node's attributes, found
    // at the first use (1 until then).
    status_t check_access(int mode) const;
    mutable status_t fReadAccess = 1;
    mutable status_t fWriteAccess = 1;
};
