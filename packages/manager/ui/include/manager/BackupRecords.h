#pragma once
// The backup of the installed-package records: every record file of every
// volume copied into a folder.

#include "Entry.h"
#include "ground/Types.h"

namespace pellam {

// Copies the records into the folder `name` in `folder` (a file of that
// name is replaced by the folder; an existing folder is used). Records of
// the same name on two volumes get distinct names ("name 2", ...). 0 when
// every record was copied; the count of records that were not, or an error
// of making the folder.
status_t BackupRecords(const entry_ref& folder, const char* name, int32* failed);

}   // namespace pellam
