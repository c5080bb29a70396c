/*
 * Checks rectangles, regions, polygons and the graphics fields of messages, each test on objects
 * of its own. Edges are inclusive throughout: a rectangle from 10 to 19 has a width of 9 but
 * covers ten pixel columns, so the area sums add 1 to each side. The largest test runs the same
 * random steps on a region and on a plain byte grid, then compares them pixel by pixel. Its seeds
 * are fixed, so a failure comes back on the next run.
 */
#include <Point.h>
#include <Polygon.h>
#include <Rect.h>
#include <Region.h>

#include <YMessage.h>
#include <GraphicsDefs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(RectTest, EdgesAndSetOperations)
{
    YRect r(10, 20, 19, 29);
    // Width is right minus left, 19 - 10 = 9, one less than the pixel columns covered.
    EXPECT_EQ(r.Width(), 9);
    EXPECT_EQ(r.IntegerWidth(), 9);
    EXPECT_TRUE(r.IsValid());
    EXPECT_FALSE(YRect().IsValid());
    EXPECT_TRUE(r.Contains(YPoint(19, 29)));
    // Coordinates are compared as floats without rounding, so 19.5 is already past the right edge
    // at 19.
    EXPECT_FALSE(r.Contains(YPoint(19.5f, 29)));
    EXPECT_TRUE(r.Intersects(YRect(19, 29, 40, 40)));   // touching edges share pixels
    EXPECT_FALSE(r.Intersects(YRect(20, 29, 40, 40)));
    // An intersection takes the larger left and top and the smaller right and bottom: max(10, 15),
    // max(20, 0), min(19, 40), min(29, 25).
    EXPECT_EQ(r & YRect(15, 0, 40, 25), YRect(15, 20, 19, 25));
    EXPECT_FALSE((r & YRect(30, 30, 40, 40)).IsValid());
    // The union is the bounding box of both, so it also covers the gap between them.
    EXPECT_EQ(r | YRect(0, 0, 1, 1), YRect(0, 0, 19, 29));
    // Each side moves inwards: left 10 + 2 and right 19 - 2, top 20 + 3 and bottom 29 - 3.
    EXPECT_EQ(r.InsetByCopy(2, 3), YRect(12, 23, 17, 26));
    EXPECT_EQ(r.OffsetToCopy(0, 0), YRect(0, 0, 9, 9));
    YPoint p(50, -4);
    // Each coordinate is clamped by itself: 50 comes down to the right edge 19, and -4 goes up to
    // the top edge 20.
    p.ConstrainTo(r);
    EXPECT_EQ(p, YPoint(19, 20));
}

TEST(RegionTest, IncludeExcludeIntersect)
{
    YRegion region(YRect(0, 0, 9, 9));
    // The hole covers 3 to 6 both ways, 4 by 4 pixels, so 16 leave the area while the frame stays
    // as it was.
    region.Exclude(YRect(3, 3, 6, 6));
    EXPECT_FALSE(region.Contains(4, 4));
    EXPECT_TRUE(region.Contains(2, 4));
    EXPECT_TRUE(region.Contains(YPoint(9, 9)));
    EXPECT_FALSE(region.Contains(10, 9));
    EXPECT_EQ(region.Frame(), YRect(0, 0, 9, 9));
    int32 area = 0;
    for (int32 i = 0; i < region.CountRects(); i++) {
        clipping_rect r = region.RectAtInt(i);
        area += (r.right - r.left + 1) * (r.bottom - r.top + 1);
        // Comparing each rectangle with those before it covers every pair once. The area alone
        // could come out right with an overlap and a missing pixel cancelling out.
        for (int32 j = 0; j < i; j++) {
            clipping_rect o = region.RectAtInt(j);
            bool overlap = r.left <= o.right && o.left <= r.right && r.top <= o.bottom
                && o.top <= r.bottom;
            EXPECT_FALSE(overlap) << "rects " << i << " and " << j << " overlap";
        }
    }
    EXPECT_EQ(area, 100 - 16);

    region.Include(YRect(3, 3, 6, 6));
    EXPECT_EQ(region, YRegion(YRect(0, 0, 9, 9)));
    EXPECT_EQ(region.CountRects(), 1);   // joined back into one rectangle

    YRegion other(YRect(5, 5, 20, 20));
    region.IntersectWith(&other);
    EXPECT_EQ(region, YRegion(YRect(5, 5, 9, 9)));
    // 5 to 9 becomes 15 to 19 across and 0 to 4 down, so the corner pixel (19, 4) is the one the
    // next rectangle touches.
    region.OffsetBy(10, -5);
    EXPECT_EQ(region.Frame(), YRect(15, 0, 19, 4));
    EXPECT_TRUE(region.Intersects(YRect(19, 4, 30, 30)));
    EXPECT_FALSE(region.Intersects(YRect(20, 4, 30, 30)));
    region.MakeEmpty();
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_FALSE(region.Frame().IsValid());
}

