// The Network preferences' settings model on real settings files: the
// defaults, an interface whose section lacks DEVICECONFIG, the "appletalk"
// word in PROTOCOLS, NextSectionName, the change counter, backups and the
// password hash (checked with libcrypt's crypt) and its salt.

#include "NetAddOns.h"
#include "NetSettings.h"

#include "sockit/NetSettings.h"
#include "sockit/netdb.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <crypt.h>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

using namespace verdan_test;

namespace {

// Replaces the whole current settings file. A failed ASSERT here leaves this helper only; the
// calling test goes on.
void WriteSettings(const std::string& text)
{
    FILE* file = fopen(_netconfig_path(), "w");
    ASSERT_NE(file, nullptr);
    fputs(text.c_str(), file);
    fclose(file);
}

std::string FileValue(const char* section, const char* key)
{
    char buffer[1024];
    const char* value = _netconfig_find(section, key, buffer, sizeof buffer);
    return value != nullptr ? value : "<none>";
}

class NetSettingsTest : public testing::Test {
protected:
    // The add-ons must be installed and the table loaded before any test calls Load, or
    // ParseInterfaces would drop every interface. Once for the whole suite is enough, since the
    // table stays filled.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(install_net_add_on("ether2000"));
        ASSERT_TRUE(install_net_add_on("ether503"));
        LoadNetAddOns();
    }
    // Each test starts without a current settings file. The result is ignored, because the file is
    // often not there.
    void SetUp() override { remove(_netconfig_path()); }
};

}   // namespace

TEST_F(NetSettingsTest, AMissingFileLoadsTheDefaults)
{
    NetSettings model;
    ASSERT_EQ(model.Load(nullptr), 0);
    // DNS is the one switch that is on when its key is absent.
    EXPECT_EQ(model.DnsEnabled(), 1);
    EXPECT_EQ(model.FtpEnabled(), 0);
    EXPECT_EQ(model.TelnetEnabled(), 0);
    EXPECT_EQ(model.IpForward(), 0);
    EXPECT_EQ(model.AppleTalk(), 0);
    EXPECT_EQ(model.InterfaceCount(), 0);
    EXPECT_STREQ(model.HostName(), "");
    EXPECT_EQ(model.Router(), 0u);
}

TEST_F(NetSettingsTest, ValuesLoadAndStoreBackUnchanged)
{
    WriteSettings("GLOBAL:\n\tHOSTNAME = box\n\tUSERNAME = me\n\tFTP_ENABLED = 1\n\tDNS_ENABLED = 0\n"
                  "\tDNS_PRIMARY = 10.0.0.53\n\tROUTER = 10.0.0.1\n\tDNS_DOMAIN = example.org\n");
    NetSettings model;
    ASSERT_EQ(model.Load(nullptr), 0);
    EXPECT_STREQ(model.HostName(), "box");
    EXPECT_EQ(model.FtpEnabled(), 1);
    EXPECT_EQ(model.DnsEnabled(), 0);
    EXPECT_EQ(DottedAddress(model.DnsPrimary()), "10.0.0.53");
    EXPECT_EQ(DottedAddress(model.Router()), "10.0.0.1");
    // The keys the file lacks are written once; after a save nothing differs.
    EXPECT_NE(model.Store(), 0);
    // The first Store added keys the file lacked, such as DNS_SECONDARY. Once these are saved,
    // writing the same values again leaves the counter at 0.
    ASSERT_NE(model.Save(), 0);
    EXPECT_EQ(model.Store(), 0);
    model.SetHostName("other");
    EXPECT_NE(model.Store(), 0);
    model.SetHostName("box");
    ASSERT_NE(model.Save(), 0);
    EXPECT_EQ(FileValue("GLOBAL", "DNS_ENABLED"), "0");
    EXPECT_EQ(FileValue("GLOBAL", "DNS_SECONDARY"), "0.0.0.0");
    EXPECT_EQ(FileValue("GLOBAL", "INTERFACES"), "");
}

