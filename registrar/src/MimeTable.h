#pragma once
// TMimeTable: the registrar's two maps beside the MIME database, kept in
// the file __mime_table of the database folder (two flattened messages back
// to back). Message 0 ('HUNT') maps a MIME type to the signatures of the
// applications that support it; message 1 ('FISH') maps a file name
// extension (without its dot) to its MIME types. Field names keep the case
// they were added in; names and values compare without regard to case.
//
// Thread safety: the table is a YLocker ("mime_table_lock"); every read and
// change of the messages happens with it held. The operations that say so
// take it themselves.

#include "YLocker.h"
#include "YMessage.h"

#include <map>
#include <string>

namespace registrar {

class MimeTable : public YLocker {
public:
    // Loads the table from `path` (empty: the standard file).
    explicit MimeTable(const std::string& path = std::string());
    ~MimeTable() override;

    enum Which { kSupportingApps = 0, kExtensions = 1 };

    // Requires the lock.
    YMessage* Message(int32 which);
    // Adds the string unless an equal one is there; true when added.
    bool AddValue(int32 which, const char* field, const char* value);
    bool RemoveValue(int32 which, const char* field, const char* value);
    void RemoveValueEverywhere(int32 which, const char* value);

    // Require the lock.
    status_t SetSupportedTypes(const char* signature, const YMessage* types, bool replace);
    status_t SetExtensions(const char* type, const YMessage* newExtensions, const YMessage* oldExtensions);
    // Take the lock themselves.
    status_t SupportingApps(const char* type, YMessage* answer);
    status_t TypesOfExtension(const char* extension, YMessage* answer);

    status_t Save();
    // Empties both maps (a forced full rebuild).
    void MakeEmpty();
    bool IsDirty() const { return fDirty; }
    const std::string& Path() const { return fPath; }

    static std::string StandardPath(bool create);

private:
    // The field name actually used for a name (its first spelling).
    const char* FieldName(int32 which, const char* field) const;
    void Reindex(int32 which);

    YMessage fMessages[2];
    std::map<std::string, std::string> fNames[2];   // lower case -> spelling
    bool fDirty = false;
    std::string fPath;
};

// The registrar's table (made by the main MIME worker).
MimeTable* mime_table();
void set_mime_table(MimeTable* table);

}   // namespace registrar
