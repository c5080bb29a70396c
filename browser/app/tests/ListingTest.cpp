// Local folders as HTML pages, byte for byte, and local files by URL.

#include <gtest/gtest.h>

#include <testing/SmallVolume.h>
#include <testing/TestRoot.h>
#include <testing/VolumeLinks.h>

#include <Node.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "FileSystemHTML.h"
#include "YebPlatform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"

namespace {

std::string Contents(UResource* resource)
{
    int32_t length = resource->GetImp()->GetLength();
    const void* data = resource->GetData(0, length);
    std::string text(static_cast<const char*>(data), size_t(length));
    resource->ReleaseData(data, length);
    return text;
}

class ListingTest : public ::testing::Test {
protected:
    YebPlatform platform;
    std::string folder;

    void SetUp() override
    {
        // A folder of its own for each test.
        std::string listing = verdan_test::root_path() + "/listing";
        mkdir(listing.c_str(), 0700);
        folder = listing + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        mkdir(folder.c_str(), 0700);
    }
};

} // namespace

TEST_F(ListingTest, FolderWithOneFileListsExactly)
{
    std::ofstream(folder + "My File") << std::string(1024, 'x');
    std::unique_ptr<UResource> resource(GetUResource(CString(("file://" + folder).c_str()), nullptr, false, nullptr));
    ASSERT_NE(nullptr, resource);
    std::string url = "file:" + folder;
    EXPECT_STREQ(url.c_str(), resource->GetURL());
    EXPECT_STREQ("text/html;charset=utf-8", resource->GetContentType());
    // The bar: the walk starts at the first "/" after seven characters; each
    // later "/" ends a folder name, the last one the current folder.
    std::string parent = "file:" + folder.substr(0, folder.size() - 1);
    parent = parent.substr(0, parent.rfind('/'));
    std::string bar;
    std::string path = url;
    size_t previous = path.find('/', 7);
    for (size_t i = previous + 1; i < path.size(); i++) {
        if (path[i] != '/')
            continue;
        std::string name = path.substr(previous + 1, i - previous - 1);
        if (i == path.size() - 1)
            bar += "<A HREF=\"" + path.substr(0, i) + "/\"><B>" + name + "</B></A>";
        else
            bar += "<A HREF=\"" + path.substr(0, i) + "/\">" + name
                + "</A><IMG SRC=\"lumbra:Divider.gif\" ALIGN=ABSMIDDLE>";
        previous = i;
    }
    std::string expected = "<HTML><HEAD><TITLE>" + url.substr(6)
        + "</TITLE></HEAD><BODY BGCOLOR=#FFFFFF>\r\n"
          "<HR>\r\n"
          "<TABLE WIDTH=100% CELLSPACING=0 BORDER=0><TR><TD WIDTH=85% BGCOLOR=#E0E0E0>\r\n"
        + bar + "</TD><TD ALIGN=RIGHT WIDTH=15% BGCOLOR=#E0E0FF><A HREF=\"" + parent
        + "/\">..up one level</A><IMG SRC=\"lumbra:UpArrow.gif\" BORDER=0 ALIGN=ABSMIDDLE HSPACE=2>"
          "</TD></TR></TABLE>\r\n"
          "<HR>\r\n"
          "<TABLE WIDTH=100% BORDER=0>\r\n"
          "<TR><TD WIDTH=80% BGCOLOR=#F0F0F0><A HREF=\"My%20File\"><IMG SRC=\"lumbra:File.gif\" ALIGN=ABSMIDDLE "
          "BORDER=0 HSPACE=6>My File</A></TD><TD ALIGN=RIGHT WIDTH=20%>1K</TD></TR>\r\n"
          "</TABLE>\r\n"
          "<HR>\r\n"
          "</BODY>\r\n";
    EXPECT_EQ(expected, Contents(resource.get()));
}

