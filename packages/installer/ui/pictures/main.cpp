// pellam_pictures: writes the raw pixel data of the installer's and the
// package manager's pictures (the main window's buttons and the small
// ones), which the build stores as resources of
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

#include "Bitmap.h"
#include "Font.h"
#include "GraphicsDefs.h"
#include "View.h"

namespace {

// One picture drawn as text: each string in rows is a pixel row from the top, each letter a pixel
// looked up in Colours(). The compiler checks neither the shape nor the letters; Write does both
// when the program runs.
struct Picture {
    const char* file;
    bool rgb;   // 3 bytes a pixel, else palette indexes
    // Side of the square in pixels, used both as the length of every row and as the number of
    // rows.
    int size;
    std::vector<const char*> rows;
};

// The colours of the pictures' letters; '.' is white, which the programs
// make transparent in the '8BMP' icons.
const std::map<char, rgb_color>& Colours()
{
    // Built on the first call and shared afterwards. 'W' is one step of blue away from the white
    // of '.', so the two stay distinct when stored as 3 bytes; only question.raw uses 'W'. Any
    // letter used in a picture must have an entry here, or Write fails.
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

// main writes these in this order, so a new entry needs no other change in this program.
// question.raw fills its background with 'g' and has no '.' at all.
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

// Converts and checks the whole picture in memory before the file is opened, so a malformed
// picture leaves a file already in the folder untouched.
bool Write(const std::string& folder, const Picture& picture)
{
    // Filled row by row from the top, left to right, with no padding between rows and no header.
    std::vector<unsigned char> bytes;
    for (const char* row : picture.rows) {
        // Must come before the loop below, which reads row[x] up to size - 1 and would run past
        // the end of a shorter string.
        if (strlen(row) != (size_t)picture.size) {
            fprintf(stderr, "pellam_pictures: %s: a row is not %d wide\n", picture.file, picture.size);
            return false;
        }
        for (int x = 0; x < picture.size; x++) {
            // The map is const, so a lookup cannot add an entry; a mistyped letter ends in an
            // error instead of a default colour.
            auto found = Colours().find(row[x]);
            if (found == Colours().end()) {
                fprintf(stderr, "pellam_pictures: %s: unknown colour '%c'\n", picture.file, row[x]);
                return false;
            }
            rgb_color c = found->second;
            if (picture.rgb) {
                // Stored in the order red, green, blue; alpha is dropped.
                bytes.insert(bytes.end(), {c.red, c.green, c.blue});
            } else {
                // One byte a pixel: the system palette index for the colour.
                bytes.push_back(index_for_color(c));
            }
        }
    }
    // For question.raw this is 16 * 16 * 3 = 768 bytes, for a 32-pixel icon 1024 and for a
    // 16-pixel icon 256.
    size_t expected = (size_t)(picture.size * picture.size * (picture.rgb ? 3 : 1));
    // Row widths are already checked, so this catches a missing or extra row: 15 rows of 16
    // palette pixels give 240 bytes, not 256.
    if (picture.rows.size() != (size_t)picture.size || bytes.size() != expected) {
        fprintf(stderr, "pellam_pictures: %s: not %d x %d\n", picture.file, picture.size,
            picture.size);
        return false;
    }
    std::string path = folder + "/" + picture.file;
    FILE* out = fopen(path.c_str(), "wb");
    // The null test comes first, so fwrite never gets a null file; a short write counts as
    // failure.
    if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        fprintf(stderr, "pellam_pictures: cannot write %s\n", path.c_str());
        if (out != nullptr)
            fclose(out);
        return false;
    }
    // Buffered bytes may reach the disk only here, so the result of closing decides success.
    return fclose(out) == 0;
}

// The main window's five button pictures ('BMAP' 1 to 5): 160 x 52, three
// bytes a pixel, a shaded face with a symbol and the button's word.
bool WriteButton(const std::string& folder, int32 id, const char* word, rgb_color tint)
{
    // Both edges count, so 0 to 159 is 160 pixels and 0 to 51 is 52.
    YRect frame(0, 0, 159, 51);
    // The flag lets a view be attached, through which the button is drawn off screen.
    YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* view = new YView(frame, "face", Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.AddChild(view);
    // Held from the first drawing call until the pixels have been copied out.
    bitmap.Lock();
    for (int32 y = 0; y <= 51; y++) {
        // Falls from 1.0 at the top to about 0.43 at y = 51, turning the Store tint 40, 110, 190
        // into 17, 47, 82. It stays positive for every row, so the casts to uint8 cannot wrap.
        float shade = 1.0f - y / 90.0f;
        view->SetHighColor((uint8)(tint.red * shade), (uint8)(tint.green * shade),
            (uint8)(tint.blue * shade));
        view->StrokeLine(YPoint(0, y), YPoint(159, y));
    }
    // Light top and left edges with dark bottom and right ones make the face look raised. They are
    // drawn after the shading, which would cover them, and the dark lines win the corners they
    // share.
    view->SetHighColor(255, 255, 255);
    view->StrokeLine(YPoint(0, 0), YPoint(159, 0));
    view->StrokeLine(YPoint(0, 0), YPoint(0, 51));
    view->SetHighColor(40, 40, 40);
    view->StrokeLine(YPoint(0, 51), YPoint(159, 51));
    view->StrokeLine(YPoint(159, 0), YPoint(159, 51));
    view->SetHighColor(255, 255, 255);
    view->FillEllipse(YPoint(26, 26), 15, 15);
    // The smaller disc in the unshaded tint covers the middle of the white one, leaving a ring 4
    // pixels wide.
    view->SetHighColor(tint);
    view->FillEllipse(YPoint(26, 26), 11, 11);
    YFont font(yeb_bold_font);
    font.SetSize(16);
    view->SetFont(&font);
    view->SetHighColor(255, 255, 255);
    // Leaves the shaded face visible between the letters instead of filling in a background
    // colour.
    view->SetDrawingMode(Y_OP_OVER);
    view->DrawString(word, YPoint(52, 32));
    // Waits until the drawing has been carried out; without it the loop below could copy
    // unfinished pixels.
    view->Sync();
    std::vector<unsigned char> bytes;
    for (int32 y = 0; y <= 51; y++) {
        // A pixel takes four bytes in the order blue, green, red and an unused one, so offsets 2,
        // 1, 0 give red, green, blue. Fetching each row by its number keeps any row padding out of
        // the file, which comes to 160 * 52 * 3 = 24960 bytes.
        const uint8* row = bitmap.RowAt(y);
        for (int32 x = 0; x <= 159; x++)
            bytes.insert(bytes.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4 + 0]});
    }
    bitmap.Unlock();
    std::string path = folder + "/button" + std::to_string(id) + ".raw";
    FILE* out = fopen(path.c_str(), "wb");
    bool ok = out != nullptr && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Closes the file even after a failed write, and a failed close also makes the result false.
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    if (!ok)
        fprintf(stderr, "pellam_pictures: cannot write %s\n", path.c_str());
    return ok;
}

}   // namespace

// Stops at the first failure with status 1, leaving the files written so far in place. The folder
// must already exist, since opening a file does not create it.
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
    struct Button {
        // Becomes part of the file name: 2 gives button2.raw.
        int32 id;
        const char* word;
        rgb_color tint;
    };
    // In the order of their resource ids: store, install, manager,
    // settings, downloads.
    const Button buttons[] = {
        {1, "Store", {40, 110, 190, 255}},
        {2, "Install", {40, 150, 70, 255}},
        {3, "Manager", {170, 90, 30, 255}},
        {4, "Settings", {110, 110, 120, 255}},
        {5, "Downloads", {130, 50, 150, 255}},
    };
    for (const Button& button : buttons) {
        if (!WriteButton(argv[1], button.id, button.word, button.tint))
            return 1;
    }
    return 0;
}
