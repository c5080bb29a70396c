/*
 * Checks how a file name decides a kind and a MIME type, and how that type is written to real
 * files. The file cases create empty files in the home folder, set the type by name or by target
 * rows, then read it back through a fresh node. The remaining cases stand apart: the byte order of
 * stored rectangles, moving windows back onto the screen, and filling bitmaps from raw pixels.
 */
#include "FileKinds.h"
#include "PrefsRecords.h"

#include "Bitmap.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "NodeInfo.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(FileKinds, KindOfNameTable)
{
    // Case matters: "a.c" is C, "a.C" is C++ and "a.CPP" is unknown. The micro sign is accepted
    // both as UTF-8 (C2 B5) and as the single byte B5. A name with no dot, or with nothing after
    // it, has no kind.
    const struct {
        const char* name;
        int32 kind;
    } cases[] = {
        {"a.c", kCKind}, {"a.C", kCPlusPlusKind}, {"a.cpp", kCPlusPlusKind}, {"a.cc", kCPlusPlusKind},
        {"a.h", kHeaderKind}, {"a.H", kHeaderKind}, {"a.hh", kHeaderKind}, {"a.pch++", kPrecompiledHeaderKind},
        {"core.dump", kDumpKind}, {"lib.a", kLibraryKind}, {"x.o", kLibraryKind},
        {"p.proj", kProjectKind}, {"p.\xC2\xB5", kProjectKind}, {"p.\xB5", kProjectKind},
        {"e.exp", kExportListKind}, {"o.xcof", kXCOFFKind}, {"J.java", kJavaKind},
        {"J.class", kJavaClassKind}, {"z.zip", kZipKind}, {"trailing.", kUnknownKind},
        {"Makefile", kUnknownKind}, {"a.CPP", kUnknownKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileKindOfName(c.name), c.kind);
    }
}

TEST(FileKinds, MimeTypesOfKindsAndKindCodes)
{
    EXPECT_STREQ(MimeTypeOfKind(kProjectKind), "application/x-zq-project");
    EXPECT_STREQ(MimeTypeOfKind(kCKind), "text/x-source-code");
    EXPECT_EQ(MimeTypeOfKind(kDumpKind), nullptr);
    EXPECT_EQ(KindCodeOfMimeType("text/plain"), uint32('TEXT'));
    EXPECT_EQ(KindCodeOfMimeType("application/x-zq-project"), uint32('VVPr'));
    // The whole string must match: one extra letter gives 0, so comparing only the beginning would
    // be wrong.
    EXPECT_EQ(KindCodeOfMimeType("application/x-zq-projectx"), 0u);
}

namespace {

// Returns the path of a file with nothing written to it, so that only the name can decide its
// type.
std::string MakeFile(const std::string& name)
{
    const std::string path = verdan_test::system_path("/boot/home/" + name);
    YFile file(path.c_str(), Y_CREATE_FILE | Y_READ_WRITE);
    EXPECT_EQ(file.InitCheck(), Y_OK);
    return path;
}

std::string TypeOf(const std::string& path)
{
    YNode node(path.c_str());
    YNodeInfo info(&node);
    // Starts empty so that a file without a type reads as "".
    char type[256] = "";
    info.GetType(type);
    return type;
}

}  // namespace

TEST(FileKinds, SetTypeFromNameGivesProjectsATypeAndDumpsNone)
{
    const std::string project = MakeFile("foo.proj");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(project.c_str(), &ref), Y_OK);
    EXPECT_TRUE(SetTypeFromName(&ref));
    EXPECT_EQ(TypeOf(project), "application/x-zq-project");
    EXPECT_EQ(GetFileKind(&ref), uint32('VVPr'));

    const std::string dump = MakeFile("core.dump");
    ASSERT_EQ(get_ref_for_path(dump.c_str(), &ref), Y_OK);
    // A dump has a known kind but no MIME type, so the call reports false and the file must stay
    // untyped.
    EXPECT_FALSE(SetTypeFromName(&ref));
    EXPECT_EQ(TypeOf(dump), "");
}

TEST(FileKinds, TargetRowsWithAWildcardTypeNeverSetOne)
{
    TargetPrefs prefs;
    TargetRec rows[kFactoryTargetRowCount];
    // Fills the caller's rows as well as the prefs, so the array needs room for
    // kFactoryTargetRowCount entries.
    DefaultTargetPrefs(&prefs, rows);
    // "c" rows carry "text/*": the name's own kind decides.
    const std::string source = MakeFile("main.c");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(source.c_str(), &ref), Y_OK);
    EXPECT_TRUE(SetTypeFromTargets(&ref, rows, kFactoryTargetRowCount));
    EXPECT_EQ(TypeOf(source), "text/x-source-code");
    // A name without '.' matches the row with an empty extension.
    const std::string program = MakeFile("program");
    ASSERT_EQ(get_ref_for_path(program.c_str(), &ref), Y_OK);
    EXPECT_TRUE(SetTypeFromTargets(&ref, rows, kFactoryTargetRowCount));
    EXPECT_EQ(TypeOf(program), "application/x-vnd.Yeb-peexecutable");
}

TEST(FileKinds, StoredRectanglesAreBigEndianFloats)
{
    YRect rect(1, 2, 3, 12);
    SwapRectHostToBig(&rect);
    uint8 bytes[16];
    std::memcpy(bytes, &rect, 16);
    // Bottom is the fourth float, so it starts at byte 12. 12 is 1.5 times 2 to the 3rd, stored as
    // 0x41400000, and the high byte must come first whatever the host's order. Between the two
    // swaps the floats are mere bytes, not usable coordinates.
    EXPECT_EQ(bytes[12], 0x41);
    EXPECT_EQ(bytes[13], 0x40);
    SwapRectBigToHost(&rect);
    EXPECT_EQ(rect.bottom, 12);
}

TEST(FileKinds, WindowsBeyondTheScreenComeBack)
{
    const YRect screen(0, 0, 1023, 767);
    // Entirely right of the screen: its left edge ends 40 points inside.
    YRect frame(2000, 100, 2300, 400);
    // The result is a distance to add, and the frame itself isn't moved. Here x is 983 - 2000 =
    // -1017.
    YPoint offset = OffsetIntoScreen(frame, screen);
    EXPECT_FLOAT_EQ(frame.left + offset.x, 1023 - 40);
    EXPECT_FLOAT_EQ(offset.y, 0);
    // Above the top: its bottom ends 20 points into the screen.
    frame = YRect(100, -600, 400, -300);
    offset = OffsetIntoScreen(frame, screen);
    EXPECT_FLOAT_EQ(frame.bottom + offset.y, 20);
    // Visible enough: nothing moves.
    offset = OffsetIntoScreen(YRect(1000, 700, 1300, 900), screen);
    // The left edge at 1000 is only 23 points inside the right edge of the screen, yet the window
    // stays. So 40 is where a lost window lands, not the least that must be visible.
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 0);
}

TEST(FileKinds, BitmapsAreFilledRowByRow)
{
    uint8 pixels[100];
    for (int i = 0; i < 100; i++)
        pixels[i] = uint8(i);
    YBitmap* bitmap = MakeBitmap(pixels, 10, 10);
    ASSERT_NE(bitmap, nullptr);
    // Rows are compared one at a time because a bitmap may pad its rows beyond 10 bytes. Each
    // pixel holds its own index, so a shifted row would show.
    for (int y = 0; y < 10; y++)
        EXPECT_EQ(std::memcmp(bitmap->RowAt(y), pixels + 10 * y, 10), 0) << y;
    // The caller owns the bitmap that MakeBitmap returns.
    delete bitmap;
}
