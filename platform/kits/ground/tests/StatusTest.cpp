#include "ground/Status.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(Status, FixedValuesProgramsCompareAgainst)
{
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
    const int errnos[] = {ENOMEM, EINVAL, ETIMEDOUT, EINTR, EAGAIN, EBADF, ENOENT, EEXIST,
                          ENOTDIR, EISDIR, ECONNREFUSED, EHOSTUNREACH, ENOSYS};
    for (int e : errnos) {
        SCOPED_TRACE(e);
        status_t s = status_from_errno(e);
        EXPECT_LT(s, 0);
        EXPECT_EQ(errno_from_status(s), e);
    }
    EXPECT_EQ(status_from_errno(0), Y_OK);
    EXPECT_EQ(errno_from_status(Y_OK), 0);
}
