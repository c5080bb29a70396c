// The search over many files, through the find window's model, against real
// files and grep -F. A fake application opens files into in-memory text
// views (as the application's text windows would) and releases "SemID".

#include "MessageRecords.h"
#include "TextRoutines.h"
#include "VFindWindow.h"
#include "VIDETextView.h"
#include "VMessageWindow.h"
#include "VProjectLine.h"
#include "VProjectView.h"
#include "tests/ProjectTestSupport.h"

#include "Entry.h"
#include "Path.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// In microseconds, so 30 seconds. It only bounds the waits below: a search that hangs makes a test
// fail instead of holding up the whole run.
constexpr bigtime_t kWait = 30'000'000;

// Binary mode keeps CR LF pairs as they are on disk. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates a file that is already there, which a test uses to change a closed file between two
// searches. The stream closes on return, so grep and the search see the whole text.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Gives an empty string when the entry has no path. The result is the key of the fake's windows
// and is compared with paths built from the test folder, so both must have the same form.
std::string PathOf(const entry_ref& ref)
{
    YEntry entry(&ref);
    YPath path;
    entry.GetPath(&path);
    return path.Path() != nullptr ? path.Path() : "";
}

// EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void. After
// a failure the ref goes back to the caller as it is.
entry_ref RefOf(const std::string& path)
{
    entry_ref ref;
    EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK) << path;
    return ref;
}

// The application and its text windows.
class FakeApplication : public VFindWindowHost {
public:
    // What one 'OpFi' message asked for. Without a "Token" the token stays zeroed and hasToken
    // false; without a "SemID" the semaphore stays -1, which tells the worker that nobody waits
    // for the window.
    struct Request {
        std::string path;
        bool hasToken = false;
        TokenRec token{};
        sem_id semaphore = -1;
    };

    FakeApplication() : fWorker([this] { Serve(); }) {}
    // fQuit is set under the queue's lock so that the worker cannot miss the notification between
    // testing its condition and going to sleep. Requests still queued are served before the worker
    // ends, and the join keeps the members alive until then.
    ~FakeApplication() override
    {
        {
            std::lock_guard lock(fQueueLock);
            fQuit = true;
        }
        fQueueChanged.notify_all();
        fWorker.join();
    }

    // A text window showing the file, as if the user had opened it.
    VIDETextView* OpenWindow(const std::string& path)
    {
        // The pointer stays good until the fake is destroyed, since windows are never taken out of
        // the map. The window's own lock is not taken.
        std::lock_guard lock(fWindowsLock);
        return OpenLocked(path);
    }

    // Returns the view with its window locked, or null for a file without a window. A non-null
    // result must be given back through UnlockTextWindow on the same thread, because a std::mutex
    // may only be unlocked by the thread that locked it. fVisits counts each call, for open and
    // closed files alike.
    VIDETextView* LockTextWindow(const entry_ref& ref) override
    {
        ++fVisits;
        if (fBlockVisits) {
            // The gate works in two steps: fBlocked tells WaitBlocked that a visit has arrived,
            // then the visit sleeps until BlockVisits(false). Both sides share one condition
            // variable. Waiting gives up fGateLock, so the test can look at the flag meanwhile.
            std::unique_lock lock(fGateLock);
            fBlocked = true;
            fGateChanged.notify_all();
            fGateChanged.wait(lock, [this] { return !fBlockVisits; });
        }
        const std::string path = PathOf(ref);
        Window* window = nullptr;
        {
            // The map's lock covers only the lookup. Holding it while waiting for the window's
            // lock would deadlock, since UnlockTextWindow needs the map's lock before it can
            // release the window.
            std::lock_guard lock(fWindowsLock);
            auto it = fWindows.find(path);
            if (it != fWindows.end())
                window = it->second.get();
        }
        if (window == nullptr)
            return nullptr;
        window->lock.lock();
        return &window->view;
    }

    void UnlockTextWindow(VIDETextView* view, bool activate) override
    {
        // The caller hands back only the view, so its window is found by address. A view that
        // belongs to no window is ignored. The activated path is noted before the window is
        // released.
        std::lock_guard lock(fWindowsLock);
        for (auto& [path, window] : fWindows) {
            if (&window->view == view) {
                if (activate)
                    fActivated = path;
                window->lock.unlock();
            }
        }
    }

    void SendToApplication(YMessage* message) override
    {
        // Messages other than 'OpFi', and those without a ref, leave no trace. The call returns
        // before the file is open; a sender that needs the window waits on the semaphore it sent
        // along.
        if (message->what != 'OpFi')
            return;
        Request request;
        entry_ref ref;
        if (message->FindRef("refs", &ref) != Y_OK)
            return;
        request.path = PathOf(ref);
        const void* data;
        ssize_t size;
        // Only data of exactly a TokenRec's size is taken. It is copied into the request because
        // the worker reads it after this call has returned, when the message may be gone.
        if (message->FindData("Token", kTokenType, &data, &size) == Y_OK && size == sizeof(TokenRec)) {
            request.hasToken = true;
            std::memcpy(&request.token, data, sizeof(TokenRec));
        }
        int32 semaphore;
        if (message->FindInt32("SemID", &semaphore) == Y_OK)
            request.semaphore = semaphore;
        // Both lists grow under one lock. A test that sees the request in Requests() and then
        // finds QueueServed() true therefore knows that this request was handled.
        std::lock_guard lock(fQueueLock);
        fRequests.push_back(request);
        fQueue.push_back(request);
        fQueueChanged.notify_all();
    }

