// Images: the program, its libraries and add-ons, through the dynamic linker.

#include "ground/Image.h"
#include "ground/Kernel.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives images their ids and answers questions about them from the dynamic linker's records.
// Loading an add-on files its dlopen handle under a fresh id, while the info calls walk the
// linker's list and give an id to each path they meet for the first time. Symbol calls turn an id
// back into a handle, then ask dlsym or read the ELF tables directly. A library linked with the
// program therefore has no id to pass in until an info call has visited it.
struct AddOn {
    void* handle;
    std::string path;
    int32 sequence;
};

// Not recursive, and id_for_path and fill_from_phdr expect it to be held already. Add-ons are
// loaded and closed outside it, since their constructors and destructors may call back into these
// functions.
std::mutex gImageLock;
std::map<image_id, AddOn> gAddOns;
// Ids of the images the dynamic linker loaded, by their load address.
std::map<std::string, image_id> gKnownImages;
int32 gNextImage = 1;
int32 gSequence = 0;

image_id id_for_path(const std::string& path)
{
    auto it = gKnownImages.find(path);
    if (it != gKnownImages.end())
        return it->second;
    image_id id = gNextImage++;
    gKnownImages[path] = id;
    return id;
}

// Must follow a failed dlopen on the same thread, because dlerror() hands over the last message
// and clears it. The cases depend on the C library's wording.
status_t classify_dlerror(const char* path)
{
    struct stat st;
    if (strchr(path, '/') && stat(path, &st) != 0)
        return Y_ENTRY_NOT_FOUND;
    const char* e = dlerror();
    if (!e)
        return Y_ERROR;
    if (strstr(e, "undefined symbol"))
        return Y_MISSING_SYMBOL;
    if (strstr(e, "cannot open shared object file")) {
        // The add-on itself, or a library it needs.
        return strstr(e, path) == e ? Y_ENTRY_NOT_FOUND : Y_MISSING_LIBRARY;
    }
    return Y_NOT_AN_EXECUTABLE;
}

struct Walk {
    int32 wanted;    // index wanted, or -1
    int32 index;
    image_info* info;
    bool found;
};

void fill_from_phdr(dl_phdr_info* p, image_info* info, int32 index)
{
    // The zeroes matter below: text and data count as unset while they are null.
    memset(info, 0, sizeof *info);
    std::string name = p->dlpi_name && *p->dlpi_name ? p->dlpi_name : "";
    // The linker reports the main program with an empty name, so its path comes from /proc.
    // readlink adds no terminator, hence the length given to std::string.
    if (name.empty()) {
        char exe[Y_PATH_NAME_LENGTH];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        name = n > 0 ? std::string(exe, n) : "app";
    }
    info->type = index == 0 ? Y_APP_IMAGE : Y_LIBRARY_IMAGE;
    for (auto& [id, addOn] : gAddOns)
        if (addOn.path == name)
            info->type = Y_ADD_ON_IMAGE;
    if (name.find("linux-vdso") != std::string::npos || name.find("/ld-linux") != std::string::npos)
        info->type = Y_SYSTEM_IMAGE;
    info->id = id_for_path(name);
    info->sequence = index;
    info->init_order = index;
    snprintf(info->name, sizeof info->name, "%s", name.c_str());
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        info->device = st.st_dev;
        info->node = st.st_ino;
    }
    for (int i = 0; i < p->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = p->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        void* at = (void*)(p->dlpi_addr + ph.p_vaddr);
        if ((ph.p_flags & PF_X) && !info->text) {
            info->text = at;
            info->text_size = (int32)ph.p_memsz;
        } else if ((ph.p_flags & PF_W) && !info->data) {
            info->data = at;
            info->data_size = (int32)ph.p_memsz;
        }
    }
}

