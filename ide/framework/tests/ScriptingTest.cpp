/*
 * Sends scripting requests to the loopers of ScriptServer.h and checks the replies, first with
 * both loopers in the test's own team, then with them in a started server program. CheckScripting
 * holds the cases common to both and needs only a messenger. It changes the window's count on the
 * way, so each run needs a newly made window. The test in one team also covers what needs the
 * looper object itself, the deferred reply.
 */
#include "ScriptServer.h"

#include "YMessenger.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// The target lists the innermost property first: {"count", "window"} asks the application for its
// window, then that window for its count. A failed send is recorded but doesn't stop the test, and
// the empty reply then fails the caller's checks.
YMessage Ask(const YMessenger& to, uint32 verb, std::initializer_list<PropertySpecifier> target,
    const YMessage* data = nullptr)
{
    YMessage message(verb);
    // The assignment replaces the whole message, the verb included, so the verb is set again after
    // it.
    if (data != nullptr)
        message = *data, message.what = verb;
    for (const PropertySpecifier& specifier : target)
        message.AddData("target", kPropertyType, &specifier, sizeof specifier, true);
    YMessage reply;
    EXPECT_EQ(to.SendMessage(&message, &reply), Y_OK);
    return reply;
}

// Gives 0 for a reply without the field too, so 0 alone doesn't prove that a request was answered.
int32 ErrorOf(const YMessage& reply)
{
    int32 error = 0;
    reply.FindInt32("error", &error);
    return error;
}

// Runs every case against a messenger: the same table in one team and
// across teams.
void CheckScripting(const YMessenger& app)
{
    // No target: the application's own handler, which supports no verb.
    YMessage reply = Ask(app, 'get?', {});
    EXPECT_EQ(reply.what, uint32('done'));
    EXPECT_EQ(ErrorOf(reply), int32(kScriptNoVerb));

    reply = Ask(app, 'get?', {Specifier("name")});
    const void* data;
    ssize_t size;
    ASSERT_EQ(reply.FindData("data", 'TEXT', &data, &size), Y_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "Tavik");
    EXPECT_EQ(ErrorOf(reply), 0);

    reply = Ask(app, 'get?', {Specifier("property", kSpecifierIndex, nullptr, 1)});
    ASSERT_EQ(reply.FindData("data", 'TEXT', &data, &size), Y_OK);
    // Five bytes are the length of "Tavik" without a terminator: index 1 is the name.
    EXPECT_EQ(size, 5);
    reply = Ask(app, 'get?', {Specifier("property", kSpecifierName, "name")});
    EXPECT_TRUE(reply.HasData("data", 'TEXT'));

    reply = Ask(app, 'get?', {Specifier("id")});
    EXPECT_TRUE(reply.HasData("data", 'LONG'));
    reply = Ask(app, 'set!', {Specifier("name")});
    EXPECT_EQ(ErrorOf(reply), int32(kScriptReadOnly));
    reply = Ask(app, 'get?', {Specifier("nothing")});
    EXPECT_EQ(ErrorOf(reply), int32(kScriptNoHandler));

    // Through the window, owned by another looper: forwarded, answered there.
    reply = Ask(app, 'get?', {Specifier("count"), Specifier("window")});
    int32 count = 0;
    ASSERT_EQ(reply.FindInt32("data", &count), Y_OK);
    EXPECT_EQ(count, 3);
    YMessage value;
    value.AddString("data", "42");   // text is not a number: refused
    reply = Ask(app, 'set!', {Specifier("count"), Specifier("window")}, &value);
    EXPECT_EQ(ErrorOf(reply), int32(kScriptBadData));
    // Without this the refused text would stay in "data" beside the number.
    value.MakeEmpty();
    value.AddFloat("data", 9.7f);
    reply = Ask(app, 'set!', {Specifier("count"), Specifier("window")}, &value);
    EXPECT_EQ(ErrorOf(reply), 0);
    reply = Ask(app, 'get?', {Specifier("count"), Specifier("window")});
    reply.FindInt32("data", &count);
    // The float is cut to an integer, not rounded: 9.7 is stored as 9.
    EXPECT_EQ(count, 9);
    reply = Ask(app, 'get?', {Specifier("name"), Specifier("window")});
    ASSERT_EQ(reply.FindData("data", 'TEXT', &data, &size), Y_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "Window");
}

}  // namespace

TEST(Scripting, RepliesInOneTeam)
{
    ScriptWindow* window = new ScriptWindow;
    window->Run();
    ScriptApp* app = new ScriptApp(window);
    app->Run();
    CheckScripting(YMessenger(nullptr, app));

    // A command outside the table is not handled and gets no scripting reply.
    YMessage other('zzzz');
    YMessage reply;
    YMessenger(nullptr, app).SendMessage(&other, &reply);
    EXPECT_NE(reply.what, uint32('done'));

    // A deferred request gets exactly one reply, when its owner sends it.
    YMessage later('get?');
    PropertySpecifier specifier = Specifier("later");
    later.AddData("target", kPropertyType, &specifier, sizeof specifier, true);
    YMessage deferredReply;
    // The send blocks until the reply comes, so it needs its own thread; deferredReply may be read
    // only after the join.
    std::thread asker([&] { YMessenger(nullptr, app).SendMessage(&later, &deferredReply); });
    // 'rply' must not overtake the request, so it is sent only once the handler holds one.
    ASSERT_TRUE(verdan_test::wait_until([&] { return app->fHandler.fDeferred.HasMessage(); }, 10'000'000));
    YMessenger(nullptr, app).SendMessage('rply');
    asker.join();
    EXPECT_EQ(deferredReply.what, uint32('done'));
    int32 count = 0;
    type_code type;
    deferredReply.GetInfo("error", &type, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ErrorOf(deferredReply), int32(0xE1230042));

    // Quit is called with the looper locked. The application goes first because its handler points
    // into the window.
    app->Lock();
    app->Quit();
    window->Lock();
    window->Quit();
}

TEST(Scripting, RepliesAcrossTeams)
{
    const std::string portFile = verdan_test::root_path() + "/script-server-port";
    const team_id team = verdan_test::start_team(verdan_test::test_bin_path("ide_script_server"), {portFile});
    ASSERT_GE(team, 0);
    // The server writes a temporary file and renames it, so a file that has content holds the
    // whole port number.
    ASSERT_TRUE(verdan_test::wait_until([&] { return !verdan_test::read_file(portFile).empty(); }, 20'000'000));
    const port_id port = port_id(std::atoi(verdan_test::read_file(portFile).c_str()));
    CheckScripting(YMessenger(team, port));
    // The server's main loops forever after writing the port, so it has to be stopped from here.
    verdan_test::stop_team(team);
}
