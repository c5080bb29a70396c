// Patches made by pkgmaker's encoder and applied by the patch engine.

#include <zlib.h>

#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "PatchEncoder.h"
#include "installer/Patch.h"
#include "TestSupport.h"

using namespace installer;
using namespace installer_test;

namespace {

// Makes text that depends only on size and seed. With just six words it is full of repeats, which
// gives the encoder matches to find. The loop may run past the size by part of a word, and the
// resize cuts that off.
std::string Text(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "package ", "file "};
    std::string s;
    while (s.size() < size)
        s += words[random() % 6];
    s.resize(size);
    return s;
}

// Builds a patch header by hand: five values of four bytes, highest byte first, 20 bytes in all.
// An old size of 5000, which is 0x1388, is written as 00 00 13 88.
std::string Header(uint32 oldSize, uint32 oldCrc, uint32 newSize, uint32 newCrc)
{
    std::string h;
    for (uint32 v : {(uint32)'SCpt', oldSize, oldCrc, newSize, newCrc})
        for (int i = 3; i >= 0; i--)
            h += (char)(v >> (8 * i));
    return h;
}

// The zlib checksum with a start value of 0, as the header stores it for the old and the new file.
uint32 Crc(const std::string& s)
{
    return (uint32)crc32(0, (const Bytef*)s.data(), (uInt)s.size());
}

// Writes both inputs to files, runs the patch engine and reads back what it left. The result is
// read even after a failure, so callers must look at the status before they trust it.
status_t Apply(const std::string& oldData, const std::string& patch, std::string* result)
{
    WriteFile(Home("old"), oldData);
    WriteFile(Home("patch"), patch);
    status_t status = ApplyPatch(Home("old").c_str(), Home("new").c_str(), Home("patch").c_str(),
        1000);
    *result = ReadFile(Home("new"));
    return status;
}

}   // namespace

TEST(Patch, RebuildsRealFilePairsByteForByte)
{
    std::string base = Text(300000, 1);
    std::string binary = ReadFile(verdan_test::bin_path("pkgmaker"));
    ASSERT_FALSE(binary.empty());
    std::string changedBinary = binary;
    // Inverts one byte in every 50000, so the copies are broken in many places but the stretches
    // between them still match.
    for (size_t at = 1000; at < changedBinary.size(); at += 50000)
        changedBinary[at] = (char)~changedBinary[at];
    // The insertion moves the whole second half, so its copies must come from other offsets than
    // the ones they are written to.
    changedBinary.insert(changedBinary.size() / 2, "inserted in the middle");
    struct Case {
        std::string name, oldData, newData;
    } cases[] = {
        {"edited text", base, base.substr(0, 1000) + "new words " + base.substr(5000, 100000)
                + base.substr(200000) + "appended tail"},
        {"moved blocks", base, base.substr(150000) + base.substr(0, 150000)},
        {"unrelated", Text(5000, 2), Text(70000, 3)},
        {"to empty", base, ""},
        {"from empty", "", Text(20000, 4)},
        {"binary", binary, changedBinary},
        {"long runs", std::string(2000000, 'a'), std::string(1500000, 'a') + "b"},
    };
    for (const Case& c : cases) {
        std::string patch = pkgmaker::MakePatch(c.oldData, c.newData);
        std::string result;
        AlertRecorder alerts;
        EXPECT_EQ(Apply(c.oldData, patch, &result), Y_OK) << c.name;
        EXPECT_TRUE(alerts.texts.empty()) << c.name;
        EXPECT_TRUE(result == c.newData) << c.name;
        // In these two cases the old file has little or nothing to copy from, so no small patch
        // can be expected.
        if (c.name != "unrelated" && c.name != "from empty") {
            // The extra 100 leaves room for the header, which alone takes 20 bytes: for "to empty"
            // half the new size is 0.
            EXPECT_LT(patch.size(), c.newData.size() / 2 + 100) << c.name;
        }
        // The CRC in the header is the one Python's zlib computes.
        int status = 0;
        std::string python = Shell("python3 -c 'import sys,zlib; "
            "print(zlib.crc32(open(sys.argv[1],\"rb\").read()))' " + Home("new"), &status);
        ASSERT_EQ(status, 0) << "python3 is missing: install the Debian package python3";
        // Bytes 16 to 19 are the fifth header value, the checksum of the new file. The casts to
        // uint8 keep a byte above 0x7F from being extended with its sign.
        uint32 header = (uint32)(uint8)patch[16] << 24 | (uint32)(uint8)patch[17] << 16
            | (uint32)(uint8)patch[18] << 8 | (uint8)patch[19];
        EXPECT_EQ(std::to_string(header) + "\n", python) << c.name;
    }
}