int walk_callback(dl_phdr_info* p, size_t, void* data)
{
    Walk* w = (Walk*)data;
    int32 index = w->index++;
    // Returning 0 keeps dl_iterate_phdr going and 1 stops it: with wanted 2, the first two images
    // are passed over and the third is filled in.
    if (w->wanted >= 0 && index != w->wanted)
        return 0;
    fill_from_phdr(p, w->info, index);
    w->found = true;
    return 1;
}

struct FindById {
    image_id id;
    int32 index;
    image_info* info;
    bool found;
};

int find_callback(dl_phdr_info* p, size_t, void* data)
{
    FindById* f = (FindById*)data;
    int32 index = f->index++;
    // The id is known only once the path has been looked up, so each image visited is written into
    // the caller's info. After a failed search it holds the last one visited.
    fill_from_phdr(p, f->info, index);
    if (f->info->id == f->id) {
        f->found = true;
        return 1;
    }
    return 0;
}

// The handle of a loaded image, looked up under the image lock.
void* handle_for(image_id image)
{
    std::lock_guard<std::mutex> g(gImageLock);
    auto it = gAddOns.find(image);
    if (it != gAddOns.end())
        return it->second.handle;
    // An image the dynamic linker loaded with the program.
    for (auto& [path, id] : gKnownImages) {
        if (id != image)
            continue;
        return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    return nullptr;
}

}   // namespace

image_id load_add_on(const char* path)
{
    if (!path || !*path)
        return Y_BAD_VALUE;
    dlerror();
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return classify_dlerror(path);
    std::lock_guard<std::mutex> g(gImageLock);
    link_map* map = nullptr;
    std::string full = path;
    // The linker's own name replaces the caller's, because fill_from_phdr compares add-on paths
    // with the names dl_iterate_phdr reports.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        full = map->l_name;
    image_id id = gNextImage++;
    gKnownImages[full] = id;
    gAddOns[id] = AddOn {handle, full, ++gSequence};
    return id;
}

status_t unload_add_on(image_id image)
{
    void* handle;
    {
        // The entries go before dlclose starts, so that no later call can look up a handle that is
        // being closed.
        std::lock_guard<std::mutex> g(gImageLock);
        auto it = gAddOns.find(image);
        if (it == gAddOns.end())
            return Y_BAD_IMAGE_ID;
        handle = it->second.handle;
        gKnownImages.erase(it->second.path);
        gAddOns.erase(it);
    }
    dlclose(handle);
    return Y_OK;
}

status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location)
{
    if (!name || !location)
        return Y_BAD_VALUE;
    void* handle = handle_for(image);
    if (!handle)
        return Y_BAD_IMAGE_ID;
    dlerror();
    void* sym = dlsym(handle, name);
    if (!sym)
        return Y_ENTRY_NOT_FOUND;
    if (symbolType != Y_SYMBOL_TYPE_ANY) {
        Dl_info info;
        const ElfW(Sym)* elfSym = nullptr;
        // dlsym does not tell functions from data, so the symbol's table entry is fetched for its
        // type. If no entry is found, the check is skipped and the address is given out.
        if (dladdr1(sym, &info, (void**)&elfSym, RTLD_DL_SYMENT) && elfSym) {
            int type = ELF64_ST_TYPE(elfSym->st_info);
            bool isText = type == STT_FUNC || type == STT_GNU_IFUNC;
            if ((symbolType == Y_SYMBOL_TYPE_TEXT && !isText) || (symbolType == Y_SYMBOL_TYPE_DATA && isText))
                return Y_ENTRY_NOT_FOUND;
        }
    }
    *location = sym;
    return Y_OK;
}