    void Beep() override { ++fBeeps; }
    void ShowAlert(const char* text) override
    {
        // The text is copied into a string, so it outlives the caller's buffer. Alerts share the
        // queue's lock.
        std::lock_guard lock(fQueueLock);
        fAlerts.push_back(text);
    }

    // Returns a copy, so a test can look through it while the worker and the search go on.
    // Requests are never removed: the count covers the whole test, and an unchanged count means
    // that no new file was asked for.
    std::vector<Request> Requests()
    {
        std::lock_guard lock(fQueueLock);
        return fRequests;
    }
    std::vector<std::string> Alerts()
    {
        std::lock_guard lock(fQueueLock);
        return fAlerts;
    }
    // An empty queue is not enough: the worker takes a request out before it opens the window.
    // fServing covers that gap.
    bool QueueServed()
    {
        std::lock_guard lock(fQueueLock);
        return fQueue.empty() && !fServing;
    }
    // The marker tells a file that was never opened from one that is open and empty. The text has
    // the line ends as converted on opening, so a CR LF file shows LF only.
    std::string WindowText(const std::string& path)
    {
        std::lock_guard lock(fWindowsLock);
        auto it = fWindows.find(path);
        return it == fWindows.end() ? std::string("<not open>")
                                    : std::string(it->second->view.Text(), size_t(it->second->view.TextLength()));
    }
    std::set<std::string> OpenPaths()
    {
        std::lock_guard lock(fWindowsLock);
        std::set<std::string> paths;
        for (auto& [path, window] : fWindows)
            paths.insert(path);
        return paths;
    }
    // Opening the gate also clears fBlocked, so a later WaitBlocked has to see a new visit and not
    // the old one.
    void BlockVisits(bool on)
    {
        std::lock_guard lock(fGateLock);
        fBlockVisits = on;
        if (!on)
            fBlocked = false;
        fGateChanged.notify_all();
    }
    // True once a visit is held at the gate, where it stays until BlockVisits(false). False after
    // 30 seconds without one.
    bool WaitBlocked()
    {
        std::unique_lock lock(fGateLock);
        return fGateChanged.wait_for(lock, std::chrono::seconds(30), [this] { return fBlocked; });
    }

    std::atomic<int> fBeeps{0};
    std::atomic<int> fVisits{0};
    // When false, the worker still opens the file but keeps quiet about it, so the sender waits
    // until the test releases the semaphore, the search is stopped or its own timeout ends the
    // wait.
    std::atomic<bool> fReleaseSemaphores{true};
    // The path of the last window unlocked with activate set; empty while there was none.
    std::string fActivated;

private:
    // Held through a unique_ptr because a mutex cannot be moved, and so that the addresses handed
    // out stay the same. The lock is held from LockTextWindow to UnlockTextWindow.
    struct Window {
        VIDETextView view;
        std::mutex lock;
    };

    // The caller must hold fWindowsLock. A file that is already open keeps its view with edits and
    // selection; the disk is read only the first time.
    VIDETextView* OpenLocked(const std::string& path)
    {
        // For a new path the subscript puts an empty pointer into the map, which the next test
        // takes as "not open yet".
        auto& window = fWindows[path];
        if (!window) {
            window = std::make_unique<Window>();
            std::string text = ReadFile(path);
            int64 length = int64(text.size());
            // GetLineEndKind gets no length and needs the terminating NUL to find the end. The
            // length was taken before, so the NUL does not become part of the text.
            text.push_back('\0');
            const int32 kind = GetLineEndKind(text.data());
            // Converts in place and may shorten the text: "a\r\nb" goes from 4 bytes to 3. SetText
            // must use the length left here, not the size of the string.
            ConvertLineEnds(text.data(), &length, kind);
            window->view.SetText(text.data(), int32(length));
        }
        return &window->view;
    }

    // The worker's loop: it takes one request at a time, opens its window, selects the token if
    // there is one and then releases the semaphore.
    void Serve()
    {
        std::unique_lock lock(fQueueLock);
        for (;;) {
            fQueueChanged.wait(lock, [this] { return fQuit || !fQueue.empty(); });
            // The wait ends with an empty queue only when fQuit is set, so this is the way out,
            // after the remaining requests have been served.
            if (fQueue.empty())
                return;
            Request request = fQueue.front();
            fQueue.pop_front();
            // Set before the lock is given up; otherwise QueueServed could see an empty queue and
            // an idle worker while the window is still to be opened.
            fServing = true;
            lock.unlock();
            {
                std::lock_guard windows(fWindowsLock);
                VIDETextView* view = OpenLocked(request.path);
                // Leaves the selection on the occurrence found. The next Find in this file, now
                // open, goes on from there.
                if (request.hasToken)
                    view->Select(request.token.offset, request.token.offset + request.token.length);
            }
            // Released only after the window is in the map, so that the waiting search finds it
            // when it asks for it. fServing is still set here, so the queue does not count as
            // served yet.
            if (request.semaphore >= 0 && fReleaseSemaphores)
                release_sem(request.semaphore);
            lock.lock();
            fServing = false;
        }
    }

