/*
 * Exercises memory areas through the kernel calls: creating, cloning, looking up by name and
 * address, resizing, placing at a given address, refusing bad arguments and iterating. Tests
 * delete the areas they make, so that names and fixed addresses are free again afterwards. Where a
 * test goes on to write to the memory, an ASSERT checks the id first, because a failed create
 * gives no mapping to write through.
 */
#include "KernelTestSupport.h"

#include <cstring>

TEST(Area, CreateCloneAndShareMemory)
{
    void* address = nullptr;
    area_id a = create_area("shared", &address, Y_ANY_ADDRESS, 3 * Y_PAGE_SIZE, Y_NO_LOCK,
        Y_READ_AREA | Y_WRITE_AREA);
    ASSERT_GT(a, 0);
    ASSERT_NE(address, nullptr);
    strcpy((char*)address, "written through the first mapping");
    void* cloneAddress = nullptr;
    area_id c = clone_area("shared clone", &cloneAddress, Y_ANY_ADDRESS, Y_READ_AREA | Y_WRITE_AREA, a);
    ASSERT_GT(c, 0);
    EXPECT_NE(cloneAddress, address);
    EXPECT_STREQ((char*)cloneAddress, "written through the first mapping");
    ((char*)cloneAddress)[0] = 'W';
    EXPECT_EQ(((char*)address)[0], 'W');
    EXPECT_EQ(find_area("shared"), a);
    // An address inside the area, not just its base, must find it: 5000 falls in the second of the
    // three pages when a page is 4096 bytes.
    EXPECT_EQ(area_for((char*)address + 5000), a);
    EXPECT_EQ(area_for((char*)cloneAddress + 10), c);
    int local;
    EXPECT_LT(area_for(&local), 0);
    area_info info;
    ASSERT_EQ(get_area_info(a, &info), Y_OK);
    EXPECT_STREQ(info.name, "shared");
    EXPECT_EQ(info.size, (size_t)3 * Y_PAGE_SIZE);
    EXPECT_EQ(info.team, current_team());
    EXPECT_EQ(info.address, address);
    EXPECT_EQ(info.protection, (uint32)(Y_READ_AREA | Y_WRITE_AREA));
    EXPECT_EQ(delete_area(a), Y_OK);
    // The clone keeps the memory.
    EXPECT_EQ(((char*)cloneAddress)[1], 'r');
    EXPECT_EQ(find_area("shared"), Y_NAME_NOT_FOUND);
    // The id is dead even though the clone still holds the same memory.
    EXPECT_EQ(delete_area(a), Y_BAD_AREA_ID);
    EXPECT_EQ(delete_area(c), Y_OK);
}

TEST(Area, SizesAreRoundedToPagesAndResizable)
{
    void* address;
    // 5000 bytes is more than one 4096-byte page, so the size is rounded up to two pages, 8192.
    area_id a = create_area("odd size", &address, Y_ANY_ADDRESS, 5000, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    ASSERT_GT(a, 0);
    area_info info;
    get_area_info(a, &info);
    EXPECT_EQ(info.size, (size_t)2 * Y_PAGE_SIZE);
    status_t r = resize_area(a, 4 * Y_PAGE_SIZE);
    // Growth has to happen in place, so it depends on what lies behind the area and either result
    // passes; the shrink below must work after both.
    if (r == Y_OK) {
        ((char*)address)[4 * Y_PAGE_SIZE - 1] = 1;   // the new pages are usable
        get_area_info(a, &info);
        EXPECT_EQ(info.size, (size_t)4 * Y_PAGE_SIZE);
    } else {
        EXPECT_EQ(r, Y_NO_MEMORY);   // the memory after it was taken
    }
    EXPECT_EQ(resize_area(a, Y_PAGE_SIZE), Y_OK);
    get_area_info(a, &info);
    EXPECT_EQ(info.size, (size_t)Y_PAGE_SIZE);
    delete_area(a);
}

TEST(Area, AddressSpecifications)
{
    void* base = (void*)0x90000000;
    void* address = base;
    area_id a = create_area("based", &address, Y_BASE_ADDRESS, Y_PAGE_SIZE, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    ASSERT_GT(a, 0);
    EXPECT_GE((uintptr_t)address, (uintptr_t)base);
    void* exact = address;
    EXPECT_EQ(create_area("taken", &exact, Y_EXACT_ADDRESS, Y_PAGE_SIZE, Y_NO_LOCK, Y_READ_AREA), Y_NO_MEMORY);
    // Y_BASE_ADDRESS is a lower bound, so asking from the same base again must find another free
    // place, where the exact request failed.
    void* second = base;
    area_id b = create_area("based too", &second, Y_BASE_ADDRESS, Y_PAGE_SIZE, Y_NO_LOCK, Y_READ_AREA);
    ASSERT_GT(b, 0);
    EXPECT_GE((uintptr_t)second, (uintptr_t)base);
    EXPECT_NE(second, address);
    // This is 0x123 bytes past a page boundary: an exact address is refused, not rounded.
    void* odd = (void*)0x90000123;
    EXPECT_EQ(create_area("unaligned", &odd, Y_EXACT_ADDRESS, Y_PAGE_SIZE, Y_NO_LOCK, Y_READ_AREA), Y_BAD_VALUE);
    delete_area(a);
    delete_area(b);
}

TEST(Area, BadArguments)
{
    void* address;
    EXPECT_EQ(create_area("empty", &address, Y_ANY_ADDRESS, 0, Y_NO_LOCK, Y_READ_AREA), Y_BAD_VALUE);
    EXPECT_EQ(create_area("no out", nullptr, Y_ANY_ADDRESS, 4096, Y_NO_LOCK, Y_READ_AREA), Y_BAD_VALUE);
    EXPECT_EQ(create_area("address-kind", &address, 99, 4096, Y_NO_LOCK, Y_READ_AREA), Y_BAD_VALUE);
    EXPECT_EQ(clone_area("none", &address, Y_ANY_ADDRESS, Y_READ_AREA, 424242), Y_BAD_AREA_ID);
    area_info info;
    EXPECT_EQ(get_area_info(424242, &info), Y_BAD_AREA_ID);
}

TEST(Area, IteratesTheTeamsAreas)
{
    void* address;
    area_id a = create_area("listed", &address, Y_ANY_ADDRESS, 4096, Y_NO_LOCK, Y_READ_AREA);
    ssize_t cookie = 0;
    area_info info;
    bool found = false;
    // The cookie starts at 0 and carries the position between calls, and the loop ends at the
    // first result other than Y_OK. The area may turn up at any step, so the matches are gathered
    // with |=.
    while (get_next_area_info(0, &cookie, &info) == Y_OK)
        found |= info.area == a;
    EXPECT_TRUE(found);
    delete_area(a);
}
