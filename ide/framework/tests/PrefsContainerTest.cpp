/*
 * Tests two forms in which preference records are stored: the flat buffer VPrefsContainer makes
 * from a YMessage, and the nested tag-and-size blocks VBlockFile writes to disk. The container
 * tests pass records in with SetData, flatten them or write them as blocks, then load the result
 * into a second container and compare. The block tests check the raw bytes on disk against sizes
 * worked out by hand, then read the same file back through VBlockFile. Writing and reading are
 * separate modes: a file is opened, put into one mode, and closed or reset before the other
 * begins.
 */
#include "VBlockFile.h"
#include "VPrefsContainer.h"

#include "Entry.h"
#include "File.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string NewFile(const char* name)
{
    const std::string path = verdan_test::system_path(std::string("/boot/home/") + name);
    YFile file(path.c_str(), Y_CREATE_FILE | Y_ERASE_FILE | Y_READ_WRITE);
    // EXPECT, since gtest's ASSERT macros return without a value and don't compile in a function
    // that returns a string.
    EXPECT_EQ(file.InitCheck(), Y_OK);
    return path;
}

std::vector<uint8> FileBytes(const std::string& path)
{
    const std::string text = verdan_test::read_file(path);
    return std::vector<uint8>(text.begin(), text.end());
}