    // Guards the map and the writing of fActivated. It may be taken while a window's lock is held,
    // as UnlockTextWindow does, so never wait for a window's lock while holding it.
    std::mutex fWindowsLock;
    std::map<std::string, std::unique_ptr<Window>> fWindows;
    // Guards the queue, the recorded requests and alerts, fServing and fQuit.
    std::mutex fQueueLock;
    std::condition_variable fQueueChanged;
    std::deque<Request> fQueue;
    std::vector<Request> fRequests;
    std::vector<std::string> fAlerts;
    bool fServing = false;
    bool fQuit = false;
    std::mutex fGateLock;
    std::condition_variable fGateChanged;
    bool fBlockVisits = false;
    bool fBlocked = false;
    // Declared last, so that the locks, the queue and the flags exist before the thread starts to
    // run Serve.
    std::thread fWorker;
};

// Each test gets a folder, an application and a find window of its own, but the message window is
// shared by the whole process. Actions are started on the test's thread, the search runs on its
// own, and WaitDone brings them together before anything is compared.
class MultiFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Numbers the folders, so that a dropped folder never brings in files of an earlier test.
        static int counter = 0;
        fFolder = verdan_test::root_path() + "/multifind" + std::to_string(++counter);
        fs::create_directories(fFolder);
        // Made once and not kept here: from now on it is reached through Shared().
        if (VMessageWindow::Shared() == nullptr)
            new VMessageWindow;
        // Records left by an earlier test would be counted by Records().
        VMessageWindow::ClearMessages(kAllMessages, true);
        fWindow = std::make_unique<VFindWindow>(&fApp);
        fWindow->SetMultiFileMode(true);
    }

    void TearDown() override { fWindow.reset(); }

    // The name may contain folders, as in "sub/deep.c"; they are created. Returns the full path,
    // ready for Drop.
    std::string Add(const std::string& name, const std::string& text)
    {
        const std::string path = fFolder + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        WriteFile(path, text);
        return path;
    }

    // Puts the files into one message, as a single drop. The result of AddRefs is ignored, since
    // some tests drop things that add nothing.
    void Drop(const std::vector<std::string>& paths)
    {
        YMessage drop('DATA');
        for (const std::string& path : paths) {
            entry_ref ref = RefOf(path);
            drop.AddRef("refs", &ref);
        }
        fWindow->AddRefs(&drop);
    }

    // The names from top to bottom. The list is ordered by name, not by the order of the drops,
    // which matters wherever a test uses a line's index.
    std::vector<std::string> ListNames()
    {
        std::vector<std::string> names;
        for (int32 i = 0; i < fWindow->FileList().CountLines(); i++)
            names.push_back(fWindow->FileList().FileAt(i)->Name());
        return names;
    }

    // Sets batch and direction on every call, so an earlier call's values do not linger.
    // ignoreCase, wrap and stopAtEndOfFile stay as they are.
    void Settings(const char* find, bool batch = false, bool forward = true)
    {
        fWindow->SetSearchString(find);
        fWindow->Settings().batch = batch;
        fWindow->Settings().forward = forward;
    }

    // Runs one search from the Find button and waits until it has ended.
    void Find()
    {
        // A failed ASSERT leaves only this helper: the wait is skipped but the calling test goes
        // on.
        ASSERT_TRUE(fWindow->StartMultiFind());
        WaitDone();
    }

    // The order matters. It is the search that sends requests, so only after its threads have
    // ended is an empty queue final; looked at first, it could be empty just before a request
    // arrives.
    void WaitDone()
    {
        ASSERT_TRUE(fWindow->Finder().WaitForThreads(kWait));
        ASSERT_TRUE(verdan_test::wait_until([this] { return fApp.QueueServed(); }, kWait));
    }

    std::vector<VMessageWindow::Item> Records()
    {
        // No record here has this kind, so nothing is removed. The call is made for its wait, so
        // that records sent earlier have arrived before they are read.
        VMessageWindow::ClearMessages(kAllMessages + 100, true);   // a round trip
        return VMessageWindow::Shared()->AllItems();
    }

    std::string fFolder;
    FakeApplication fApp;
    // Holds a pointer to fApp and is declared after it, so the window also goes first if TearDown
    // has not dropped it.
    std::unique_ptr<VFindWindow> fWindow;
};

