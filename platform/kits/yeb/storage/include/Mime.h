#pragma once
// The registrar's file typing, asked for by programs: the MIME types of
// files (update_mime_info) and the MIME database entries of applications
// (create_app_meta_mime). A null path means every file of every volume.
// Synchronous calls wait until the work is done and give its status; the
// work stops when the calling team ends meanwhile. Without a registrar
// both give Y_NO_INIT.

#include "StorageDefs.h"

status_t update_mime_info(const char* path, bool recursive, bool synchronous, bool force);
status_t create_app_meta_mime(const char* path, bool recursive, bool synchronous, bool force);

// As update_mime_info; a synchronous update also stops when `hangup`
// (a semaphore of the caller's) is deleted. Y_BAD_SEM_ID for a bad one.
status_t update_mime_info_etc(const char* path, bool recursive, bool synchronous, bool force,
    sem_id hangup);
