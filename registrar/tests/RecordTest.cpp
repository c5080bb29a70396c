// The registrar record: reading the 40 bytes of __reg_data of every kind,
// and writing them back.

#include "RegistrarRecord.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace registrar;

namespace {

// One fixed moment serves as "now" for every case, so a time in a record counts as past or future
// by its distance from this value alone.
constexpr int32 kNow = 1700000000;

// Encodes a record and then patches it, so a file of version 2, 3 or 5 has the same layout as the
// one encode_record writes. The start time 5 and pass start 77 are markers: decoding must give
// back kNow and 0 in their place.
std::vector<uint8> bytes_of(int32 version, int32 lastSave, int32 lastCycle, int32 bound, uint8 visible,
    float left, float top, size_t size = 40)
{
    RegistrarRecord record {};
    record.startTime = 5;
    record.lastCycle = lastCycle;
    record.modifiedBound = bound;
    record.passStart = 77;
    record.visible = visible;
    record.windowLeft = left;
    record.windowTop = top;
    std::vector<uint8> bytes(40);
    encode_record(record, lastSave, bytes.data());
    std::memcpy(bytes.data(), &version, 4);
    // Shortening comes last because encode_record gets a bare pointer and needs room for all 40
    // bytes. A size of 20 keeps the version and the three times and cuts off the visible flag and
    // the window position.
    bytes.resize(size);
    return bytes;
}

struct RecordCase {
    const char* name;
    std::vector<uint8> bytes;
    ssize_t size;   // -1: no file
    int32 versionRead;
    int32 lastSave;
    int32 lastCycle;
    int32 bound;
    uint8 visible;
    float left;
    float top;
};

}   // namespace

TEST(RegistrarRecord, DecodesEveryKindOfFile)
{
    const RecordCase cases[] = {
        {"version 4", bytes_of(4, 1000, 2000, 3000, 1, 300, 200), 40, 4, 1000, 2000, 3000, 1, 300, 200},
        {"version 3 is taken over", bytes_of(3, 1000, 2000, 3000, 1, 300, 200), 40, 3, 1000, 2000, 3000, 1, 300, 200},
        {"version 2 gets the default position", bytes_of(2, 1000, 2000, 3000, 1, 300, 200), 40, 2, 1000, 2000, 3000, 1,
            180, 50},
        {"short version 3 keeps defaults beyond its end", bytes_of(3, 1000, 2000, 3000, 1, 300, 200, 20), 20, 3, 1000,
            2000, 3000, 0, 180, 50},
        {"version 5 is unusable", bytes_of(5, 1000, 2000, 3000, 1, 300, 200), 40, 0, 0, 0, 864952100, 0, 180, 50},
        {"short version 4 is unusable", bytes_of(4, 1000, 2000, 3000, 1, 300, 200, 39), 39, 0, 0, 0, 864952100, 0,
            180, 50},
        {"no file", {}, -1, 0, 0, 0, 864952100, 0, 180, 50},
        {"empty file", {}, 0, 0, 0, 0, 864952100, 0, 180, 50},
        {"future times are reset", bytes_of(4, kNow + 10, kNow + 20, kNow + 30, 0, 1, 2), 40, 4, 0, 0, 0, 0, 1, 2},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The size goes in separately because the bytes of "no file" and "empty file" are both an
        // empty vector; only -1 and 0 tell them apart.
        RegistrarRecord record = decode_record(c.bytes.data(), c.size, kNow);
        EXPECT_EQ(record.version, 4);
        EXPECT_EQ(record.versionRead, c.versionRead);
        EXPECT_EQ(record.startTime, kNow);
        EXPECT_EQ(record.passStart, 0);
        EXPECT_EQ(record.lastSave, c.lastSave);
        EXPECT_EQ(record.lastCycle, c.lastCycle);
        EXPECT_EQ(record.modifiedBound, c.bound);
        EXPECT_EQ(record.visible, c.visible);
        EXPECT_FLOAT_EQ(record.windowLeft, c.left);
        EXPECT_FLOAT_EQ(record.windowTop, c.top);
    }
}

TEST(RegistrarRecord, SaveWritesFortyLittleEndianBytesAndLoadsBack)
{
    // A size of -1 stands for a missing file, so the record starts from the defaults and needs no
    // bytes.
    RegistrarRecord record = decode_record(nullptr, -1, kNow);
    record.lastCycle = 1234;
    record.visible = 1;
    record.windowLeft = 222;
    save_record(record, kNow + 5);
    std::ifstream file(record_path(false), std::ios::binary);
    std::vector<uint8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[36], 4);
    int32 saved;
    // The save time sits in bytes 4 to 7, right after the version.
    std::memcpy(&saved, bytes.data() + 4, 4);
    EXPECT_EQ(saved, kNow + 5);
    // Loading five seconds after the save keeps the stored times in the past, so none of them is
    // reset. The start time comes from this call and not from the file.
    RegistrarRecord loaded = load_record(kNow + 10);
    EXPECT_EQ(loaded.versionRead, 4);
    EXPECT_EQ(loaded.lastCycle, 1234);
    EXPECT_EQ(loaded.visible, 1);
    EXPECT_FLOAT_EQ(loaded.windowLeft, 222);
    EXPECT_EQ(loaded.startTime, kNow + 10);
}