// LF and CR LF files, repeated and adjacent occurrences, a file without
// any, a file of no kind and a subfolder a dropped folder does not bring in.
TEST_F(MultiFind, BatchAndReplaceAllAgreeWithGrep)
{
    Add("alpha.c", "int needle = 1;\n/* needle needle */\nint other;\nNEEDLE\n");
    Add("beta.h", "#define X 1\r\nneedle here\r\n\r\nand needleneedle\r\n");
    Add("gamma.cpp", "nothing to see\nhere at all\n");
    // Ends without a line end, so the last hit touches the end of the file. "aaaa" holds two
    // separate "aa"; a search that moved on by one byte would report three.
    Add("delta.c", "aaaa\nneedle");
    Add("sub/deep.c", "needle in a subfolder\n");
    Add("notes", "needle in a file of no kind\n");
    entry_ref folder = RefOf(fFolder);
    YMessage drop('DATA');
    drop.AddRef("refs", &folder);
    ASSERT_TRUE(fWindow->AddRefs(&drop));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"alpha.c", "beta.h", "delta.c", "gamma.cpp"}));

    struct Case {
        const char* find;
        bool ignoreCase;
        const char* grepFlags;
    };
    for (const Case& c : {Case{"needle", false, "-F"}, Case{"NeEdLe", true, "-F -i"}, Case{"aa", false, "-F"}}) {
        SCOPED_TRACE(c.find);
        VMessageWindow::ClearMessages(kAllMessages, true);
        Settings(c.find, true);
        fWindow->Settings().ignoreCase = c.ignoreCase;
        Find();
        // A multiset, because two hits on one line give the same key. A plain set would hide a hit
        // that is missing or reported twice.
        std::multiset<std::string> ours;
        for (const auto& item : Records())
            ours.insert(PathOf(item.ref) + ":" + std::to_string(item.line));
        int status;
        // -o prints each occurrence on its own line and -n adds the line number; with several
        // files grep puts the name in front, as in "alpha.c:2:needle".
        const std::string out = verdan_test::run_command(std::string("cd '") + fFolder + "' && grep -o -n "
            + c.grepFlags + " -e '" + c.find + "' alpha.c beta.h delta.c gamma.cpp", &status);
        std::multiset<std::string> theirs;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            // In "alpha.c:2:needle" the colons are at 7 and 9, so the name is the first 7
            // characters and the number is the 1 character from 8.
            const size_t first = line.find(':');
            const size_t second = line.find(':', first + 1);
            theirs.insert(fFolder + "/" + line.substr(0, first) + ":" + line.substr(first + 1, second - first - 1));
        }
        // Without this, a grep that failed and a search that found nothing would agree.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours, theirs);
        EXPECT_TRUE(VMessageWindow::Shared()->IsShowRequested());
    }

    // Replace All over the closed files: every file grep lists is opened and
    // replaced in; the others are never opened.
    const int beepsBefore = fApp.fBeeps;
    fWindow->Settings().batch = false;
    fWindow->Settings().ignoreCase = false;
    fWindow->SetSearchString("needle");
    fWindow->SetReplaceString("pin");
    ASSERT_TRUE(fWindow->StartReplaceAll());
    WaitDone();
    int status;
    // -l prints only the names of files with a match: alpha.c, beta.h and delta.c, but not
    // gamma.cpp.
    std::istringstream listed(verdan_test::run_command(
        "cd '" + fFolder + "' && grep -F -l needle alpha.c beta.h delta.c gamma.cpp", &status));
    std::set<std::string> expected;
    for (std::string name; std::getline(listed, name);)
        expected.insert(fFolder + "/" + name);
    EXPECT_EQ(fApp.OpenPaths(), expected);
    for (const std::string& path : expected) {
        // The expected text is made from the file on disk, which Replace All leaves alone, with
        // the same conversion of line ends that the fake's windows use.
        std::string text = ReadFile(path);
        int64 length = int64(text.size());
        text.push_back('\0');
        ConvertLineEnds(text.data(), &length, GetLineEndKind(text.data()));
        text.resize(size_t(length));
        // Goes on after the 3 letters just put in. "needleneedle" is replaced at 0 and then at 3,
        // giving "pinpin".
        for (size_t at = 0; (at = text.find("needle", at)) != std::string::npos; at += 3)
            text.replace(at, 6, "pin");
        EXPECT_EQ(fApp.WindowText(path), text) << path;
    }
    // Something was replaced: no not-found beep, and the next search starts
    // again at the first file.
    EXPECT_EQ(fApp.fBeeps, beepsBefore);
    EXPECT_FALSE(fWindow->IsSearching());
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 0);
    EXPECT_FALSE(fWindow->Settings().replaceAll);

    // Nothing left to replace: now it beeps.
    ASSERT_TRUE(fWindow->StartReplaceAll());
    WaitDone();
    EXPECT_EQ(fApp.fBeeps, beepsBefore + 1);
}

TEST_F(MultiFind, BatchOverThreeFilesGivesFifteenRecords)
{
    std::vector<std::string> paths;
    for (const char* name : {"one.c", "two.c", "three.c"})
        paths.push_back(Add(name, "x\nhit hit\nhit\n\nhit and hit\n"));
    Drop(paths);
    Settings("hit", true);
    Find();
    const auto records = Records();
    ASSERT_EQ(records.size(), 15u);
    EXPECT_EQ(records[0].line, 2);          // 1-based in the message window
    EXPECT_EQ(records[0].info.token.offset, 2);
    EXPECT_STREQ(records[0].info.token.text, "hit");
    EXPECT_EQ(records[14].line, 5);
    EXPECT_TRUE(VMessageWindow::Shared()->IsShowRequested());
    EXPECT_EQ(fApp.fBeeps, 0);

    // The records are not cleared by the test here: the new batch search itself has to drop the 15
    // old ones, and it beeps because it found nothing.
    Settings("absent", true);
    Find();
    EXPECT_EQ(Records().size(), 0u);
    EXPECT_EQ(fApp.fBeeps, 1);
}

TEST_F(MultiFind, ForwardFindInClosedFileSendsZeroBasedLine)
{
    // "first\n" and "second\n" take 6 and 7 bytes and "the " 4 more, so the first hit is at 17.
    // The line is 2 counted from zero, while the message window's records count from one.
    Drop({Add("a.c", "first\nsecond\nthe needle is here needle\n")});
    Settings("needle");
    Find();
    auto requests = fApp.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].hasToken);
    EXPECT_EQ(requests[0].token.line, 2);
    EXPECT_EQ(requests[0].token.offset, 17);
    EXPECT_EQ(requests[0].token.length, 6);
    EXPECT_EQ(requests[0].token.shortLength, 6);
    EXPECT_STREQ(requests[0].token.text, "needle");
    // A plain Find does not wait for the window to open, so it sends no semaphore.
    EXPECT_EQ(requests[0].semaphore, -1);
    EXPECT_EQ(fApp.fBeeps, 0);
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 0);

    // The next Find searches the same file, now open, from the selection the
    // application set: the second occurrence, shown in the window.
    Find();
    EXPECT_EQ(fApp.Requests().size(), 1u);
    // The window is already open, so this only fetches its view, with the selection the search has
    // made.
    VIDETextView* view = fApp.OpenWindow(fFolder + "/a.c");
    const std::string text(view->Text(), size_t(view->TextLength()));
    // The last "needle" is at 32, so the selection runs from 32 to 38.
    const int32 second = int32(text.rfind("needle"));
    int32 s, e;
    view->GetSelection(&s, &e);
    EXPECT_EQ(s, second);
    EXPECT_EQ(e, second + 6);
    EXPECT_EQ(fApp.fActivated, fFolder + "/a.c");
}

