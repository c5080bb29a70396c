#pragma once
// The AppleTalk printers of the local network as a tree of nodes: a root,
// the network node "AppleTalk Network", and a node per printer of type
// "LaserWriter". These are the library's exports; the order of the virtual
// operations is part of its interface. Nodes are reference counted: a node
// holds one reference to its parent, and releasing the last reference of a
// printer found by OpenByName frees the whole chain.

#include "talkara/PAP.h"

class _PrinterNode {
public:
    _PrinterNode();
    _PrinterNode(const _PrinterNode&);
    _PrinterNode& operator=(const _PrinterNode&);

    // 0 the root, 1 the AppleTalk network, 3 a printer.
    virtual int32 Kind() = 0;
    // New child nodes, each attached to this one: their number, or -1.
    virtual int32 ListChildren(_PrinterNode** children, int32 maximum) = 0;
    // The name's length, or minus it when it and its NUL do not fit.
    virtual int32 GetName(char* buffer, int32 size) = 0;
    virtual void SetParent(_PrinterNode* parent) = 0;
    virtual int32 Print(int fd, PAPProgress progress, void* cookie) = 0;
    virtual void Cancel() = 0;
    // The child of that name, attached to this node: 0 on success.
    virtual int32 FindChild(const char* name, _PrinterNode** child) = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual _PrinterNode* Parent() = 0;

protected:
    // Nodes delete themselves in Release.
    ~_PrinterNode() = default;
};

_PrinterNode* OpenRoot();
// The node at a '/'-separated path of node names (one leading '/'
// optional), with one reference for the caller; none when a name matches
// nothing.
_PrinterNode* OpenByName(const char* path);
// The node's full path, cut to size - 1 characters and terminated.
void GetFQName(_PrinterNode* node, char* buffer, int32 size);
