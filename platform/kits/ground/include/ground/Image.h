#pragma once
// Images: the program itself, its libraries and add-ons loaded at run time
// (dlopen underneath). Image ids are valid in the calling team.

#include "ground/Status.h"
#include "ground/Types.h"

typedef enum {
    Y_APP_IMAGE = 1,
    Y_LIBRARY_IMAGE,
    Y_ADD_ON_IMAGE,
    Y_SYSTEM_IMAGE,
} image_type;

enum {
    Y_SYMBOL_TYPE_DATA = 0x1,
    Y_SYMBOL_TYPE_TEXT = 0x2,
    Y_SYMBOL_TYPE_ANY = 0x5,
};

typedef struct {
    image_id id;
    image_type type;
    int32 sequence;
    int32 init_order;
    void (*init_routine)();
    void (*term_routine)();
    dev_t device;
    ino_t node;
    char name[Y_PATH_NAME_LENGTH];
    void* text;
    void* data;
    int32 text_size;
    int32 data_size;
} image_info;

// Loads a shared object; a path without a slash is looked up as dlopen does.
// Errors: Y_ENTRY_NOT_FOUND (no such file), Y_NOT_AN_EXECUTABLE (not a
// loadable object), Y_MISSING_LIBRARY / Y_MISSING_SYMBOL (unresolved needs).
image_id load_add_on(const char* path);
status_t unload_add_on(image_id image);
// Finds a plain (unmangled) symbol of an image. Y_SYMBOL_TYPE_TEXT finds
// functions only, Y_SYMBOL_TYPE_DATA data only, Y_SYMBOL_TYPE_ANY both.
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);
// Walks the symbols an image exports (n from 0); Y_BAD_INDEX past the end.
status_t get_nth_image_symbol(image_id image, int32 n, char* nameBuffer, int32* nameLength,
    int32* symbolType, void** location);
status_t _get_image_info(image_id image, image_info* info, size_t size);
// Images of a team (only the calling team's can be listed).
status_t _get_next_image_info(team_id team, int32* cookie, image_info* info, size_t size);
inline status_t get_image_info(image_id image, image_info* info)
{
    return _get_image_info(image, info, sizeof(*info));
}
inline status_t get_next_image_info(team_id team, int32* cookie, image_info* info)
{
    return _get_next_image_info(team, cookie, info, sizeof(*info));
}