TEST_F(MultiFind, BackwardFindInClosedFileStartsAtTheLastByte)
{
    // The text has 9 bytes and "needle" covers 3 to 8, the last byte included. A backward search
    // that starts at that byte does not report it.
    Drop({Add("end.c", "zz needle")});
    Settings("needle", false, false);
    Find();
    EXPECT_TRUE(fApp.Requests().empty());
    EXPECT_EQ(fApp.fBeeps, 1);

    // The file is still closed, so the next search reads the new text from disk. The second
    // "needle" covers 10 to 15 and ends before the last byte at 16, so this time it is found.
    WriteFile(fFolder + "/end.c", "needle zz needle!");
    Find();
    auto requests = fApp.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].token.offset, 10);
}

TEST_F(MultiFind, OneFileWithWrapIsSearchedOnce)
{
    Drop({Add("only.c", "nothing here\n")});
    Settings("needle");
    // With one file the next file after wrapping is the same file again. The search must notice
    // that it is back where it began, or it would never end.
    fWindow->Settings().wrap = true;
    Find();
    EXPECT_EQ(fApp.fVisits, 1);
    EXPECT_EQ(fApp.fBeeps, 1);
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 0);
}

TEST_F(MultiFind, WithoutWrapTheSearchEndsAtTheLastFileAndStartsOver)
{
    Drop({Add("a.c", "x\n"), Add("b.c", "y\n"), Add("c.c", "needle\n")});
    Settings("needle");
    Find();
    ASSERT_EQ(fApp.Requests().size(), 1u);
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 2);
    // The first Find already visited files on its way to c.c; only the visits of the second are of
    // interest.
    fApp.fVisits = 0;
    Find();   // from the selection in c.c, which is now open: nothing more
    EXPECT_EQ(fApp.fVisits, 1);
    EXPECT_EQ(fApp.fBeeps, 1);
    // The list and the finder each keep an index of the current file. Both must return to the
    // first file, or the arrow would show another file than the one searched next.
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 0);
    EXPECT_EQ(fWindow->Finder().CurrentFileIndex(), 0);
}

TEST_F(MultiFind, StopAtEndOfFileStaysInTheFileUntilFindInNextFile)
{
    Drop({Add("a.c", "needle\n"), Add("b.c", "none\n"), Add("c.c", "x needle\n")});
    Settings("needle");
    fWindow->Settings().stopAtEndOfFile = true;
    Find();   // fresh: goes on until it finds
    ASSERT_EQ(fApp.Requests().size(), 1u);
    EXPECT_EQ(fApp.Requests()[0].path, fFolder + "/a.c");

    fApp.fVisits = 0;
    Find();   // unchanged: only a.c, from its selection
    EXPECT_EQ(fApp.fVisits, 1);
    EXPECT_EQ(fApp.fBeeps, 1);
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 0);
    EXPECT_EQ(fWindow->Finder().CurrentFileIndex(), 0);

    // Find in Next File moves on until a file has an occurrence.
    YMessage next(kFindInNextFile);
    // The message is handled on the test's own thread, so the test takes the window's lock that
    // the window's thread would hold while it handles a message.
    fWindow->Lock();
    fWindow->MessageReceived(&next);
    fWindow->Unlock();
    WaitDone();
    auto requests = fApp.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request was for a.c. b.c has no hit and is passed over without a request.
    EXPECT_EQ(requests[1].path, fFolder + "/c.c");
    EXPECT_EQ(requests[1].token.offset, 2);
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 2);
}

TEST_F(MultiFind, ReplaceAllInAnOpenWindowAndClosedFiles)
{
    const std::string open = Add("open.c", "foo foo\n");
    const std::string closed = Add("closed.c", "a foo\n");
    Drop({open, closed, Add("clean.c", "bar\n")});
    fApp.OpenWindow(open);
    fWindow->SetSearchString("foo");
    fWindow->SetReplaceString("qux");
    // The search waits for the closed file's window until the test lets it
    // go on: else it may be over before it is looked at.
    fApp.fReleaseSemaphores = false;
    ASSERT_TRUE(fWindow->StartReplaceAll());
    // Both conditions are needed: the request has been sent and the worker is done with it. The
    // window is then open, while the search still waits for the semaphore that was held back.
    ASSERT_TRUE(verdan_test::wait_until([this] { return !fApp.Requests().empty() && fApp.QueueServed(); }, kWait));
    EXPECT_TRUE(fWindow->IsSearching());
    release_sem(fApp.Requests()[0].semaphore);
    WaitDone();
    EXPECT_EQ(fApp.WindowText(open), "qux qux\n");
    EXPECT_EQ(fApp.WindowText(closed), "a qux\n");
    EXPECT_EQ(fApp.WindowText(fFolder + "/clean.c"), "<not open>");
    // The files on disk are untouched until the windows save them.
    EXPECT_EQ(ReadFile(closed), "a foo\n");
    auto requests = fApp.Requests();
    // Only closed.c is asked for: open.c already has a window, and clean.c has nothing to replace.
    // The request carries a semaphore because the window is needed for the replacing, and no token
    // because there is nothing to select.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_GE(requests[0].semaphore, 0);
    EXPECT_FALSE(requests[0].hasToken);
    EXPECT_EQ(fApp.fBeeps, 0);
    EXPECT_FALSE(fWindow->IsSearching());
    EXPECT_TRUE(fWindow->GetControls().findButtonsEnabled);
}