status_t get_nth_image_symbol(image_id image, int32 n, char* nameBuffer, int32* nameLength, int32* symbolType,
    void** location)
{
    if (!nameBuffer || !nameLength || !symbolType || !location || n < 0)
        return Y_BAD_VALUE;
    void* handle = handle_for(image);
    if (!handle)
        return Y_BAD_IMAGE_ID;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return Y_BAD_IMAGE_ID;
    const ElfW(Sym)* symtab = nullptr;
    const char* strtab = nullptr;
    const uint32_t* hash = nullptr;
    const uint32_t* gnuHash = nullptr;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; d++) {
        if (d->d_tag == DT_SYMTAB)
            symtab = (const ElfW(Sym)*)d->d_un.d_ptr;
        else if (d->d_tag == DT_STRTAB)
            strtab = (const char*)d->d_un.d_ptr;
        else if (d->d_tag == DT_HASH)
            hash = (const uint32_t*)d->d_un.d_ptr;
        else if (d->d_tag == DT_GNU_HASH)
            gnuHash = (const uint32_t*)d->d_un.d_ptr;
    }
    if (!symtab || !strtab)
        return Y_BAD_INDEX;
    uint32_t count = 0;
    if (hash) {
        count = hash[1];
    } else if (gnuHash) {
        // A GNU hash table stores no symbol count, so it is worked out from the highest chain.
        // Four header words come first, then bloom words as wide as an address: with bloomSize 2
        // on a 64-bit machine the buckets start at word 4 + 2 * 2 = 8.
        uint32_t nbuckets = gnuHash[0], symoffset = gnuHash[1], bloomSize = gnuHash[2];
        const uint32_t* buckets = gnuHash + 4 + bloomSize * (sizeof(ElfW(Addr)) / 4);
        const uint32_t* chain = buckets + nbuckets;
        uint32_t last = 0;
        for (uint32_t b = 0; b < nbuckets; b++)
            if (buckets[b] > last)
                last = buckets[b];
        if (last >= symoffset) {
            // A set low bit ends a chain. With symoffset 10 and last 40, an even chain[30] and an
            // odd chain[31] move last to 41, for a count of 42.
            while (!(chain[last - symoffset] & 1))
                last++;
            count = last + 1;
        } else {
            count = symoffset;
        }
    }
    int32 seen = 0;
    // Entry 0 is the reserved null symbol. n counts just the defined functions and objects, so it
    // is not an index into the table.
    for (uint32_t i = 1; i < count; i++) {
        const ElfW(Sym)& s = symtab[i];
        int type = ELF64_ST_TYPE(s.st_info);
        if (s.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT))
            continue;
        if (seen++ != n)
            continue;
        const char* name = strtab + s.st_name;
        // A short buffer cuts the name but not the length reported: with room for 4 bytes,
        // "abcdef" comes back as "abc" and 7. One byte is written even when the length passed in
        // is zero or less.
        snprintf(nameBuffer, *nameLength > 0 ? *nameLength : 1, "%s", name);
        *nameLength = (int32)strlen(name) + 1;
        *symbolType = type == STT_FUNC ? Y_SYMBOL_TYPE_TEXT : Y_SYMBOL_TYPE_DATA;
        *location = (void*)(map->l_addr + s.st_value);
        return Y_OK;
    }
    return Y_BAD_INDEX;
}

status_t _get_image_info(image_id image, image_info* info, size_t size)
{
    if (!info || size < sizeof(image_info))
        return Y_BAD_VALUE;
    std::lock_guard<std::mutex> g(gImageLock);
    FindById f {image, 0, info, false};
    dl_iterate_phdr(find_callback, &f);
    return f.found ? Y_OK : Y_BAD_IMAGE_ID;
}

status_t _get_next_image_info(team_id team, int32* cookie, image_info* info, size_t size)
{
    if (!cookie || !info || size < sizeof(image_info))
        return Y_BAD_VALUE;
    if (team != 0 && team != current_team())
        return Y_BAD_TEAM_ID;
    std::lock_guard<std::mutex> g(gImageLock);
    // The cookie is the index of the next image: 0 fills in the program and leaves 1. Past the
    // last image nothing is found and the cookie stays as it was.
    Walk w {*cookie < 0 ? 0 : *cookie, 0, info, false};
    dl_iterate_phdr(walk_callback, &w);
    if (!w.found)
        return Y_BAD_VALUE;
    (*cookie) = w.wanted + 1;
    return Y_OK;
}