// Addresses typed into the windows: four numbers from 0 to 255, or nothing;
// anything else is refused and leaves the address as it was (inet_addr
// would wrap 300 into 44 and take the first four of six numbers).
TEST(NetAddressText, OnlyFourNumbersUpTo255AreTaken)
{
    // The accepted cases include blanks around the address and leading zeros, which stay decimal
    // where inet_addr would read 010 as octal 8. The refused ones cover too few and too many
    // parts, empty parts, a fourth digit, blanks inside and a number past 32 bits.
    const struct {
        const char* text;
        bool taken;
        const char* dotted;
    } cases[] = {
        {"192.168.0.1", true, "192.168.0.1"},
        {"0.0.0.0", true, "0.0.0.0"},
        {"255.255.255.255", true, "255.255.255.255"},
        {" 10.0.0.1\t", true, "10.0.0.1"},
        {"010.001.000.001", true, "10.1.0.1"},
        {"", true, "0.0.0.0"},
        {"  ", true, "0.0.0.0"},
        {"300.1.2.3.4.5", false, nullptr},
        {"300.1.2.3", false, nullptr},
        {"1.2.3.256", false, nullptr},
        {"1.2.3.4.5", false, nullptr},
        {"1.2.3", false, nullptr},
        {"10.1", false, nullptr},
        {"10", false, nullptr},
        {"1.2..3", false, nullptr},
        {"1.2.3.", false, nullptr},
        {".1.2.3", false, nullptr},
        {"1.2.3.4x", false, nullptr},
        {"a.b.c.d", false, nullptr},
        {"1.2.3.0004", false, nullptr},
        {"1 .2.3.4", false, nullptr},
        {"-1.2.3.4", false, nullptr},
        {"4294967297.0.0.1", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A recognisable value that none of the accepted texts gives, so a refused text that wrote
        // to the address anyway would be noticed.
        uint32 address = 0x01020304;
        EXPECT_EQ(ParseAddress(c.text, &address), c.taken);
        if (c.taken)
            EXPECT_EQ(DottedAddress(address), c.dotted);
        else
            EXPECT_EQ(address, 0x01020304u);
    }
    // The null address pointer is harmless here, as a null text is refused before anything is
    // written.
    EXPECT_FALSE(ParseAddress(nullptr, nullptr));
    EXPECT_EQ(AddressRefusal("router address", "300.1.2.3.4.5"),
        "\"300.1.2.3.4.5\" is not a valid router address. Type four numbers from 0 to 255 with dots between them, "
        "such as 192.168.0.1.");
}

TEST_F(NetSettingsTest, ASectionWithoutDeviceConfigIsDropped)
{
    // The second section has an address but no DEVICECONFIG, which is what makes ParseInterfaces
    // skip it.
    WriteSettings("GLOBAL:\n\tINTERFACES = interface0 interface1\n"
                  "interface0:\n\tDEVICECONFIG = ether2000\n\tIPADDRESS = 10.1.0.2\n\tNETMASK = 255.255.0.0\n"
                  "interface1:\n\tIPADDRESS = 10.2.0.2\n");
    NetSettings model;
    ASSERT_EQ(model.Load(nullptr), 0);
    ASSERT_EQ(model.InterfaceCount(), 1);
    NetInterface entry;
    ASSERT_EQ(model.GetInterface(0, &entry), 0);
    EXPECT_STREQ(entry.addOn, "ether2000");
    EXPECT_STREQ(entry.section, "interface0");
    EXPECT_EQ(DottedAddress(entry.address), "10.1.0.2");
    EXPECT_EQ(DottedAddress(entry.netmask), "255.255.0.0");
    ASSERT_NE(entry.config, nullptr);
    // One entry was kept, so index 1 is already outside the list.
    EXPECT_EQ(model.GetInterface(1, &entry), -1);
    model.Store();
    ASSERT_NE(model.Save(), 0);
    // Storing after the load drops interface1 from the list, though its section is not deleted.
    EXPECT_EQ(FileValue("GLOBAL", "INTERFACES"), "interface0");
    // The dropped section stays in the file.
    EXPECT_EQ(FileValue("interface1", "IPADDRESS"), "10.2.0.2");
}

TEST_F(NetSettingsTest, TheAppleTalkWordInProtocols)
{
    // Each case loads a PROTOCOLS value, sets the switch and compares the exact text, blanks
    // included. "appletalkx" must not count as the word, and the last case, already on, must keep
    // its double blank because nothing is rewritten.
    struct Case {
        const char* protocols;   // null: no PROTOCOLS key
        int32 loaded;
        int32 turnedTo;
        const char* stored;
    } cases[] = {
        {"tcp appletalk", 1, 0, "tcp "},
        {nullptr, 0, 1, "appletalk"},
        {"tcp", 0, 1, "tcp appletalk"},
        {"appletalkx tcp", 0, 1, "appletalkx tcp appletalk"},
        {"appletalk tcp", 1, 0, " tcp"},
        {"tcp  appletalk", 1, 1, "tcp  appletalk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocols != nullptr ? c.protocols : "(none)");
        std::string text = "GLOBAL:\n";
        // The value is quoted because it contains blanks.
        if (c.protocols != nullptr)
            text += std::string("\tPROTOCOLS = \"") + c.protocols + "\"\n";
        WriteSettings(text);
        NetSettings model;
        ASSERT_EQ(model.Load(nullptr), 0);
        EXPECT_EQ(model.AppleTalk(), c.loaded);
        model.SetAppleTalk(c.turnedTo);
        model.Store();
        char buffer[256];
        // Read from the model, where Store puts the value; this test does not save.
        const char* value = find_net_setting(model.Settings(), "GLOBAL", "PROTOCOLS", buffer, sizeof buffer);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), c.stored);
    }
}

