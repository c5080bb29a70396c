/*
 * Pins the status codes as numbers, their mapping to and from errno, and their texts. The values
 * are compared with literals because programs carry them compiled in, so a renumbered constant
 * must fail here. The mapping is checked in both directions, and the texts must be known and
 * distinct. The last test joins the two halves by asking for the text of each status that the
 * errno mapping yields.
 */
#include "ground/Status.h"

#include <cerrno>
#include <set>
#include <string>
#include <gtest/gtest.h>

TEST(Status, FixedValuesProgramsCompareAgainst)
{
    // The literals have the top bit set, so cast to the signed status_t they are negative. That is
    // what lets callers test for failure with "< 0"; 0x80000000 becomes the lowest 32-bit value.
    EXPECT_EQ(Y_NO_MEMORY, (status_t)0x80000000);
    EXPECT_EQ(Y_BAD_VALUE, (status_t)0x80000005);
    EXPECT_EQ(Y_TIMED_OUT, (status_t)0x80000009);
    EXPECT_EQ(Y_INTERRUPTED, (status_t)0x8000000A);
    EXPECT_EQ(Y_WOULD_BLOCK, (status_t)0x8000000B);
    EXPECT_EQ(Y_CANCELED, (status_t)0x8000000C);
    EXPECT_EQ(Y_BAD_SEM_ID, (status_t)0x80001000);
    EXPECT_EQ(Y_BAD_TEAM_ID, (status_t)0x80001103);
    EXPECT_EQ(Y_ALREADY_RUNNING, (status_t)0x80002004);
    EXPECT_EQ(Y_LAUNCH_FAILED, (status_t)0x80002005);
    EXPECT_EQ(Y_FILE_ERROR, (status_t)0x80006000);
    EXPECT_EQ(Y_FILE_NOT_FOUND, (status_t)0x80006001);
    EXPECT_EQ(Y_ENTRY_NOT_FOUND, (status_t)0x80006003);
    EXPECT_EQ(Y_NAME_TOO_LONG, (status_t)0x80006004);
    EXPECT_EQ(Y_IS_A_DIRECTORY, (status_t)0x80006009);
    EXPECT_EQ(Y_ENOSYS, (status_t)0x80007009);
    EXPECT_EQ(Y_EPROTOTYPE, (status_t)0x80007012);
    EXPECT_EQ(Y_EPROTONOSUPPORT, (status_t)0x80007013);
    EXPECT_EQ(Y_EAFNOSUPPORT, (status_t)0x80007015);
    EXPECT_EQ(Y_ENETDOWN, (status_t)0x80007018);
    EXPECT_EQ(Y_ECONNABORTED, (status_t)0x8000701B);
    EXPECT_EQ(Y_EHOSTUNREACH, (status_t)0x80007021);
    EXPECT_EQ(Y_ENOBUFS, (status_t)0x80007023);
    EXPECT_EQ(Y_DEV_UNREADABLE, (status_t)0x8000A004);
}

TEST(Status, ErrnoRoundTrips)
{
    // A round trip only works for an errno that has a status of its own: if two shared one, the
    // way back could give just one of them. An errno added here needs such a mapping in both
    // directions.
    const int errnos[] = {ENOMEM, EINVAL, ETIMEDOUT, EINTR, EAGAIN, EBADF, ENOENT, EEXIST,
                          ENOTDIR, EISDIR, ECONNREFUSED, EHOSTUNREACH, ENOSYS};
    for (int e : errnos) {
        SCOPED_TRACE(e);
        status_t s = status_from_errno(e);
        EXPECT_LT(s, 0);
        EXPECT_EQ(errno_from_status(s), e);
    }
    // Success is no error code and is checked apart, since the loop demands a negative status.
    // Zero must stay zero both ways.
    EXPECT_EQ(status_from_errno(0), Y_OK);
    EXPECT_EQ(errno_from_status(Y_OK), 0);
}

