#pragma once
// The mount server's own FUSE server of FAT volumes, read-only: it serves
// the FAT volume in IMAGE at FOLDER in the foreground until the folder is
// unmounted or SIGINT comes; the exit status is 0 after a clean end.
//
//   verdan_mount_server --serve-fat IMAGE FOLDER

int serve_fat(const char* image, const char* folder);
