/*
 * Translates failures between the host's errno values, the system's status_t codes and English
 * text. status_from_errno holds the one mapping; errno_from_status keeps no second mapping but
 * searches for an errno that status_from_errno turns into the wanted status, so the two directions
 * agree. Detail is lost at the edges: two errnos can share a status, and values without a
 * counterpart fall back to Y_ERROR or EINVAL. status_string works apart from both and knows more
 * codes, among them those of the kits above this one. None of the functions keeps changing state,
 * so they can be called in any order.
 */
#include "ground/Status.h"

#include <cerrno>

// Expects a positive errno value, not a call's -1 result or a negated errno: -EIO matches no case
// and comes back as Y_ERROR. The number may come from errno itself or straight from a call such as
// clock_nanosleep, which returns its error. An errno added here must also join kCandidates in
// errno_from_status, or its status will translate back to EINVAL.
status_t status_from_errno(int e)
{
    switch (e) {
    case 0: return Y_OK;
    case ENOMEM: return Y_NO_MEMORY;
    case EIO: return Y_IO_ERROR;
    // Two errnos share this status, so the way back can't tell them apart: EPERM becomes
    // Y_PERMISSION_DENIED, which errno_from_status turns into EACCES.
    case EACCES: case EPERM: return Y_PERMISSION_DENIED;
    case EINVAL: return Y_BAD_VALUE;
    case ETIMEDOUT: return Y_TIMED_OUT;
    case EINTR: return Y_INTERRUPTED;
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so this case covers both; a separate
    // label for it would be a duplicate and wouldn't compile.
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
    // ENOTSUP has the same value on Linux and therefore arrives here too. Y_UNSUPPORTED is a
    // different status, which this function never returns.
    case EOPNOTSUPP: return Y_EOPNOTSUPP;
    case ENOTSOCK: return Y_ENOTSOCK;
    case EHOSTDOWN: return Y_EHOSTDOWN;
    // Any errno without a case loses its identity here. EDQUOT, for example, becomes Y_ERROR, and
    // errno_from_status then makes EINVAL of it, not EDQUOT.
    default: return Y_ERROR;
    }
}

// Inverts status_from_errno by trying candidates in turn, which costs up to one call per table
// entry; that suits error paths better than tight loops. The result is returned and errno itself
// stays untouched, so a caller that wants it set must assign it.
int errno_from_status(status_t s)
{
    // Holds one errno for each status that status_from_errno can return, apart from Y_OK and
    // Y_ERROR. EPERM is left out because EACCES already stands for their shared status. If two
    // entries ever mapped to the same status, the earlier one would win, so order would then
    // matter.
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
    // Success needs its own test: 0 is not among the candidates, so without this Y_OK would run
    // through the loop and come out as EINVAL.
    if (s == Y_OK)
        return 0;
    // For Y_BUSY the loop passes over ENOMEM, EIO and the others until status_from_errno(EBUSY)
    // gives Y_BUSY, and returns EBUSY.
    for (int e : kCandidates)
        if (status_from_errno(e) == s)
            return e;
    // Reached by Y_ERROR and by statuses with no errno behind them, such as Y_BAD_SEM_ID or
    // Y_BAD_REPLY. The result is never 0, so a failure can't turn into success on the way.
    return EINVAL;
}