TEST(Patch, OpcodeExamples)
{
    std::string old(5000, '\0');
    for (size_t i = 0; i < old.size(); i++)
        old[i] = (char)(i * 7);
    std::string sixteen = "0123456789abcdef";
    std::string seventeen = "0123456789abcdefg";
    // In the short forms the high half of the first byte plus one is the length: 0xF0 inserts 16
    // bytes, 0x20 inserts 3 and 0x26 copies 3. The low half picks the operation, and 0x0F alone is
    // the end mark. The medium insert starts counting where the short one stops, so its length
    // byte of 0 means 17. Literals with zero bytes in them need their length spelled out.
    struct Case {
        std::string name, instructions, expected;
    } cases[] = {
        {"short insert", "\xF0" + sixteen + "\x0F", sixteen},
        {"copy from 256", std::string("\x03\x01\x00\x0F", 4), old.substr(256, 1)},
        {"medium insert", std::string("\x01\x00", 2) + seventeen + "\x0F", seventeen},
        {"long copy", std::string("\x05\x00\x00\x00\x10\x0F", 6), old.substr(16, 4113)},
        {"3-byte offset copy", std::string("\x26\x00\x01\x00\x0F", 5), old.substr(256, 3)},
        {"4-byte offset copy", std::string("\x09\x00\x00\x00\x05\x0F", 6), old.substr(5, 1)},
        {"no end mark", "\x20xyz", "xyz"},
    };
    for (const Case& c : cases) {
        // Sizes and checksums are the true ones, so a wrong result can only come from the
        // instructions.
        std::string patch = Header((uint32)old.size(), Crc(old), (uint32)c.expected.size(),
            Crc(c.expected)) + c.instructions;
        std::string result;
        AlertRecorder alerts;
        EXPECT_EQ(Apply(old, patch, &result), Y_OK) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_TRUE(alerts.texts.empty()) << c.name;
    }
}

TEST(Patch, UnknownOperationStopsAndFailsTheSize)
{
    std::string old = "old";
    // 0x40 inserts the five bytes "abcde", and 0x0C is unknown. The literals are split because a
    // hex escape would otherwise take the letters after it as further digits.
    std::string patch = Header(3, Crc(old), 7, Crc("abcdefg")) + "\x40" "abcde" "\x0C" "\x10" "fg"
        "\x0F";
    std::string result;
    AlertRecorder alerts;
    EXPECT_EQ(Apply(old, patch, &result), Y_ERROR);
    // Work stops after five of the seven bytes, so the size check fails as well and adds its own
    // alert.
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[0], "Error, unknown tag in patch data.");
    EXPECT_EQ(alerts.texts[1],
        "Patched file size does not match the original. Patch could not be completed.");
}

TEST(Patch, WrongOriginalWarnsAndStillBuildsAGoodFile)
{
    std::string old = Text(40000, 5);
    std::string wanted = old.substr(0, 10000) + "changed" + old.substr(20000, 10000);
    std::string patch = pkgmaker::MakePatch(old, wanted);
    // Only bytes the copies do not touch differ: a checksum warning.
    std::string other = old;
    // wanted is built from bytes 0 to 9999 and 20000 to 29999 of the original, and offset 39000
    // lies outside both.
    other[39000] = (char)~other[39000];
    std::string result;
    AlertRecorder alerts;
    EXPECT_EQ(Apply(other, patch, &result), Y_OK);
    EXPECT_EQ(result, wanted);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Orginal file checksum does not match. Use patched file with caution.");
    // A longer original: the size warning.
    alerts.texts.clear();
    EXPECT_EQ(Apply(old + "more", patch, &result), Y_OK);
    EXPECT_EQ(result, wanted);
    // The checksum of the longer file differs too, but only the size is reported.
    ASSERT_EQ(alerts.texts.size(), 1u);
    // rfind with position 0 matches at the very start only, so this checks how the message begins
    // and leaves the rest open.
    EXPECT_EQ(alerts.texts[0].rfind("Warning, original file size does not match.", 0), 0u);
}

TEST(Patch, WrongResultFails)
{
    std::string old = Text(40000, 6);
    std::string wanted = old.substr(0, 30000) + "x";
    std::string patch = pkgmaker::MakePatch(old, wanted);
    std::string other = old;
    other[500] = (char)~other[500];   // a byte a copy takes
    std::string result;
    AlertRecorder alerts;
    EXPECT_EQ(Apply(other, patch, &result), Y_ERROR);
    // The first alert is the warning about the original's checksum. Building goes on after it, and
    // the second alert is the one that makes the patch fail.
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[1], "Patched file checksum does not match. Patch could not be completed.");
}

TEST(Patch, BadHeaderAndMissingFiles)
{
    std::string result;
    AlertRecorder alerts;
    // The length of 20 bytes is right and only the tag is wrong, so it is the tag that gets
    // refused.
    EXPECT_EQ(Apply("old", "XXXX" + std::string(16, '\0'), &result), Y_ERROR);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Patch header is invalid. The patch cannot be applied.");
    alerts.texts.clear();
    // The patch file is still the one written above, so the header alert comes here as well, with
    // the original missing.
    EXPECT_EQ(ApplyPatch(Home("missing").c_str(), Home("new").c_str(), Home("patch").c_str(), 0),
        Y_ERROR);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Patch header is invalid. The patch cannot be applied.");
}

TEST(Patch, ProgressAddsUpToTheTotal)
{
    std::string old = Text(200000, 7);
    std::string patch = pkgmaker::MakePatch(old, Text(100000, 8));
    WriteFile(Home("old"), old);
    WriteFile(Home("patch"), patch);
    int64 sum = 0;
    int calls = 0;
    // The total of 50000 has nothing to do with the real file sizes: the engine has to scale its
    // steps to whatever total it is given.
    ASSERT_EQ(ApplyPatch(Home("old").c_str(), Home("new").c_str(), Home("patch").c_str(), 50000,
                  [&](int64 bytes) { sum += bytes; calls++; }),
        Y_OK);
    // The steps must add up exactly, so rounding in the single steps may not lose or add anything
    // at the end.
    EXPECT_EQ(sum, 50000);
    // Limits how often the callback runs: about once for each 4096 bytes of patch, so a patch of
    // 40960 bytes may report at most 12 times.
    EXPECT_LE(calls, (int)(patch.size() / 4096) + 2);
}
