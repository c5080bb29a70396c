#pragma once
// The network settings file: the sectioned text file "network" in the common
// settings folder, read one section at a time, rewritten key by key, or
// loaded whole into a model that is edited in memory and saved back.
//
// Writers refuse values and names holding control characters (a CR or LF
// would add lines and sections), keep the file readable by its owner only
// (it holds passwords) and hold an advisory lock from reading to the rename,
// so writers in different processes never lose each other's changes; a
// model saved back to the file it was read from writes only its own changes
// over what the file holds by then.

#include <cstddef>

struct _netconfig_handle;
struct net_settings;

extern "C" {

// Section reader: null when the file or the section is missing.
_netconfig_handle* _netconfig_open(const char* section);
// 1 with the next entry (pointers valid until the next call), 0 at the end.
int _netconfig_getnext(_netconfig_handle* handle, char** key, char** value);
void _netconfig_close(_netconfig_handle* handle);
// The value (or with a null key the section's name) copied into the buffer
// when shorter than size; else null.
char* _netconfig_find(const char* section, const char* key, char* buffer, int size);
// Sets (or with a null value removes) a key; with a null key creates the
// section. 0, or -1 when the section is missing or the file cannot be
// rewritten or the text is refused.
int _netconfig_set(const char* section, const char* key, const char* value);

// The in-memory model; a null path is the network settings file.
net_settings* _net_settings_open(const char* path);
char* find_net_setting(net_settings* model, const char* section, const char* key, char* buffer, int size);
// 0 set or unchanged, 1 appended, -1 refused. A null model rewrites the file,
// creating a missing section first.
int set_net_setting(net_settings* model, const char* section, const char* key, const char* value);
int _net_settings_save(net_settings* model);                  // 1 or 0
int _net_settings_save_as(net_settings* model, const char* path);
void _net_settings_makedefault(net_settings* model);
void _net_settings_close(net_settings* model);
// Unsaved changes of the model.
int _net_settings_changes(const net_settings* model);
// Sets that count (a restored backup counts as changed, a revert as not).
void _net_settings_set_changes(net_settings* model, int changes);
// The model's sections in file order: their count and names.
int _net_settings_section_count(const net_settings* model);
const char* _net_settings_section_name(const net_settings* model, int index);

}   // extern "C"

// The host path of the network settings file (the common settings folder
// is made when missing).
const char* _netconfig_path();
