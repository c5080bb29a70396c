#pragma once
// YNodeInfo: a node's file-type data kept in its attributes: its MIME type,
// preferred application, application hint and icons.

#include "MimeType.h"

#include <functional>
#include <string>

class YNode;

class YNodeInfo {
public:
    YNodeInfo();
    explicit YNodeInfo(YNode* node);
    virtual ~YNodeInfo();

    status_t SetTo(YNode* node);
    status_t InitCheck() const { return fStatus; }

    status_t GetType(char* type) const;   // Y_MIME_TYPE_LENGTH bytes
    status_t SetType(const char* type);   // nullptr removes
    status_t GetPreferredApp(char* signature, app_verb verb = Y_OPEN) const;
    status_t SetPreferredApp(const char* signature, app_verb verb = Y_OPEN);
    status_t GetAppHint(entry_ref* ref) const;
    status_t SetAppHint(const entry_ref* ref);
    status_t GetIcon(uint8* bits, icon_size which = Y_LARGE_ICON) const;
    status_t SetIcon(const uint8* bits, icon_size which = Y_LARGE_ICON);
    // The icon the file manager shows: the node's own, else its type's,
    // else its supertype's.
    status_t GetNavoraIcon(uint8* bits, icon_size which = Y_LARGE_ICON) const;

protected:
    status_t fStatus;
    YNode* fNode;   // not owned
};

// For save_file_whole and save_file_written: the step that gives the new
// file `type` before it takes the saved file's name, so the file is never
// seen untyped. A type that cannot be set does not stop the save; an empty
// type sets none.
std::function<status_t(const std::string& temporary)> type_new_file(const std::string& type);