// Every status the platform returns has its own words.
TEST(Status, EveryCodeHasItsText)
{
    // The list is kept by hand, and a code left out of it goes unchecked, so a new status belongs
    // here as well as in the text table.
    const status_t codes[] = {
        Y_ERROR, Y_NO_MEMORY, Y_IO_ERROR, Y_PERMISSION_DENIED, Y_BAD_INDEX, Y_BAD_TYPE, Y_BAD_VALUE,
        Y_MISMATCHED_VALUES, Y_NAME_NOT_FOUND, Y_NAME_IN_USE, Y_TIMED_OUT, Y_INTERRUPTED, Y_WOULD_BLOCK,
        Y_CANCELED, Y_NO_INIT, Y_BUSY, Y_NOT_ALLOWED, Y_BAD_DATA, Y_DONT_DO_THAT,
        Y_BAD_SEM_ID, Y_NO_MORE_SEMS, Y_BAD_THREAD_ID, Y_NO_MORE_THREADS, Y_BAD_THREAD_STATE, Y_BAD_TEAM_ID,
        Y_NO_MORE_TEAMS, Y_BAD_PORT_ID, Y_NO_MORE_PORTS, Y_BAD_IMAGE_ID, Y_BAD_ADDRESS, Y_NOT_AN_EXECUTABLE,
        Y_MISSING_LIBRARY, Y_MISSING_SYMBOL, Y_BAD_AREA_ID, Y_NO_MORE_AREAS,
        Y_BAD_REPLY, Y_DUPLICATE_REPLY, Y_MESSAGE_TO_SELF, Y_BAD_HANDLER, Y_ALREADY_RUNNING, Y_LAUNCH_FAILED,
        Y_AMBIGUOUS_APP_LAUNCH, Y_UNKNOWN_MIME_TYPE, Y_BAD_SCRIPT_SYNTAX, Y_LAUNCH_FAILED_NO_RESOLVE_LINK,
        Y_LAUNCH_FAILED_EXECUTABLE, Y_LAUNCH_FAILED_APP_NOT_FOUND, Y_LAUNCH_FAILED_APP_IN_TRASH,
        Y_LAUNCH_FAILED_NO_PREFERRED_APP, Y_LAUNCH_FAILED_FILES_APP_NOT_FOUND, Y_BAD_MIME_SNIFFER_RULE,
        Y_NOT_A_MESSAGE,
        Y_FILE_ERROR, Y_FILE_NOT_FOUND, Y_FILE_EXISTS, Y_ENTRY_NOT_FOUND, Y_NAME_TOO_LONG, Y_NOT_A_DIRECTORY,
        Y_DIRECTORY_NOT_EMPTY, Y_DEVICE_FULL, Y_READ_ONLY_DEVICE, Y_IS_A_DIRECTORY, Y_NO_MORE_FDS,
        Y_CROSS_DEVICE_LINK, Y_LINK_LIMIT, Y_BUSTED_PIPE, Y_UNSUPPORTED, Y_PARTITION_TOO_SMALL,
        Y_DEV_UNREADABLE,
        Y_E2BIG, Y_ECHILD, Y_EDEADLK, Y_EFBIG, Y_EMLINK, Y_ENFILE, Y_ENODEV, Y_ENOLCK, Y_ENOSYS, Y_ENOTTY,
        Y_ENXIO, Y_ESPIPE, Y_ESRCH, Y_EFPOS, Y_ESIGPARM, Y_EDOM, Y_ERANGE, Y_EPROTOTYPE, Y_EPROTONOSUPPORT,
        Y_EPFNOSUPPORT, Y_EAFNOSUPPORT, Y_EADDRINUSE, Y_EADDRNOTAVAIL, Y_ENETDOWN, Y_ENETUNREACH,
        Y_ENETRESET, Y_ECONNABORTED, Y_ECONNRESET, Y_EISCONN, Y_ENOTCONN, Y_ESHUTDOWN, Y_ECONNREFUSED,
        Y_EHOSTUNREACH, Y_ENOPROTOOPT, Y_ENOBUFS, Y_EINPROGRESS, Y_EALREADY, Y_EILSEQ, Y_ENOMSG, Y_ESTALE,
        Y_EOVERFLOW, Y_EMSGSIZE, Y_EOPNOTSUPP, Y_ENOTSOCK, Y_EHOSTDOWN,
        // The kits' own: audio server, translation, synthesizer, mail.
        (status_t)0x80004001, (status_t)0x80004002, (status_t)0x80004003, (status_t)0x80004800,
        (status_t)0x80004801, (status_t)0x80005100, (status_t)0x80005101, (status_t)0x80005102,
        (status_t)0x80005103, (status_t)0x80005104, (status_t)0x80005105, (status_t)0x80008000,
        (status_t)0x80008001, (status_t)0x80008002, (status_t)0x80008003, (status_t)0x80008004,
        (status_t)0x80008006, (status_t)0x80008007,
    };
    // Holds the texts met so far. Strings are compared by content, so two codes with equal words
    // clash even if their literals lie at different addresses.
    std::set<std::string> seen;
    for (status_t code : codes) {
        SCOPED_TRACE(testing::Message() << std::hex << (uint32)code);
        const std::string text = status_string(code);
        EXPECT_NE(text, "Unknown error");
        // insert gives false in second when the text is already in the set, which is how a
        // repeated wording is caught at the later of the two codes.
        EXPECT_TRUE(seen.insert(text).second) << "the same words as another code: " << text;
    }
    // A number that is no status gets the fallback text, not a null pointer. This also proves the
    // exact words the loop above compares against; if the fallback were reworded, that loop would
    // no longer notice a missing text.
    EXPECT_STREQ(status_string((status_t)0x8000BEEF), "Unknown error");
    // Every errno the layer maps has the words of its status.
    for (int e = 1; e < 134; e++) {
        status_t s = status_from_errno(e);
        // Y_ERROR is what an errno without a mapping turns into, so it is passed over. On Linux
        // the usual errno numbers end at 133, which the loop's bound takes in.
        if (s != Y_ERROR)
            EXPECT_STRNE(status_string(s), "Unknown error") << e;
    }
}