TEST_F(MultiFind, TheOpenFileWaitIsBounded)
{
    Drop({Add("a.c", "foo\n"), Add("b.c", "foo\n")});
    fApp.fReleaseSemaphores = false;
    // 0.2 seconds, so that the test need not sit through the normal wait. No semaphore is ever
    // released here, so only this timeout can end the search.
    fWindow->Finder().SetOpenFileTimeout(200'000);
    fWindow->SetSearchString("foo");
    ASSERT_TRUE(fWindow->StartReplaceAll());
    WaitDone();
    // The search ended after the file it could not see opened.
    EXPECT_EQ(fApp.Requests().size(), 1u);
    EXPECT_FALSE(fWindow->IsSearching());
    EXPECT_TRUE(fWindow->Finder().IsIdle());
}

TEST_F(MultiFind, StopReleasesTheOpenFileWait)
{
    Drop({Add("a.c", "foo\n"), Add("b.c", "foo\n")});
    fApp.fReleaseSemaphores = false;   // the application never answers
    fWindow->SetSearchString("foo");
    ASSERT_TRUE(fWindow->StartReplaceAll());
    ASSERT_TRUE(verdan_test::wait_until([this] { return !fApp.Requests().empty(); }, kWait));
    YMessage stop(kStopCommand);
    fWindow->Lock();
    fWindow->MessageReceived(&stop);
    fWindow->Unlock();
    // Stop tells the window at once; the thread is released well before the
    // open wait's 30 seconds.
    EXPECT_FALSE(fWindow->IsSearching());
    EXPECT_TRUE(fWindow->Finder().IsIdle());
    // 10 seconds, well under the open wait's 30, so a thread that merely ran into its timeout
    // would not pass.
    EXPECT_TRUE(fWindow->Finder().WaitForThreads(10'000'000));
    EXPECT_EQ(fApp.Requests().size(), 1u);
}

TEST_F(MultiFind, AFailedStartIsReportedAndLeavesTheWindowIdle)
{
    Drop({Add("a.c", "foo\n"), Add("b.c", "foo\n")});
    Settings("foo");
    // How long a new start waits for a stopped search to go away: 0.1 seconds here. The old thread
    // is held at the gate, so this wait is bound to run out.
    fWindow->Finder().SetStoppedSearchWait(100'000);
    fApp.BlockVisits(true);
    ASSERT_TRUE(fWindow->StartMultiFind());
    // From here on the search is certain to be in the middle of a file, so the checks below do not
    // race with its end.
    ASSERT_TRUE(fApp.WaitBlocked());
    // While it runs, the window's controls are off.
    EXPECT_TRUE(fWindow->IsSearching());
    EXPECT_FALSE(fWindow->GetControls().findButtonsEnabled);
    EXPECT_FALSE(fWindow->GetControls().othersButtonEnabled);
    EXPECT_FALSE(fWindow->FileList().IsEnabled());
    EXPECT_FALSE(fWindow->StartMultiFind());   // one search at a time
    YMessage stop(kStopCommand);
    fWindow->Lock();
    fWindow->MessageReceived(&stop);
    fWindow->Unlock();
    EXPECT_TRUE(fWindow->FileList().IsEnabled());
    // The stopped search is still on its file: a new one cannot start.
    const int32 before = int32(fApp.Alerts().size());
    EXPECT_FALSE(fWindow->StartMultiFind());
    EXPECT_EQ(int32(fApp.Alerts().size()), before + 1);
    EXPECT_FALSE(fWindow->IsSearching());
    EXPECT_TRUE(fWindow->Finder().IsIdle());
    EXPECT_TRUE(fWindow->GetControls().findButtonsEnabled);
    // The gate must open before the wait below; the held thread cannot end otherwise.
    fApp.BlockVisits(false);
    ASSERT_TRUE(fWindow->Finder().WaitForThreads(kWait));
    // Once it is gone, searching works again.
    Find();
    // One request in all: the search that was stopped asked for nothing after it was let go.
    EXPECT_EQ(fApp.Requests().size(), 1u);
}

// Tells when the search thread first asks for the window's list.
class WatchedFindWindow : public VFindWindow {
public:
    using VFindWindow::VFindWindow;
    int32 CountFiles() override
    {
        // Set before the inherited method is called, since that one may have to wait for the
        // window's lock. Set afterwards, the flag would never be seen by a test that holds this
        // lock.
        fAsked = true;
        return VFindWindow::CountFiles();
    }
    std::atomic<bool> fAsked{false};
};

TEST_F(MultiFind, StopAndFindAgainWhileTheWindowIsLocked)
{
    auto* watched = new WatchedFindWindow(&fApp);
    // Replaces the window made by SetUp and takes ownership; the plain pointer is kept only to
    // read fAsked. Multi-file mode has to be set again on the new window.
    fWindow.reset(watched);
    fWindow->SetMultiFileMode(true);
    Drop({Add("a.c", "needle\n")});
    Settings("needle");
    // Lets a new start wait up to 30 seconds for the stopped search. If that search needed the
    // window's lock, which the test holds, the start would use up all of it and miss the 5-second
    // limit below.
    fWindow->Finder().SetStoppedSearchWait(kWait);
    // The window thread holds its lock throughout, as it does while it
    // handles the Find button: the stopped search must not need it.
    fWindow->Lock();
    ASSERT_TRUE(fWindow->StartMultiFind());
    // The search thread now waits for the window's lock.
    ASSERT_TRUE(verdan_test::wait_until([&] { return watched->fAsked.load(); }, kWait));
    YMessage stop(kStopCommand);
    fWindow->MessageReceived(&stop);
    fWindow->Settings().freshStart = true;
    const bigtime_t start = system_time();
    EXPECT_TRUE(fWindow->StartMultiFind());
    EXPECT_LT(system_time() - start, 5'000'000);
    // The new search needs the window's lock to read the list, so it could not finish before this.
    fWindow->Unlock();
    WaitDone();
    EXPECT_EQ(fApp.Requests().size(), 1u);
    EXPECT_TRUE(fApp.Alerts().empty());
}

TEST_F(MultiFind, ArrowColumnClickMovesTheStart)
{
    Drop({Add("a.c", "needle\n"), Add("b.c", "needle\n"), Add("c.c", "needle\n")});
    Settings("needle");
    // The first argument is the horizontal position: 20 is outside the arrow column and 5 is
    // inside. The result tells whether the start was moved.
    EXPECT_FALSE(fWindow->FileList().ClickLine(20, 2));   // only selects
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 0);
    EXPECT_TRUE(fWindow->FileList().ClickLine(5, 2));
    EXPECT_EQ(fWindow->FileList().CurrentFile(), 2);
    EXPECT_EQ(fWindow->Finder().CurrentFileIndex(), 2);
    // The click leaves freshStart off, and the Find below begins at c.c although a.c and b.c have
    // hits too.
    EXPECT_FALSE(fWindow->Settings().freshStart);
    Find();
    auto requests = fApp.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, fFolder + "/c.c");
}

