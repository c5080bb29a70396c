// pellam_pictures: writes the raw pixel data of the installer's and the
// package manager's small pictures, which the build stores as resources of
// the programs: 'BMAP' "question" (16 x 16, 3 bytes a pixel) and the '8BMP'
// icons "yellowicon" and "pkgicon" (32 x 32) and "filesmall" and
// "foldersmall" (16 x 16) as indexes of the system palette.
//
//   pellam_pictures FOLDER

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GraphicsDefs.h"

namespace {

struct Picture {
    const char* file;
    bool rgb;   // 3 bytes a pixel, else palette indexes
    int size;
    std::vector<const char*> rows;
};

// The colours of the pictures' letters; '.' is white, which the programs
// make transparent in the '8BMP' icons.
const std::map<char, rgb_color>& Colours()
{
    static const std::map<char, rgb_color> colours = {
        {'.', {255, 255, 255, 255}},
        {'k', {0, 0, 0, 255}},
        {'g', {128, 128, 128, 255}},
        {'l', {200, 200, 200, 255}},
        {'w', {240, 240, 240, 255}},
        {'y', {255, 203, 0, 255}},
        {'Y', {255, 238, 120, 255}},
        {'o', {204, 136, 0, 255}},
        {'b', {0, 51, 153, 255}},
        {'B', {51, 102, 204, 255}},
        {'W', {255, 255, 254, 255}},
        {'r', {153, 102, 51, 255}},
        {'R', {204, 153, 102, 255}},
        {'t', {102, 51, 0, 255}},
    };
    return colours;
}

const Picture kPictures[] = {
    {"question.raw", true, 16, {
        "gggggggggggggggg",
        "gggggBBBBBBggggg",
        "gggBBBBBBBBBBggg",
        "ggBBBBWWWWBBBBgg",
        "ggBBBWWBBWWBBBgg",
        "gBBBBWWBBWWBBBBg",
        "gBBBBBBBBWWBBBBg",
        "gBBBBBBBWWBBBBBg",
        "gBBBBBBWWBBBBBBg",
        "gBBBBBBWWBBBBBBg",
        "gBBBBBBBBBBBBBBg",
        "ggBBBBBWWBBBBBgg",
        "ggBBBBBWWBBBBBgg",
        "gggBBBBBBBBBBggg",
        "gggggBBBBBBggggg",
        "gggggggggggggggg",
    }},
    {"yellowicon.raw", false, 32, {
        "................................",
        "...............kk...............",
        "..............kyyk..............",
        "..............kyyk..............",
        ".............kyyyyk.............",
        ".............kyyyyk.............",
        "............kyyyyyyk............",
        "............kyyyyyyk............",
        "...........kyyykkyyyk...........",
        "...........kyykkkkyyk...........",
        "..........kyyykkkkyyyk..........",
        "..........kyyykkkkyyyk..........",
        ".........kyyyykkkkyyyyk.........",
        ".........kyyyykkkkyyyyk.........",
        "........kyyyyykkkkyyyyyk........",
        "........kyyyyykkkkyyyyyk........",
        ".......kyyyyyyykkyyyyyyyk.......",
        ".......kyyyyyyykkyyyyyyyk.......",
        "......kyyyyyyyykkyyyyyyyyk......",
        "......kyyyyyyyyyyyyyyyyyyk......",
        ".....kyyyyyyyyyyyyyyyyyyyyk.....",
        ".....kyyyyyyyykkkyyyyyyyyyk.....",
        "....kyyyyyyyyykkkyyyyyyyyyyk....",
        "....kyyyyyyyyykkkyyyyyyyyyyk....",
        "...kyyyyyyyyyyyyyyyyyyyyyyyyk...",
        "...kyyyyyyyyyyyyyyyyyyyyyyyyk...",
        "..kyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
        "..kkkkkkkkkkkkkkkkkkkkkkkkkkkkg.",
        "...ggggggggggggggggggggggggggggg",
        "................................",
        "................................",
        "................................",
    }},
    {"pkgicon.raw", false, 32, {
        "................................",
        "................................",
        "..........tttttttttttt..........",
        "........ttRRRRRRRRRRRRtt........",
        "......ttRRRRRRRRRRRRRRRRtt......",
        "....ttRRRRRRRRRRRRRRRRRRRRtt....",
        "..ttRRRRRRRRRRRRRRRRRRRRRRRRtt..",
        "..tRRRRRRRRRRRRRRRRRRRRRRRRRRt..",
        "..ttttRRRRRRRRRRRRRRRRRRRRtttt..",
        "..trrrttttRRRRRRRRRRRRttttRRRt..",
        "..trrrrrrrttttRRRRttttRRRRRRRt..",
        "..trrrrrrrrrrrttttRRRRRRRRRRRt..",
        "..trrrrrrrrrrrrtRRRRRRRRRRRRRt..",
        "..trrrrrrrrrrrrtRRRRRRRRRRRRRt..",
        "..trrrrrrrrrrrrtRRRRRRRRRRRRRt..",
        "..trrrrwwwwwrrrtRRRRRRRRRRRRRt..",
        "..trrrrwkkkwrrrtRRRRRRRRRRRRRt..",
        "..trrrrwwwwwrrrtRRRRRRRRRRRRRt..",
        "..trrrrrrrrrrrrtRRRRRRRRRRRRRt..",
        "..trrrrrrrrrrrrtRRRRRRRRRRRRRt..",
        "..trrrrrrrrrrrrtRRRRRRRRRRRRRt..",
        "..trrrrrrrrrrrrtRRRRRRRRRRRRRt..",
        "..trrrrrrrrrrrrtRRRRRRRRRRRRRt..",
        "..ttrrrrrrrrrrrtRRRRRRRRRRRRtt..",
        "....ttrrrrrrrrrtRRRRRRRRRRtt....",
        "......ttrrrrrrrtRRRRRRRRtt......",
        "........ttrrrrrtRRRRRRtt........",
        "..........tttttttttttt..........",
        "................................",
        "................................",
        "................................",
        "................................",
    }},
    {"filesmall.raw", false, 16, {
        "................",
        "...kkkkkkkk.....",
        "...kwwwwwwkk....",
        "...kwwwwwwklk...",
        "...kwwwwwwkkkk..",
        "...kwgggggwwwk..",
        "...kwwwwwwwwwk..",
        "...kwgggggggwk..",
        "...kwwwwwwwwwk..",
        "...kwgggggggwk..",
        "...kwwwwwwwwwk..",
        "...kwgggggggwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kkkkkkkkkkk..",
        "................",
    }},
    {"foldersmall.raw", false, 16, {
        "................",
        "................",
        "................",
        "..ooooo.........",
        ".oYYYYYo........",
        ".oyyyyyyooooooo.",
        ".oYYYYYYYYYYYYo.",
        ".oyyyyyyyyyyyyo.",
        ".oyyyyyyyyyyyyo.",
        ".oyyyyyyyyyyyyo.",
        ".oyyyyyyyyyyyyo.",
        ".oyyyyyyyyyyyyo.",
        ".oyyyyyyyyyyyyo.",
        ".ooooooooooooooo",
        "..ggggggggggggg.",
        "................",
    }},
};

bool Write(const std::string& folder, const Picture& picture)
{
    std::vector<unsigned char> bytes;
    for (const char* row : picture.rows) {
        if (strlen(row) != (size_t)picture.size) {
            fprintf(stderr, "pellam_pictures: %s: a row is not %d wide\n", picture.file, picture.size);
            return false;
        }
        for (int x = 0; x < picture.size; x++) {
            auto found = Colours().find(row[x]);
            if (found == Colours().end()) {
                fprintf(stderr, "pellam_pictures: %s: unknown colour '%c'\n", picture.file, row[x]);
                return false;
            }
            rgb_color c = found->second;
            if (picture.rgb) {
                bytes.insert(bytes.end(), {c.red, c.green, c.blue});
            } else {
                bytes.push_back(index_for_color(c));
            }
        }
    }
    size_t expected = (size_t)(picture.size * picture.size * (picture.rgb ? 3 : 1));
    if (picture.rows.size() != (size_t)picture.size || bytes.size() != expected) {
        fprintf(stderr, "pellam_pictures: %s: not %d x %d\n", picture.file, picture.size,
            picture.size);
        return false;
    }
    std::string path = folder + "/" + picture.file;
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        fprintf(stderr, "pellam_pictures: cannot write %s\n", path.c_str());
        if (out != nullptr)
            fclose(out);
        return false;
    }
    return fclose(out) == 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: pellam_pictures FOLDER\n");
        return 1;
    }
    for (const Picture& picture : kPictures) {
        if (!Write(argv[1], picture))
            return 1;
    }
    return 0;
}
