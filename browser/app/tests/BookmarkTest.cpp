// Bookmarks as files with their URL in "META:url".

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include <File.h>
#include <YMessenger.h>

#include "DisplayControl.h"
#include <Menu.h>
#include <ground/TypeCodes.h>

#include "Bookmarks.h"
#include "YebPlatform.h"

namespace {

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

} // namespace

TEST(BookmarkTest, AddReadRenameAndMenus)
{
    auto platform = std::make_unique<YebPlatform>();
    std::string folder = BookmarksFolder();
    int32_t before = CountBookmarks();
    EXPECT_TRUE(AddBookmark("http://h.example.org/a.html", "Pages a/b"));
    EXPECT_TRUE(Exists(folder + "/Pages a_b"));
    EXPECT_FALSE(AddBookmark("http://h.example.org/a.html", "Again")); // already there
    EXPECT_FALSE(Exists(folder + "/Again"));
    EXPECT_FALSE(AddBookmark("http://h.example.org/dir/", nullptr)); // no file name
    EXPECT_TRUE(AddBookmark("http://h.example.org/x/page.html", nullptr));
    EXPECT_TRUE(Exists(folder + "/page.html"));
    EXPECT_EQ(before + 2, CountBookmarks());
    EXPECT_TRUE(IsBookmarked("http://h.example.org/x/page.html"));

    YFile file((folder + "/page.html").c_str(), Y_READ_ONLY);
    char url[64] = {};
    EXPECT_EQ(ssize_t(strlen("http://h.example.org/x/page.html") + 1),
        file.ReadAttr("META:url", Y_STRING_TYPE, 0, url, sizeof(url)));
    EXPECT_STREQ("http://h.example.org/x/page.html", url);

    // Renamed in the file manager; a file without the attribute is ignored.
    ASSERT_EQ(0, rename((folder + "/page.html").c_str(), (folder + "/Renamed").c_str()));
    std::ofstream(folder + "/plain file") << "x";
    platform.reset();
    platform = std::make_unique<YebPlatform>();
    EXPECT_EQ(2, CountBookmarks());
    bool renamed = false;
    for (int32_t i = 0; i < CountBookmarks(); i++) {
        CString u, title;
        ASSERT_TRUE(GetBookmark(i, u, title));
        if (strcmp(title.mStr, "Renamed") == 0) {
            renamed = true;
            EXPECT_STREQ("http://h.example.org/x/page.html", u.mStr);
        }
    }
    EXPECT_TRUE(renamed);
    CString u, t;
    EXPECT_FALSE(GetBookmark(2, u, t));

    YMenu menu("Bookmarks");
    AddBookmarksToMenu(&menu);
    EXPECT_EQ(3, menu.CountItems()); // a separator and the two bookmarks
}

// A title longer than a file's name can be still makes a bookmark: its
// file is named with as many whole characters of it as fit, and the menu
// shows the whole title.
TEST(BookmarkTest, ALongTitleIsCutBetweenCharactersForItsFile)
{
    auto platform = std::make_unique<YebPlatform>();
    std::string title = "x";
    for (int i = 0; i < 100; i++)
        title += "\xE6\xBC\xA2";   // 301 bytes; byte 255 is inside the 85th character
    ASSERT_TRUE(AddBookmark("http://h.example.org/long.html", title.c_str()));
    EXPECT_TRUE(Exists(std::string(BookmarksFolder()) + "/" + title.substr(0, 253)));
    CString url, shown;
    ASSERT_TRUE(GetBookmark(CountBookmarks() - 1, url, shown));
    EXPECT_EQ(std::string(shown.mStr), title);
    EXPECT_STREQ(url.mStr, "http://h.example.org/long.html");
}

// The file manager is asked to show the folder: it opens a window on it.
TEST(BookmarkTest, ShowBookmarksOpensTheFolderInTheFileManager)
{
    verdan_test::Services services;
    ASSERT_EQ(Y_OK, services.StartDisplay("640x400"));
    ASSERT_EQ(Y_OK, services.StartRegistrar());
    auto platform = std::make_unique<YebPlatform>();
    EXPECT_NE(Y_OK, ShowBookmarks()); // no file manager yet: nothing to send to

    team_id fileManager = verdan_test::start_team(verdan_test::bin_path("Navora"));
    ASSERT_GE(fileManager, 0);
    EXPECT_TRUE(verdan_test::wait_until(
        [] { return YMessenger("application/x-vnd.Yeb-NAVR").IsValid(); }, 30000000));
    EXPECT_TRUE(AddBookmark("http://h.example.org/shown.html", "Shown"));
    EXPECT_EQ(Y_OK, ShowBookmarks());
    yeb::display::DisplayControl display;
    yeb::display::WindowInfo window;
    EXPECT_EQ(Y_OK, display.WaitForWindow("/boot/home/config/settings/Lumbra/Bookmarks", 30000000, &window));
    verdan_test::stop_team(fileManager);
}
