// MIME types and their database, node type data, application file data.

#include "AppFileInfo.h"
#include "Entry.h"
#include "File.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Resources.h"
#include "StorageTestUtil.h"

#include <YMessage.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace storage_test;

TEST(MimeType, ValidityTable)
{
    // A bare supertype such as "text" is valid, but an empty half on either side of the slash is
    // not. Dot names are refused where they would step through folders, as types become paths in
    // the database; ".hidden" is an ordinary name and passes.
    struct Case {
        const char* type;
        bool valid;
    } cases[] = {
        {"text/plain", true},
        {"text", true},
        {"application/x-vnd.Yeb-ROST", true},
        {"image/svg+xml", true},
        {"", false},
        {"/plain", false},
        {"text/", false},
        {"text/plain/extra", false},
        {"text/pl ain", false},
        {"text/pl\"ain", false},
        {"te(xt/plain", false},
        {"text/\x7f", false},
        {"caf\xc3\xa9/x", false},
        {"text/..", false},
        {"../x", false},
        {".", false},
        {"text/.hidden", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(YMimeType::IsValid(c.type), c.valid);
    }
    EXPECT_FALSE(YMimeType::IsValid(nullptr));
    // With "a/" in front the text is two characters longer than Y_MIME_TYPE_LENGTH, so it could
    // not fit the buffers of that size which callers pass.
    EXPECT_FALSE(YMimeType::IsValid(("a/" + std::string(Y_MIME_TYPE_LENGTH, 'b')).c_str()));
    YMimeType bad("no//good");
    // The constructor cannot return a status, so a bad type shows up only in InitCheck.
    EXPECT_EQ(bad.InitCheck(), Y_BAD_VALUE);
}

TEST(MimeType, SupertypeAndContains)
{
    YMimeType plain("text/plain");
    YMimeType super;
    ASSERT_EQ(plain.GetSupertype(&super), Y_OK);
    EXPECT_STREQ(super.Type(), "text");
    EXPECT_TRUE(super.IsSupertypeOnly());
    EXPECT_FALSE(plain.IsSupertypeOnly());
    EXPECT_TRUE(super.Contains(&plain));
    // Containing goes one way: the supertype holds its types, and a full type does not hold its
    // supertype.
    EXPECT_FALSE(plain.Contains(&super));
    // Types compare without regard to case.
    EXPECT_TRUE(plain == "TEXT/Plain");
    // A supertype has nothing above it, so asking is an error and does not return the type itself.
    EXPECT_EQ(super.GetSupertype(&plain), Y_BAD_VALUE);
}

TEST(MimeType, DatabaseEntries)
{
    std::string db = YMimeType::DatabasePath();
    ASSERT_FALSE(db.empty());
    // The database path must begin with the test root, or the installs and deletes below would
    // reach the database of the machine running the tests.
    EXPECT_EQ(db.compare(0, test_root().size(), test_root()), 0) << db;

    YMimeType type("application/x-vnd.Test-Viewer");
    EXPECT_FALSE(type.IsInstalled());
    char buf[Y_MIME_DESCRIPTION_LENGTH];
    EXPECT_NE(type.GetShortDescription(buf), Y_OK);
    ASSERT_EQ(type.Install(), Y_OK);
    EXPECT_EQ(type.Install(), Y_FILE_EXISTS);
    EXPECT_TRUE(type.IsInstalled());
    // The entry on disk is in lower case, so spellings that differ only in case share one entry.
    // The spelling used at the install is kept apart from it and comes back in the type list
    // below.
    EXPECT_EQ(type.EntryPath(), db + "/application/x-vnd.test-viewer");

    ASSERT_EQ(type.SetShortDescription("Test viewer"), Y_OK);
    ASSERT_EQ(type.SetLongDescription("A viewer for the tests"), Y_OK);
    ASSERT_EQ(type.GetShortDescription(buf), Y_OK);
    EXPECT_STREQ(buf, "Test viewer");
    ASSERT_EQ(type.SetShortDescription("Viewer"), Y_OK);   // shorter: no old tail
    ASSERT_EQ(type.GetShortDescription(buf), Y_OK);
    EXPECT_STREQ(buf, "Viewer");

    YMimeType text("text/x-test");
    ASSERT_EQ(text.SetPreferredApp("application/x-vnd.Test-Viewer"), Y_OK);   // installs
    // The refused value must leave the preferred application set just before in place, as the next
    // read shows.
    EXPECT_EQ(text.SetPreferredApp("not a type"), Y_BAD_VALUE);
    char sig[Y_MIME_TYPE_LENGTH];
    ASSERT_EQ(text.GetPreferredApp(sig), Y_OK);
    EXPECT_STREQ(sig, "application/x-vnd.Test-Viewer");

    YMessage extensions;
    extensions.AddString(Y_FILE_EXTENSIONS_ENTRY, "tst");
    extensions.AddString(Y_FILE_EXTENSIONS_ENTRY, "test");
    ASSERT_EQ(text.SetFileExtensions(&extensions), Y_OK);
    YMessage back;
    ASSERT_EQ(text.GetFileExtensions(&back), Y_OK);
    const char* e = nullptr;
    // Index 1 is the second extension, so this checks that the whole list was stored and its order
    // kept, not just the first string.
    ASSERT_EQ(back.FindString(Y_FILE_EXTENSIONS_ENTRY, 1, &e), Y_OK);
    EXPECT_STREQ(e, "test");

    uint8 icon[Y_MINI_ICON_BYTES];
    memset(icon, 7, sizeof(icon));
    ASSERT_EQ(text.SetIcon(icon, Y_MINI_ICON), Y_OK);
    // The buffer read into starts as zeros while the icon is filled with 7, so the comparison can
    // succeed only if the bits were really read back.
    uint8 iconBack[Y_MINI_ICON_BYTES] = {};
    ASSERT_EQ(text.GetIcon(iconBack, Y_MINI_ICON), Y_OK);
    EXPECT_EQ(memcmp(icon, iconBack, sizeof(icon)), 0);
    ASSERT_EQ(text.SetSnifferRule("0.50 (\"TEST\")"), Y_OK);
    std::string rule;
    ASSERT_EQ(text.GetSnifferRule(&rule), Y_OK);
    EXPECT_EQ(rule, "0.50 (\"TEST\")");

    YMessage supers;
    ASSERT_EQ(YMimeType::GetInstalledSupertypes(&supers), Y_OK);
    std::set<std::string> superNames;
    const char* s;
    // The list has no count here: the index goes up until FindString fails, which marks the end.
    for (int32 i = 0; supers.FindString("super_types", i, &s) == Y_OK; i++)
        superNames.insert(s);
    // Nothing installed "text" by name; it is there because setting a preferred application
    // installed text/x-test, and its supertype is listed with it.
    EXPECT_TRUE(superNames.count("application") && superNames.count("text"));
    YMessage types;
    ASSERT_EQ(YMimeType::GetInstalledTypes(&types), Y_OK);
    std::set<std::string> typeNames;
    for (int32 i = 0; types.FindString("types", i, &s) == Y_OK; i++)
        typeNames.insert(s);
    EXPECT_TRUE(typeNames.count("application/x-vnd.Test-Viewer")) << "installed case kept";
    EXPECT_TRUE(typeNames.count("text/x-test"));

    ASSERT_EQ(type.Delete(), Y_OK);
    EXPECT_FALSE(type.IsInstalled());
    // Deleting a type that is not there is reported, so a caller can tell a removal from a call
    // that did nothing.
    EXPECT_EQ(type.Delete(), Y_ENTRY_NOT_FOUND);
}

namespace {

// The installed types of a supertype, as listed.
std::set<std::string> installed_types(const char* supertype)
{
    YMessage types;
    EXPECT_EQ(YMimeType::GetInstalledTypes(supertype, &types), Y_OK);
    std::set<std::string> names;
    const char* s;
    for (int32 i = 0; types.FindString("types", i, &s) == Y_OK; i++)
        names.insert(s);
    return names;
}

// Runs the install program on `type`, killed as it first writes an
// attribute (the machine stopping then); whether it was killed.
bool install_killed_at_attribute(const char* type)
{
    pid_t child = fork();
    if (child == 0) {
        // The sanitizer runtime stops a program if another library is loaded before it, and the
        // preload below does just that, so its check is turned off. The variables are set in the
        // child and leave the environment of the test program as it was.
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("VERDAN_KILL_AT_WRITE", "boot.db-wal", 1);
        setenv("LD_PRELOAD", VERDAN_BINARY_DIR "/tests/verdan_kill_at_write.so", 1);
        const std::string program = VERDAN_BINARY_DIR "/tests/storage_install_type";
        execl(program.c_str(), program.c_str(), type, (char*)nullptr);
        // Reached only if execl fails. It is an ordinary exit, so the function returns false and a
        // missing program is not taken for an install cut short.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Only death by SIGKILL counts. A finished install or a crash with another signal returns
    // false, and the caller's assertion then stops the test.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

// A type whose install is cut short (the machine stops as its type name is
// written) is not installed at all, rather than listed in lower case; the
// next install makes it whole.
TEST(MimeType, AnInstallCutShortLeavesNoTypeWithoutItsName)
{
    // The attribute store exists already, as on any running system.
    YMimeType other("application/x-vnd.Test-Before");
    ASSERT_EQ(other.Install(), Y_OK);
    const char* type = "application/x-vnd.Test-CutShort";
    // Taken after the other type is installed and before the cut install, so equality further down
    // proves that the cut install added nothing to the listing.
    const std::set<std::string> before = installed_types("application");
    ASSERT_TRUE(install_killed_at_attribute(type));
    YMimeType cut(type);
    EXPECT_FALSE(cut.IsInstalled());
    // Neither the type in lower case nor what the cut install left behind.
    EXPECT_EQ(installed_types("application"), before);
    // Whatever the cut install left on disk must not count as an existing type: this has to give
    // Y_OK and not Y_FILE_EXISTS.
    ASSERT_EQ(cut.Install(), Y_OK);
    // The set is searched for the exact spelling, so a type listed in lower case would fail here.
    EXPECT_TRUE(installed_types("application").count(type));
    ASSERT_EQ(cut.Delete(), Y_OK);
    // Both types are deleted again, so this test leaves neither of them in the database that the
    // tests share.
    ASSERT_EQ(other.Delete(), Y_OK);
}

TEST(NodeInfo, TypeAppAndIconFallback)
{
    std::string dir = boot_scratch("nodeinfo");
    write_file(dir + "/doc", "d");
    YNode node((dir + "/doc").c_str());
    YNodeInfo info(&node);
    ASSERT_EQ(info.InitCheck(), Y_OK);
    char type[Y_MIME_TYPE_LENGTH];
    // A file without a type is reported as such; no default type is made up for it.
    EXPECT_EQ(info.GetType(type), Y_ENTRY_NOT_FOUND);
    EXPECT_EQ(info.SetType("bad type"), Y_BAD_VALUE);
    ASSERT_EQ(info.SetType("text/x-navora"), Y_OK);
    ASSERT_EQ(info.GetType(type), Y_OK);
    EXPECT_STREQ(type, "text/x-navora");
    attr_info ai;
    ASSERT_EQ(node.GetAttrInfo(Y_MIME_TYPE_ATTR, &ai), Y_OK);
    // The attribute is read directly from the node to check its type code, which GetType alone
    // would not show.
    EXPECT_EQ(ai.type, (uint32)Y_MIME_STRING_TYPE);
    ASSERT_EQ(info.SetPreferredApp("application/x-vnd.Some-App"), Y_OK);
    char sig[Y_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetPreferredApp(sig), Y_OK);
    EXPECT_STREQ(sig, "application/x-vnd.Some-App");

    uint8 bits[Y_LARGE_ICON_BYTES];
    // At this point neither the file nor its type has been given an icon, so the search must end
    // in an error.
    EXPECT_EQ(info.GetNavoraIcon(bits), Y_ENTRY_NOT_FOUND);
    uint8 superIcon[Y_LARGE_ICON_BYTES];
    memset(superIcon, 3, sizeof(superIcon));
    // The icon goes to the supertype "text", not to text/x-navora, so finding it takes the longest
    // way: from the file to its type and on to the supertype.
    YMimeType("text").SetIcon(superIcon, Y_LARGE_ICON);
    ASSERT_EQ(info.GetNavoraIcon(bits), Y_OK);
    EXPECT_EQ(bits[0], 3);
    uint8 own[Y_LARGE_ICON_BYTES];
    memset(own, 9, sizeof(own));
    ASSERT_EQ(info.SetIcon(own), Y_OK);
    ASSERT_EQ(info.GetNavoraIcon(bits), Y_OK);
    // An icon on the file itself comes before those of its type. The fill values 3 and 9 tell
    // which one was returned.
    EXPECT_EQ(bits[0], 9);
    // An icon attribute of the wrong size is bad data, not an icon.
    ASSERT_EQ(node.WriteAttr(Y_MINI_ICON_ATTR, Y_MINI_ICON_TYPE, 0, own, 10), 10);
    // The stored attribute has just 10 bytes, so the size must be checked before the bits are
    // handed out.
    EXPECT_EQ(info.GetIcon(bits, Y_MINI_ICON), Y_BAD_DATA);
}

TEST(AppFileInfo, AttributesResourcesAndMetaMime)
{
    std::string dir = boot_scratch("appinfo");
    std::string path = dir + "/Viewer";
    {
        // An application file carrying its data as resources.
        YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        YResources res(&file);
        // sizeof counts the closing NUL of the array, so the signature is stored with its end and
        // can be read back as a string.
        const char sig[] = "application/x-vnd.Test-App";
        ASSERT_EQ(res.AddResource(Y_MIME_STRING_TYPE, 1, sig, sizeof(sig), Y_APP_SIGNATURE_ATTR), Y_OK);
        uint32 flags = Y_EXCLUSIVE_LAUNCH | Y_ARGV_ONLY;
        ASSERT_EQ(res.AddResource(Y_APP_FLAGS_TYPE, 1, &flags, 4, Y_APP_FLAGS_ATTR), Y_OK);
        YMessage types;
        types.AddString(Y_SUPPORTED_MIME_ENTRY, "text/x-supported");
        std::string flat((size_t)types.FlattenedSize(), '\0');
        ASSERT_EQ(types.Flatten(flat.data(), (ssize_t)flat.size()), Y_OK);
        ASSERT_EQ(res.AddResource(Y_MESSAGE_TYPE, 1, flat.data(), flat.size(), Y_SUPPORTED_TYPES_ATTR), Y_OK);
        // The resources are written to the file here, inside the block, so that the file opened
        // again below finds them there.
        ASSERT_EQ(res.Sync(), Y_OK);
    }
    YFile file(path.c_str(), Y_READ_WRITE);
    YAppFileInfo info(&file);
    ASSERT_EQ(info.InitCheck(), Y_OK);
    char sig[Y_MIME_TYPE_LENGTH];
    // The signature is looked for in the attributes only. It is in the file's resources by now,
    // yet stays unknown until UpdateFromRsrc copies it over.
    EXPECT_EQ(info.GetSignature(sig), Y_ENTRY_NOT_FOUND);
    ASSERT_EQ(info.UpdateFromRsrc(), Y_OK);
    ASSERT_EQ(info.GetSignature(sig), Y_OK);
    EXPECT_STREQ(sig, "application/x-vnd.Test-App");
    uint32 flags = 0;
    ASSERT_EQ(info.GetAppFlags(&flags), Y_OK);
    EXPECT_EQ(flags, (uint32)(Y_EXCLUSIVE_LAUNCH | Y_ARGV_ONLY));
    EXPECT_TRUE(info.IsSupportedType("text/x-supported"));
    EXPECT_FALSE(info.IsSupportedType("text/x-other"));

    version_info v = {};
    v.major = 1;
    v.middle = 2;
    v.minor = 3;
    strcpy(v.short_info, "1.2.3");
    ASSERT_EQ(info.SetVersionInfo(&v, Y_APP_VERSION_KIND), Y_OK);
    // The same struct is written again for the system kind with only the major number changed. The
    // reads below must give 1 and 9, so writing one kind may not overwrite the other.
    v.major = 9;
    ASSERT_EQ(info.SetVersionInfo(&v, Y_SYSTEM_VERSION_KIND), Y_OK);
    version_info back = {};
    ASSERT_EQ(info.GetVersionInfo(&back, Y_APP_VERSION_KIND), Y_OK);
    EXPECT_EQ(back.major, 1u);
    EXPECT_STREQ(back.short_info, "1.2.3");
    ASSERT_EQ(info.GetVersionInfo(&back, Y_SYSTEM_VERSION_KIND), Y_OK);
    EXPECT_EQ(back.major, 9u);
    EXPECT_EQ(info.SetSignature("bad sig"), Y_BAD_VALUE);

    // Carries what the file says about itself into the MIME database: the type named by its
    // signature is installed, gets this file as its hint and takes over the supported types. The
    // signature must be known by then, hence the update from the resources above.
    ASSERT_EQ(info.UpdateMetaMime(path.c_str(), false), Y_OK);
    YMimeType app("application/x-vnd.Test-App");
    EXPECT_TRUE(app.IsInstalled());
    entry_ref hint;
    ASSERT_EQ(app.GetAppHint(&hint), Y_OK);
    EXPECT_STREQ(hint.name, "Viewer");
    YMessage supported;
    ASSERT_EQ(app.GetSupportedTypes(&supported), Y_OK);
    const char* t;
    ASSERT_EQ(supported.FindString(Y_SUPPORTED_MIME_ENTRY, &t), Y_OK);
    EXPECT_STREQ(t, "text/x-supported");
}

// A program whose version is only in its resources (one run where it was
// built, its data never copied into attributes) still tells its version;
// once the attribute is written, it holds.
TEST(AppFileInfo, VersionFromResourcesUntilTheAttributeIsWritten)
{
    std::string dir = boot_scratch("appversion");
    std::string path = dir + "/Tool";
    {
        // As the build writes it: the application kind only, 340 bytes.
        uint8 data[340] = {};
        data[0] = 1;
        data[4] = 5;
        data[8] = 2;
        strcpy((char*)data + 20, "1.5.2");
        YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        YResources res(&file);
        ASSERT_EQ(res.AddResource(Y_VERSION_INFO_TYPE, 1, data, sizeof(data), Y_APP_VERSION_ATTR), Y_OK);
        ASSERT_EQ(res.Sync(), Y_OK);
    }
    YFile file(path.c_str(), Y_READ_WRITE);
    YAppFileInfo info(&file);
    ASSERT_EQ(info.InitCheck(), Y_OK);
    version_info v = {};
    // UpdateFromRsrc has not been called, so there is no version attribute yet and the answer can
    // come only from the resource.
    ASSERT_EQ(info.GetVersionInfo(&v, Y_APP_VERSION_KIND), Y_OK);
    EXPECT_EQ(v.major, 1u);
    EXPECT_EQ(v.middle, 5u);
    EXPECT_EQ(v.minor, 2u);
    EXPECT_STREQ(v.short_info, "1.5.2");
    // No system kind in those bytes.
    EXPECT_EQ(info.GetVersionInfo(&v, Y_SYSTEM_VERSION_KIND), Y_BAD_DATA);

    v.middle = 6;
    // The struct still holds what the resource gave, with only the middle number changed from 5 to
    // 6.
    ASSERT_EQ(info.SetVersionInfo(&v, Y_APP_VERSION_KIND), Y_OK);
    version_info back = {};
    ASSERT_EQ(info.GetVersionInfo(&back, Y_APP_VERSION_KIND), Y_OK);
    // The resource in the file still says 5. Reading 6 shows that the attribute is asked first and
    // the resource only when there is none.
    EXPECT_EQ(back.middle, 6u);

    // Neither attribute nor resource: the attribute's error, as before.
    std::string bare = dir + "/Bare";
    YFile plain(bare.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
    YAppFileInfo none(&plain);
    ASSERT_EQ(none.InitCheck(), Y_OK);
    EXPECT_EQ(none.GetVersionInfo(&back, Y_APP_VERSION_KIND), Y_ENTRY_NOT_FOUND);
}
