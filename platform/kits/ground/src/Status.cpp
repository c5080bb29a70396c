#include "ground/Status.h"

#include <cerrno>

status_t status_from_errno(int e)
{
    switch (e) {
    case 0: return Y_OK;
    case ENOMEM: return Y_NO_MEMORY;
    case EIO: return Y_IO_ERROR;
    case EACCES: case EPERM: return Y_PERMISSION_DENIED;
    case EINVAL: return Y_BAD_VALUE;
    case ETIMEDOUT: return Y_TIMED_OUT;
    case EINTR: return Y_INTERRUPTED;
    case EAGAIN: return Y_WOULD_BLOCK;
    case ECANCELED: return Y_CANCELED;
    case EBUSY: return Y_BUSY;
    case EBADF: return Y_FILE_ERROR;
    case EEXIST: return Y_FILE_EXISTS;
    case ENOENT: return Y_ENTRY_NOT_FOUND;
    case ENAMETOOLONG: return Y_NAME_TOO_LONG;
    case ENOTDIR: return Y_NOT_A_DIRECTORY;
    case ENOTEMPTY: return Y_DIRECTORY_NOT_EMPTY;
    case ENOSPC: return Y_DEVICE_FULL;
    case EROFS: return Y_READ_ONLY_DEVICE;
    case EISDIR: return Y_IS_A_DIRECTORY;
    case EMFILE: return Y_NO_MORE_FDS;
    case EXDEV: return Y_CROSS_DEVICE_LINK;
    case ELOOP: return Y_LINK_LIMIT;
    case EPIPE: return Y_BUSTED_PIPE;
    case E2BIG: return Y_E2BIG;
    case ECHILD: return Y_ECHILD;
    case EDEADLK: return Y_EDEADLK;
    case EFBIG: return Y_EFBIG;
    case EMLINK: return Y_EMLINK;
    case ENFILE: return Y_ENFILE;
    case ENODEV: return Y_ENODEV;
    case ENOLCK: return Y_ENOLCK;
    case ENOSYS: return Y_ENOSYS;
    case ENOTTY: return Y_ENOTTY;
    case ENXIO: return Y_ENXIO;
    case ESPIPE: return Y_ESPIPE;
    case ESRCH: return Y_ESRCH;
    case EDOM: return Y_EDOM;
    case ERANGE: return Y_ERANGE;
    case EPROTOTYPE: return Y_EPROTOTYPE;
    case EPROTONOSUPPORT: return Y_EPROTONOSUPPORT;
    case EPFNOSUPPORT: return Y_EPFNOSUPPORT;
    case EAFNOSUPPORT: return Y_EAFNOSUPPORT;
    case EADDRINUSE: return Y_EADDRINUSE;
    case EADDRNOTAVAIL: return Y_EADDRNOTAVAIL;
    case ENETDOWN: return Y_ENETDOWN;
    case ENETUNREACH: return Y_ENETUNREACH;
    case ENETRESET: return Y_ENETRESET;
    case ECONNABORTED: return Y_ECONNABORTED;
    case ECONNRESET: return Y_ECONNRESET;
    case EISCONN: return Y_EISCONN;
    case ENOTCONN: return Y_ENOTCONN;
    case ESHUTDOWN: return Y_ESHUTDOWN;
    case ECONNREFUSED: return Y_ECONNREFUSED;
    case EHOSTUNREACH: return Y_EHOSTUNREACH;
    case ENOPROTOOPT: return Y_ENOPROTOOPT;
    case ENOBUFS: return Y_ENOBUFS;
    case EINPROGRESS: return Y_EINPROGRESS;
    case EALREADY: return Y_EALREADY;
    case EILSEQ: return Y_EILSEQ;
    case ENOMSG: return Y_ENOMSG;
    case ESTALE: return Y_ESTALE;
    case EOVERFLOW: return Y_EOVERFLOW;
    case EMSGSIZE: return Y_EMSGSIZE;
    case EOPNOTSUPP: return Y_EOPNOTSUPP;
    case ENOTSOCK: return Y_ENOTSOCK;
    case EHOSTDOWN: return Y_EHOSTDOWN;
    default: return Y_ERROR;
    }
}

