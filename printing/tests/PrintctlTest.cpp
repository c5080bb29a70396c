// printctl prints a page through the print server and the laser driver
// into the first parallel port's capture file.

#include "EscpDecoder.h"
#include "PclDecoder.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>
#include <png.h>
#include <vector>

using namespace verdan_test;

namespace {

// A white image of 200 by 100 pixels with a black square of 50 at (20, 20).
std::string write_png()
{
    std::vector<uint8_t> pixels(200 * 100 * 3, 255);
    for (int y = 20; y < 70; y++)
        for (int x = 20; x < 70; x++)
            for (int c = 0; c < 3; c++)
                pixels[size_t(y * 200 + x) * 3 + c] = 0;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 200;
    image.height = 100;
    image.format = PNG_FORMAT_RGB;
    std::string path = root_path() + "/square.png";
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    return path;
}

}   // namespace

TEST(PrintctlTest, PrintsAnImageWithTheLaserDriver)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    int status = -1;
    std::string output = run_command(bin_path("printctl") + " Laser Tonerly " + write_png() + " 100 50", &status);
    ASSERT_EQ(status, 0) << output;
    pcl_test::Document document = pcl_test::decode(read_file(system_path("/var/parallel/parallel1")));
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    const pcl_test::Page& page = document.pages[0];
    ASSERT_EQ(page.rows.size(), 3000u);
    // The square covers page units 120-169 across and 70-119 down: four
    // dots a unit.
    EXPECT_TRUE(page.Dot(4 * 70 + 2, 4 * 120 + 2));
    EXPECT_TRUE(page.Dot(4 * 119 + 1, 4 * 169 + 1));
    EXPECT_FALSE(page.Dot(4 * 70 - 2, 4 * 120 + 2));
    EXPECT_FALSE(page.Dot(4 * 70 + 2, 4 * 170 + 2));
    // The rest of the image is white.
    EXPECT_FALSE(page.Dot(4 * 60, 4 * 250));
}

TEST(PrintctlTest, FailsClearly)
{
    int status = -1;
    std::string output = run_command(bin_path("printctl") + " Laser Tonerly /nonexistent.png 0 0", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("no print server"), std::string::npos) << output;
    output = run_command(bin_path("printctl") + " ../Laser Tonerly x.png 0 0", &status);
    EXPECT_EQ(status, 1);
    output = run_command(bin_path("printctl") + " Laser", &status);
    EXPECT_EQ(status, 2);
}

TEST(PrintctlTest, PrintsAnImageWithTheInkjetDriver)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    int status = -1;
    // Without a printer model there is no inkjet printer to make.
    std::string output = run_command(bin_path("printctl") + " Inkjet Inkara " + write_png() + " 100 50", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("no printer model"), std::string::npos) << output;
    std::string folder = system_path("/boot/home/config/settings/Epson");
    run_command("mkdir -p '" + folder + "' && cp '" + add_on_path("test_printer_model") + "' '" + folder + "/'");
    output = run_command(bin_path("printctl") + " Inkjet Inkara " + write_png() + " 100 50", &status);
    ASSERT_EQ(status, 0) << output;
    escp_test::Document document = escp_test::decode(read_file(system_path("/var/parallel/parallel1")));
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    // The black square, units 120-169 across and 70-119 down, at 180 dpi
    // (quality 0): two and a half dots a unit, black ink only.
    const auto& black = document.pages[0].dots[0];
    EXPECT_GT(black.size(), 10000u);
    EXPECT_TRUE(black.count({237, 362}));
    EXPECT_TRUE(document.pages[0].dots[2].empty());
    for (const auto& [row, column] : black) {
        ASSERT_GE(row, 172);
        ASSERT_LE(row, 301);
        ASSERT_GE(column, 297);
        ASSERT_LE(column, 426);
    }
}
