// The mail indicator's two looks, drawn into 8-bit and 32-bit bitmaps: the
// empty mailbox, and the full one once a file has MAIL:status "New".

#include "QwertyView.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "Node.h"
#include "testing/PngGolden.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

void ExpectIndicator(const std::string& name, bool full)
{
    const std::pair<color_space, const char*> depths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};
    for (const auto& [space, suffix] : depths) {
        SCOPED_TRACE(name + " " + suffix);
        YBitmap bitmap(YRect(0, 0, 16, 16), Y_BITMAP_ACCEPTS_VIEWS, space);
        ASSERT_TRUE(bitmap.IsValid());
        auto* view = new QwertyView;
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        view->AttachedToWindow();
        EXPECT_EQ(view->HasNewMail(), full);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, "indicator_" + name + "_" + suffix));
    }
}

}   // namespace

TEST(IndicatorGoldenTest, EmptyThenFull)
{
    ExpectIndicator("empty", false);
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    std::filesystem::create_directories(home + "/mail/in");
    std::string path = home + "/mail/in/new";
    std::ofstream(path) << "Subject: new\n\nnew\n";
    YNode(path.c_str()).WriteAttr("MAIL:status", Y_STRING_TYPE, 0, "New", 4);
    ExpectIndicator("full", true);
    // Other tests of this process count the unread messages.
    std::filesystem::remove(path);
}
