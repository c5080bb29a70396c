// The dialer: scripts made from the settings and the modem and server
// descriptions (escaped user name and password, the bounded dial buffer),
// and dialogues with the fake modem: dialing, login, data, silence, a
// terminal request that cannot be met, and the hang-up on carrier loss.

#include "Chat.h"
#include "FakeModem.h"

#include "DisplayControl.h"

#include "sockit/NetSettings.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"

#include <testing/TestRoot.h>

#include <fstream>

using namespace verdan_test;

namespace {

void write_descriptions()
{
    std::string etc;
    ASSERT_EQ(find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, true), Y_OK);
    std::ofstream(etc + "/modems.ppp") << "# modems\nPlain_Modem\tATZ\nOdd  AT\\V1\nPlain ATX\n";
    std::ofstream(etc + "/servers.ppp") << "# servers\nLogin \\e ogin: \\u assword: \\w PPP \\S\n"
                                         << "Direct \\S\n";
}

void write_section(const std::string& lines)
{
    std::ofstream(_netconfig_path()) << "interface0:\n\tDEVICELINK = /dev/ports/serial1\n" << lines;
}

}   // namespace

TEST(ChatTest, ScriptsFromSettingsAndDescriptions)
{
    write_descriptions();
    struct Case {
        const char* what;
        std::string section;
        std::string modemInit, dial, server;
    };
    const Case cases[] = {
        {"no descriptions named", "", "", "AT OK ATDT555 CONNECT", "\\T"},
        {"modem and server", "\tMODEM_TYPE = Plain_Modem\n\tSERVER_TYPE = Direct\n", "ATZ OK",
            "AT OK ATZ OK ATDT555 CONNECT", "\\S"},
        {"a backslash in the modem text is doubled", "\tMODEM_TYPE = Odd\n", "AT\\\\V1 OK",
            "AT OK AT\\\\V1 OK ATDT555 CONNECT", "\\T"},
        {"the name must be followed by a blank", "\tMODEM_TYPE = Plain\n\tDIAL_COMMAND = ATDP\n", "ATX OK",
            "AT OK ATX OK ATDP555 CONNECT", "\\T"},
        {"user name and password escaped",
            "\tSERVER_TYPE = Login\n\tSERVER_USERNAME = ann\n\tSERVER_PASSWORD = a b\\T\n", "",
            "AT OK ATDT555 CONNECT", "\\e ogin: ann assword: a\\sb\\\\T PPP \\S"},
        {"missing user name and password", "\tSERVER_TYPE = Login\n", "", "AT OK ATDT555 CONNECT",
            "\\e ogin: \\u assword: \\w PPP \\S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_section(c.section);
        Chat chat;
        ASSERT_EQ(chat.Init("interface0", "/dev/ports/serial1", 9600), 0);
        EXPECT_EQ(chat.ModemInit(), c.modemInit);
        std::string script;
        EXPECT_TRUE(chat.DialScript("555", &script));
        EXPECT_EQ(script, c.dial);
        EXPECT_EQ(chat.ServerScript(), c.server);
        EXPECT_TRUE(chat.NeedsDialing());
        EXPECT_FALSE(chat.IsConnected());
    }
}

TEST(ChatTest, DialScriptNeverOverrunsItsBuffer)
{
    write_section("\tDIAL_COMMAND = " + std::string(1000, '9') + "\n");
    Chat chat;
    chat.Init("interface0", "/dev/ports/serial1", 9600);
    std::string script;
    EXPECT_TRUE(chat.DialScript("1", &script));
    EXPECT_EQ(script.size(), 1015u);
    EXPECT_FALSE(chat.DialScript(std::string(20, '5').c_str(), &script));
    // Refused before the port is touched.
    EXPECT_EQ(chat.Connect(nullptr, std::string(20, '5').c_str()), -1);
    EXPECT_EQ(chat.DialState(), Chat::kIdle);
}

TEST(ChatTest, DialsLogsInAndHangsUpWhenTheCarrierGoes)
{
    write_descriptions();
    write_section("\tMODEM_TYPE = Odd\n\tSERVER_TYPE = Login\n\tSERVER_USERNAME = ann\n"
                  "\tSERVER_PASSWORD = a b\\T\n");
    FakeModem modem("serial1", root_path() + "/modem.log", {"--user", "ann", "--password", "a b\\T"});
    Chat chat;
    chat.Init("interface0", "/dev/ports/serial1", 57600);
    ASSERT_EQ(chat.Connect(nullptr, "555"), 0) << modem.Log();
    EXPECT_TRUE(chat.IsConnected());
    EXPECT_EQ(chat.ConnectSpeed(), " 28800");
    EXPECT_TRUE(modem.WaitFor("DATA", 10000000)) << modem.Log();
    EXPECT_EQ(modem.Log(), "CMD AT\nCMD AT\\V1\nCMD ATDT555\nDIAL 555\nLOGIN ok\nDATA\n");
    // Data mode: what is written comes back (the fake modem echoes).
    ASSERT_EQ(chat.Write("hello", 5), 5);
    std::string echoed;
    char buffer[64];
    while (echoed.find("hello") == std::string::npos) {
        ssize_t n = chat.Read(buffer, sizeof buffer);
        ASSERT_GT(n, 0) << echoed;
        echoed.append(buffer, (size_t)n);
    }
    // What followed the server's last expected word comes first.
    EXPECT_EQ(echoed, "\r\nhello");
    // Two seconds of silence with the carrier present: 0, still connected.
    bigtime_t start = system_time();
    EXPECT_EQ(chat.Read(buffer, sizeof buffer), 0);
    EXPECT_GE(system_time() - start, 1900000);
    EXPECT_TRUE(chat.IsConnected());
    // The carrier goes: the read hangs the modem up and fails.
    ASSERT_TRUE(set_carrier("serial1", false));
    EXPECT_EQ(chat.Read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(chat.IsConnected());
    EXPECT_EQ(chat.DialState(), Chat::kIdle);
    EXPECT_TRUE(modem.WaitFor("HANGUP", 20000000)) << modem.Log();
    EXPECT_NE(modem.Log().find("ESCAPE\n"), std::string::npos);
}

TEST(ChatTest, ManualLoginCannotBeMetAndFailsTheDialogue)
{
    write_section("");
    FakeModem modem("serial1", root_path() + "/modem.log");
    Chat chat;
    chat.Init("interface0", "/dev/ports/serial1", 9600);
    // No SERVER_TYPE: the script is "\T", which needs the status window.
    EXPECT_EQ(chat.Connect(nullptr, "777"), -1);
    EXPECT_EQ(chat.DialState(), Chat::kIdle);
    EXPECT_TRUE(modem.WaitFor("DIAL 777", 10000000)) << modem.Log();
    EXPECT_FALSE(chat.IsConnected());
}

TEST(ChatTest, PortThatCannotOpenIsReported)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    std::ofstream(_netconfig_path()) << "interface0:\n\tDEVICELINK = /dev/ports/serial9\n";
    Chat chat;
    chat.Init("interface0", "/dev/ports/serial9", 9600);
    EXPECT_LT(chat.Connect(nullptr, "1"), 0);
    EXPECT_EQ(chat.DialState(), Chat::kIdle);
    // The alert, untitled, with its one button.
    yeb::display::DisplayControl control;
    yeb::display::WindowInfo alert;
    ASSERT_TRUE(wait_until(
        [&] {
            std::vector<yeb::display::WindowInfo> windows;
            control.ListWindows(&windows);
            for (const auto& w : windows)
                if (w.team == current_team() && w.title.empty())
                    alert = w;
            return alert.id >= 0;
        },
        20000000));
    std::vector<yeb::display::ViewInfo> views;
    ASSERT_EQ(control.ListViews(alert, &views, nullptr), Y_OK);
    int buttons = 0;
    for (const auto& v : views)
        buttons += v.className == "YButton" && !v.hidden;
    EXPECT_EQ(buttons, 1);
}

namespace {

// The dialogue's seconds, shortened so that a minute of silence passes in
// about three seconds.
constexpr bigtime_t kShortSecond = 50000;

}   // namespace

TEST(ChatTest, AnswersAreMatchedOneCharacterAtATime)
{
    write_descriptions();
    write_section("\tSERVER_TYPE = Direct\n");
    struct Case {
        const char* answer;
        bool recognised;
    };
    // A mismatch starts the word over without comparing the mismatching
    // character with its first one again: "OOK" is missed, "OOOK" found.
    const Case cases[] = {{"OK", true}, {"OOK", false}, {"OOOK", true}, {"O OK", true}, {"KO", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string log = root_path() + "/modem-" + c.answer + ".log";
        unlink(log.c_str());
        FakeModem modem("serial1", log, {"--first-answer", c.answer});
        Chat chat;
        chat.Init("interface0", "/dev/ports/serial1", 9600);
        chat.SetSecond(kShortSecond);
        status_t result = chat.Connect(nullptr, "555");
        if (c.recognised) {
            EXPECT_EQ(result, 0) << modem.Log();
            EXPECT_NE(modem.Log().find("DIAL 555\n"), std::string::npos) << modem.Log();
        } else {
            // Nothing more comes: the modem part never gets to dialing.
            EXPECT_EQ(result, -3) << modem.Log();
            // The modem logs what it read in its own time.
            EXPECT_TRUE(modem.WaitFor("CMD AT", 10000000)) << modem.Log();
            EXPECT_EQ(modem.Log(), "CMD AT\n");
        }
    }
}

TEST(ChatTest, SixtySecondsOfSilenceEndTheDialogue)
{
    write_descriptions();
    write_section("\tMODEM_TYPE = Plain_Modem\n\tSERVER_TYPE = Direct\n");
    {
        // A modem that never answers: -3 once more than 60 of the
        // dialogue's seconds passed (after the one-second drain), not at
        // the first two-second read time-out.
        FakeModem modem("serial1", root_path() + "/silent.log", {"--first-answer", ""});
        Chat chat;
        chat.Init("interface0", "/dev/ports/serial1", 9600);
        chat.SetSecond(kShortSecond);
        bigtime_t start = system_time();
        EXPECT_EQ(chat.Connect(nullptr, "555"), -3) << modem.Log();
        EXPECT_GE(system_time() - start, 62 * kShortSecond);
        EXPECT_EQ(chat.DialState(), Chat::kIdle);
        EXPECT_TRUE(modem.WaitFor("CMD AT", 10000000)) << modem.Log();
        EXPECT_EQ(modem.Log(), "CMD AT\n");
    }
    {
        // Three answers, each after 30 seconds of silence: 90 seconds in
        // all, but every byte starts the count again.
        FakeModem modem("serial1", root_path() + "/slow.log",
            {"--answer-delay", std::to_string(30 * kShortSecond / 1e6)});
        Chat chat;
        chat.Init("interface0", "/dev/ports/serial1", 9600);
        chat.SetSecond(kShortSecond);
        bigtime_t start = system_time();
        EXPECT_EQ(chat.Connect(nullptr, "555"), 0) << modem.Log();
        EXPECT_GE(system_time() - start, 90 * kShortSecond);
        EXPECT_TRUE(chat.IsConnected());
        // The modem notes its data mode after it has sent CONNECT.
        EXPECT_TRUE(modem.WaitFor("DATA", 10000000)) << modem.Log();
        EXPECT_EQ(modem.Log(), "CMD AT\nCMD ATZ\nCMD ATDT555\nDIAL 555\nDATA\n");
    }
}