TEST_F(NetSettingsTest, NextSectionNameTakesTheLowestFreeNumber)
{
    NetSettings model;
    ASSERT_EQ(model.Load(nullptr), 0);
    char name[32];
    // With no entries the search loop does not run and the name is made from the count, 0.
    model.NextSectionName(name);
    EXPECT_STREQ(name, "interface0");
    NetInterface entry;
    strcpy(entry.section, "interface0");
    ASSERT_EQ(model.SetInterface(-1, entry), 0);
    strcpy(entry.section, "interface2");
    ASSERT_EQ(model.SetInterface(-1, entry), 0);
    // Two entries use 0 and 2, so the gap at 1 is taken before any higher number.
    model.NextSectionName(name);
    EXPECT_STREQ(name, "interface1");
    strcpy(entry.section, "interface1");
    ASSERT_EQ(model.SetInterface(1, entry), 0);   // replaces interface2
    // The entries are now interface0 and interface1. Both tried numbers are in use, so the count,
    // 2, gives the name.
    model.NextSectionName(name);
    EXPECT_STREQ(name, "interface2");
    EXPECT_EQ(model.SetInterface(5, entry), -1);
    // Index 2 equals the count and is refused, just as 5 is above.
    EXPECT_EQ(model.RemoveInterface(2), -1);
    ASSERT_EQ(model.RemoveInterface(0), 0);
    // Removing the first entry moved interface1 down to index 0.
    ASSERT_EQ(model.GetInterface(0, &entry), 0);
    EXPECT_STREQ(entry.section, "interface1");
}

