// The resolver against dnsmasq in a network namespace of the test's own,
// where the net server runs: the test itself stays in the host's namespace,
// so its queries find dnsmasq only by the machine's sockets. Answers equal
// dig's, the system's hosts file, DNS switched off, the search list made
// from the default domain, and an answer too long for a datagram.

#include "sockit/NetSettings.h"
#include "sockit/netdb.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

using namespace verdan_test;

namespace {

std::string dotted(const char* address)
{
    in_addr a;
    memcpy(&a.s_addr, address, 4);
    return inet_ntoa(a);
}

void write_settings(const std::string& text)
{
    FILE* f = fopen(_netconfig_path(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* p : {"dnsmasq", "dig"})
            ASSERT_TRUE(NetNamespace::HaveProgram(p))
                << p << " is missing: install the package " << (p[0] == 'd' && p[1] == 'n' ? "dnsmasq-base" : "bind9-dnsutils");
        ASSERT_TRUE(fNs.Ok()) << "cannot make a network namespace (needs root and iproute2)";
        fLog = root_path() + "/dnsmasq.log";
        // A name of 40 addresses: its answer does not fit a datagram.
        std::string many;
        for (int i = 1; i <= 40; i++)
            many += " --host-record=many.example.test,10.20.0." + std::to_string(i);
        fDns = fNs.Spawn("exec dnsmasq --keep-in-foreground --no-resolv --no-hosts --listen-address=127.0.0.1 "
                         "--bind-interfaces --local=/test/ --log-queries --log-facility=" + fLog + " --pid-file=" + fLog + ".pid" +
                         " --host-record=alpha.example.test,10.9.8.7 --host-record=beta.example.test,10.9.8.6 "
                         "--host-record=host.b.c.test,10.1.2.3 --host-record=deep.a.b.c.test,10.1.2.4" + many);
        ASSERT_TRUE(wait_until([&] { return fNs.Run("dig +short +time=1 +tries=1 @127.0.0.1 alpha.example.test </dev/null 2>/dev/null | grep -q 10.9.8.7") == 0; }, 20000000))
            << "dnsmasq did not answer";
        ASSERT_EQ(fServices.StartNetServer(fNs.Name()), Y_OK);
    }
    std::string Dig(const std::string& args)
    {
        std::string out = root_path() + "/dig.out";
        fNs.Run("dig +short @127.0.0.1 " + args + " </dev/null 2>/dev/null > " + out);
        std::string text = read_file(out);
        while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
            text.pop_back();
        return text;
    }

    NetNamespace fNs;
    Services fServices;
    pid_t fDns = -1;
    std::string fLog;
};

}   // namespace

// Each case runs in a thread of its own: a thread reads the settings at
// its first query.
template <typename F>
void in_new_thread(F f)
{
    std::thread t([&] { f(); });
    t.join();
}

TEST_F(ResolverTest, AnswersEqualDig)
{
    write_settings("GLOBAL:\n\tDNS_DOMAIN = example.test\n\tDNS_PRIMARY = 127.0.0.1\n");
    in_new_thread([&] {
        hostent* h = gethostbyname("alpha.example.test");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->h_addrtype, AF_INET);
        EXPECT_EQ(dotted(h->h_addr_list[0]), Dig("alpha.example.test"));
        h = gethostbyname("beta");   // through the default domain
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(dotted(h->h_addr_list[0]), "10.9.8.6");
        uint32 a = inet_addr("10.9.8.7");
        h = gethostbyaddr(&a, 4, AF_INET);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(std::string(h->h_name), Dig("-x 10.9.8.7"));
        EXPECT_EQ(gethostbyname("nosuch.example.test"), nullptr);
        EXPECT_NE(h_errno, 0);
    });
}

TEST_F(ResolverTest, HostsFileComesFirstAndDnsCanBeOff)
{
    std::string etc = system_path("/etc");
    std::filesystem::create_directories(etc);
    FILE* f = fopen((etc + "/hosts").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("10.0.0.5 local-only.example.test local-only\n", f);
    fclose(f);
    auto queries = [&] {
        std::string log = read_file(fLog);
        size_t n = 0;
        for (size_t at = log.find("query[A] alpha.example.test"); at != std::string::npos;
             at = log.find("query[A] alpha.example.test", at + 1))
            n++;
        return n;
    };
    size_t before = queries();
    write_settings("GLOBAL:\n\tDNS_ENABLED = 0\n\tDNS_DOMAIN = example.test\n\tDNS_PRIMARY = 127.0.0.1\n");
    in_new_thread([&] {
        hostent* h = gethostbyname("local-only");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(dotted(h->h_addr_list[0]), "10.0.0.5");
        EXPECT_STREQ(h->h_name, "local-only.example.test");
        EXPECT_EQ(gethostbyname("alpha.example.test"), nullptr);   // not asked of DNS
    });
    EXPECT_EQ(queries(), before);
    write_settings("GLOBAL:\n\tDNS_DOMAIN = example.test\n\tDNS_PRIMARY = 127.0.0.1\n");
    in_new_thread([&] {
        hostent* h = gethostbyname("alpha.example.test");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(dotted(h->h_addr_list[0]), "10.9.8.7");
    });
}

TEST_F(ResolverTest, SearchListKeepsTwoLabels)
{
    write_settings("GLOBAL:\n\tDNS_DOMAIN = a.b.c.test\n\tDNS_PRIMARY = 127.0.0.1\n");
    in_new_thread([&] {
        hostent* h = gethostbyname("deep");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(dotted(h->h_addr_list[0]), "10.1.2.4");
        h = gethostbyname("host");   // found as host.b.c.test, the second name
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(dotted(h->h_addr_list[0]), "10.1.2.3");
    });
    write_settings("GLOBAL:\n\tDNS_DOMAIN = c.test\n\tDNS_PRIMARY = 127.0.0.1\n");
    in_new_thread([&] {
        EXPECT_EQ(gethostbyname("host"), nullptr);   // c.test alone: host.c.test is unknown
    });
    write_settings("GLOBAL:\n\tDNS_PRIMARY = 127.0.0.1\n");
    in_new_thread([&] { EXPECT_EQ(gethostbyname("alpha.example.test"), nullptr); });   // no domain
}

// An answer cut short in its datagram (the truncation flag set) is asked
// again over a stream and comes whole.
TEST_F(ResolverTest, AnAnswerTooLongForADatagramComesWhole)
{
    write_settings("GLOBAL:\n\tDNS_DOMAIN = example.test\n\tDNS_PRIMARY = 127.0.0.1\n");
    in_new_thread([&] {
        hostent* h = gethostbyname("many.example.test");
        ASSERT_NE(h, nullptr);
        std::vector<std::string> got;
        for (char** a = h->h_addr_list; *a; a++)
            got.push_back(dotted(*a));
        std::sort(got.begin(), got.end());
        std::vector<std::string> want;
        for (int i = 1; i <= 40; i++)
            want.push_back("10.20.0." + std::to_string(i));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    });
}
