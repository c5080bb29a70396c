// Name lookups and the printer node tree against simulated printers.

#include "AppleTalkPeer.h"
#include "Internal.h"

#include "talkara/NBP.h"
#include "talkara/PrinterNode.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace talkara_test;
using namespace verdan_test;

TEST(NbpNameTest, ParsesObjectTypeAndZone)
{
    struct Case {
        const char* name;
        const char* object;
        const char* type;
        const char* zone;
    } cases[] = {
        {"Office:LaserWriter@Sales", "Office", "LaserWriter", "Sales"},
        {"Office", "Office", "default-type", "default-zone"},
        {"Office@Sales", "Office", "default-type", "Sales"},
        {"a:b:c@d@e", "a:b", "c@d", "e"},   // the last '@', then the last ':' before it
        {":Writer", "default-object", "Writer", "default-zone"},
        {"", "default-object", "default-type", "default-zone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the call because a part missing from the name must leave its pointer alone;
        // this is how callers supply defaults.
        const char* object = "default-object";
        const char* type = "default-type";
        const char* zone = "default-zone";
        ASSERT_EQ(NBPParseName(c.name, &object, &type, &zone), 0);
        EXPECT_STREQ(object, c.object);
        EXPECT_STREQ(type, c.type);
        EXPECT_STREQ(zone, c.zone);
    }
    const char* object = nullptr;
    // The limit is three names of 32 bytes with ':' and '@' between them: 3 * 32 + 2 = 98. Null is
    // accepted for the parts that are not wanted.
    EXPECT_EQ(NBPParseName(std::string(98, 'x').c_str(), &object, nullptr, nullptr), 0);
    EXPECT_EQ(NBPParseName(std::string(99, 'x').c_str(), &object, nullptr, nullptr), -1);
}

TEST(NbpNameTest, ComparesWithoutRegardToCase)
{
    EXPECT_EQ(NBPCompare("LaserWriter", "laserwriter", 11), 0);
    // The bytes are Mac Roman, where these two pairs lie 11 apart and not 32 as ASCII letters do,
    // so they need folding of their own.
    EXPECT_EQ(NBPCompare("\x8D", "\x82", 1), 0);   // small and capital c-cedilla
    EXPECT_EQ(NBPCompare("\x8E", "\x83", 1), 0);   // small and capital e-acute
    EXPECT_NE(NBPCompare("\x83", "\x82", 1), 0);   // E-acute is not C-cedilla
    EXPECT_LT(NBPCompare("abc", "abd", 3), 0);
    EXPECT_GT(NBPCompare("abd", "ABC", 3), 0);
    // The end of the first string stops the comparison, so 0 can also mean that it is only the
    // start of the second. Callers that need equality must compare the lengths too.
    EXPECT_EQ(NBPCompare("ab", "abc", 5), 0);       // a ends first
    EXPECT_EQ(NBPCompare("abX", "abY", 2), 0);
}

TEST(NbpNameTest, RepliesAreReadWithinTheirBytes)
{
    // Two tuples naming one printer in two cases, then one cut short.
    std::vector<uint8> reply = {2, 0x33, 0};
    // One tuple: network, node, socket and enumerator, then object, type and zone, each behind its
    // length byte.
    auto tuple = [&](const std::string& object, uint8 node) {
        reply.insert(reply.end(), {0, 0, node, 130, 0});
        for (const std::string& s : {object, std::string("LaserWriter"), std::string("*")}) {
            reply.push_back((uint8)s.size());
            reply.insert(reply.end(), s.begin(), s.end());
        }
    };
    tuple("Office", 5);
    tuple("OFFICE", 6);
    tuple("Other", 7);
    NBPEntry entries[4] {};
    int count = 0;
    // Without its last 3 bytes the third tuple lacks the '*', its length byte and the last letter
    // of the type, so it must be dropped.
    EXPECT_TRUE(nbp_collect_reply(reply.data(), reply.size() - 3, entries, &count, 4));
    ASSERT_EQ(count, 1);
    // Of two answers that differ only in case the first is kept, so the node is 5 and not 6.
    EXPECT_EQ(entries[0].address.node, 5);
    EXPECT_EQ(entries[0].address.socket, 130);
    EXPECT_EQ(std::string(entries[0].object, entries[0].objectLength), "Office");
    count = 0;
    EXPECT_TRUE(nbp_collect_reply(reply.data(), reply.size(), entries, &count, 4));
    EXPECT_EQ(count, 2);
    count = 0;
    // False tells the caller that the table is full and that further replies need not be read.
    EXPECT_FALSE(nbp_collect_reply(reply.data(), reply.size(), entries, &count, 1));
    EXPECT_EQ(count, 1);
    // A name over 32 bytes ends the reply; other packets are not replies.
    std::vector<uint8> bad = {2, 0x31, 0, 0, 0, 9, 130, 0, 33};
    // Enough bytes follow for the 33 of the name and more, so it is the length byte that ends the
    // reading and not the end of the packet.
    bad.resize(bad.size() + 33 + 14, 'x');
    count = 0;
    EXPECT_TRUE(nbp_collect_reply(bad.data(), bad.size(), entries, &count, 4));
    EXPECT_EQ(count, 0);
    std::vector<uint8> lookup = reply;
    // The high four bits are the NBP function: 3 is a lookup reply, while 2 is a lookup and adds
    // no entries.
    lookup[1] = 0x21;
    EXPECT_TRUE(nbp_collect_reply(lookup.data(), lookup.size(), entries, &count, 4));
    EXPECT_EQ(count, 0);
}

class NbpLookupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fNet.Start(), Y_OK); }
    AppleTalkNet fNet;
};

