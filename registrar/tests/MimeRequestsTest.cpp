// The MIME requests across teams: typing files (one, a tree, forced, with
// application data), the execute permission rule, the table requests, the
// hang-up semaphore and mounted volumes.

#include "RegistrarTestSupport.h"

#include "RegistrarRecord.h"

#include "AppFileInfo.h"
#include "Entry.h"
#include "File.h"
#include "FsIndex.h"
#include "FsInfo.h"
#include "Mime.h"
#include "MimeType.h"
#include "MimeUpdateList.h"
#include "Node.h"
#include "NodeInfo.h"
#include "SymLink.h"

#include <testing/Together.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace registrar_test;

namespace {

class MimeRequestsTest : public RegistrarTest {
protected:
    std::string Folder(const char* name)
    {
        std::string path = verdan_test::system_path(std::string("/boot/home/") + name);
        std::filesystem::create_directories(path);
        return path;
    }
    static void Write(const std::string& path, const std::string& bytes, mode_t mode = 0644)
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        chmod(path.c_str(), mode);
    }
    static std::string TypeOf(const std::string& path)
    {
        YNode node(path.c_str());
        char type[Y_MIME_TYPE_LENGTH] = "";
        ssize_t n = node.ReadAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, type, sizeof(type) - 1);
        return n > 0 ? std::string(type, strnlen(type, n)) : std::string();
    }
    static void SetType(const std::string& path, const char* type)
    {
        YNode node(path.c_str());
        node.WriteAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, type, strlen(type) + 1);
    }
    static mode_t ModeOf(const std::string& path)
    {
        struct stat st;
        stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }
};

}   // namespace

