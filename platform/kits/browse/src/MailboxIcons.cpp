#include "MailboxIcons.h"

#include <array>

namespace {

// Palette indices of the system palette.
constexpr uint8 kClear = 255;
constexpr uint8 kBlack = 0;
constexpr uint8 kGrey = 17;     // 136, 136, 136
constexpr uint8 kWhite = 63;
constexpr uint8 kBlue = 35;
constexpr uint8 kRed = 42;

// A mailbox: a rounded box on a post, its door a dark slot; with new mail
// the flag on its side is up and red.
constexpr std::array<uint8, 256> Mailbox(bool full)
{
    std::array<uint8, 256> icon{};
    for (auto& pixel : icon)
        pixel = kClear;
    auto set = [&](int x, int y, uint8 color) { icon[y * 16 + x] = color; };
    // Box body, rows 3 to 10, columns 1 to 12, outlined.
    for (int y = 3; y <= 10; y++) {
        for (int x = 1; x <= 12; x++) {
            bool edge = y == 3 || y == 10 || x == 1 || x == 12;
            if ((y == 3 && (x == 1 || x == 12)))
                continue;   // rounded top corners
            set(x, y, edge ? kBlack : kBlue);
        }
    }
    // The door: a white front with its slot.
    for (int y = 5; y <= 9; y++) {
        for (int x = 2; x <= 5; x++)
            set(x, y, kWhite);
    }
    for (int x = 2; x <= 5; x++)
        set(x, 6, kBlack);
    // The post.
    for (int y = 11; y <= 15; y++) {
        set(6, y, kGrey);
        set(7, y, kBlack);
    }
    // The flag: down and grey when empty, up and red with new mail.
    if (full) {
        for (int y = 0; y <= 6; y++)
            set(13, y, kBlack);
        for (int y = 0; y <= 2; y++) {
            set(14, y, kRed);
            set(15, y, kRed);
        }
    } else {
        for (int x = 13; x <= 15; x++)
            set(x, 8, kGrey);
        set(13, 7, kGrey);
    }
    return icon;
}

constexpr std::array<uint8, 256> kEmpty = Mailbox(false);
constexpr std::array<uint8, 256> kFull = Mailbox(true);

}   // namespace

extern const uint8 kMailboxMiniIcon[16 * 16] = {
#define ROW(y) kEmpty[y * 16 + 0], kEmpty[y * 16 + 1], kEmpty[y * 16 + 2], kEmpty[y * 16 + 3], kEmpty[y * 16 + 4], \
    kEmpty[y * 16 + 5], kEmpty[y * 16 + 6], kEmpty[y * 16 + 7], kEmpty[y * 16 + 8], kEmpty[y * 16 + 9],              \
    kEmpty[y * 16 + 10], kEmpty[y * 16 + 11], kEmpty[y * 16 + 12], kEmpty[y * 16 + 13], kEmpty[y * 16 + 14],         \
    kEmpty[y * 16 + 15]
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7), ROW(8), ROW(9), ROW(10), ROW(11), ROW(12),
    ROW(13), ROW(14), ROW(15)
#undef ROW
};

extern const uint8 kMailboxFullMiniIcon[16 * 16] = {
#define ROW(y) kFull[y * 16 + 0], kFull[y * 16 + 1], kFull[y * 16 + 2], kFull[y * 16 + 3], kFull[y * 16 + 4], \
    kFull[y * 16 + 5], kFull[y * 16 + 6], kFull[y * 16 + 7], kFull[y * 16 + 8], kFull[y * 16 + 9],              \
    kFull[y * 16 + 10], kFull[y * 16 + 11], kFull[y * 16 + 12], kFull[y * 16 + 13], kFull[y * 16 + 14],         \
    kFull[y * 16 + 15]
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7), ROW(8), ROW(9), ROW(10), ROW(11), ROW(12),
    ROW(13), ROW(14), ROW(15)
#undef ROW
};
