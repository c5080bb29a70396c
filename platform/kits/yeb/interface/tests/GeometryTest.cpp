#include <Point.h>
#include <Polygon.h>
#include <Rect.h>
#include <Region.h>

#include <YMessage.h>
#include <GraphicsDefs.h>

#include <gtest/gtest.h>

namespace {

TEST(RectTest, EdgesAndSetOperations)
{
    YRect r(10, 20, 19, 29);
    EXPECT_EQ(r.Width(), 9);
    EXPECT_EQ(r.IntegerWidth(), 9);
    EXPECT_TRUE(r.IsValid());
    EXPECT_FALSE(YRect().IsValid());
    EXPECT_TRUE(r.Contains(YPoint(19, 29)));
    EXPECT_FALSE(r.Contains(YPoint(19.5f, 29)));
    EXPECT_TRUE(r.Intersects(YRect(19, 29, 40, 40)));   // touching edges share pixels
    EXPECT_FALSE(r.Intersects(YRect(20, 29, 40, 40)));
    EXPECT_EQ(r & YRect(15, 0, 40, 25), YRect(15, 20, 19, 25));
    EXPECT_FALSE((r & YRect(30, 30, 40, 40)).IsValid());
    EXPECT_EQ(r | YRect(0, 0, 1, 1), YRect(0, 0, 19, 29));
    EXPECT_EQ(r.InsetByCopy(2, 3), YRect(12, 23, 17, 26));
    EXPECT_EQ(r.OffsetToCopy(0, 0), YRect(0, 0, 9, 9));
    YPoint p(50, -4);
    p.ConstrainTo(r);
    EXPECT_EQ(p, YPoint(19, 20));
}

TEST(RegionTest, IncludeExcludeIntersect)
{
    YRegion region(YRect(0, 0, 9, 9));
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
    EXPECT_EQ(area, 100 + 100 - 25);
    YRegion copy = region;
    copy.Exclude(&region);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(region.RectAt(region.CountRects()).IsValid());
}

TEST(PolygonTest, FrameAndMap)
{
    YPoint pts[] = {YPoint(1, 2), YPoint(5, -1), YPoint(3, 7)};
    YPolygon polygon(pts, 3);
    EXPECT_EQ(polygon.CountPoints(), 3);
    EXPECT_EQ(polygon.Frame(), YRect(1, -1, 5, 7));
    polygon.MapTo(YRect(1, -1, 5, 7), YRect(0, 0, 8, 16));
    EXPECT_EQ(polygon.Frame(), YRect(0, 0, 8, 16));
    EXPECT_EQ(polygon.Points()[0], YPoint(0, 6));
}

TEST(MessageGraphicsTest, RectPointColorRoundTrip)
{
    YMessage message('test');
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