// The listing says it is UTF-8, so that the system's names show as their
// characters (read as ISO 8859-1, "café" showed as "cafÃ©"); a name that
// is no UTF-8 (an FTP server's in ISO 8859-1) is written as UTF-8 of it.
TEST_F(ListingTest, NamesAreWrittenAsUTF8)
{
    std::ofstream(folder + "caf\xC3\xA9 \xE6\x97\xA5.txt") << "x";
    std::unique_ptr<UResource> listing(GetUResource(CString(("file://" + folder).c_str()), nullptr, false, nullptr));
    ASSERT_NE(nullptr, listing);
    std::string text = Contents(listing.get());
    EXPECT_NE(std::string::npos,
        text.find("<A HREF=\"caf%C3%A9%20%E6%97%A5.txt\"><IMG SRC=\"lumbra:Text.gif\" ALIGN=ABSMIDDLE BORDER=0 "
                  "HSPACE=6>caf\xC3\xA9 \xE6\x97\xA5.txt</A>"))
        << text;

    auto* entry = new UResourceImp;
    entry->SetURL("ftp://h/pub/");
    UResource page(entry);
    ASSERT_EQ(0, entry->CreateStore());
    FileSystemHTML html(entry);
    html.Begin();
    html.AddEntry('-', 3, 0, "caf\xE9.txt");
    html.End();
    EXPECT_STREQ("text/html;charset=utf-8", page.GetContentType());
    text = Contents(&page);
    EXPECT_NE(std::string::npos, text.find("<A HREF=\"caf%E9.txt\">")) << text;
    EXPECT_NE(std::string::npos, text.find("HSPACE=6>caf\xC3\xA9.txt</A>")) << text;
}