TEST_F(MultiFind, FoldersDuplicatesAndRemoval)
{
    Add("top.c", "x");
    Add("top.h", "x");
    Add("picture", "not text");
    Add("inner/below.c", "x");
    entry_ref folder = RefOf(fFolder);
    YMessage drop('DATA');
    drop.AddRef("refs", &folder);
    EXPECT_TRUE(fWindow->AddRefs(&drop));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"top.c", "top.h"}));
    EXPECT_EQ(fWindow->GetControls().otherBox, 1);
    EXPECT_TRUE(fWindow->GetControls().otherBoxEnabled);

    // A file already in the search list adds nothing visible.
    Drop({fFolder + "/top.c"});
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"top.c", "top.h"}));
    YMessage empty('DATA');
    // A message without refs adds nothing, and the result says so.
    EXPECT_FALSE(fWindow->AddRefs(&empty));

    // A folder with nothing of text adds nothing.
    fs::create_directories(fFolder + "/empty");
    Drop({fFolder + "/empty"});
    EXPECT_EQ(ListNames().size(), 2u);

    // A drop through the list's filter adds and is swallowed.
    const std::string dropped = Add("later.c", "x");
    YMessage later('DATA');
    entry_ref laterRef = RefOf(dropped);
    later.AddRef("refs", &laterRef);
    FindWindowDropFilter filter(fWindow.get());
    // Skipping the message keeps it from being delivered any further, so the files are added once.
    EXPECT_EQ(filter.Filter(&later, nullptr), Y_SKIP_MESSAGE);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"later.c", "top.c", "top.h"}));

    // Backspace in the list: the selected file leaves every list.
    fWindow->FileList().Select(0);
    fWindow->ListBackspace();
    fWindow->FileList().Select(1);
    fWindow->ListBackspace();
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"top.c"}));
    // top.c is still there, so the box stays checked.
    EXPECT_EQ(fWindow->GetControls().otherBox, 1);

    // Unchecking the other box removes every other file.
    YMessage other('Oter');
    fWindow->Lock();
    fWindow->MessageReceived(&other);
    fWindow->Unlock();
    EXPECT_TRUE(ListNames().empty());
    EXPECT_TRUE(fWindow->OtherFiles().IsEmpty());
    EXPECT_FALSE(fWindow->GetControls().otherBoxEnabled);
    // With an empty list there is no current file, shown as -1 rather than 0.
    EXPECT_EQ(fWindow->FileList().CurrentFile(), -1);
}

TEST_F(MultiFind, InvokingALineOpensItsFile)
{
    Drop({Add("a.c", "x\n"), Add("b.c", "y\n")});
    YMessage sent;
    // Copies the message, so that it can be examined after the call. Lines count from zero, so 1
    // is b.c.
    fWindow->FileList().InvokeLine(1, [&](YMessage* message) { sent = *message; });
    entry_ref ref;
    ASSERT_EQ(sent.what, uint32('OpFi'));
    ASSERT_EQ(sent.FindRef("refs", &ref), Y_OK);
    EXPECT_EQ(PathOf(ref), fFolder + "/b.c");
    // Opening from the list shows the file without selecting anything in it.
    EXPECT_FALSE(sent.HasData("Token", kTokenType));
    fWindow->SetMultiFileMode(false);
    EXPECT_FALSE(fWindow->FileList().IsEnabled());
    EXPECT_FALSE(fWindow->GetControls().othersButtonEnabled);
}