TEST_F(MimeRequestsTest, TypingSingleFiles)
{
    std::string dir = Folder("single");
    struct Case {
        const char* name;
        const char* bytes;
        const char* before;   // type attribute before, or null
        bool force;
        const char* after;
    };
    const Case cases[] = {
        {"untyped text", "some words\n", nullptr, false, "text/plain"},
        {"generic type is sniffed again", "GIF89a..", "application/octet-stream", false, "image/gif"},
        {"an invalid type is replaced", "GIF89a..", "not valid", false, "image/gif"},
        {"a valid type is kept", "GIF89a..", "text/x-mine", false, "text/x-mine"},
        {"a valid type is kept even when forced", "GIF89a..", "text/x-mine", true, "text/x-mine"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/file" + std::to_string(i++);
        Write(path, c.bytes);
        if (c.before != nullptr)
            SetType(path, c.before);
        ASSERT_EQ(update_mime_info(path.c_str(), false, true, c.force), Y_OK);
        EXPECT_EQ(TypeOf(path), c.after);
    }
    // The forced sniff installed the database entry of the sniffed type.
    EXPECT_TRUE(YMimeType("image/gif").IsInstalled());
    char description[Y_MIME_DESCRIPTION_LENGTH];
    ASSERT_EQ(YMimeType("image/gif").GetShortDescription(description), Y_OK);
    EXPECT_STREQ(description, "GIF Image");
    EXPECT_EQ(update_mime_info((dir + "/missing").c_str(), false, true, false), Y_ENTRY_NOT_FOUND);

    YMimeType guessed;
    ASSERT_EQ(YMimeType::GuessMimeType(dir.c_str(), &guessed), Y_OK);
    EXPECT_STREQ(guessed.Type(), Y_DIRECTORY_MIME_TYPE);
    EXPECT_NE(YMimeType::GuessMimeType((dir + "/missing").c_str(), &guessed), Y_OK);
}

// Many files typed, or applications entered, in one request: each path as
// its own request would have it, with its own status.
TEST_F(MimeRequestsTest, OneRequestTypesManyFilesEachWithItsStatus)
{
    std::string dir = Folder("list");
    std::string text = dir + "/text";
    Write(text, "some words\n");
    std::string gif = dir + "/gif";
    Write(gif, "GIF89a..");
    std::string kept = dir + "/kept";
    Write(kept, "GIF89a..");
    SetType(kept, "text/x-mine");
    std::string app = dir + "/app";
    std::filesystem::copy_file(AppPath("roster_app_multiple"), app);
    std::vector<status_t> results;
    ASSERT_EQ(update_mime_info_list({text, dir + "/missing", gif, kept, app}, false, false, &results), Y_OK);
    EXPECT_EQ(results, (std::vector<status_t>{Y_OK, Y_ENTRY_NOT_FOUND, Y_OK, Y_OK, Y_OK}));
    EXPECT_EQ(TypeOf(text), "text/plain");
    EXPECT_EQ(TypeOf(gif), "image/gif");
    EXPECT_EQ(TypeOf(kept), "text/x-mine");
    EXPECT_EQ(TypeOf(app), Y_APP_MIME_TYPE);

    // The application entered from a link to it: the link is its app hint.
    std::string link = dir + "/link";
    ASSERT_EQ(symlink(app.c_str(), link.c_str()), 0);
    ASSERT_EQ(update_mime_info_list({dir + "/gone", link}, true, true, &results), Y_OK);
    EXPECT_EQ(results, (std::vector<status_t>{Y_ENTRY_NOT_FOUND, Y_OK}));
    entry_ref hint, linkRef;
    ASSERT_EQ(YMimeType("application/x-vnd.verdan-test-multiple").GetAppHint(&hint), Y_OK);
    ASSERT_EQ(get_ref_for_path(link.c_str(), &linkRef), Y_OK);
    EXPECT_EQ(hint, linkRef);
    // A text file names no application.
    ASSERT_EQ(update_mime_info_list({text}, true, true, &results), Y_OK);
    EXPECT_NE(results[0], Y_OK);
    ASSERT_EQ(update_mime_info_list({}, false, false, &results), Y_OK);
    EXPECT_TRUE(results.empty());
}

TEST_F(MimeRequestsTest, OnlyFilesThatNameAnApplicationBecomeExecutable)
{
    std::string dir = Folder("exec");
    std::string app = dir + "/app";
    std::filesystem::copy_file(AppPath("roster_app_multiple"), app);
    chmod(app.c_str(), 0644);
    std::string bare = dir + "/bare";
    std::filesystem::copy_file(verdan_test::bin_path("rosterctl"), bare);   // an ELF without a signature
    chmod(bare.c_str(), 0644);
    std::string pe = dir + "/prog.exe";
    Write(pe, std::string("MZ\x90\x00", 4) + std::string(60, '\0'));

    ASSERT_EQ(update_mime_info(dir.c_str(), true, true, false), Y_OK);
    EXPECT_EQ(TypeOf(app), Y_APP_MIME_TYPE);
    EXPECT_EQ(ModeOf(app), 0755u);
    YFile file(app.c_str(), Y_READ_ONLY);
    YAppFileInfo info(&file);
    char signature[Y_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetSignature(signature), Y_OK);
    EXPECT_STREQ(signature, "application/x-vnd.verdan-test-multiple");
    entry_ref hint, appRef;
    ASSERT_EQ(YMimeType(signature).GetAppHint(&hint), Y_OK);
    ASSERT_EQ(get_ref_for_path(app.c_str(), &appRef), Y_OK);
    EXPECT_EQ(hint, appRef);

    EXPECT_EQ(TypeOf(bare), Y_APP_MIME_TYPE);
    EXPECT_EQ(ModeOf(bare), 0644u);
    EXPECT_EQ(TypeOf(pe), Y_PE_APP_MIME_TYPE);
    EXPECT_EQ(ModeOf(pe), 0644u);
}

TEST_F(MimeRequestsTest, RecursiveForcedUpdateOfAFewThousandFiles)
{
    std::string dir = Folder("tree");
    const int kFolders = 30, kFiles = 100;
    for (int f = 0; f < kFolders; f++) {
        std::string sub = dir + "/d" + std::to_string(f);
        std::filesystem::create_directories(sub);
        for (int i = 0; i < kFiles; i++)
            Write(sub + "/f" + std::to_string(i) + (i % 2 ? ".txt" : ""), i % 3 == 0 ? "GIF89a" : "words\n");
    }
    ASSERT_EQ(update_mime_info(dir.c_str(), true, true, true), Y_OK);
    int typed = 0;
    for (int f = 0; f < kFolders; f++) {
        for (int i = 0; i < kFiles; i++) {
            std::string path = dir + "/d" + std::to_string(f) + "/f" + std::to_string(i) + (i % 2 ? ".txt" : "");
            std::string expected = i % 3 == 0 ? "image/gif" : "text/plain";
            typed += TypeOf(path) == expected;
        }
    }
    EXPECT_EQ(typed, kFolders * kFiles);
    EXPECT_EQ(TypeOf(dir + "/d0"), Y_DIRECTORY_MIME_TYPE);
    YMimeType folderType;
    ASSERT_EQ(YMimeType::GuessMimeType((dir + "/d0").c_str(), &folderType), Y_OK);
    EXPECT_STREQ(folderType.Type(), Y_DIRECTORY_MIME_TYPE);

    // Application data and recursion together are refused.
    EXPECT_EQ(create_app_meta_mime(dir.c_str(), true, true, false), Y_BAD_VALUE);
}

TEST_F(MimeRequestsTest, ADeletedHangUpSemaphoreCancelsTheUpdate)
{
    std::string dir = Folder("cancelled");
    for (int i = 0; i < 50; i++)
        Write(dir + "/f" + std::to_string(i), "words\n");
    sem_id hangup = create_sem(0, "hang-up");
    ASSERT_GE(hangup, 0);
    ASSERT_EQ(delete_sem(hangup), Y_OK);
    EXPECT_EQ(update_mime_info_etc(dir.c_str(), true, true, true, hangup), -1);
    int typed = 0;
    for (int i = 0; i < 50; i++)
        typed += !TypeOf(dir + "/f" + std::to_string(i)).empty();
    EXPECT_EQ(typed, 0);
    sem_id live = create_sem(0, "hang-up");
    EXPECT_EQ(update_mime_info_etc(dir.c_str(), true, true, true, live), Y_OK);
    delete_sem(live);
    EXPECT_EQ(TypeOf(dir + "/f0"), "text/plain");
}

TEST_F(MimeRequestsTest, TheTableFollowsTheDatabaseAndAFullRebuildEmptiesIt)
{
    // Supported types (189) and extensions (190) told by the MIME database.
    YMimeType app("application/x-vnd.table-app");
    ASSERT_EQ(app.Install(), Y_OK);
    YMessage types;
    types.AddString(Y_SUPPORTED_MIME_ENTRY, "text/x-table-doc");
    ASSERT_EQ(app.SetSupportedTypes(&types), Y_OK);
    // The registrar may have entered the supported type already.
    YMimeType doc("text/x-table-doc");
    status_t installed = doc.Install();
    ASSERT_TRUE(installed == Y_OK || installed == Y_FILE_EXISTS) << installed;
    YMessage extensions;
    extensions.AddString(Y_FILE_EXTENSIONS_ENTRY, "tdoc");
    ASSERT_EQ(doc.SetFileExtensions(&extensions), Y_OK);

    YMessage supporting;
    ASSERT_TRUE(verdan_test::wait_until([&] {
        supporting.MakeEmpty();
        return doc.GetSupportingApps(&supporting) == Y_OK && supporting.HasData("applications");
    }, 20000000));
    EXPECT_STREQ(supporting.GetString("applications", ""), "application/x-vnd.table-app");
    EXPECT_EQ(supporting.GetInt32("yeb:sub", 0), 1);
    std::string file = Folder("table") + "/letter.tdoc";
    Write(file, "");
    YMimeType guessed;
    ASSERT_EQ(YMimeType::GuessMimeType(file.c_str(), &guessed), Y_OK);
    EXPECT_STREQ(guessed.Type(), "text/x-table-doc");

    // 185 gives a type the sniffer's description.
    YMimeType("image/png").Install();
    YMessage describe(MIME_SET_DESCRIPTION), reply;
    describe.AddString("type", "image/png");
    Registrar().SendMessage(&describe, (YHandler*)nullptr);
    char description[Y_MIME_DESCRIPTION_LENGTH] = "";
    EXPECT_TRUE(verdan_test::wait_until(
        [&] { return YMimeType("image/png").GetShortDescription(description) == Y_OK; }, 20000000));
    EXPECT_STREQ(description, "PNG Image");

    // All applications' data, forced: the table is emptied and rebuilt from
    // what the database holds (no application file supports the type).
    ASSERT_EQ(create_app_meta_mime(nullptr, false, true, true), Y_OK);
    supporting.MakeEmpty();
    ASSERT_EQ(doc.GetSupportingApps(&supporting), Y_OK);
    EXPECT_FALSE(supporting.HasData("applications"));
    ASSERT_EQ(YMimeType::GuessMimeType(file.c_str(), &guessed), Y_OK);
    EXPECT_STREQ(guessed.Type(), "text/x-table-doc");   // update_suffix rebuilt the extension
}

// Two teams setting one type's extensions at once (the FileTypes window and
// an installer): each notice to the registrar names the extensions its
// team read before its write, which the other team may have replaced
// meanwhile, and the notices may come in either order. The table ends as
// the database does all the same: only the type's last extensions guess it.
TEST_F(MimeRequestsTest, TwoTeamsSettingOneTypesExtensionsLeaveTheTableAsTheDatabase)
{
    const char kType[] = "text/x-race-doc";
    YMimeType doc(kType);
    ASSERT_EQ(doc.Install(), Y_OK);
    constexpr int kRounds = 40;
    const char letters[2] = {'a', 'b'};
    auto extension = [](char letter, int round) { return "race" + std::string(1, letter) + std::to_string(round); };
    std::vector<pid_t> children = verdan_test::fork_together(2, [&](int c) {
        YMimeType mine(kType);
        bool ok = true;
        for (int i = 0; i < kRounds; i++) {
            YMessage extensions;
            extensions.AddString(Y_FILE_EXTENSIONS_ENTRY, extension(letters[c], i).c_str());
            ok = mine.SetFileExtensions(&extensions) == Y_OK && ok;
        }
        return ok;
    });
    ASSERT_EQ(children.size(), 2u);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    YMessage last;
    ASSERT_EQ(doc.GetFileExtensions(&last), Y_OK);
    const std::string kept = last.GetString(Y_FILE_EXTENSIONS_ENTRY, "");
    ASSERT_FALSE(kept.empty());
    // Asked after both teams' notices were sent, so answered after them.
    std::string dir = Folder("race-ext");
    int wrong = 0;
    for (char letter : letters) {
        for (int i = 0; i < kRounds; i++) {
            std::string ext = extension(letter, i);
            std::string file = dir + "/f." + ext;
            Write(file, "");
            YMimeType guessed;
            bool typed = YMimeType::GuessMimeType(file.c_str(), &guessed) == Y_OK && guessed == kType;
            if (typed != (ext == kept)) {
                ADD_FAILURE() << ext << (typed ? " guesses the type" : " does not guess the type")
                              << "; the database keeps " << kept;
                wrong++;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MimeRequestsTest, AMountedVolumeWithQueriesGetsTheSignatureIndex)
{
    std::string folder = verdan_test::root_path() + "/volume";
    std::filesystem::create_directories(folder);
    dev_t device;
    ASSERT_EQ(fs_mount_volume(folder.c_str(), "Extra", Y_FS_HAS_ATTR | Y_FS_HAS_QUERY | Y_FS_HAS_MIME, &device), Y_OK);
    index_info info;
    EXPECT_TRUE(verdan_test::wait_until(
        [&] { return fs_stat_index(device, Y_APP_SIGNATURE_ATTR, &info) == Y_OK; }, 10000000));
    fs_unmount_volume(device);
}

// At start-up the registrar renames a database of mixed-case type files to
// lower case (keeping each type's own spelling in an attribute), drops an
// old name whose lower-case file exists, and, after an older registrar,
// retypes applications that are PE files.
TEST_F(MimeRequestsTest, StartUpConvertsOldDatabaseNamesAndRetypesPEApplications)
{
    fServices.StopAll();
    std::string db = YMimeType::DatabasePath();
    std::filesystem::create_directories(db + "/text");
    std::filesystem::create_directories(db + "/application");
    Write(db + "/application/x-vnd.Yeb-ROST", "");
    Write(db + "/text/X-Old-Type", "");
    Write(db + "/text/X-Twice", "old");
    Write(db + "/text/x-twice", "new");
    // An application that is a PE file, and one that is not.
    std::string apps = Folder("apps");
    std::string pe = apps + "/old-tool.exe", elf = apps + "/tool";
    Write(pe, std::string("MZ") + std::string(62, '\x90'), 0755);
    Write(elf, std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(57, '\0'), 0755);
    for (const std::string& path : {pe, elf}) {
        YNode node(path.c_str());
        const char* signature = path == pe ? "application/x-vnd.test-old-tool" : "application/x-vnd.test-tool";
        ASSERT_EQ(node.WriteAttr(Y_APP_SIGNATURE_ATTR, Y_MIME_STRING_TYPE, 0, signature, strlen(signature) + 1),
            (ssize_t)strlen(signature) + 1);
        SetType(path, Y_APP_MIME_TYPE);
    }
    // The record of a registrar before this one: none at all.
    unlink(registrar::record_path(false).c_str());

    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([&] { return TypeOf(pe) == Y_PE_APP_MIME_TYPE; }, 30000000))
        << TypeOf(pe);
    EXPECT_TRUE(std::filesystem::exists(db + "/application/x-vnd.yeb-rost"));
    EXPECT_FALSE(std::filesystem::exists(db + "/application/x-vnd.Yeb-ROST"));
    EXPECT_TRUE(std::filesystem::exists(db + "/text/x-old-type"));
    EXPECT_FALSE(std::filesystem::exists(db + "/text/X-Old-Type"));
    EXPECT_EQ(verdan_test::read_file(db + "/text/x-twice"), "new");
    EXPECT_FALSE(std::filesystem::exists(db + "/text/X-Twice"));
    for (const auto& [file, spelling] : {std::pair<std::string, std::string>{"/text/x-old-type", "text/X-Old-Type"},
             {"/application/x-vnd.yeb-rost", "application/x-vnd.Yeb-ROST"}}) {
        YNode node((db + file).c_str());
        char type[Y_MIME_TYPE_LENGTH] = "";
        ssize_t n = node.ReadAttr(META_TYPE_ATTR, Y_STRING_TYPE, 0, type, sizeof(type) - 1);
        EXPECT_EQ(std::string(type, n > 0 ? strnlen(type, (size_t)n) : 0), spelling) << file;
    }
    EXPECT_EQ(TypeOf(elf), Y_APP_MIME_TYPE);
}

namespace {

// Runs `call` on its own thread; if it has not returned once the FIFO at
// `fifo` has been given a writer (which unblocks any reader stuck on it),
// the call was waiting on the FIFO.
template <typename Call>
status_t RunUnblockingFifo(const std::string& fifo, Call call, bool* blocked)
{
    auto result = std::async(std::launch::async, call);
    *blocked = false;
    // A reader that opened the FIFO blocking waits until a writer comes:
    // give it every chance to finish first, then release it.
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        *blocked = true;
        int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    }
    return result.get();
}

}   // namespace

TEST_F(MimeRequestsTest, AFifoIsTypedAtOnceAndNeverOpenedForReading)
{
    std::string dir = Folder("fifo");
    std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Write(dir + "/words", "some words\n");

    bool blocked;
    YMimeType guessed;
    status_t status = RunUnblockingFifo(fifo, [&] { return YMimeType::GuessMimeType(fifo.c_str(), &guessed); },
        &blocked);
    EXPECT_FALSE(blocked) << "typing a FIFO waited for a writer";
    EXPECT_EQ(status, Y_OK);
    status = RunUnblockingFifo(fifo, [&] { return update_mime_info(fifo.c_str(), false, true, false); }, &blocked);
    EXPECT_FALSE(blocked) << "updating a FIFO waited for a writer";
    EXPECT_EQ(status, Y_OK);
    if (!blocked)
        EXPECT_FALSE(TypeOf(fifo).empty());

    // A tree holding one is walked to its end, and the worker still serves.
    status = RunUnblockingFifo(fifo, [&] { return update_mime_info(dir.c_str(), true, true, true); }, &blocked);
    EXPECT_FALSE(blocked) << "a recursive update waited on the FIFO";
    EXPECT_EQ(status, Y_OK);
    EXPECT_EQ(TypeOf(dir + "/words"), "text/plain");
}

TEST_F(MimeRequestsTest, ALinkIsTypedAsALinkAndItsTargetIsNeverTouched)
{
    std::string outside = Folder("outside");
    std::string target = outside + "/target";
    Write(target, "GIF89a..");
    std::string dir = Folder("links");
    std::string toFile = dir + "/to-file";
    std::string dangling = dir + "/dangling";
    std::string looping = dir + "/looping";
    ASSERT_EQ(symlink(target.c_str(), toFile.c_str()), 0);
    ASSERT_EQ(symlink((dir + "/missing").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(symlink(looping.c_str(), looping.c_str()), 0);
    auto linkType = [](const std::string& path) {
        YSymLink link(path.c_str());
        char type[Y_MIME_TYPE_LENGTH] = "";
        ssize_t n = link.ReadAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, type, sizeof(type) - 1);
        return n > 0 ? std::string(type, strnlen(type, n)) : std::string();
    };

    for (const std::string& link : {toFile, dangling, looping}) {
        SCOPED_TRACE(link);
        YMimeType guessed;
        ASSERT_EQ(YMimeType::GuessMimeType(link.c_str(), &guessed), Y_OK);
        EXPECT_STREQ(guessed.Type(), Y_SYMLINK_MIME_TYPE);
        ASSERT_EQ(update_mime_info(link.c_str(), false, true, false), Y_OK);
        EXPECT_EQ(linkType(link), Y_SYMLINK_MIME_TYPE);
    }
    EXPECT_EQ(TypeOf(target), "");

    // A walk over the links leaves the target outside it untyped too.
    ASSERT_EQ(update_mime_info(dir.c_str(), true, true, true), Y_OK);
    EXPECT_EQ(TypeOf(target), "");
    EXPECT_EQ(linkType(toFile), Y_SYMLINK_MIME_TYPE);
}
