/*
 * Loads the add-ons found in a folder into one list, sAddOns, and reaches their functions through
 * it, by index or by file name. The list has to be filled before the lookups, which otherwise find
 * nothing.
 */
#include "NetAddOns.h"

#include "iface/NetDevice.h"

#include "ground/FindDirectory.h"
#include "ground/Image.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

struct NetAddOn {
    image_id image;
    // The file's name without its folder, which CallAddOnFunction matches; it is not the name
    // shown to the user.
    std::string name;
};

std::vector<NetAddOn> sAddOns;

typedef YNetConfig* (*open_config_hook)(const char* section);

}   // namespace

void LoadNetAddOnsFrom(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string path = std::string(folder) + "/" + entry->d_name;
        image_id image = load_add_on(path.c_str());
        // Entries that do not load as add-ons are passed over, and the rest of the folder is still
        // tried.
        if (image < 0)
            continue;
        sAddOns.push_back({image, entry->d_name});
    }
    closedir(dir);
}

void LoadNetAddOns()
{
    char folder[1024];
    if (find_directory(Y_SYSTEM_ADDONS_DIRECTORY, folder, sizeof folder, false) != Y_OK)
        return;
    std::string path = std::string(folder) + "/Wirehold";
    LoadNetAddOnsFrom(path.c_str());
}

int32 GetNetAddOn(int32 index, image_id* image, const char** name)
{
    // The unsigned comparison covers both ends: -1 becomes 4294967295 and is refused like an index
    // past the end.
    if ((uint32)index >= (uint32)sAddOns.size())
        return 0;
    *image = sAddOns[(size_t)index].image;
    *name = sAddOns[(size_t)index].name.c_str();
    return 1;
}

// Null can mean an unknown add-on, a missing symbol or a null result from the function itself.
void* CallAddOnFunction(const char* name, const char* symbol, const void* argument)
{
    for (const NetAddOn& addOn : sAddOns) {
        if (addOn.name != name)
            continue;
        void* function = nullptr;
        if (get_image_symbol(addOn.image, symbol, Y_SYMBOL_TYPE_TEXT, &function) != Y_OK)
            return nullptr;
        return reinterpret_cast<void* (*)(const void*)>(function)(argument);
    }
    return nullptr;
}

YNetConfig* OpenAddOnConfig(const char* name, const char* section)
{
    return static_cast<YNetConfig*>(CallAddOnFunction(name, "open_config", section));
}

int32 GetAddOnDisplayName(image_id image, char* buffer, int32 size)
{
    void* function = nullptr;
    status_t status = get_image_symbol(image, "open_config", Y_SYMBOL_TYPE_TEXT, &function);
    if (status < 0)
        return status;
    // Opened without a section, only to ask for the name, and deleted again below.
    YNetConfig* config = reinterpret_cast<open_config_hook>(function)(nullptr);
    if (config == nullptr)
        return -1;
    if (config->GetName(buffer, size) < 0 && size > 0)
        buffer[0] = '\0';
    delete config;
    return 0;
}