TEST(RegionTest, OverlappingIncludesCountEachPixelOnce)
{
    YRegion region;
    region.Include(YRect(0, 0, 9, 9));
    region.Include(YRect(5, 5, 14, 14));
    region.Include(YRect(0, 0, 2, 2));
    int32 area = 0;
    for (const clipping_rect& r : region.Rects())
        area += (r.right - r.left + 1) * (r.bottom - r.top + 1);
    // The two large squares share 5 to 9 both ways, 25 pixels. The third lies inside the first and
    // adds nothing.
    EXPECT_EQ(area, 100 + 100 - 25);
    YRegion copy = region;
    copy.Exclude(&region);
    EXPECT_TRUE(copy.IsEmpty());
    // The count is one past the last index, and that gives an invalid rectangle.
    EXPECT_FALSE(region.RectAt(region.CountRects()).IsValid());
}

// Regions of hundreds of rectangles, tall and short, built in any order
// and then cut, intersected and moved, hold exactly the pixels a plain grid
// given the same steps holds, each in one rectangle.
TEST(RegionTest, ManyRectanglesHoldTheirPixelsOnce)
{
    constexpr int32 kSize = 96;
    struct Case {
        const char* name;
        uint32 seed;
        int32 tallEvery;   // every n-th rectangle is a column, tall and thin
    };
    const Case cases[] = {{"short ones", 1, 0}, {"a tall one now and then", 2, 7}, {"many tall ones", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32 state = c.seed;
        auto next = [&](int32 below) {
            // The unsigned arithmetic wraps by definition. The low bits of such a generator repeat
            // quickly, so eight are dropped before the remainder gives 0 to below - 1; below must
            // be positive.
            state = state * 1103515245u + 12345u;
            return int32((state >> 8) % uint32(below));
        };
        // Inside the grid, so that its pixels are all there is.
        auto clip = [&](clipping_rect& r) {
            // Left and top come from next(kSize) and are inside already, so the far edges are the
            // ones that need a limit.
            r.right = std::min(r.right, kSize - 1);
            r.bottom = std::min(r.bottom, kSize - 1);
        };
        std::vector<uint8> grid(kSize * kSize, 0);
        auto mark = [&](const clipping_rect& r, uint8 value) {
            for (int32 y = std::max(r.top, 0); y <= std::min(r.bottom, kSize - 1); y++)
                for (int32 x = std::max(r.left, 0); x <= std::min(r.right, kSize - 1); x++)
                    grid[size_t(y * kSize + x)] = value;
        };
        // Every grid pixel must agree with the region at the shifted place, and the summed area
        // must equal the marked count. Together they rule out pixels held twice or lying outside
        // the grid, as either would make the area larger. A failing ASSERT leaves just this
        // lambda, not the test.
        auto check = [&](const YRegion& region, int32 dx, int32 dy) {
            int64 area = 0;
            for (const clipping_rect& r : region.Rects())
                area += int64(r.right - r.left + 1) * (r.bottom - r.top + 1);
            int64 marked = 0;
            for (int32 y = 0; y < kSize; y++)
                for (int32 x = 0; x < kSize; x++) {
                    bool in = grid[size_t(y * kSize + x)] != 0;
                    marked += in;
                    ASSERT_EQ(in, region.Contains(x + dx, y + dy)) << x << "," << y;
                }
            EXPECT_EQ(area, marked);
        };
        YRegion region;
        for (int32 i = 0; i < 600; i++) {
            clipping_rect r;
            r.left = next(kSize);
            r.top = next(kSize);
            // Zero turns the columns off and is tested first, since a remainder by zero is
            // undefined.
            bool tall = c.tallEvery > 0 && i % c.tallEvery == 0;
            // Before clipping, a column is 1 to 3 pixels wide and 21 to 80 high, other rectangles
            // 1 to 6 by 1 to 4.
            r.right = r.left + (tall ? next(3) : next(6));
            r.bottom = r.top + (tall ? 20 + next(60) : next(4));
            clip(r);
            region.Include(r);
            mark(r, 1);
        }
        // Keeps the test meaningful: the cuts below must work on a region of many rectangles.
        EXPECT_GT(region.CountRects(), 256);
        check(region, 0, 0);
        for (int32 i = 0; i < 40; i++) {
            // Braced initializers are evaluated left to right, so left is drawn before top with
            // any compiler and the sequence stays the same.
            clipping_rect r{next(kSize), next(kSize), 0, 0};
            r.right = r.left + next(20);
            r.bottom = r.top + next(20);
            clip(r);
            region.Exclude(r);
            // The grid must follow in the same order as the region, because including and
            // excluding do not commute.
            mark(r, 0);
        }
        check(region, 0, 0);
        // More after the cuts, then a band kept, then all moved.
        for (int32 i = 0; i < 300; i++) {
            clipping_rect r{next(kSize), next(kSize), 0, 0};
            r.right = r.left + next(4);
            r.bottom = r.top + next(30);
            clip(r);
            region.Include(r);
            mark(r, 1);
        }
        check(region, 0, 0);
        const clipping_rect band{0, 10, kSize - 1, 70};
        YRegion keep(band);
        region.IntersectWith(&keep);
        for (int32 y = 0; y < kSize; y++)
            for (int32 x = 0; x < kSize; x++)
                if (y < band.top || y > band.bottom)
                    grid[size_t(y * kSize + x)] = 0;
        check(region, 0, 0);
        region.OffsetBy(-5, 1000);
        // The grid itself is not moved; check adds the offset, so grid pixel (0, 10) is looked up
        // at (-5, 1010).
        check(region, -5, 1000);
        YRegion copy;
        copy.Include(&region);
        EXPECT_EQ(copy, region);
    }
}

TEST(PolygonTest, FrameAndMap)
{
    YPoint pts[] = {YPoint(1, 2), YPoint(5, -1), YPoint(3, 7)};
    YPolygon polygon(pts, 3);
    EXPECT_EQ(polygon.CountPoints(), 3);
    EXPECT_EQ(polygon.Frame(), YRect(1, -1, 5, 7));
    // The source is 4 by 8 and the target 8 by 16, so both axes double: (1, 2) becomes ((1 - 1) *
    // 2, (2 + 1) * 2) = (0, 6).
    polygon.MapTo(YRect(1, -1, 5, 7), YRect(0, 0, 8, 16));
    EXPECT_EQ(polygon.Frame(), YRect(0, 0, 8, 16));
    EXPECT_EQ(polygon.Points()[0], YPoint(0, 6));
}

TEST(MessageGraphicsTest, RectPointColorRoundTrip)
{
    YMessage message('test');
    // The fractions used here are exact in binary, so the values can be compared for equality
    // after the round trip.
    ASSERT_EQ(message.AddRect("frame", YRect(1.5f, 2, 300, 400.25f)), Y_OK);
    ASSERT_EQ(message.AddPoint("where", YPoint(-3, 4.5f)), Y_OK);
    ASSERT_EQ(message.AddColor("color", make_color(1, 2, 3, 4)), Y_OK);
    // Through the flattened form.
    ssize_t size = message.FlattenedSize();
    std::vector<char> buffer(size);
    ASSERT_EQ(message.Flatten(buffer.data(), size), Y_OK);
    YMessage copy;
    ASSERT_EQ(copy.Unflatten(buffer.data(), size), Y_OK);
    YRect rect;
    YPoint point;
    rgb_color color;
    ASSERT_EQ(copy.FindRect("frame", &rect), Y_OK);
    EXPECT_EQ(rect, YRect(1.5f, 2, 300, 400.25f));
    ASSERT_EQ(copy.FindPoint("where", &point), Y_OK);
    EXPECT_EQ(point, YPoint(-3, 4.5f));
    ASSERT_EQ(copy.FindColor("color", &color), Y_OK);
    EXPECT_EQ(color, make_color(1, 2, 3, 4));
    EXPECT_EQ(copy.ReplaceRect("frame", YRect(0, 0, 1, 1)), Y_OK);
    ASSERT_EQ(copy.FindRect("frame", &rect), Y_OK);
    EXPECT_EQ(rect, YRect(0, 0, 1, 1));
    // A name held with another type is told apart from a name that is not there.
    EXPECT_EQ(copy.FindRect("where", &rect), Y_BAD_TYPE);
    EXPECT_EQ(copy.FindRect("none", &rect), Y_NAME_NOT_FOUND);
    // Nowhere to put the value.
    EXPECT_EQ(copy.FindRect("frame", nullptr), Y_BAD_DATA);
    EXPECT_EQ(copy.FindPoint("where", nullptr), Y_BAD_DATA);
    EXPECT_EQ(copy.FindColor("color", nullptr), Y_BAD_DATA);
    type_code type;
    ASSERT_EQ(copy.GetInfo("color", &type), Y_OK);
    EXPECT_EQ(type, type_code('RGBC'));
}

}   // namespace