// Returns a string literal for every input, never null, so the caller must not free or change it
// and may keep the pointer as long as it likes. Two switches are tried in turn: first the codes
// with names, then the numeric codes of other kits.
const char* status_string(status_t s)
{
    switch (s) {
    case Y_OK: return "No error";
    // This is the text for the known code Y_ERROR; a number that neither switch recognises reads
    // "Unknown error" instead, which keeps the two apart in a log.
    case Y_ERROR: return "General error";

    // General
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
    case Y_DONT_DO_THAT: return "Operation not supported here";

    // Kernel kit
    case Y_BAD_SEM_ID: return "Bad semaphore ID";
    case Y_NO_MORE_SEMS: return "No more semaphores";
    case Y_BAD_THREAD_ID: return "Bad thread ID";
    case Y_NO_MORE_THREADS: return "No more threads";
    case Y_BAD_THREAD_STATE: return "Thread is in an inappropriate state";
    case Y_BAD_TEAM_ID: return "Bad team ID";
    case Y_NO_MORE_TEAMS: return "No more teams";
    case Y_BAD_PORT_ID: return "Bad port ID";
    case Y_NO_MORE_PORTS: return "No more ports";
    case Y_BAD_IMAGE_ID: return "Bad image ID";
    case Y_BAD_ADDRESS: return "Bad address";
    case Y_NOT_AN_EXECUTABLE: return "Not an executable";
    case Y_MISSING_LIBRARY: return "Missing library";
    case Y_MISSING_SYMBOL: return "Symbol not found";
    case Y_BAD_AREA_ID: return "Bad area ID";
    case Y_NO_MORE_AREAS: return "No more areas";

    // Application kit
    case Y_BAD_REPLY: return "Bad reply";
    case Y_DUPLICATE_REPLY: return "Duplicate reply";
    case Y_MESSAGE_TO_SELF: return "Can't send message to self";
    case Y_BAD_HANDLER: return "Bad handler";
    case Y_ALREADY_RUNNING: return "Application already running";
    case Y_LAUNCH_FAILED: return "Launch failed";
    case Y_AMBIGUOUS_APP_LAUNCH: return "Ambiguous application launch";
    case Y_UNKNOWN_MIME_TYPE: return "Unknown MIME type";
    case Y_BAD_SCRIPT_SYNTAX: return "Bad script syntax";
    case Y_LAUNCH_FAILED_NO_RESOLVE_LINK: return "Could not resolve a link";
    case Y_LAUNCH_FAILED_EXECUTABLE: return "File is mistakenly marked as executable";
    case Y_LAUNCH_FAILED_APP_NOT_FOUND: return "Application could not be found";
    case Y_LAUNCH_FAILED_APP_IN_TRASH: return "Application is in the trash";
    case Y_LAUNCH_FAILED_NO_PREFERRED_APP: return "There is no preferred application for this type of file";
    case Y_LAUNCH_FAILED_FILES_APP_NOT_FOUND: return "This file has a preferred app, but it could not be found";
    case Y_BAD_MIME_SNIFFER_RULE: return "Bad sniffer rule";
    case Y_NOT_A_MESSAGE: return "Data is not a message";

    // Storage kit
    case Y_FILE_ERROR: return "Bad file descriptor";
    case Y_FILE_NOT_FOUND: return "File not found";
    case Y_FILE_EXISTS: return "File exists";
    // This is the status that ENOENT maps to, so a failed host file lookup shows this text and not
    // the one for Y_FILE_NOT_FOUND.
    case Y_ENTRY_NOT_FOUND: return "No such file or directory";
    case Y_NAME_TOO_LONG: return "File name too long";
    case Y_NOT_A_DIRECTORY: return "Not a directory";
    case Y_DIRECTORY_NOT_EMPTY: return "Directory not empty";
    case Y_DEVICE_FULL: return "No space left on device";
    case Y_READ_ONLY_DEVICE: return "Read-only file system";
    case Y_IS_A_DIRECTORY: return "Is a directory";
    case Y_NO_MORE_FDS: return "Too many open files";
    case Y_CROSS_DEVICE_LINK: return "Cross-device link";
    case Y_LINK_LIMIT: return "Too many symbolic links";
    case Y_BUSTED_PIPE: return "Broken pipe";
    case Y_UNSUPPORTED: return "Operation not supported";
    case Y_PARTITION_TOO_SMALL: return "Partition too small to contain a file system";

    // Devices
    case Y_DEV_UNREADABLE: return "Device unreadable";

    // The platform's errno values
    case Y_E2BIG: return "Argument list too long";
    case Y_ECHILD: return "No child process";
    case Y_EDEADLK: return "Resource deadlock";
    case Y_EFBIG: return "File too large";
    case Y_EMLINK: return "Too many links";
    case Y_ENFILE: return "File table overflow";
    case Y_ENODEV: return "No such device";
    case Y_ENOLCK: return "No record locks available";
    case Y_ENOSYS: return "Function not implemented";
    case Y_ENOTTY: return "Not a tty";
    case Y_ENXIO: return "No such device or address";
    case Y_ESPIPE: return "Seek not allowed on file descriptor";
    case Y_ESRCH: return "No such process";
    // This code and Y_ESIGPARM below have no errno in status_from_errno, so they can only come
    // from code that returns them directly.
    case Y_EFPOS: return "File position error";
    case Y_ESIGPARM: return "Signal error";
    case Y_EDOM: return "Numerical argument out of range";
    case Y_ERANGE: return "Numerical result out of range";
    case Y_EPROTOTYPE: return "Protocol wrong type for socket";
    case Y_EPROTONOSUPPORT: return "Protocol not supported";
    case Y_EPFNOSUPPORT: return "Protocol family not supported";
    case Y_EAFNOSUPPORT: return "Address family not supported by protocol family";
    case Y_EADDRINUSE: return "Address already in use";
    case Y_EADDRNOTAVAIL: return "Can't assign requested address";
    case Y_ENETDOWN: return "Network is down";
    case Y_ENETUNREACH: return "Network is unreachable";
    case Y_ENETRESET: return "Network dropped connection on reset";
    case Y_ECONNABORTED: return "Software caused connection abort";
    case Y_ECONNRESET: return "Connection reset by peer";
    case Y_EISCONN: return "Socket is already connected";
    case Y_ENOTCONN: return "Socket is not connected";
    case Y_ESHUTDOWN: return "Can't send after socket shutdown";
    case Y_ECONNREFUSED: return "Connection refused";
    case Y_EHOSTUNREACH: return "No route to host";
    case Y_ENOPROTOOPT: return "Protocol option not available";
    case Y_ENOBUFS: return "No buffer space available";
    case Y_EINPROGRESS: return "Operation now in progress";
    case Y_EALREADY: return "Operation already in progress";
    case Y_EILSEQ: return "Illegal byte sequence";
    case Y_ENOMSG: return "No message of desired type";
    case Y_ESTALE: return "Stale file handle";
    case Y_EOVERFLOW: return "Value too large for defined type";
    case Y_EMSGSIZE: return "Message too long";
    case Y_EOPNOTSUPP: return "Operation not supported on socket";
    case Y_ENOTSOCK: return "Socket operation on non-socket";
    case Y_EHOSTDOWN: return "Host is down";
    // Leaves this switch without returning so that the second one gets its turn. That one compares
    // as uint32 because its labels exceed INT32_MAX: 0x80004001 is 2147500033 unsigned, while the
    // same 32 bits read as a signed number are -2147467263.
    default: break;
    }
    // The codes of the kits above this one, in the ranges reserved for
    // them here (their names stand in the kits' own headers).
    switch ((uint32)s) {
    // libstream: the audio server (stream/AudioProtocol.h)
    case 0x80004001: return "Audio server quitting";
    case 0x80004002: return "Audio stream not found";
    case 0x80004003: return "Audio device busy";
    // libconvert: translation (TranslationDefs.h)
    case 0x80004800: return "No translator found";
    case 0x80004801: return "Illegal data";
    // libtonal: the synthesizer (tonal/Synth.h)
    case 0x80005100: return "Bad instrument";
    case 0x80005101: return "Bad MIDI data";
    case 0x80005102: return "Already paused";
    case 0x80005103: return "Already resumed";
    case 0x80005104: return "No song playing";
    case 0x80005105: return "Too many songs playing";
    // libpost: the mail kit (post/MailDefs.h)
    case 0x80008000: return "Mail daemon not running";
    case 0x80008001: return "Mail server rejected the user name";
    case 0x80008002: return "Mail server rejected the password";
    case 0x80008003: return "Unknown mail host";
    case 0x80008004: return "Cannot connect to the mail server";
    // The labels skip 0x80008005, so that value ends in the default below.
    case 0x80008006: return "No recipient accepted";
    case 0x80008007: return "Mail could not be sent";
    default: return "Unknown error";
    }
}