TEST_F(NbpLookupTest, FindsPrintersByNameAndFoldsCase)
{
    // The first two names differ only in case and must come back as one entry.
    int a = fNet.StartPrinter({"--name", "Office", "--name", "OFFICE", "--name", "Lab"});
    int b = fNet.StartPrinter({"--name", "office", "--type", "ImageWriter"});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    NBPEntry entries[10];
    // "=" matches any object and "*" means the local zone. The ImageWriter is left out by its
    // type, so two of the four names remain.
    int n = NBPLookup("=", "LaserWriter", "*", entries, 10);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(std::string(entries[0].object, entries[0].objectLength), "Office");
    EXPECT_EQ(std::string(entries[1].object, entries[1].objectLength), "Lab");
    EXPECT_EQ(entries[0].address.family, AF_APPLETALK);
    EXPECT_EQ(entries[0].address.socket, 130);
    EXPECT_NE(entries[0].address.node, 0);

    // A maximum of one stops at the first answer, long before the budget.
    bigtime_t start = system_time();
    n = NBPLookup("lab", "LaserWriter", "*", entries, 1);
    EXPECT_EQ(n, 1);
    EXPECT_LT(system_time() - start, 1900000);   // before the budget runs out
    EXPECT_EQ(std::string(entries[0].type, entries[0].typeLength), "LaserWriter");

    // A null zone is accepted and still finds the printer in the local zone.
    n = NBPLookup("office", "ImageWriter", nullptr, entries, 10);
    EXPECT_EQ(n, 1);

    errno = 0;
    EXPECT_EQ(NBPLookup(std::string(33, 'x').c_str(), "LaserWriter", "*", entries, 10), -1);
    EXPECT_EQ(errno, Y_BAD_VALUE);
}

TEST_F(NbpLookupTest, NobodyAnsweringGivesNothingAfterThreeTransmissions)
{
    int p = fNet.StartPrinter({"--name", "Elsewhere"});
    ASSERT_GE(p, 0);
    NBPEntry entries[4];
    bigtime_t start = system_time();
    // Preset to an error to show that a lookup without answers clears it; errno is what tells
    // "nobody" from a failure.
    errno = Y_BAD_VALUE;
    EXPECT_EQ(NBPLookup("Nobody", "LaserWriter", "*", entries, 4), 0);
    bigtime_t took = system_time() - start;
    EXPECT_EQ(errno, 0);
    // With no answer to stop it early, the lookup uses up its whole waiting time.
    EXPECT_GE(took, 1900000);
    EXPECT_LT(took, 8000000);
    // Counted in the printer's log, which hears lookups even for names it does not have. The log
    // may lag behind the lookup, hence the wait.
    EXPECT_TRUE(wait_until([&] { return fNet.CountEvents(p, "lookup Nobody:LaserWriter@*") == 3; }, 5000000));
}