int errno_from_status(status_t s)
{
    static const int kCandidates[] = {
        ENOMEM, EIO, EACCES, EINVAL, ETIMEDOUT, EINTR, EAGAIN, ECANCELED, EBUSY, EBADF,
        EEXIST, ENOENT, ENAMETOOLONG, ENOTDIR, ENOTEMPTY, ENOSPC, EROFS, EISDIR, EMFILE,
        EXDEV, ELOOP, EPIPE, E2BIG, ECHILD, EDEADLK, EFBIG, EMLINK, ENFILE, ENODEV, ENOLCK,
        ENOSYS, ENOTTY, ENXIO, ESPIPE, ESRCH, EDOM, ERANGE, EPROTOTYPE, EPROTONOSUPPORT,
        EPFNOSUPPORT, EAFNOSUPPORT, EADDRINUSE, EADDRNOTAVAIL, ENETDOWN, ENETUNREACH,
        ENETRESET, ECONNABORTED, ECONNRESET, EISCONN, ENOTCONN, ESHUTDOWN, ECONNREFUSED,
        EHOSTUNREACH, ENOPROTOOPT, ENOBUFS, EINPROGRESS, EALREADY, EILSEQ, ENOMSG, ESTALE,
        EOVERFLOW, EMSGSIZE, EOPNOTSUPP, ENOTSOCK, EHOSTDOWN,
    };
    if (s == Y_OK)
        return 0;
    for (int e : kCandidates)
        if (status_from_errno(e) == s)
            return e;
    return EINVAL;
}

const char* status_string(status_t s)
{
    switch (s) {
    case Y_OK: return "No error";
    case Y_ERROR: return "General error";
    case Y_NO_MEMORY: return "Out of memory";
    case Y_IO_ERROR: return "I/O error";
    case Y_PERMISSION_DENIED: return "Permission denied";
    case Y_BAD_INDEX: return "Index not in range";
    case Y_BAD_TYPE: return "Bad argument type";
    case Y_BAD_VALUE: return "Invalid argument";
    case Y_MISMATCHED_VALUES: return "Mismatched values";
    case Y_NAME_NOT_FOUND: return "Name not found";
    case Y_NAME_IN_USE: return "Name in use";
    case Y_TIMED_OUT: return "Operation timed out";
    case Y_INTERRUPTED: return "Interrupted system call";
    case Y_WOULD_BLOCK: return "Operation would block";
    case Y_CANCELED: return "Operation canceled";
    case Y_NO_INIT: return "Initialization failed";
    case Y_BUSY: return "Device/File/Resource busy";
    case Y_NOT_ALLOWED: return "Operation not allowed";
    case Y_BAD_DATA: return "Bad data";
    case Y_BAD_SEM_ID: return "Bad semaphore ID";
    case Y_BAD_THREAD_ID: return "Bad thread ID";
    case Y_BAD_TEAM_ID: return "Bad team ID";
    case Y_BAD_PORT_ID: return "Bad port ID";
    case Y_BAD_IMAGE_ID: return "Bad image ID";
    case Y_BAD_AREA_ID: return "Bad area ID";
    case Y_FILE_ERROR: return "Bad file descriptor";
    case Y_FILE_NOT_FOUND: return "File not found";
    case Y_FILE_EXISTS: return "File exists";
    case Y_ENTRY_NOT_FOUND: return "No such file or directory";
    case Y_NAME_TOO_LONG: return "File name too long";
    case Y_NOT_A_DIRECTORY: return "Not a directory";
    case Y_DIRECTORY_NOT_EMPTY: return "Directory not empty";
    case Y_DEVICE_FULL: return "No space left on device";
    case Y_READ_ONLY_DEVICE: return "Read-only file system";
    case Y_IS_A_DIRECTORY: return "Is a directory";
    case Y_BAD_REPLY: return "Bad reply";
    case Y_ALREADY_RUNNING: return "Application already running";
    case Y_LAUNCH_FAILED: return "Launch failed";
    default: return "Unknown error";
    }
}
