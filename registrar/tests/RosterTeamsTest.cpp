// The roster across real teams: registration, launching by signature, type
// and file, the launch modes, deferred look-ups, the task bar's notices,
// activation, broadcasts, and teams and launches that die.

#include "RegistrarTestSupport.h"

#include "AppDefs.h"
#include "AppFileInfo.h"
#include "Entry.h"
#include "File.h"
#include "Mime.h"
#include "MimeType.h"
#include "NodeInfo.h"
#include "YList.h"
#include "YRoster.h"

#include <csignal>
#include <filesystem>
#include <thread>

using namespace registrar_test;

namespace {

constexpr const char* kMultiple = "application/x-vnd.verdan-test-multiple";
constexpr const char* kSingle = "application/x-vnd.verdan-test-single";

class RosterTeamsTest : public RegistrarTest {
protected:
    // Copies a test application into the system and types it, so that the
    // MIME database knows it (and queries find it).
    std::string Install(const std::string& name)
    {
        // The folder lies in the test's own system root, so the copy and the type written to it
        // leave the built program untouched.
        std::string folder = verdan_test::system_path("/boot/home/apps");
        std::filesystem::create_directories(folder);
        std::string path = folder + "/" + name;
        // Overwriting lets a test install the same name twice, as LaunchModes does when both of
        // its programs are the same file.
        std::filesystem::copy_file(AppPath(name), path, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(update_mime_info(path.c_str(), false, true, false), Y_OK);
        return path;
    }
    // For teams that the roster or start_team started: unlike StartApp, those do not enter
    // themselves in fTeams, and TearDown stops only what is listed there. It may be called with
    // the -1 of a failed launch.
    void Track(team_id team)
    {
        if (team >= 0)
            fTeams.push_back(team);
    }
};

std::vector<team_id> app_list(const char* signature = nullptr)
{
    YList teams;
    yeb_roster->GetAppList(signature, &teams);
    std::vector<team_id> result;
    // The team number is stored in the pointer value itself, so there is nothing behind an item to
    // read or to free.
    for (int32 i = 0; i < teams.CountItems(); i++)
        result.push_back((team_id)(intptr_t)teams.ItemAt(i));
    return result;
}

}   // namespace

TEST_F(RosterTeamsTest, AnApplicationRegistersWithItsFlagsAndLeavesWhenItQuits)
{
    team_id team = StartApp("roster_app_background");
    // StartApp returns once the team exists, which can be before the application has registered;
    // the queries below need the finished entry.
    ASSERT_TRUE(WaitRegistered(team));
    app_info info;
    ASSERT_EQ(yeb_roster->GetRunningAppInfo(team, &info), Y_OK);
    EXPECT_STREQ(info.signature, "application/x-vnd.verdan-test-background");
    EXPECT_EQ(info.flags, 5u);
    EXPECT_EQ(yeb_roster->TeamFor("application/x-vnd.verdan-test-background"), team);
    EXPECT_TRUE(yeb_roster->IsRunning("application/x-vnd.verdan-test-background"));
    std::string listed = Tool({"list"});
    // The tabs on both sides pin the whole field: "\t5\t" does not match flags such as 15 or 50.
    EXPECT_NE(listed.find(std::to_string(team) + "\tapplication/x-vnd.verdan-test-background\t5\t"), std::string::npos)
        << listed;
    // The registrar lists itself too, with flags 6. Its team number is left out of the search
    // because the test does not check it.
    EXPECT_NE(listed.find("\t" ROSTER_MIME_SIG "\t6\t"), std::string::npos) << listed;

    YMessenger(team, info.port).SendMessage(Y_QUIT_REQUESTED);
    // The log outlives the application, so its last line can still be read after the team has
    // gone. The roster entry is checked separately, as it may disappear a little later.
    ASSERT_TRUE(WaitForLog(team, "quit"));
    EXPECT_TRUE(WaitRegistered(team, false));
    EXPECT_EQ(yeb_roster->TeamFor("application/x-vnd.verdan-test-background"), -1);
}

TEST_F(RosterTeamsTest, LaunchBySignatureTypeAndFileGiveTheExactMessages)
{
    std::string app = Install("roster_app_multiple");
    // By signature, with arguments.
    const char* args[] = {"one", "two words"};
    team_id team = -1;
    ASSERT_EQ(yeb_roster->Launch(kMultiple, 2, args, &team), Y_OK);
    Track(team);
    ASSERT_TRUE(WaitForLog(team, "argv one two words"));
    // Waiting for "ready" first makes sure that both lines are in the log before the order is
    // judged by the first one.
    ASSERT_TRUE(WaitForLog(team, "ready"));
    EXPECT_EQ(Log(team)[0], "argv one two words");   // before ReadyToRun

    // By the MIME type of a document, and by the document itself.
    YMimeType docType("text/x-roster-document");
    ASSERT_EQ(docType.Install(), Y_OK);
    ASSERT_EQ(docType.SetPreferredApp(kMultiple), Y_OK);
    std::string document = verdan_test::system_path("/boot/home/letter");
    {
        // The inner block closes the document, with its content and type written, before the
        // roster is asked to open it.
        YFile file(document.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), Y_OK);
        file.Write("dear", 4);
        YNodeInfo node(&file);
        ASSERT_EQ(node.SetType("text/x-roster-document"), Y_OK);
    }
    team_id byType = -1;
    // Only a type is given here, so there is no document to hand over and the test waits just for
    // "ready". The launch by reference further down must also deliver the file.
    ASSERT_EQ(yeb_roster->Launch("text/x-roster-document", (YMessage*)nullptr, &byType), Y_OK);
    Track(byType);
    ASSERT_TRUE(WaitForLog(byType, "ready"));
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(document.c_str(), &ref), Y_OK);
    team_id byRef = -1;
    ASSERT_EQ(yeb_roster->Launch(&ref, (YMessage*)nullptr, &byRef), Y_OK);
    Track(byRef);
    ASSERT_TRUE(WaitForLog(byRef, "refs " + document));
    ASSERT_TRUE(WaitForLog(byRef, "ready"));
    // The document before ReadyToRun: a program that opens an empty window
    // there when it has none opens none beside the document.
    EXPECT_EQ(Log(byRef)[0], "refs " + document);

    // An '_ARG' message becomes the command line; the app's own file launches it.
    YMessage argv(Y_ARGV_RECEIVED);
    // The first string takes the place of the program's name and is dropped: "ignored", "--flag"
    // arrives as "argv --flag". The argument array of the first launch has no such leading entry,
    // and both of its strings arrive.
    argv.AddString("argv", "ignored");
    argv.AddString("argv", "--flag");
    entry_ref appRef;
    ASSERT_EQ(get_ref_for_path(app.c_str(), &appRef), Y_OK);
    team_id byApp = -1;
    ASSERT_EQ(yeb_roster->Launch(&appRef, &argv, &byApp), Y_OK);
    Track(byApp);
    ASSERT_TRUE(WaitForLog(byApp, "argv --flag"));

    entry_ref found;
    ASSERT_EQ(yeb_roster->FindApp(kMultiple, &found), Y_OK);
    // The signature and the document must both lead to the installed copy, not to the program in
    // the build folder that it was copied from.
    EXPECT_EQ(found, appRef);
    ASSERT_EQ(yeb_roster->FindApp(&ref, &found), Y_OK);
    EXPECT_EQ(found, appRef);
    EXPECT_EQ(yeb_roster->Launch("application/x-vnd.nobody-has-this"), Y_LAUNCH_FAILED_NO_PREFERRED_APP);
}

