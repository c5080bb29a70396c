// Which handler answers which request, and malformed requests from any team.

#include "RegistrarTestSupport.h"

#include "AppDefs.h"

using namespace registrar_test;

namespace {

class RoutingTest : public RegistrarTest {};

}   // namespace

TEST_F(RoutingTest, EachRequestReachesItsHandlerAndTheAnswerComesBack)
{
    struct Case {
        uint32 what;
        uint32 answer;        // what of the answer
        int32 error;          // its "error" (when it has one)
        const char* field;    // a field the answer carries, or null
    };
    const Case cases[] = {
        {CLIPBOARD_FIND, CLIPBOARD_REPLY, Y_NAME_NOT_FOUND, nullptr},   // no "name": the look-up's status
        {CLIPBOARD_READ, ROSTER_REPLY, Y_BAD_VALUE, nullptr},      // not through the clipboard's messenger
        {179, ROSTER_REPLY, Y_BAD_VALUE, nullptr},
        {MIME_GET_WORKER, MIME_REPLY, 0, "messenger"},
        {MIME_LAST_REQUEST, Y_MESSAGE_NOT_UNDERSTOOD, 0, nullptr}, // the MIME worker has no use for 220
        {221, ROSTER_REPLY, Y_BAD_VALUE, nullptr},
        {Y_QUIT_REQUESTED, ROSTER_REPLY, Y_BAD_VALUE, nullptr},
        {ROSTER_SYNC, ROSTER_REPLY, 0, nullptr},
        {ROSTER_GET_VISIBLE, ROSTER_REPLY, 0, "visible"},
        {ROSTER_APP_LIST, ROSTER_REPLY, 0, "items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.what);
        YMessage request(c.what);
        YMessage reply;
        ASSERT_EQ(Ask(&request, &reply), Y_OK);
        EXPECT_EQ(reply.what, c.answer);
        if (reply.HasData("error")) {
            EXPECT_EQ(reply.GetInt32("error", 1), c.error);
        }
        if (c.field != nullptr) {
            EXPECT_TRUE(reply.HasData(c.field)) << c.field;
        }
    }
    // The quit request did not end the registrar.
    YMessage sync(ROSTER_SYNC);
    YMessage reply;
    EXPECT_EQ(Ask(&sync, &reply), Y_OK);
}

TEST_F(RoutingTest, MalformedRequestsGetAnErrorAndNoCrash)
{
    std::string longSignature = "application/" + std::string(240, 'x');
    struct Case {
        const char* name;
        YMessage request;
        int32 error;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, YMessage request, int32 error) { cases.push_back({name, request, error}); };
    {
        YMessage m(ROSTER_PRE_REGISTER);
        m.AddString("mime_sig", "application/x-a");
        add("110 without its other fields", m, Y_BAD_VALUE);
    }
    {
        YMessage m(ROSTER_ADD_APP);
        m.AddString("mime_sig", "application/x-a");
        m.AddString("flags", "one");
        m.AddInt32("team", 1);
        m.AddInt32("thread", 1);
        m.AddInt32("port", 1);
        m.AddBool("full_reg", true);
        m.AddFlatRef("ref", 1, 1, "x");
        add("111 with flags of the wrong type", m, Y_BAD_VALUE);
    }
    {
        YMessage m(ROSTER_APP_INFO);
        m.AddString("mime_sig", longSignature.c_str());
        add("118 with a signature over 239 characters", m, Y_BAD_VALUE);
    }
    {
        YMessage m(ROSTER_TEAM_FOR);
        m.AddString("mime_sig", longSignature.c_str());
        add("116 with a signature over 239 characters", m, Y_BAD_VALUE);
    }
    {
        YMessage m(ROSTER_APP_INFO);
        m.AddInt32("team", 999999);
        add("118 for an absent team", m, Y_BAD_TEAM_ID);
    }
    {
        YMessage m(ROSTER_APP_INFO);
        m.AddString("mime_sig", "application/x-absent");
        add("118 for an absent signature", m, -1);
    }
    {
        YMessage m(ROSTER_REMOVE_APP);
        m.AddInt32("team", 999999);
        add("112 for an absent team", m, Y_BAD_TEAM_ID);
    }
    {
        YMessage m(ROSTER_BROADCAST);
        add("122 without a message", m, Y_NAME_NOT_FOUND);
    }
    {
        YMessage m(ROSTER_PENDING_ENTRY);
        m.AddInt32("team", 5);
        m.AddData("ref", Y_REF_TYPE, "\x01\x02", 2);
        add("113 with a broken ref", m, Y_BAD_VALUE);
    }
    {
        YMessage m(ROSTER_ACTIVATE);
        add("120 without a team", m, Y_BAD_VALUE);
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        YMessage reply;
        ASSERT_EQ(Ask(&c.request, &reply), Y_OK);
        EXPECT_EQ(reply.what, (uint32)ROSTER_REPLY);
        EXPECT_EQ(reply.GetInt32("error", 1), c.error);
    }
    YMessage team(ROSTER_TEAM_FOR);
    team.AddString("mime_sig", "application/x-absent");
    YMessage reply;
    ASSERT_EQ(Ask(&team, &reply), Y_OK);
    EXPECT_EQ(reply.GetInt32("result", 0), -1);
}
