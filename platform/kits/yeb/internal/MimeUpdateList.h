#pragma once
// Typing many files in one request to the registrar (the launcher's install
// step): each path as update_mime_info(path, false, true, force) would type
// it, or, with appMetaMime, as create_app_meta_mime would enter it.

#include "ground/Types.h"

#include <string>
#include <vector>

// The status of each path in `results`, in order. The call's own status is
// the request's: Y_NO_INIT without a registrar, Y_OK once it answered.
status_t update_mime_info_list(const std::vector<std::string>& paths, bool appMetaMime, bool force,
    std::vector<status_t>* results);