TEST_F(NbpLookupTest, NodeTreeListsOpensAndNamesPrinters)
{
    ASSERT_GE(fNet.StartPrinter({"--name", "Alpha", "--name", "Beta", "--name", "Gamma", "--name", "Delta"}), 0);
    _PrinterNode* root = OpenRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Kind(), 0);
    EXPECT_EQ(root->Parent(), nullptr);
    char name[100];
    EXPECT_EQ(root->GetName(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(root->Print(0, nullptr, nullptr), -1);

    _PrinterNode* children[4] = {};
    // Room for four is offered, but the count returned is that of the children found.
    ASSERT_EQ(root->ListChildren(children, 4), 1);
    _PrinterNode* network = children[0];
    EXPECT_EQ(network->Kind(), 1);
    EXPECT_EQ(network->Parent(), root);
    EXPECT_EQ(network->GetName(name, sizeof name), 17);
    EXPECT_STREQ(name, "AppleTalk Network");
    // The name is 17 characters and needs 18 bytes with its closing zero. A buffer that is too
    // small gives the negated length, from which a caller can work out the size to bring.
    EXPECT_EQ(network->GetName(name, 17), -17);

    _PrinterNode* printers[4] = {};
    // Four names are registered, but the list stops at the room given.
    ASSERT_EQ(network->ListChildren(printers, 3), 3);
    EXPECT_EQ(printers[0]->Kind(), 3);
    EXPECT_EQ(printers[0]->GetName(name, sizeof name), 5);
    EXPECT_STREQ(name, "Alpha");
    _PrinterNode* none = nullptr;
    // Printers are the leaves of the tree.
    EXPECT_EQ(printers[0]->FindChild("x", &none), -1);
    char full[100];
    GetFQName(printers[1], full, sizeof full);
    EXPECT_STREQ(full, "/AppleTalk Network/Beta");
    // Unlike GetName, this one cuts the path to fit: 8 bytes hold 7 characters and the zero.
    GetFQName(printers[1], full, 8);
    EXPECT_STREQ(full, "/AppleT");
    GetFQName(network, full, sizeof full);
    EXPECT_STREQ(full, "/AppleTalk Network");
    // The caller releases the nodes it was handed, here the children before their parents.
    for (int i = 0; i < 3; i++)
        printers[i]->Release();
    network->Release();
    root->Release();
}

TEST_F(NbpLookupTest, OpenByNameWalksThePath)
{
    ASSERT_GE(fNet.StartPrinter({"--name", "Pressroom1"}), 0);
    for (const char* path : {"/AppleTalk Network", "AppleTalk Network"}) {
        SCOPED_TRACE(path);
        _PrinterNode* n = OpenByName(path);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->Kind(), 1);
        // The caller never saw the root this path was walked from, yet it must stay valid for as
        // long as the node is held. Only the node itself is released.
        ASSERT_TRUE(n->Parent());
        EXPECT_EQ(n->Parent()->Kind(), 0);
        n->Release();
    }
    // Path parts match without regard to case, as NBP names do.
    _PrinterNode* printer = OpenByName("/AppleTalk Network/pressroom1");
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->Kind(), 3);
    char name[10];
    // The printer's own name is the one it registered.
    EXPECT_EQ(printer->GetName(name, sizeof name), -10);
    char full[64];
    GetFQName(printer, full, sizeof full);
    EXPECT_STREQ(full, "/AppleTalk Network/Pressroom1");
    printer->Release();

    EXPECT_EQ(OpenByName("/Other Network"), nullptr);
    // A path that goes on below a printer gives null, not the printer.
    EXPECT_EQ(OpenByName("/AppleTalk Network/Pressroom1/deeper"), nullptr);
    _PrinterNode* root = OpenByName("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Kind(), 0);
    root->Release();
}