TEST_F(RosterTeamsTest, LaunchBySignatureFindsTheApplicationByQueryWithoutAHint)
{
    std::string app = Install("roster_app_multiple");
    // Install has just made the signature known to the MIME database. Taking away the hint and the
    // type leaves only the typed file itself, so the launch has to find that.
    YMimeType(kMultiple).SetAppHint(nullptr);
    YMimeType(kMultiple).Delete();
    team_id team = -1;
    ASSERT_EQ(yeb_roster->Launch(kMultiple, (YMessage*)nullptr, &team), Y_OK);
    Track(team);
    EXPECT_TRUE(WaitForLog(team, "ready"));
}

// A file given a type the MIME database does not know (a web server's name
// for a picture, kept on a download) opens in the program for the type of
// its contents; a file of a known type without a program stays unopened.
TEST_F(RosterTeamsTest, AFileOfAnUnknownTypeOpensInTheProgramForItsContents)
{
    std::string app = Install("roster_app_multiple");
    entry_ref appRef;
    ASSERT_EQ(get_ref_for_path(app.c_str(), &appRef), Y_OK);
    YMimeType picture("image/x-bmp");
    // The type may already be in the database of a fresh system, so it is installed only when
    // absent; the preferred application is set either way.
    if (!picture.IsInstalled())
        ASSERT_EQ(picture.Install(), Y_OK);
    ASSERT_EQ(picture.SetPreferredApp(kMultiple), Y_OK);
    YMimeType known("application/x-roster-no-program");
    ASSERT_EQ(known.Install(), Y_OK);
    // The whole test rests on this: were image/bmp known, the download would be judged by its own
    // type and never by its contents.
    ASSERT_FALSE(YMimeType("image/bmp").IsInstalled());

    // Uses EXPECT checks throughout, because the ASSERT macros return without a value and cannot
    // stand in a function that returns a reference.
    auto picture_typed = [](const char* name, const char* type) {
        std::string path = verdan_test::system_path(std::string("/boot/home/") + name);
        YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
        EXPECT_EQ(file.InitCheck(), Y_OK);
        // The head of a BMP file: the sniffer knows it by its "BM".
        char head[64] = {'B', 'M'};
        // Writes all 64 bytes: "BM" and 62 zeros, as the rest of the array is filled with zeros.
        file.Write(head, sizeof head);
        YNodeInfo node(&file);
        EXPECT_EQ(node.SetType(type), Y_OK);
        entry_ref ref;
        EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
        return ref;
    };
    // The path to follow is image/bmp, which is unknown, then the contents, which give
    // image/x-bmp, then that type's preferred application, the installed program.
    entry_ref download = picture_typed("photo.bmp", "image/bmp");
    entry_ref found;
    ASSERT_EQ(yeb_roster->FindApp(&download, &found), Y_OK);
    EXPECT_EQ(found, appRef);
    team_id team = -1;
    ASSERT_EQ(yeb_roster->Launch(&download, (YMessage*)nullptr, &team), Y_OK);
    Track(team);
    EXPECT_TRUE(WaitForLog(team, "refs " + verdan_test::system_path("/boot/home/photo.bmp")));

    // This file has the same "BM" head as the photo, so its contents would lead to a program. The
    // known type has to win, and with no program of its own the answer is an error.
    entry_ref other = picture_typed("kept", "application/x-roster-no-program");
    EXPECT_EQ(yeb_roster->FindApp(&other, &found), Y_LAUNCH_FAILED_NO_PREFERRED_APP);
    EXPECT_EQ(yeb_roster->Launch(&other), Y_LAUNCH_FAILED_NO_PREFERRED_APP);
}

