// Key map files as the input settings read them: the built-in map written
// in the file's form reads back the same; files that are short, too large,
// or whose strings or modifier keys point outside what they hold are
// refused (the built-in map stays).

#include "KeyMapping.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

using namespace yeb::display;

namespace {

std::string FileOf(key_map map, const std::vector<char>& keys, int32 lengthDelta = 0)
{
    uint32* fields = reinterpret_cast<uint32*>(&map);
    for (size_t i = 0; i < sizeof(map) / 4; i++)
        fields[i] = htonl(fields[i]);
    std::string bytes(reinterpret_cast<const char*>(&map), sizeof(map));
    uint32 length = htonl(static_cast<uint32>(keys.size() + lengthDelta));
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(keys.data(), keys.size());
    return bytes;
}

}   // namespace

TEST(KeyMapFileTest, SoundFilesReadAndCorruptOnesAreRefused)
{
    const KeyMapData& builtIn = DefaultKeyMap();
    std::string path = verdan_test::root_path() + "/Key_map";
    struct Case {
        const char* name;
        std::function<std::string()> make;
        bool read;
    };
    auto changed = [&](std::function<void(key_map*)> change) {
        key_map map = builtIn.map;
        change(&map);
        return FileOf(map, builtIn.keys);
    };
    const Case cases[] = {
        {"the built-in map", [&] { return FileOf(builtIn.map, builtIn.keys); }, true},
        {"short record", [&] { return FileOf(builtIn.map, builtIn.keys).substr(0, 100); }, false},
        {"block shorter than its length", [&] { return FileOf(builtIn.map, builtIn.keys, 10); }, false},
        {"offset past the block", [&] { return changed([&](key_map* m) { m->normal_map[0x3c] = int32(builtIn.keys.size()); }); }, false},
        {"negative offset", [&] { return changed([](key_map* m) { m->shift_map[5] = -4; }); }, false},
        {"string running out of the block",
            [&] { return changed([&](key_map* m) { m->control_map[1] = int32(builtIn.keys.size()) - 1; }); }, false},
        {"dead key table past the block",
            [&] { return changed([&](key_map* m) { m->tilde_dead_key[3] = 1 << 30; }); }, false},
        {"modifier key no key code", [&] { return changed([](key_map* m) { m->left_shift_key = 500; }); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.make();
        KeyMapData data;
        bool read = ReadKeyMapFile(path.c_str(), &data);
        EXPECT_EQ(read, c.read);
        if (read) {
            EXPECT_EQ(memcmp(&data.map, &builtIn.map, sizeof(key_map)), 0);
            EXPECT_EQ(data.keys, builtIn.keys);
            EXPECT_EQ(KeyString(data, 0x3c, Y_SHIFT_KEY), "A");
        }
    }
}

// The built-in map's Option layer and its five dead keys: Option with e,
// `, i, u and n waits for the next key, which types its accented letter
// (Space the accent alone, a key without one its own string).
TEST(KeyMapFileTest, BuiltInMapHasOptionCharactersAndDeadKeys)
{
    const KeyMapData& map = DefaultKeyMap();
    EXPECT_TRUE(KeyMapIsSound(map.map, map.keys));
    const struct {
        uint32 key;
        uint32 modifiers;
        const char* typed;
        int32 deadKey;
    } keys[] = {
        {0x3d, Y_OPTION_KEY, "ß", 0},
        {0x3c, Y_OPTION_KEY, "å", 0},
        {0x3c, Y_OPTION_KEY | Y_SHIFT_KEY, "Å", 0},
        {0x3c, Y_OPTION_KEY | Y_CAPS_LOCK, "Å", 0},
        {0x13, Y_OPTION_KEY | Y_SHIFT_KEY, "€", 0},
        {0x29, 0, "e", 0},
        {0x29, Y_OPTION_KEY, "´", 1},
        {0x11, Y_OPTION_KEY, "`", 2},
        {0x11, 0, "`", 0},
        {0x2e, Y_OPTION_KEY, "^", 3},
        {0x2d, Y_OPTION_KEY, "¨", 4},
        {0x51, Y_OPTION_KEY, "~", 5},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.typed);
        EXPECT_EQ(KeyString(map, k.key, k.modifiers), k.typed);
        EXPECT_EQ(DeadKeyFor(map, k.key, k.modifiers), k.deadKey);
    }
    const struct {
        int32 deadKey;
        const char* next;
        const char* typed;
    } composed[] = {
        {1, "e", "é"}, {1, "E", "É"}, {1, " ", "´"}, {1, "x", "x"}, {2, "a", "à"}, {3, "o", "ô"},
        {4, "u", "ü"}, {4, "y", "ÿ"}, {5, "n", "ñ"}, {5, "N", "Ñ"}, {0, "e", "e"},
    };
    for (const auto& c : composed) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ComposeDeadKey(map, c.deadKey, c.next), c.typed);
    }
}

// The keypad's digit keys move without Num Lock and type digits with it;
// Shift gives the other of the two. Keys off the keypad ignore Num Lock.
TEST(KeyMapFileTest, NumLockSwitchesTheKeypadBetweenMovingAndDigits)
{
    const KeyMapData& map = DefaultKeyMap();
    const struct {
        uint32 key;
        uint32 modifiers;
        std::string typed;
    } keys[] = {
        {0x37, 0, std::string(1, char(Y_HOME))},
        {0x37, Y_NUM_LOCK, "7"},
        {0x37, Y_SHIFT_KEY, "7"},
        {0x37, Y_NUM_LOCK | Y_SHIFT_KEY, std::string(1, char(Y_HOME))},
        {0x59, 0, std::string(1, char(Y_DOWN_ARROW))},
        {0x59, Y_NUM_LOCK, "2"},
        {0x64, Y_NUM_LOCK, "0"},
        {0x65, 0, std::string(1, char(Y_DELETE))},
        {0x65, Y_NUM_LOCK | Y_CAPS_LOCK, "."},
        {0x49, 0, ""},
        {0x49, Y_NUM_LOCK, "5"},
        {0x12, Y_NUM_LOCK, "1"},
        {0x3c, Y_NUM_LOCK, "a"},
        {0x3a, 0, "+"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        SCOPED_TRACE(k.modifiers);
        EXPECT_EQ(KeyString(map, k.key, k.modifiers), k.typed);
    }
}
