// The printer node tree: the root, the AppleTalk network node and one node
// per printer of type "LaserWriter".

#include "talkara/PrinterNode.h"

#include "ground/Kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kNetworkName = "AppleTalk Network";
constexpr const char* kPrinterType = "LaserWriter";
constexpr int kListMaximum = 100;
constexpr int kLookups = 10;
constexpr bigtime_t kLookupPause = 10000000;

// Writes a name: its length, or minus it when it and its NUL do not fit
// (nothing is written then).
int32 put_name(const char* name, size_t length, char* buffer, int32 size)
{
    if (!buffer || size < 0 || (size_t)size < length + 1)
        return -(int32)length;
    memcpy(buffer, name, length);
    buffer[length] = '\0';
    return (int32)length;
}

class CountedNode : public _PrinterNode {
public:
    void AddRef() override { fRefs++; }
    void Release() override
    {
        if (--fRefs > 0)
            return;
        _PrinterNode* parent = fParent;
        Delete();
        if (parent)
            parent->Release();
    }
    void SetParent(_PrinterNode* parent) override
    {
        if (parent)
            parent->AddRef();
        if (fParent)
            fParent->Release();
        fParent = parent;
    }
    _PrinterNode* Parent() override { return fParent; }

protected:
    virtual void Delete() = 0;

    _PrinterNode* fParent = nullptr;
    int32 fRefs = 1;
};

class AppletalkNode final : public CountedNode {
public:
    explicit AppletalkNode(const NBPEntry& entry) { fConnection.printer = entry; fEntry = entry; }

    int32 Kind() override { return 3; }
    int32 ListChildren(_PrinterNode**, int32) override { return 0; }
    int32 GetName(char* buffer, int32 size) override
    {
        return put_name(fEntry.object, fEntry.objectLength, buffer, size);
    }
    int32 Print(int fd, PAPProgress progress, void* cookie) override
    {
        char name[100];
        snprintf(name, sizeof name, "%.*s", (int)fEntry.objectLength, fEntry.object);
        return PAPPrint(&fConnection, fd, name, progress, cookie);
    }
    void Cancel() override { PAPCancel(&fConnection); }
    int32 FindChild(const char*, _PrinterNode** child) override
    {
        if (child)
            *child = nullptr;
        return -1;
    }

private:
    void Delete() override { delete this; }

    PAPConnection fConnection;
    NBPEntry fEntry;
};

class AppletalkRoot final : public CountedNode {
public:
    int32 Kind() override { return 1; }
    int32 ListChildren(_PrinterNode** children, int32 maximum) override
    {
        auto found = std::make_unique<NBPEntry[]>(kListMaximum);
        int n = NBPLookup("=", kPrinterType, "*", found.get(), kListMaximum);
        if (n < 0)
            return -1;
        int32 made = 0;
        for (int i = 0; i < n && made < maximum && children; i++) {
            AppletalkNode* node = new AppletalkNode(found[i]);
            node->SetParent(this);
            children[made++] = node;
        }
        return made;
    }
    int32 GetName(char* buffer, int32 size) override
    {
        return put_name(kNetworkName, strlen(kNetworkName), buffer, size);
    }
    int32 Print(int, PAPProgress, void*) override { return -1; }
    void Cancel() override {}
    int32 FindChild(const char* name, _PrinterNode** child) override
    {
        if (!child)
            return -1;
        *child = nullptr;
        NBPEntry entry {};
        for (int i = 0; i < kLookups; i++) {
            if (i > 0)
                snooze(kLookupPause);
            int n = NBPLookup(name, kPrinterType, "*", &entry, 1);
            if (n < 0)
                return errno ? errno : -1;
            if (n > 0) {
                AppletalkNode* node = new AppletalkNode(entry);
                node->SetParent(this);
                *child = node;
                return 0;
            }
        }
        return -1;
    }

private:
    void Delete() override { delete this; }
};

class RootNode final : public CountedNode {
public:
    int32 Kind() override { return 0; }
    int32 ListChildren(_PrinterNode** children, int32 maximum) override
    {
        if (!children || maximum < 1)
            return 0;
        AppletalkRoot* network = new AppletalkRoot;
        network->SetParent(this);
        children[0] = network;
        return 1;
    }
    int32 GetName(char* buffer, int32 size) override { return put_name("", 0, buffer, size); }
    int32 Print(int, PAPProgress, void*) override { return -1; }
    void Cancel() override {}
    int32 FindChild(const char* name, _PrinterNode** child) override
    {
        if (!child)
            return -1;
        AppletalkRoot* network = new AppletalkRoot;
        network->SetParent(this);
        if (name && strcmp(name, kNetworkName) == 0) {
            *child = network;
            return 0;
        }
        network->Release();
        *child = nullptr;
        return -1;
    }

private:
    void Delete() override { delete this; }
};

std::string full_name(_PrinterNode* node)
{
    _PrinterNode* parent = node->Parent();
    if (!parent)
        return "";
    char name[100];
    int32 n = node->GetName(name, sizeof name);
    if (n < 0)
        name[0] = '\0';
    return full_name(parent) + "/" + name;
}

}   // namespace

_PrinterNode::_PrinterNode() = default;
_PrinterNode::_PrinterNode(const _PrinterNode&) = default;
_PrinterNode& _PrinterNode::operator=(const _PrinterNode&) = default;

_PrinterNode* OpenRoot() { return new RootNode; }

_PrinterNode* OpenByName(const char* path)
{
    if (!path)
        return nullptr;
    std::string rest = path;
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    _PrinterNode* current = OpenRoot();
    size_t at = 0;
    while (at < rest.size()) {
        size_t slash = rest.find('/', at);
        std::string component = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        at = slash == std::string::npos ? rest.size() : slash + 1;
        if (component.empty() && at >= rest.size())
            break;   // a trailing '/'
        _PrinterNode* child = nullptr;
        if (current->FindChild(component.c_str(), &child) != 0 || !child) {
            current->Release();
            return nullptr;
        }
        // The child holds the parent now; the walk lets go of it.
        current->Release();
        current = child;
    }
    return current;
}

void GetFQName(_PrinterNode* node, char* buffer, int32 size)
{
    if (!buffer || size <= 0)
        return;
    std::string name = node ? full_name(node) : std::string();
    size_t n = name.size() < (size_t)size - 1 ? name.size() : (size_t)size - 1;
    memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}