TEST_F(RosterTeamsTest, LaunchModes)
{
    // The field refused says whether the second launch must be turned away in favour of the
    // instance already running.
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool refused;
    };
    const Case cases[] = {
        {"single: the same file again", "roster_app_single", "roster_app_single", true},
        {"multiple: the same file again", "roster_app_multiple", "roster_app_multiple", false},
        {"exclusive: another file, same signature", "roster_app_exclusive", "roster_app_exclusive2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry_ref first, second;
        // In the first two rows both names are equal, so the second Install writes the same file
        // again and both references name one entry. Only the exclusive row has two files. Both are
        // in place before anything is launched, so no running program is overwritten.
        std::string firstPath = Install(c.first), secondPath = Install(c.second);
        ASSERT_EQ(get_ref_for_path(firstPath.c_str(), &first), Y_OK);
        ASSERT_EQ(get_ref_for_path(secondPath.c_str(), &second), Y_OK);
        team_id a = -1, b = -1;
        ASSERT_EQ(yeb_roster->Launch(&first, 0, nullptr, &a), Y_OK);
        Track(a);
        // The first instance must be fully registered, so that the second launch meets a running
        // application and not one still starting.
        ASSERT_TRUE(WaitRegistered(a));
        const char* args[] = {"again"};
        status_t status = yeb_roster->Launch(&second, 1, args, &b);
        Track(b);
        if (c.refused) {
            EXPECT_EQ(status, Y_ALREADY_RUNNING);
            // A refused launch still reports a team, that of the running instance, and the
            // arguments go to it. Its log must therefore show "argv again".
            EXPECT_EQ(b, a);
            EXPECT_TRUE(WaitForLog(a, "argv again"));
        } else {
            EXPECT_EQ(status, Y_OK);
            EXPECT_NE(b, a);
            EXPECT_TRUE(WaitForLog(b, "argv again"));
        }
        // The teams are stopped within the loop because TearDown runs only after the last row. On
        // a refusal b equals a, and the check keeps one team from being stopped twice here.
        verdan_test::stop_team(a);
        if (b >= 0 && b != a)
            verdan_test::stop_team(b);
        EXPECT_TRUE(WaitRegistered(a, false));
    }
}

