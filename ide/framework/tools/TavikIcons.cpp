// tavik_icons FOLDER: writes the info bar's twelve icons (32 x 13, 8-bit
// indices into the system palette, 255 transparent), icon200.raw ...
// icon211.raw: header, function, file options, locked, unlocked and
// read-only, each as a normal and a pressed picture. The build adds them
// to Tavik's resources as 'ICON' 200 to 211.

#include "GraphicsDefs.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 13;

// 18 x 13 pictures: '#' ink, '.' paper, ' ' transparent.
const char* const kPictures[6][kHeight] = {
    {"  ..........      ", "  .########.      ", "  .#......#.      ", "  .#.#..#.#.      ",
        "  .#.####.#.      ", "  .#.#..#.#.      ", "  .#......#.      ", "  .#.####.#.      ",
        "  .#......#.      ", "  .#.###..#.      ", "  .#......#.      ", "  .########.      ",
        "  ..........      "},
    {"                  ", "    ##    ##      ", "   #        #     ", "   #        #     ",
        "   #        #     ", "  #          #    ", " #            #   ", "  #          #    ",
        "   #        #     ", "   #        #     ", "   #        #     ", "    ##    ##      ",
        "                  "},
    {"                  ", "  ############    ", "  #..........#    ", "  #.########.#    ",
        "  #..........#    ", "  #.######...#    ", "  #..........#    ", "  #.########.#    ",
        "  #..........#    ", "  #.####.....#    ", "  #..........#    ", "  ############    ",
        "                  "},
    {"      ####        ", "     #    #       ", "    #      #      ", "    #      #      ",
        "  ############    ", "  #..........#    ", "  #....##....#    ", "  #....##....#    ",
        "  #.....#....#    ", "  #.....#....#    ", "  #..........#    ", "  ############    ",
        "                  "},
    {"          ####    ", "         #    #   ", "        #      #  ", "        #         ",
        "  ############    ", "  #..........#    ", "  #....##....#    ", "  #....##....#    ",
        "  #.....#....#    ", "  #.....#....#    ", "  #..........#    ", "  ############    ",
        "                  "},
    {"      ####        ", "     #    #       ", "    #      #      ", "    #      #      ",
        "  ############    ", "  ##........##    ", "  #.#......#.#    ", "  #..#....#..#    ",
        "  #...#..#...#    ", "  #....##....#    ", "  #...#..#...#    ", "  ############    ",
        "                  "},
};

// Compares squared distances in red, green and blue, ignoring alpha. The scan stops before 255,
// which marks transparent pixels, so a visible colour can never come out as a hole. On a tie the
// lowest index stays, because only a smaller distance replaces the best.
uint8 NearestIndex(rgb_color want)
{
    const color_map* map = system_colors();
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195,075, so entry 0 is always taken
    // first.
    int bestDistance = 1 << 30;
    for (int i = 0; i < 255; ++i) {
        rgb_color c = map->color_list[i];
        // The components are promoted to int before subtracting, so a negative difference squares
        // correctly.
        int d = (c.red - want.red) * (c.red - want.red) + (c.green - want.green) * (c.green - want.green)
            + (c.blue - want.blue) * (c.blue - want.blue);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return uint8(best);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavik_icons FOLDER\n");
        return 2;
    }
    // The four indices are looked up once, before the loops. A pressed picture turns the contrast
    // round: white ink on dark grey paper instead of black on white.
    const uint8 ink = NearestIndex({0, 0, 0, 255});
    const uint8 paper = NearestIndex({255, 255, 255, 255});
    const uint8 pressedInk = NearestIndex({255, 255, 255, 255});
    const uint8 pressedPaper = NearestIndex({96, 96, 96, 255});
    for (int picture = 0; picture < 6; ++picture) {
        for (int pressed = 0; pressed < 2; ++pressed) {
            // Starts out fully transparent. The pictures fill only columns 0 to 17, so columns 18
            // to 31 keep 255 in both states.
            std::vector<uint8> pixels(kWidth * kHeight, 255);
            for (int y = 0; y < kHeight; ++y) {
                // Each string in kPictures must hold 18 characters, since this loop reads that
                // many without looking for the terminator.
                for (int x = 0; x < 18; ++x) {
                    char c = kPictures[picture][y][x];
                    // A blank stays transparent in the normal picture but becomes pressedPaper in
                    // the pressed one, so a pressed icon is a solid 18 x 13 block.
                    uint8 index = 255;
                    if (c == '#')
                        index = pressed ? pressedInk : ink;
                    else if (c == '.')
                        index = pressed ? pressedPaper : paper;
                    else if (pressed)
                        index = pressedPaper;
                    pixels[size_t(y * kWidth + x)] = index;
                }
            }
            // Even numbers are normal and odd ones pressed: picture 3 pressed gives 200 + 6 + 1 =
            // 207. The order of kPictures therefore fixes the resource numbers, and a picture
            // inserted in the middle would shift the ones after it.
            std::string path = std::string(argv[1]) + "/icon" + std::to_string(200 + picture * 2 + pressed) + ".raw";
            FILE* file = std::fopen(path.c_str(), "wb");
            // The file is bare pixels with no header, 32 * 13 = 416 bytes. The null test comes
            // first so that fwrite never gets a null file. The first failure ends the run and
            // leaves the icons already written in place.
            if (file == nullptr || std::fwrite(pixels.data(), 1, pixels.size(), file) != pixels.size()) {
                std::fprintf(stderr, "tavik_icons: cannot write %s\n", path.c_str());
                return 1;
            }
            std::fclose(file);
        }
    }
    return 0;
}
