#pragma once
// Typing files: the type of a file as the sniffer sees it (request 186),
// setting a file's type attribute (the updates and the mime_set task), and
// bringing an application's MIME database entry up to date.

#include "ground/Types.h"

#include <string>

class YAppFileInfo;

namespace registrar {

// The type of the file at `path`: 0 with the type, or an error.
status_t guess_file_type(const char* path, std::string* type);
// Gives the file its type when it needs one, or always with `force`.
// Applications also get their MIME data updated; only files that carry an
// application signature get execute permission.
status_t set_file_type(const char* path, bool force);
// Updates the database entry of the application at `path` and the MIME
// table's supported types for it.
status_t update_app_mime(const char* path, bool force);
status_t update_app_mime(YAppFileInfo* info, const char* path, bool force);

}   // namespace registrar