TEST_F(NetSettingsTest, ThePasswordIsStoredAsItsCryptHash)
{
    NetSettings model;
    ASSERT_EQ(model.Load(nullptr), 0);
    model.SetPassword("secret");
    std::string hash = model.Password();
    // A traditional crypt hash has 13 characters: the two of the salt, then eleven of the hash.
    ASSERT_EQ(hash.size(), 13u);
    EXPECT_EQ(hash.find("secret"), std::string::npos);
    std::string salt = hash.substr(0, 2);
    // The salt is random, so no fixed hash can be expected. Hashing again with the salt taken from
    // the result must give the same text, and a change of one letter's case must not.
    EXPECT_EQ(std::string(crypt("secret", salt.c_str())), hash);
    EXPECT_NE(std::string(crypt("Secret", salt.c_str())), hash);
    model.Store();
    ASSERT_NE(model.Save(), 0);
    EXPECT_EQ(FileValue("GLOBAL", "PASSWORD"), hash);
    // Empty text clears the password, so the file gets an empty value and not the hash of an empty
    // string.
    model.SetPassword("");
    model.Store();
    ASSERT_NE(model.Save(), 0);
    EXPECT_EQ(FileValue("GLOBAL", "PASSWORD"), "");
}

// The salt of the stored hash is unforeseeable: over a thousand hashes of
// one password it takes far more than the 64 (or 128, with a tick between
// its two characters) salts that characters read from the clock gave.
TEST_F(NetSettingsTest, ThePasswordHashTakesARandomSalt)
{
    NetSettings model;
    ASSERT_EQ(model.Load(nullptr), 0);
    std::set<std::string> salts;
    for (int i = 0; i < 1000; i++) {
        model.SetPassword("secret");
        std::string hash = model.Password();
        ASSERT_EQ(hash.size(), 13u);
        salts.insert(hash.substr(0, 2));
    }
    // A thousand even draws from 4096 salts give about 887 different ones. The bound of 400 lies
    // far enough below that chance does not fail the test, and well above 128.
    EXPECT_GT(salts.size(), 400u);
}

TEST_F(NetSettingsTest, BackupsAreWrittenBesideAndLoadedBack)
{
    WriteSettings("GLOBAL:\n\tHOSTNAME = home-box\n");
    NetSettings model;
    ASSERT_EQ(model.Load(nullptr), 0);
    model.SetHostName("office-box");
    // SaveBackup stores the fields itself, so the new host name reaches the backup without a Store
    // call here.
    ASSERT_NE(model.SaveBackup("office"), 0);
    // The current file is untouched; the model keeps its own changes.
    EXPECT_EQ(FileValue("GLOBAL", "HOSTNAME"), "home-box");
    // The counter compares with the current file, which still has the old name, so writing the
    // backup did not clear it.
    EXPECT_NE(model.Store(), 0);

    // A second object makes sure the name comes from the backup file and not from fields still
    // held by the first.
    NetSettings restored;
    ASSERT_EQ(restored.Load("office"), 0);
    EXPECT_STREQ(restored.HostName(), "office-box");
    // Saved to the current file, a restored backup clears its counter
    // only once it was made the default.
    restored.MakeDefault();
    // Marks the restored settings as changed, so that the 0 from Store after the save shows that
    // Save cleared the counter.
    restored.SetChangeCount(1);
    ASSERT_NE(restored.Save(), 0);
    EXPECT_EQ(restored.Store(), 0);
    EXPECT_EQ(FileValue("GLOBAL", "HOSTNAME"), "office-box");
}

TEST_F(NetSettingsTest, AddOnsAnswerWithTheirDisplayNames)
{
    std::vector<std::string> names;
    image_id image;
    const char* file;
    // The loop ends at the first index outside the table, where GetNetAddOn returns 0.
    for (int32 i = 0; GetNetAddOn(i, &image, &file); i++) {
        char name[80];
        if (GetAddOnDisplayName(image, name, sizeof name) == 0)
            names.push_back(std::string(file) + ": " + name);
    }
    // Sorted so that the comparison does not depend on the order in which the add-ons were loaded.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ether2000: Novell NE2000 compatible adapter (ISA)",
                         "ether503: 3Com Etherlink II/16 (ISA)"}));
    // The two lookups fail at different steps: here the add-on is found but lacks the symbol,
    // while in the next line no add-on has the name.
    EXPECT_EQ(CallAddOnFunction("ether2000", "no_such_function", nullptr), nullptr);
    EXPECT_EQ(CallAddOnFunction("no_such_add_on", "open_config", nullptr), nullptr);
}