TEST_F(RosterTeamsTest, ADirectlyStartedSecondInstanceHandsOverItsCommandLine)
{
    team_id first = StartApp("roster_app_single");
    ASSERT_TRUE(WaitRegistered(first));
    team_id second = StartApp("roster_app_single", {"from", "second"});
    // The second instance is started past the roster, so it is the application itself that learns
    // of the first one while registering. It then ends with status 3, and its command line turns
    // up in the first one's log.
    ASSERT_TRUE(WaitForLog(second, "already-running"));
    status_t exitValue = 0;
    ASSERT_EQ(verdan_test::wait_team(second, 10000000, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 3);
    EXPECT_TRUE(WaitForLog(first, "argv from second"));
    // Comparing the whole list also shows that the second instance left no entry behind.
    EXPECT_EQ(app_list(kSingle), std::vector<team_id>{first});
}

TEST_F(RosterTeamsTest, DeferredLookupsAnswerOnceRegisteredOrMinusOneAfterRemoval)
{
    // An invented reference with no program behind it. The test plays both the launcher and the
    // application by sending the raw requests itself, which lets it stop between any two steps.
    entry_ref ref(1, 1, "pending-app");
    YMessage pre(ROSTER_PRE_REGISTER);
    pre.AddString("mime_sig", "application/x-vnd.pending");
    pre.AddInt32("flags", 1);
    pre.AddRef("ref", &ref);
    pre.AddInt32("port", -1);
    YMessage preReply;
    ASSERT_EQ(Ask(&pre, &preReply), Y_OK);
    int32 token = preReply.GetInt32("token", 0);
    // The token names this launch until it has a team; ROSTER_SET_APP and ROSTER_REMOVE_TOKEN
    // refer to it.
    ASSERT_GT(token, 0);
    EXPECT_FALSE(preReply.GetBool("running", true));

    // Three look-ups wait for the launch; the main handler keeps serving.
    YMessage bySignature(ROSTER_APP_INFO), team(ROSTER_TEAM_FOR), pending(ROSTER_PENDING_ENTRY);
    bySignature.AddString("mime_sig", "application/x-vnd.pending");
    team.AddString("mime_sig", "application/x-vnd.pending");
    // A real team and thread, so that the pulse check keeps the entry.
    team_id me = current_team();
    thread_id myThread = find_thread(nullptr);
    // Asks about a team that no entry has yet; the answer becomes possible once ROSTER_SET_APP
    // below ties this team to the token.
    pending.AddInt32("team", me);
    pending.AddRef("ref", &ref);
    YMessage infoReply, teamReply, pendingReply;
    // Each look-up needs a thread of its own, since sending with a reply blocks until the answer
    // comes. The threads write into local messages, which may be read only after the join.
    std::thread a([&] { Registrar().SendMessage(&bySignature, &infoReply); });
    std::thread b([&] { Registrar().SendMessage(&team, &teamReply); });
    std::thread c([&] { Registrar().SendMessage(&pending, &pendingReply); });
    // Gives the three threads time to get their requests to the registrar. The sync request must
    // then be answered while they are still waiting.
    snooze(300000);
    YMessage sync(ROSTER_SYNC), syncReply;
    EXPECT_EQ(Ask(&sync, &syncReply), Y_OK);

    YMessage set(ROSTER_SET_APP);
    set.AddInt32("token", token);
    set.AddInt32("team", me);
    set.AddInt32("thread", myThread);
    YMessage setReply;
    ASSERT_EQ(Ask(&set, &setReply), Y_OK);
    // The order of the joins is part of the test: the pending entry is answered as soon as the
    // team is set, while the other two look-ups need the completed registration with its port.
    c.join();
    EXPECT_STREQ(pendingReply.GetString("mime_sig", ""), "application/x-vnd.pending");
    YMessage complete(ROSTER_COMPLETE_REG);
    complete.AddInt32("team", me);
    complete.AddInt32("thread", myThread);
    // An invented port number that nothing opens here; it only has to come back in the answer to
    // the first look-up.
    complete.AddInt32("port", 77);
    YMessage completeReply;
    ASSERT_EQ(Ask(&complete, &completeReply), Y_OK);
    a.join();
    b.join();
    EXPECT_EQ(infoReply.GetInt32("team", 0), me);
    EXPECT_EQ(infoReply.GetInt32("port", 0), 77);
    EXPECT_EQ(teamReply.GetInt32("result", 0), me);

    // A launch that goes away: the waiting look-up answers -1.
    YMessage pre2(ROSTER_PRE_REGISTER);
    pre2.AddString("mime_sig", "application/x-vnd.gone");
    pre2.AddInt32("flags", 1);
    pre2.AddRef("ref", &ref);
    pre2.AddInt32("port", -1);
    // The reply message is used again, so from here on preReply holds the token of the second
    // launch.
    ASSERT_EQ(Ask(&pre2, &preReply), Y_OK);
    YMessage gone(ROSTER_APP_INFO), goneReply;
    gone.AddString("mime_sig", "application/x-vnd.gone");
    std::thread d([&] { Registrar().SendMessage(&gone, &goneReply); });
    snooze(200000);
    YMessage remove(ROSTER_REMOVE_TOKEN), removeReply;
    remove.AddInt32("token", preReply.GetInt32("token", 0));
    ASSERT_EQ(Ask(&remove, &removeReply), Y_OK);
    d.join();
    // The default 0 differs from the expected -1, so an answer without the field fails as well.
    EXPECT_EQ(goneReply.GetInt32("error", 0), -1);
}

TEST_F(RosterTeamsTest, TaskBarHearsAndApplicationsAreActivated)
{
    team_id bar = StartApp("roster_app_taskbar");
    // The task bar has to be registered before the application starts, or it would not be there to
    // hear the notice of its arrival.
    ASSERT_TRUE(WaitRegistered(bar));
    team_id app = StartApp("roster_app_multiple");
    ASSERT_TRUE(WaitRegistered(app));
    std::string id = std::to_string(app);
    ASSERT_TRUE(WaitForLog(bar, "notice BRAS team=" + id + " sig=" + kMultiple));

    ASSERT_EQ(yeb_roster->ActivateApp(app), Y_OK);
    EXPECT_TRUE(WaitForLog(app, "active 1"));
    EXPECT_TRUE(WaitForLog(bar, "notice BRAW team=" + id + " sig=" + kMultiple));
    app_info active;
    ASSERT_EQ(yeb_roster->GetActiveAppInfo(&active), Y_OK);
    EXPECT_EQ(active.team, app);
    // Activating the bar must also tell the application that it has lost its place, hence the
    // "active 0" in its log.
    ASSERT_EQ(yeb_roster->ActivateApp(bar), Y_OK);
    EXPECT_TRUE(WaitForLog(app, "active 0"));
    // Sent as a raw request because the answer carries the result that is checked. The default
    // true makes a missing field fail.
    YMessage again(ROSTER_ACTIVATE), againReply;
    again.AddInt32("team", bar);
    ASSERT_EQ(Ask(&again, &againReply), Y_OK);
    EXPECT_FALSE(againReply.GetBool("result", true));   // already active

    // 123: the registrar activates through the roster client on its own
    // looper, which must not wait for itself.
    YMessage viaRegistrar(ROSTER_ACTIVATE_APP), viaReply;
    viaRegistrar.AddInt32("team", app);
    ASSERT_EQ(Ask(&viaRegistrar, &viaReply), Y_OK);
    EXPECT_EQ(viaReply.GetInt32("error", 1), Y_OK);
    // The log already holds "active 1" from the first activation, so WaitForLog would succeed at
    // once. Only the last line shows that the application became active again after its "active
    // 0".
    EXPECT_TRUE(verdan_test::wait_until([&] {
        std::vector<std::string> lines = Log(app);
        return !lines.empty() && lines.back() == "active 1";
    }, 10000000));

    verdan_test::stop_team(app);   // killed: the pulse check removes it
    // A killed application cannot sign off, so the notice comes only after the registrar has found
    // the team gone; the wait is therefore twice the usual ten seconds.
    EXPECT_TRUE(WaitForLog(bar, "notice BRAQ team=" + id, 20000000));
    EXPECT_TRUE(WaitRegistered(app, false));
}

TEST_F(RosterTeamsTest, BroadcastsAndTheVisibleFlagReachEveryApplication)
{
    team_id a = StartApp("roster_app_multiple");
    team_id b = StartApp("roster_app_background");
    ASSERT_TRUE(WaitRegistered(a));
    ASSERT_TRUE(WaitRegistered(b));
    YMessage hello('bcst');
    ASSERT_EQ(yeb_roster->Broadcast(&hello), Y_OK);
    EXPECT_TRUE(WaitForLog(a, "message bcst"));
    EXPECT_TRUE(WaitForLog(b, "message bcst"));
    // The test flips whatever state it finds, so it does not depend on the flag's starting value:
    // from true it expects "visible 0", from false "visible 1".
    bool before = yeb_roster->IsVisible();
    yeb_roster->SetVisible(!before);
    std::string line = std::string("visible ") + (!before ? "1" : "0");
    EXPECT_TRUE(WaitForLog(a, line));
    EXPECT_TRUE(WaitForLog(b, line));
    EXPECT_EQ(yeb_roster->IsVisible(), !before);
}

TEST_F(RosterTeamsTest, ALaunchThatNeverStartsIsDroppedAndItsLookupsAnswer)
{
    entry_ref ref(1, 1, "crashed-app");
    YMessage pre(ROSTER_PRE_REGISTER);
    pre.AddString("mime_sig", "application/x-vnd.crashed");
    pre.AddInt32("flags", 0);
    pre.AddRef("ref", &ref);
    pre.AddInt32("port", -1);
    YMessage reply;
    ASSERT_EQ(Ask(&pre, &reply), Y_OK);
    YMessage lookup(ROSTER_TEAM_FOR), lookupReply;
    lookup.AddRef("ref", &ref);
    // Asks by file and not by signature. The test sets no limit of its own, so the join below
    // lasts until the registrar drops the launch and answers.
    std::thread waiting([&] { Registrar().SendMessage(&lookup, &lookupReply); });
    // Dropped ten seconds after 110 at the next pulse check.
    waiting.join();
    EXPECT_EQ(lookupReply.GetInt32("result", 0), -1);
    // A new single launch of the same file is no longer refused.
    ASSERT_EQ(Ask(&pre, &reply), Y_OK);
    EXPECT_FALSE(reply.GetBool("running", true));
}

TEST_F(RosterTeamsTest, RestartRequestAsTheInstallerSendsIt)
{
    // By default SIGHUP ends a process, so it has to be ignored before the restart request goes
    // out. The setting stays in force for the rest of this test program.
    signal(SIGHUP, SIG_IGN);   // this test's own team is asked last, by signal
    team_id app = StartApp("roster_app_multiple");
    ASSERT_TRUE(WaitRegistered(app));
    // Reaches the registrar by its signature, as another program would, and not through the
    // fixture's look-up of the port.
    YMessenger registrar(ROSTER_MIME_SIG);
    ASSERT_TRUE(registrar.IsValid());
    ASSERT_EQ(registrar.SendMessage(ROSTER_RESTART), Y_OK);
    EXPECT_TRUE(WaitForLog(app, "quit-requested 1"));
    EXPECT_TRUE(WaitForLog(app, "quit"));
    EXPECT_TRUE(WaitRegistered(app, false));
}

TEST_F(RosterTeamsTest, AnApplicationInstalledAsALinkIsTypedLaunchedAndQuitAsItsFile)
{
    // An installed program: a link in the root to a file outside it.
    std::string outside = verdan_test::root_path() + "-build";
    // The folder lies beside the system root and not in it, so clearing the root does not remove
    // it; the last line of the test does that.
    std::filesystem::create_directories(outside);
    std::string file = outside + "/roster_app_multiple";
    std::filesystem::copy_file(AppPath("roster_app_multiple"), file, std::filesystem::copy_options::overwrite_existing);
    std::string folder = verdan_test::system_path("/boot/apps/Multiple");
    std::filesystem::create_directories(folder);
    std::string link = folder + "/roster_app_multiple";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    // The file is typed under its real path, but the application is made known through the link.
    // The hint must then name the link, as compared below.
    ASSERT_EQ(update_mime_info(file.c_str(), false, true, false), Y_OK);
    ASSERT_EQ(create_app_meta_mime(link.c_str(), false, true, true), Y_OK);
    entry_ref hint, linkRef, fileRef;
    ASSERT_EQ(YMimeType(kMultiple).GetAppHint(&hint), Y_OK);
    ASSERT_EQ(get_ref_for_path(link.c_str(), &linkRef), Y_OK);
    EXPECT_EQ(hint, linkRef);

    team_id team = -1;
    ASSERT_EQ(yeb_roster->Launch(kMultiple, (YMessage*)nullptr, &team), Y_OK);
    Track(team);
    ASSERT_TRUE(WaitForLog(team, "ready"));
    app_info info;
    ASSERT_EQ(yeb_roster->GetAppInfo(kMultiple, &info), Y_OK);
    EXPECT_EQ(info.team, team);
    ASSERT_EQ(get_ref_for_path(file.c_str(), &fileRef), Y_OK);
    // The two references differ on purpose: the database leads to the link, while the roster lists
    // the running team under the file the link points to.
    EXPECT_EQ(info.ref, fileRef);
    ASSERT_EQ(YMessenger(kMultiple).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    EXPECT_TRUE(WaitForLog(team, "quit"));
    EXPECT_TRUE(WaitRegistered(team, false));
    std::filesystem::remove_all(outside);
}

TEST_F(RosterTeamsTest, ARunningProgramIsTypedAndAnEndedInstanceKeepsNoNewOneOut)
{
    // Started from its file before it was ever typed.
    std::string path = verdan_test::system_path("/boot/home/exclusive");
    std::filesystem::copy_file(AppPath("roster_app_exclusive"), path);
    // Started by its path because StartApp would run the program from the build folder. It is
    // tracked by hand for the same reason.
    team_id first = verdan_test::start_team(path);
    Track(first);
    ASSERT_TRUE(WaitRegistered(first));
    ASSERT_EQ(update_mime_info(path.c_str(), false, true, false), Y_OK);
    YNode node(path.c_str());
    YNodeInfo nodeInfo(&node);
    // Starts as an empty string, so the comparison below cannot pass on leftover bytes.
    char type[Y_MIME_TYPE_LENGTH] = "";
    ASSERT_EQ(nodeInfo.GetType(type), Y_OK);
    EXPECT_STREQ(type, Y_APP_MIME_TYPE);

    // The exclusive application ends and is started again at once: the new
    // instance registers, though the registrar's pulse has not yet seen the
    // first one go.
    verdan_test::stop_team(first);
    // LaunchModes waits for the stopped team to leave the list before it goes on. Doing so here
    // would remove the very overlap that this test is about.
    team_id second = verdan_test::start_team(path);
    Track(second);
    EXPECT_TRUE(WaitRegistered(second));
}

TEST_F(RosterTeamsTest, TheIconsOfAnApplicationsResourcesReachItsFileAndSignature)
{
    std::string app = Install("roster_app_single");
    YFile file(app.c_str(), Y_READ_ONLY);
    YAppFileInfo info(&file);
    // Both buffers start as zeros, so an icon that was never filled in differs from the expected
    // bytes.
    uint8 large[Y_LARGE_ICON_BYTES] = {};
    uint8 mini[Y_MINI_ICON_BYTES] = {};
    ASSERT_EQ(info.GetIcon(large, Y_LARGE_ICON), Y_OK);
    ASSERT_EQ(info.GetIcon(mini, Y_MINI_ICON), Y_OK);
    // The program's icons consist of the one byte '?' throughout, so comparing the full length
    // shows that each icon arrived whole, in its own size.
    EXPECT_EQ(std::string((const char*)large, sizeof(large)), std::string(sizeof(large), '?'));
    EXPECT_EQ(std::string((const char*)mini, sizeof(mini)), std::string(sizeof(mini), '?'));
    uint8 typeIcon[Y_LARGE_ICON_BYTES] = {};
    // The same large icon must also be stored with the signature's type, where it can be had
    // without opening the application's file.
    ASSERT_EQ(YMimeType(kSingle).GetIcon(typeIcon, Y_LARGE_ICON), Y_OK);
    EXPECT_EQ(std::string((const char*)typeIcon, sizeof(typeIcon)), std::string(sizeof(typeIcon), '?'));
}