TEST_F(ListingTest, EmptyFolderAndManyEntries)
{
    std::unique_ptr<UResource> empty(GetUResource(CString(("file://" + folder).c_str()), nullptr, false, nullptr));
    ASSERT_NE(nullptr, empty);
    EXPECT_NE(std::string::npos, Contents(empty.get()).find("<TR><TD BGCOLOR=#F0F0FF>Empty</TD></TR>\r\n"));
    for (int i = 0; i < 21; i++)
        std::ofstream(folder + "f" + std::to_string(100 + i) + ".txt") << "x";
    std::unique_ptr<UResource> many(GetUResource(CString(("file://" + folder).c_str()), nullptr, false, nullptr));
    std::string text = Contents(many.get());
    size_t second = text.find("<TD WIDTH=50%><TABLE BORDER=0>", text.find("<TD WIDTH=50%><TABLE BORDER=0>") + 1);
    ASSERT_NE(std::string::npos, second);
    auto rows = [&text](size_t from, size_t to) {
        int n = 0;
        for (size_t at = text.find("<TR><TD WIDTH=80%", from); at < to; at = text.find("<TR><TD WIDTH=80%", at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(11, rows(0, second));
    EXPECT_EQ(10, rows(second, text.size()));
    EXPECT_NE(std::string::npos, text.find("Text.gif\" ALIGN=ABSMIDDLE BORDER=0 HSPACE=6>f100.txt</A></TD><TD ALIGN=RIGHT WIDTH=20%>1 byte"));
}

TEST_F(ListingTest, NamesAreEscaped)
{
    std::ofstream(folder + "<b>&x") << "ab";
    std::unique_ptr<UResource> resource(GetUResource(CString(("file://" + folder).c_str()), nullptr, false, nullptr));
    std::string text = Contents(resource.get());
    EXPECT_NE(std::string::npos, text.find("<A HREF=\"%3Cb%3E%26x\">"));
    EXPECT_NE(std::string::npos, text.find("HSPACE=6>&lt;b&gt;&amp;x</A>"));
    EXPECT_NE(std::string::npos, text.find("2 bytes</TD>"));
}

TEST_F(ListingTest, SizesAsTheListingWritesThem)
{
    struct Case {
        int32_t size;
        const char* text;
    } cases[] = {{0, "0 bytes"}, {1, "1 byte"}, {1023, "1023 bytes"}, {1536, "2K"}, {1572864, "1.5 MB"}};
    for (const Case& c : cases) {
        UResourceImp imp;
        imp.SetURL("file:/x/");
        FileSystemHTML html(&imp);
        html.Begin();
        html.AddEntry('-', c.size, 0, "n");
        html.End();
        int32_t length = imp.GetLength();
        const void* data = imp.GetData(0, length);
        std::string text(static_cast<const char*>(data), size_t(length));
        imp.ReleaseData(data, length);
        EXPECT_NE(std::string::npos, text.find(std::string(">") + c.text + "</TD>")) << c.size;
    }
}

// A local text file says nothing of its charset: one whose characters
// beyond ASCII are all UTF-8, as the system's own files are, reads as UTF-8
// (it showed "GrÃ¼Ã\x9fe"); one in ISO 8859-1 stays in the view's encoding.
TEST_F(ListingTest, LocalTextInUTF8IsTypedSo)
{
    std::string big(64 * 1024 - 5, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    };
    const Case cases[] = {
        {"utf8.txt", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 \xE6\x97\xA5", "text/plain;charset=utf-8"},
        {"utf8.html", "<title>Caf\xC3\xA9</title>", "text/html;charset=utf-8"},
        {"latin1.txt", "Gr\xFC\xDF" "e", "text/plain"},
        {"ascii.html", "<p>plain", "text/html"},
        // The first 64 KB decide, a character cut at their end included.
        {"long.txt", big + "\xC3\xA9xx\xC3\xA9 and more", "text/plain;charset=utf-8"},
        {"binary.gif", "GIF89a\xC3\xA9", "image/gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder + c.name, std::ios::binary) << c.bytes;
        std::unique_ptr<UResource> file(
            GetUResource(CString(("file://" + folder + c.name).c_str()), nullptr, false, nullptr));
        ASSERT_NE(nullptr, file);
        EXPECT_STREQ(c.type, file->GetContentType());
    }
}

TEST_F(ListingTest, FilesByURL)
{
    std::ofstream(folder + "a b.html") << "<p>hi";
    std::ofstream(folder + "empty.html");
    CString url;
    FileRefToURL((folder + "a b.html").c_str(), url);
    EXPECT_EQ("file://" + folder + "a%20b.html", std::string(url.mStr));
    std::unique_ptr<UResource> page(GetUResource(url, nullptr, false, nullptr));
    ASSERT_NE(nullptr, page);
    EXPECT_STREQ("text/html", page->GetContentType());
    EXPECT_EQ(kStoreComplete, page->GetStatus());
    EXPECT_EQ(nullptr, GetUResource(CString(("file://" + folder + "empty.html").c_str()), nullptr, false, nullptr));
    EXPECT_EQ(nullptr, GetUResource(CString(("file://" + folder + "missing").c_str()), nullptr, false, nullptr));
}

// A file whose name holds a byte that a URL gives a meaning to (a fragment,
// a query, parameters, an escape) opens by the URL made for it, as any other.
TEST_F(ListingTest, FilesNamedWithURLSignsOpenByTheirURL)
{
    for (const char* name : {"page #1.html", "what?.html", "semi;colon.html", "100%.html", "caf\xC3\xA9 & co.html"}) {
        SCOPED_TRACE(name);
        std::ofstream(folder + name) << "<p>" << name;
        CString url;
        FileRefToURL((folder + name).c_str(), url);
        std::unique_ptr<UResource> page(GetUResource(url, nullptr, false, nullptr));
        EXPECT_NE(nullptr, page) << url.mStr;
        if (page == nullptr)
            continue;
        EXPECT_EQ(kStoreComplete, page->GetStatus());
        EXPECT_EQ(0, strncmp("text/html", page->GetContentType(), 9)) << page->GetContentType();
    }
    // The folder's listing links them so too.
    std::unique_ptr<UResource> listing(GetUResource(CString(("file://" + folder).c_str()), nullptr, false, nullptr));
    std::string text = Contents(listing.get());
    for (const char* link : {"page%20%231.html", "what%3F.html", "semi%3Bcolon.html", "100%25.html"})
        EXPECT_NE(std::string::npos, text.find(std::string("<A HREF=\"") + link + "\">")) << link;
}

// A file of the machine goes by the machine's own path, and opens by it.
TEST_F(ListingTest, MachineFilesByTheirSystemPath)
{
    std::string home = verdan_test::system_path("/boot/home");
    verdan_test::run_command("mkdir -p '" + home + "'");
    std::ofstream(home + "/saved page.html") << "<p>hi";
    CString url;
    FileRefToURL((home + "/saved page.html").c_str(), url);
    EXPECT_STREQ("file:///boot/home/saved%20page.html", url.mStr);
    std::unique_ptr<UResource> page(GetUResource(url, nullptr, false, nullptr));
    ASSERT_NE(nullptr, page);
    EXPECT_STREQ("text/html", page->GetContentType());
}

// A file saved from its URL where it cannot be written (a folder of that
// name, a read-only volume, a full one) is no resource, and what had the
// name stays as it was: the save was taken for made, and on the full disk
// the old file was emptied. With room the same save is made.
TEST_F(ListingTest, AFileSavedWhereItCannotBeWrittenKeepsWhatHadTheName)
{
    const std::string page = folder + "page.html";
    const std::string bytes(8192, 'p');
    std::ofstream(page) << bytes;
    const CString url(("file://" + page).c_str());
    verdan_test::SmallVolume readOnly, full;
    ASSERT_NO_FATAL_FAILURE(
        readOnly.Mount("/lumbra-ro", "/dev/disk/scsi/077", {{"page.html", "old page\n"}}, Y_MOUNT_READ_ONLY));
    ASSERT_NO_FATAL_FAILURE(full.Mount("/lumbra-full", "/dev/disk/scsi/078", {{"page.html", "old page\n"}}));
    ASSERT_NO_FATAL_FAILURE(full.Fill(0));
    ASSERT_EQ(mkdir((folder + "saved").c_str(), 0700), 0);
    for (const std::string& target : {folder + "saved", readOnly.Folder() + "/page.html", full.Folder() + "/page.html"}) {
        SCOPED_TRACE(target);
        std::unique_ptr<UResource> saved(GetUResource(url, nullptr, false, target.c_str()));
        EXPECT_EQ(nullptr, saved);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder + "saved"));
    EXPECT_EQ("old page\n", verdan_test::read_file(readOnly.Folder() + "/page.html"));
    EXPECT_EQ("old page\n", verdan_test::read_file(full.Folder() + "/page.html"));
    full.Empty();
    {
        std::unique_ptr<UResource> saved(GetUResource(url, nullptr, false, (full.Folder() + "/page.html").c_str()));
        EXPECT_NE(nullptr, saved);
    }
    EXPECT_EQ(bytes, verdan_test::read_file(full.Folder() + "/page.html"));
    readOnly.Unmount();
    full.Unmount();
}

// A folder that is a yfs volume's top lists all its entries but the
// volume's own attribute store and the folder of its large values, and a
// file URL of them, or of what lies in them, finds nothing. The same names
// below the top are any file's.
TEST_F(ListingTest, AVolumesAttributeStoreIsNoEntryOfItsListing)
{
    verdan_test::SmallVolume volume;
    std::string value;
    ASSERT_NO_FATAL_FAILURE(volume.MountWithStoredAttributes("/lumbra-volume", "/dev/disk/scsi/076", "page.html", &value));
    const std::string top = volume.Folder();
    ASSERT_TRUE(std::filesystem::create_directory(top + "/docs"));
    std::ofstream(top + "/docs/.yfs_attributes") << "mine";

    std::string listing;
    {
        std::unique_ptr<UResource> resource(GetUResource(CString("file:///lumbra-volume/"), nullptr, false, nullptr));
        ASSERT_NE(nullptr, resource);
        listing = Contents(resource.get());
    }
    for (const char* name : {"page.html", "docs", "lost+found"})
        EXPECT_NE(std::string::npos, listing.find(std::string("HSPACE=6>") + name + "</A>")) << name;
    EXPECT_EQ(std::string::npos, listing.find(".yfs_attributes")) << listing;
    // Otherwise the page of any folder with the same entries.
    {
        UResourceImp imp;
        imp.SetURL("file:/lumbra-volume/");
        FileSystemHTML html(&imp);
        html.Begin();
        for (const auto& entry : std::filesystem::directory_iterator(top)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(".yfs_attributes", 0) == 0)
                continue;
            bool folder = entry.is_directory();
            html.AddEntry(folder ? 'd' : '-', folder ? 0 : int32_t(entry.file_size()), 0, name.c_str());
        }
        html.End();
        int32_t length = imp.GetLength();
        const void* data = imp.GetData(0, length);
        EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(length)), listing);
        imp.ReleaseData(data, length);
    }
    {
        std::unique_ptr<UResource> docs(GetUResource(CString("file:///lumbra-volume/docs/"), nullptr, false, nullptr));
        ASSERT_NE(nullptr, docs);
        EXPECT_NE(std::string::npos, Contents(docs.get()).find("HSPACE=6>.yfs_attributes</A>"));
    }
    std::unique_ptr<UResource> mine(
        GetUResource(CString("file:///lumbra-volume/docs/.yfs_attributes"), nullptr, false, nullptr));
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ("mine", Contents(mine.get()));
    for (const std::string& path : {std::string("/.yfs_attributes"), std::string("/.yfs_attributes.values"),
             std::string("/.yfs_attributes.values/"), "/.yfs_attributes.values/" + value,
             std::string("/docs/../.yfs_attributes")}) {
        SCOPED_TRACE(path);
        std::unique_ptr<UResource> found(
            GetUResource(CString(("file:///lumbra-volume" + path).c_str()), nullptr, false, nullptr));
        EXPECT_EQ(nullptr, found.get());
    }
    volume.Unmount();
}

// A file URL through a volume's links opens what the system means them to
// lead to: nothing of a host folder outside the root, and the system's own
// folder where a link names it. A listing shows such a link as an empty
// file.
TEST_F(ListingTest, LinksOnAVolumeOpenOnlyInsideTheRoot)
{
    ASSERT_TRUE(verdan_test::install_system_add_ons("kernel/file_systems", "file_systems/", {"ext2"}));
    verdan_test::OutsideFolder outside;
    ASSERT_FALSE(outside.path.empty());
    const std::string secret = "secret beside the root";
    std::ofstream(outside.path + "/secret.html") << secret;
    const std::string point
        = verdan_test::mount_image_with_links("LinkedPages", verdan_test::volume_links(outside.path), "/dev/disk/scsi/078");
    ASSERT_FALSE(HasFailure());
    std::ofstream(verdan_test::system_path("/boot/home/docs/page.html")) << "home page";
    const std::pair<std::string, const char*> cases[] = {
        {"/out/secret.html", nullptr},
        {"/out/", nullptr},
        {"/climb/secret.html", nullptr},
        {"/home/page.html", "home page"},
        {"/home-up/page.html", "home page"},
    };
    for (const auto& [path, body] : cases) {
        SCOPED_TRACE(path);
        std::unique_ptr<UResource> resource(
            GetUResource(CString(("file://" + point + path).c_str()), nullptr, false, nullptr));
        if (body == nullptr) {
            EXPECT_EQ(nullptr, resource.get()) << Contents(resource.get());
            continue;
        }
        ASSERT_NE(nullptr, resource);
        EXPECT_EQ(body, Contents(resource.get()));
    }
    std::unique_ptr<UResource> top(GetUResource(CString(("file://" + point + "/").c_str()), nullptr, false, nullptr));
    ASSERT_NE(nullptr, top);
    const std::string listing = Contents(top.get());
    EXPECT_EQ(std::string::npos, listing.find(secret));
    EXPECT_NE(std::string::npos,
        listing.find("File.gif\" ALIGN=ABSMIDDLE BORDER=0 HSPACE=6>out</A></TD><TD ALIGN=RIGHT WIDTH=20%>0 bytes</TD>"))
        << listing;
    EXPECT_NE(std::string::npos, listing.find("Folder.gif\" ALIGN=ABSMIDDLE BORDER=0 HSPACE=6>home</A>")) << listing;
    // The renderer given such a path takes it the same way.
    for (const auto& [path, body] : cases) {
        SCOPED_TRACE(path);
        int status = -1;
        std::string shown
            = verdan_test::run_command(verdan_test::bin_path("lbrender") + " --text 60 " + point + path + " 2>&1", &status);
        EXPECT_EQ(std::string::npos, shown.find(secret)) << shown;
        if (body == nullptr) {
            EXPECT_EQ(1, status) << shown;
            EXPECT_EQ("lbrender: cannot open " + point + path + "\n", shown);
        } else if (path.back() != '/') {
            EXPECT_EQ(0, status) << shown;
            EXPECT_NE(std::string::npos, shown.find(body)) << shown;
        }
    }
    EXPECT_EQ(0, unmount(point.c_str()));
}
