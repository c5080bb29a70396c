// Fuzzes the package header, catalog and archive walker.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "installer/Alerts.h"
#include "installer/Archive.h"
#include "installer/Catalog.h"
#include "installer/PackageFile.h"

using namespace installer;

// Reads items until the kind is 0, going down into each folder as it is met. A failed read ends
// only the current level, and the caller then carries on with its own loop.
static void Walk(ArchiveWalker& walker, int depth)
{
    if (depth > 200)
        return;
    while (int32 kind = walker.NextItemKind()) {
        if (kind == kItemFolder) {
            if (walker.ReadFolder() == nullptr)
                return;
            Walk(walker, depth + 1);
        } else if (kind == kItemFile) {
            if (walker.ReadFile() == nullptr)
                return;
        } else if (kind == kItemPatch) {
            if (walker.ReadPatch() == nullptr)
                return;
        } else if (walker.ReadScript() == nullptr) {
            return;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string path;
    // The setup runs once per process. The handler answers every alert with 0, so no input waits
    // for a person.
    if (path.empty()) {
        SetAlertHandler([](const std::string&, const std::vector<std::string>&) { return 0; });
        char name[] = "/tmp/installer-fuzz-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            abort();
        close(fd);
        path = name;
    }
    // Opening with "wb" empties the file, so no bytes of a longer earlier input remain.
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        abort();
    fwrite(data, 1, size, file);
    fclose(file);
    // The file goes once the input is done: a fuzzer ends without exit handlers.
    struct RemoveFile {
        const std::string& name;
        // Declared before the package, this is destroyed after it, on the early return too.
        ~RemoveFile() { unlink(name.c_str()); }
    } removeFile{path};
    PackageFile package(path.c_str());
    if (!package.IsValid())
        return 0;
    // The result of reading the catalog is ignored, so the archive is walked even when the catalog
    // is bad.
    PackageCatalog catalog;
    package.ReadCatalog(&catalog);
    ArchiveWalker walker;
    if (walker.SetPackage(&package) == Y_OK && walker.Rewind() == Y_OK
        && walker.ReadFolder() != nullptr)
        Walk(walker, 0);
    package.Close();
    return 0;
}