uint32 BE32(const std::vector<uint8>& b, size_t at)
{
    // Each byte is widened before its shift: a uint8 would promote to signed int, and 0x80 or more
    // shifted by 24 would reach the sign bit. The caller makes sure that at + 3 is inside the
    // vector.
    return uint32(b[at]) << 24 | uint32(b[at + 1]) << 16 | uint32(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

TEST(PrefsContainer, EmptyContainerFlattensToNineBytes)
{
    VPrefsContainer container;
    char* buffer;
    int32 size;
    container.Flatten(&buffer, &size);
    ASSERT_EQ(size, 9);
    // An empty container is just the end marker: eight 0xFF bytes where an entry has its type and
    // size, then an empty name's null.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(uint8(buffer[i]), 0xFF);
    EXPECT_EQ(buffer[8], 0);
    VPrefsContainer other;
    EXPECT_EQ(other.Unflatten(buffer, size), Y_OK);
    EXPECT_TRUE(other.Records().IsEmpty());
    // Flatten hands over a malloc'ed buffer, so each call needs its own free before the pointer is
    // used again.
    std::free(buffer);
}

TEST(PrefsContainer, EntriesArePaddedToFourBytes)
{
    VPrefsContainer container;
    YMessage records;
    records.AddData("ab", 'abcd', "12345", 5, true);
    container.SetData(records);
    char* buffer;
    int32 size;
    container.Flatten(&buffer, &size);
    // Type 4, size 4, "ab" with its null 3 and data 5 make 16, already a multiple of four; the
    // 9-byte end marker follows.
    EXPECT_EQ(size, 16 + 9);
    EXPECT_EQ(uint8(buffer[7]), 5);   // big-endian size
    uint32 type;
    // The type is copied out in host order, unlike the big-endian size beside it.
    std::memcpy(&type, buffer, 4);
    EXPECT_EQ(type, uint32('abcd'));
    std::free(buffer);

    records.MakeEmpty();
    records.AddData("abc", 'abcd', "12345", 5, true);
    VPrefsContainer three;
    three.SetData(records);
    three.Flatten(&buffer, &size);
    // One more letter makes the entry 17 bytes, so three bytes of padding bring it to 20. Byte 17
    // is the first of them and the end marker starts at 20.
    EXPECT_EQ(size, 20 + 9);
    EXPECT_EQ(buffer[17], 0);
    EXPECT_EQ(uint8(buffer[20]), 0xFF);
    VPrefsContainer back;
    ASSERT_EQ(back.Unflatten(buffer, size), Y_OK);
    const void* data;
    ssize_t length;
    ASSERT_EQ(back.Records().FindData("abc", 'abcd', &data, &length), Y_OK);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::memcmp(data, "12345", 5), 0);
    std::free(buffer);
}

TEST(PrefsContainer, DamagedFlatBuffersNeverReadPastTheirBytes)
{
    VPrefsContainer container;
    YMessage records;
    records.AddData("name", 'type', "0123456789", 10, true);
    container.SetData(records);
    char* buffer;
    int32 size;
    container.Flatten(&buffer, &size);
    // The entry takes 8 + 5 + 10 = 23 bytes, padded to 24, so the cuts run from 0 to 23 and each
    // one ends inside the entry. Cuts within the end marker are not tried.
    for (int32 cut = 0; cut < size - 9; cut++) {
        SCOPED_TRACE(cut);
        VPrefsContainer back;
        EXPECT_NE(back.Unflatten(buffer, cut), Y_OK);
    }
    // The top byte of the big-endian size stays 0; the low one now claims 127 data bytes in a
    // buffer of 33.
    buffer[7] = char(0x7F);   // a size far past the end
    VPrefsContainer back;
    EXPECT_NE(back.Unflatten(buffer, size), Y_OK);
    std::free(buffer);
}

TEST(PrefsContainer, GetDataReplacesOnlyFieldsTheContainerHolds)
{
    VPrefsContainer container;
    YMessage records;
    records.AddData("LinkerPrefs", 'zqld', "new", 3, true);
    container.SetData(records);
    YMessage request;
    request.AddData("LinkerPrefs", 'zqld', "old!", 4, true);
    request.AddData("Other", 'zqcc', "keep", 4, true);
    container.GetData(&request);
    const void* data;
    ssize_t size;
    ASSERT_EQ(request.FindData("LinkerPrefs", 'zqld', &data, &size), Y_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "new");
    ASSERT_EQ(request.FindData("Other", 'zqcc', &data, &size), Y_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "keep");
    YMessage ofType;
    container.GetDataOfType(&ofType, 'zqld');
    EXPECT_TRUE(ofType.HasData("LinkerPrefs"));
    container.RemoveData("LinkerPrefs");
    EXPECT_TRUE(container.Records().IsEmpty());
}

TEST(PrefsContainer, BlocksRoundTripThroughABlockFile)
{
    const std::string path = NewFile("container.proj");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    VPrefsContainer container;
    YMessage records;
    records.AddData("CompilerFlags", 'ZQcf', "-O2 -g", 7, true);
    // A record without data must survive too: its presence alone is checked after reading.
    records.AddData("X", 'ZQlf', "", 0, false);
    container.SetData(records);
    {
        VBlockFile file(&ref);
        ASSERT_EQ(file.OpenFile(), Y_OK);
        ASSERT_EQ(file.OpenForWrite(0, 'TEST'), Y_OK);
        ASSERT_EQ(container.WriteBlocks(&file), Y_OK);
        ASSERT_EQ(file.CloseFile(), Y_OK);
    }
    const std::vector<uint8> bytes = FileBytes(path);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(BE32(bytes, 0), uint32('TEST'));
    EXPECT_EQ(BE32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(BE32(bytes, 8), uint32('GPrf'));
    EXPECT_EQ(BE32(bytes, 16), uint32('GenB'));
    EXPECT_EQ(BE32(bytes, 20), 8u + 14 + 7);   // header, "CompilerFlags\0", data

    VBlockFile file(&ref);
    ASSERT_EQ(file.OpenFile(), Y_OK);
    ASSERT_EQ(file.OpenForRead(0), Y_OK);
    uint32 tag;
    ASSERT_EQ(file.OpenNextBlock(&tag), Y_OK);
    EXPECT_EQ(tag, uint32('GPrf'));
    VPrefsContainer back;
    // ReadBlocks expects the 'GPrf' block to be open already, as OpenNextBlock left it above.
    back.ReadBlocks(&file);
    const void* data;
    ssize_t size;
    ASSERT_EQ(back.Records().FindData("CompilerFlags", 'ZQcf', &data, &size), Y_OK);
    // The 7 bytes stored include the string's null, so the data can be compared as a C string.
    EXPECT_STREQ(static_cast<const char*>(data), "-O2 -g");
    EXPECT_TRUE(back.Records().HasData("X", 'ZQlf'));
}

TEST(BlockFile, NestedBlocksGetTheirSizesAlsoPastTheWindow)
{
    const std::string path = NewFile("blocks.bin");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    VBlockFile file(&ref);
    ASSERT_EQ(file.OpenFile(), Y_OK);
    ASSERT_EQ(file.OpenForWrite(0, 0), Y_OK);
    ASSERT_EQ(file.StartBlock('OUTR'), Y_OK);
    ASSERT_EQ(file.StartBlock('INNR'), Y_OK);
    std::vector<uint8> big(40000, 0x5A);
    ASSERT_EQ(file.WriteData(uint32(big.size()), big.data()), Y_OK);
    ASSERT_EQ(file.WriteInt32(0x01020304), Y_OK);
    ASSERT_EQ(file.StartBlock('DEEP'), Y_OK);
    ASSERT_EQ(file.WriteString("a long string of twenty"), Y_OK);
    // Ending the outer block ends the inner ones too.
    ASSERT_EQ(file.EndBlock('OUTR'), Y_OK);
    ASSERT_EQ(file.StartBlock('TAIL'), Y_OK);
    ASSERT_EQ(file.WriteData(7, "1234567"), Y_OK);
    // 'TAIL' is still open here; Reset ends it and the file's outer block, so the sizes on disk
    // are final before the bytes are read.
    ASSERT_EQ(file.Reset(), Y_OK);
    EXPECT_EQ(file.ReadInt32(nullptr), kBlockWrongMode);

    const std::vector<uint8> bytes = FileBytes(path);
    // A tag of 0 given to OpenForWrite comes out as 'VIDE'.
    EXPECT_EQ(BE32(bytes, 0), uint32('VIDE'));
    EXPECT_EQ(BE32(bytes, 4), bytes.size() - 8);
    // 'INNR' header 8, data 40000, integer 4, 'DEEP' header 8, string length 4, and 23 letters
    // with their null 24. The inner size at 20 is the same sum without the first 8.
    EXPECT_EQ(BE32(bytes, 12), 8u + 40000 + 4 + 8 + 4 + 24);
    EXPECT_EQ(BE32(bytes, 20), 40000u + 4 + 8 + 4 + 24);

    ASSERT_EQ(file.OpenForRead(0), Y_OK);
    uint32 tag;
    ASSERT_EQ(file.OpenNextBlock(&tag), Y_OK);
    EXPECT_EQ(tag, uint32('OUTR'));
    ASSERT_EQ(file.OpenNextBlock(&tag), Y_OK);
    EXPECT_EQ(tag, uint32('INNR'));
    std::vector<uint8> back(40000);
    ASSERT_EQ(file.ReadData(40000, back.data()), Y_OK);
    EXPECT_EQ(back, big);
    int32 value;
    ASSERT_EQ(file.ReadInt32(&value), Y_OK);
    EXPECT_EQ(value, 0x01020304);
    ASSERT_EQ(file.OpenNextBlock(&tag), Y_OK);
    char small[10];
    ASSERT_EQ(file.ReadString(small, sizeof small), Y_OK);
    // The string is cut to nine letters and a null to fit the ten-byte buffer.
    EXPECT_STREQ(small, "a long st");
    // 'DEEP' holds 28 bytes in all, so a read of 100 fails although the file goes on after it.
    EXPECT_EQ(file.ReadData(100, back.data()), kBlockNotEnoughData);
    ASSERT_EQ(file.CloseReadBlock('OUTR'), Y_OK);   // skips the rest
    ASSERT_EQ(file.OpenNextBlock(&tag), Y_OK);
    EXPECT_EQ(tag, uint32('TAIL'));
    EXPECT_EQ(file.BytesLeft(), 7u);
    char tail[7];
    ASSERT_EQ(file.ReadData(7, tail), Y_OK);
    EXPECT_EQ(file.OpenNextBlock(&tag), kBlockNoMoreBlocks);
    EXPECT_EQ(file.WriteInt32(1), kBlockWrongMode);
}

TEST(BlockFile, AChildClaimingMoreThanItsParentIsRefused)
{
    const std::string path = NewFile("lying.bin");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    {
        VBlockFile file(&ref);
        ASSERT_EQ(file.OpenFile(), Y_OK);
        ASSERT_EQ(file.OpenForWrite(0, 0), Y_OK);
        ASSERT_EQ(file.StartBlock('CHLD'), Y_OK);
        ASSERT_EQ(file.WriteData(4, "abcd"), Y_OK);
        ASSERT_EQ(file.WriteData(7, "1234567"), Y_OK);
        ASSERT_EQ(file.CloseFile(), Y_OK);
    }
    {
        // The child now claims 1000 bytes.
        YFile raw(path.c_str(), Y_READ_WRITE);
        // 0x03E8 is 1000, written over the child's size at offset 12: the outer header takes 8
        // bytes and the child's tag 4. The parent still holds 19 bytes, 8 of header and 11 of
        // data.
        const uint8 size[4] = {0, 0, 3, 0xE8};
        raw.WriteAt(12, size, 4);
    }
    VBlockFile file(&ref);
    ASSERT_EQ(file.OpenFile(), Y_OK);
    ASSERT_EQ(file.OpenForRead(0), Y_OK);
    uint32 tag;
    EXPECT_EQ(file.OpenNextBlock(&tag), kBlockNotEnoughData);
}