TEST_F(MultiFind, MissingFileIsPassedOver)
{
    const std::string gone = Add("gone.c", "needle\n");
    // The file must exist while it is dropped, since it is found by its path then. It is removed
    // only afterwards, so the list holds an entry whose file is gone.
    Drop({gone, Add("kept.c", "a needle\n")});
    fs::remove(gone);
    Settings("needle");
    Find();
    auto requests = fApp.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, fFolder + "/kept.c");
}

TEST_F(MultiFind, ReplaceAndFindGoesOnThroughTheFiles)
{
    const std::string path = Add("a.c", "foo x foo\n");
    Drop({path, Add("b.c", "foo\n")});
    VIDETextView* view = fApp.OpenWindow(path);
    // Selects the first "foo", as if a search had just found it. This is the occurrence to be
    // replaced, and the search goes on after it.
    view->Select(0, 3);
    Settings("foo");
    fWindow->SetReplaceString("bar");
    fWindow->Settings().freshStart = false;
    // Done by hand because the test calls the finder directly and not through one of the window's
    // start methods.
    fWindow->CopySettings();
    ASSERT_TRUE(fWindow->Finder().ReplaceAndFind(view));
    WaitDone();
    EXPECT_EQ(fApp.WindowText(path), "bar x foo\n");
    int32 s, e;
    view->GetSelection(&s, &e);
    // In "bar x foo" the next occurrence covers 6 to 9. It is in the same open file, so b.c is not
    // reached and no request is sent.
    EXPECT_EQ(s, 6);
    EXPECT_EQ(e, 9);
    EXPECT_TRUE(fApp.Requests().empty());
}

TEST_F(MultiFind, ProjectKindsJoinAndLeaveTheList)
{
    const std::string one = Add("proj/one.c", "needle\n");
    const std::string two = Add("proj/two.c", "x\n");
    auto project = std::make_unique<VProjectView>();
    projecttest::TakeExtensionsWithoutTools(project.get(), {"c"});
    VSectionLine* group = project->AddGroup("Sources");
    project->AddFile(YEntry(one.c_str()), group, false);
    project->AddFile(YEntry(two.c_str()), group, false);
    // Not part of the project, so it has to stay in the list whatever happens to the project's
    // files.
    Drop({Add("other.c", "needle\n")});
    EXPECT_FALSE(fWindow->GetControls().kindBoxesEnabled);
    fWindow->ProjectOpened(project.get());
    EXPECT_TRUE(fWindow->GetControls().kindBoxesEnabled);

    fWindow->ToggleFileKind('Srcs', 1);
    // The project's files are merged with the others by name, not appended.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"one.c", "other.c", "two.c"}));
    fWindow->ToggleFileKind('Srcs', 1);   // unchanged value: nothing happens
    EXPECT_EQ(ListNames().size(), 3u);
    fWindow->ToggleFileKind('Srcs', 0);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"other.c"}));
    fWindow->ToggleFileKind('Srcs', 1);

    // Closing the project while a search runs cancels it and takes the
    // project's files out of the list.
    Settings("needle");
    fApp.BlockVisits(true);
    ASSERT_TRUE(fWindow->StartMultiFind());
    // Holds the search inside a file while the project goes away, so the cancelling is sure to
    // meet a running search.
    ASSERT_TRUE(fApp.WaitBlocked());
    YMessage gone('PrGA');
    fWindow->Lock();
    fWindow->MessageReceived(&gone);
    fWindow->Unlock();
    EXPECT_FALSE(fWindow->IsSearching());
    EXPECT_TRUE(fWindow->Finder().IsIdle());
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"other.c"}));
    EXPECT_EQ(fWindow->GetControls().sourcesBox, 0);
    EXPECT_FALSE(fWindow->GetControls().kindBoxesEnabled);
    fApp.BlockVisits(false);
    ASSERT_TRUE(fWindow->Finder().WaitForThreads(kWait));
    EXPECT_TRUE(fApp.Requests().empty());   // the stopped search showed nothing
}

TEST(LineEnds, KindsAndConversion)
{
    struct Case {
        std::string text;
        int32 kind;
        std::string converted;
    };
    // Kind 0 is LF or no line end, 1 is CR and 2 is CR LF. The first line end decides: "a\nb\r\n"
    // is kind 0 and keeps its later CR. Under kind 2 a lone CR is converted too, so
    // "a\r\nb\r\n\rc" shrinks from 8 bytes to 6. In "x\r" the CR is followed only by the NUL and
    // counts as CR.
    for (const Case& c : {Case{"a\nb\r\n", 0, "a\nb\r\n"}, Case{"a\rb\rc", 1, "a\nb\nc"},
             Case{"a\r\nb\r\n\rc", 2, "a\nb\n\nc"}, Case{"", 0, ""}, Case{"abc", 0, "abc"},
             Case{"x\r", 1, "x\n"}}) {
        std::string text = c.text;
        text.push_back('\0');
        EXPECT_EQ(GetLineEndKind(text.data()), c.kind) << c.text;
        // Taken from the original text, so the NUL added above is not counted.
        int64 length = int64(c.text.size());
        ConvertLineEnds(text.data(), &length, c.kind);
        EXPECT_EQ(std::string(text.data(), size_t(length)), c.converted);
    }
}

} // namespace
