// mkresources: makes the browser's built-in resources, all drawn here: the
// folder listing icons (GIF), the toolbar button strip "ButtonBits.raw"
// (256 x 160 bytes of 8-bit screen palette indices) and the start page. Each
// is written into a folder and, as a 'data' resource named like the file,
// into one resource file that the build links into the browser's programs.
//
//   mkresources START_PAGE OUT_FOLDER OUT_RSRC

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <File.h>
#include <GraphicsDefs.h>
#include <Resources.h>

namespace {

// ---- GIF writing

struct RGB {
    uint8_t r, g, b;
};

// The icons' palette; entry 0 is transparent.
const RGB kPalette[16] = {
    {255, 255, 255}, // . transparent
    {0, 0, 0},       // k black
    {96, 96, 96},    // d dark grey
    {160, 160, 160}, // g grey
    {208, 208, 208}, // l light grey
    {255, 255, 255}, // w white
    {255, 204, 0},   // y yellow
    {255, 232, 140}, // Y light yellow
    {0, 64, 200},    // b blue
    {128, 170, 255}, // B light blue
    {0, 150, 0},     // G green
    {200, 0, 0},     // r red
    {170, 120, 0},   // o brown
    {255, 255, 255},
    {255, 255, 255},
    {255, 255, 255},
};

int ColourOf(char c)
{
    const char* kKeys = ".kdglwyYbBGro";
    const char* at = strchr(kKeys, c);
    if (!at || !c) {
        fprintf(stderr, "mkresources: unknown colour key '%c'\n", c);
        exit(1);
    }
    return int(at - kKeys);
}

class BitWriter {
public:
    void Put(int code, int bits)
    {
        fAccumulator |= uint32_t(code) << fCount;
        fCount += bits;
        while (fCount >= 8) {
            fBytes.push_back(uint8_t(fAccumulator & 255));
            fAccumulator >>= 8;
            fCount -= 8;
        }
    }
    std::vector<uint8_t> Finish()
    {
        if (fCount > 0)
            fBytes.push_back(uint8_t(fAccumulator & 255));
        return fBytes;
    }

private:
    uint32_t fAccumulator = 0;
    int fCount = 0;
    std::vector<uint8_t> fBytes;
};

void Put16(std::string& out, int value)
{
    out += char(value & 255);
    out += char((value >> 8) & 255);
}

// A GIF89a of the art (one string per row, one key per pixel), with a
// transparent background. The LZW stream starts over every few codes, so
// its codes stay 5 bits wide: plain, and every decoder reads it.
std::string MakeGIF(const std::vector<std::string>& art)
{
    int height = int(art.size());
    int width = int(art[0].size());
    std::string out = "GIF89a";
    Put16(out, width);
    Put16(out, height);
    out += char(0xF3); // global table of 16 entries, 8 bits per primary
    out += char(0);
    out += char(0);
    for (const RGB& c : kPalette) {
        out += char(c.r);
        out += char(c.g);
        out += char(c.b);
    }
    out += "\x21\xF9\x04\x01";
    out += std::string("\0\0\0\0", 4); // no delay, transparent index 0, end
    out += char(0x2C);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, width);
    Put16(out, height);
    out += char(0);
    const int kMinCodeSize = 4, kClear = 16, kEnd = 17, kBits = 5;
    out += char(kMinCodeSize);
    BitWriter bits;
    int sinceClear = 0;
    bits.Put(kClear, kBits);
    for (const std::string& row : art) {
        if (int(row.size()) != width) {
            fprintf(stderr, "mkresources: ragged icon art\n");
            exit(1);
        }
        for (char c : row) {
            if (sinceClear == 12) {
                bits.Put(kClear, kBits);
                sinceClear = 0;
            }
            bits.Put(ColourOf(c), kBits);
            sinceClear++;
        }
    }
    bits.Put(kEnd, kBits);
    std::vector<uint8_t> data = bits.Finish();
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        out += char(n);
        out.append(reinterpret_cast<const char*>(data.data() + at), n);
    }
    out += char(0);
    out += char(0x3B);
    return out;
}

// ---- the icons

// A page with a folded corner; `inside` draws rows 4 to 12 of its face.
std::vector<std::string> Page(const std::vector<std::string>& inside)
{
    std::vector<std::string> art = {
        "................",
        "..kkkkkkkkk.....",
        "..kwwwwwwwkk....",
        "..kwwwwwwwklk...",
        "..kwwwwwwwkkkk..",
    };
    for (const std::string& row : inside)
        art.push_back("..k" + row + "k..");
    art.push_back("..kwwwwwwwwwwk..");
    art.push_back("..kkkkkkkkkkkk..");
    art.push_back("................");
    return art;
}

const std::vector<std::string> kBlankFace(8, "wwwwwwwwww");

std::vector<std::string> Folder()
{
    return {
        "................",
        "................",
        "..kkkkk.........",
        ".kYYYYYk........",
        ".kYYYYYYkkkkkkk.",
        ".kYYYYYYYYYYYYk.",
        ".kkkkkkkkkkkkkk.",
        ".kyyyyyyyyyyyyko",
        ".kyyyyyyyyyyyyko",
        ".kyyyyyyyyyyyyko",
        ".kyyyyyyyyyyyyko",
        ".kyyyyyyyyyyyyko",
        ".kyyyyyyyyyyyyko",
        ".kkkkkkkkkkkkkko",
        "..oooooooooooooo",
        "................",
    };
}

std::vector<std::string> TextPage()
{
    return Page({
        "wwwwwwwwww",
        "wddddddddw",
        "wwwwwwwwww",
        "wddddddwww",
        "wwwwwwwwww",
        "wdddddddww",
        "wwwwwwwwww",
        "wddddwwwww",
    });
}

std::vector<std::string> HTMLPage()
{
    return Page({
        "wwwwwwwwww",
        "wwwbwwbwww",
        "wwbwwwwbww",
        "wbwwwwwwbw",
        "wwbwwwwbww",
        "wwwbwwbwww",
        "wwwwwwwwww",
        "wddddddddw",
    });
}

std::vector<std::string> ImagePage()
{
    return Page({
        "wwwwwwwwww",
        "wBBBBBByBw",
        "wBBBBByyyw",
        "wBBBBBByBw",
        "wBBBGBBBBw",
        "wBBGGGBBGw",
        "wBGGGGGGGw",
        "wGGGGGGGGw",
    });
}

std::vector<std::string> Movie()
{
    return {
        "................",
        "..kkkkkkkkkkkk..",
        "..kwkddddddkwk..",
        "..kkkddddddkkk..",
        "..kwkddddddkwk..",
        "..kkkkkkkkkkkk..",
        "..kwkBBBBBBkwk..",
        "..kkkBBBBBBkkk..",
        "..kwkBGGBBBkwk..",
        "..kkkGGGGBBkkk..",
        "..kwkGGGGGGkwk..",
        "..kkkkkkkkkkkk..",
        "..kwkddddddkwk..",
        "..kkkddddddkkk..",
        "..kkkkkkkkkkkk..",
        "................",
    };
}

std::vector<std::string> Divider()
{
    return {
        "..........",
        "..........",
        "..........",
        "..dd......",
        "...dd.....",
        "....dd....",
        ".....dd...",
        "......dd..",
        ".....dd...",
        "....dd....",
        "...dd.....",
        "..dd......",
        "..........",
        "..........",
        "..........",
        "..........",
    };
}

std::vector<std::string> UpArrow()
{
    return {
        "................",
        ".......bb.......",
        "......bbbb......",
        ".....bbbbbb.....",
        "....bbbbbbbb....",
        "...bbbbbbbbbb...",
        "..bbbbbbbbbbbb..",
        "......bbbb......",
        "......bbbb......",
        "......bbbb......",
        "......bbbb......",
        "......bbbb......",
        "......bbbb......",
        "......bbbb......",
        "................",
        "................",
    };
}

// ---- the toolbar button strip

constexpr int kStripWidth = 256, kStripHeight = 160;

class Strip {
public:
    Strip() : fBytes(size_t(kStripWidth) * kStripHeight, Index(216, 216, 216)) {}

    static uint8_t Index(int r, int g, int b) { return index_for_color(uint8(r), uint8(g), uint8(b)); }
    void Set(int x, int y, uint8_t index)
    {
        if (x >= 0 && y >= 0 && x < kStripWidth && y < kStripHeight)
            fBytes[size_t(y) * kStripWidth + size_t(x)] = index;
    }
    void Fill(int left, int top, int right, int bottom, uint8_t index)
    {
        for (int y = top; y <= bottom; y++)
            for (int x = left; x <= right; x++)
                Set(x, y, index);
    }
    // A raised face (or, pressed, a sunken one) over the rectangle.
    void Button(int left, int top, int width, int height, bool pressed)
    {
        uint8_t light = Index(255, 255, 255), dark = Index(128, 128, 128), face = Index(216, 216, 216);
        Fill(left, top, left + width - 1, top + height - 1, pressed ? Index(184, 184, 184) : face);
        for (int x = left; x < left + width; x++) {
            Set(x, top, pressed ? dark : light);
            Set(x, top + height - 1, pressed ? light : dark);
        }
        for (int y = top; y < top + height; y++) {
            Set(left, y, pressed ? dark : light);
            Set(left + width - 1, y, pressed ? light : dark);
        }
    }
    // One of the pictograms, centred on (cx, cy).
    void Glyph(int which, int cx, int cy, uint8_t ink)
    {
        switch (which) {
        case 0: // back: a triangle pointing left
            for (int i = 0; i < 5; i++)
                Fill(cx - 2 + i, cy - i, cx - 2 + i, cy + i, ink);
            break;
        case 1: // forward
            for (int i = 0; i < 5; i++)
                Fill(cx + 2 - i, cy - i, cx + 2 - i, cy + i, ink);
            break;
        case 2: // home: a roof over a box
            for (int i = 0; i < 4; i++)
                Fill(cx - i, cy - 4 + i, cx + i, cy - 4 + i, ink);
            Fill(cx - 3, cy, cx + 3, cy + 4, ink);
            break;
        case 3: // stop: a square
            Fill(cx - 3, cy - 3, cx + 3, cy + 3, ink);
            break;
        default: // the movie bar's: play/pause, the position thumb, step
                 // back, step forward, and a plus
            switch (which - 4) {
            case 0: // a play triangle beside a pause bar
                for (int i = 0; i < 4; i++)
                    Fill(cx - 4 + i, cy - 3 + i, cx - 4 + i, cy + 3 - i, ink);
                Fill(cx + 1, cy - 3, cx + 1, cy + 3, ink);
                Fill(cx + 3, cy - 3, cx + 3, cy + 3, ink);
                break;
            case 1: // a grip of three grooves
                for (int x = -2; x <= 2; x += 2)
                    Fill(cx + x, cy - 3, cx + x, cy + 2, ink);
                break;
            case 2: // a bar and a triangle pointing left
                Fill(cx - 3, cy - 3, cx - 3, cy + 3, ink);
                for (int i = 0; i < 4; i++)
                    Fill(cx - 1 + i, cy - i, cx - 1 + i, cy + i, ink);
                break;
            case 3: // a triangle pointing right and a bar
                for (int i = 0; i < 4; i++)
                    Fill(cx + 1 - i, cy - i, cx + 1 - i, cy + i, ink);
                Fill(cx + 3, cy - 3, cx + 3, cy + 3, ink);
                break;
            default:
                Fill(cx - 3, cy, cx + 3, cy, ink);
                Fill(cx, cy - 3, cx, cy + 3, ink);
                break;
            }
        }
    }
    const std::vector<uint8_t>& Bytes() const { return fBytes; }

private:
    std::vector<uint8_t> fBytes;
};

std::vector<uint8_t> ButtonBits()
{
    Strip strip;
    uint8_t ink = Strip::Index(0, 0, 0), dim = Strip::Index(150, 150, 150);
    // Large buttons 0 to 3, 45 x 15, a row per state: up, down, disabled,
    // and three more rows like the first.
    for (int state = 0; state < 6; state++) {
        for (int index = 0; index < 4; index++) {
            int left = index * 45, top = state * 15;
            strip.Button(left, top, 45, 15, state == 1);
            strip.Glyph(index, left + 22 + (state == 1), top + 7 + (state == 1), state == 2 ? dim : ink);
        }
    }
    // The strip of index 9: a band of blue shades, 128 x 8.
    for (int x = 0; x < 128; x++)
        strip.Fill(x, 90, x, 97, Strip::Index(0, 40 + x, 120 + x));
    // Small buttons 4 to 8, 16 x 15: up at row 100, pressed (state 0) at
    // row 115.
    for (int index = 4; index < 9; index++) {
        for (int top : {100, 115}) {
            int left = (index - 4) * 16;
            strip.Button(left, top, 16, index == 5 ? 13 : 15, top == 115);
            strip.Glyph(index, left + 8 + (top == 115), top + (index == 5 ? 6 : 7) + (top == 115), ink);
        }
    }
    return strip.Bytes();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: mkresources START_PAGE OUT_FOLDER OUT_RSRC\n");
        return 2;
    }
    std::ifstream startPage(argv[1], std::ios::binary);
    std::stringstream page;
    page << startPage.rdbuf();
    if (!startPage || page.str().empty()) {
        fprintf(stderr, "mkresources: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bits = ButtonBits();
    const std::vector<std::pair<std::string, std::string>> resources = {
        {"Startup.html", page.str()},
        {"Folder.gif", MakeGIF(Folder())},
        {"File.gif", MakeGIF(Page(kBlankFace))},
        {"Image.gif", MakeGIF(ImagePage())},
        {"HTML.gif", MakeGIF(HTMLPage())},
        {"Text.gif", MakeGIF(TextPage())},
        {"Mov.gif", MakeGIF(Movie())},
        {"Divider.gif", MakeGIF(Divider())},
        {"UpArrow.gif", MakeGIF(UpArrow())},
        {"ButtonBits.raw", std::string(bits.begin(), bits.end())},
    };
    std::string folder = argv[2];
    for (const auto& [name, bytes] : resources) {
        if (!WriteFile(folder + "/" + name, bytes)) {
            fprintf(stderr, "mkresources: cannot write %s/%s\n", folder.c_str(), name.c_str());
            return 1;
        }
    }
    remove(argv[3]);
    YFile file(argv[3], Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
    YResources rsrc(&file, true);
    if (file.InitCheck() != Y_OK || rsrc.InitCheck() != Y_OK) {
        fprintf(stderr, "mkresources: cannot make %s\n", argv[3]);
        return 1;
    }
    int32 id = 1;
    for (const auto& [name, bytes] : resources) {
        if (rsrc.AddResource('data', id++, bytes.data(), bytes.size(), name.c_str()) != Y_OK) {
            fprintf(stderr, "mkresources: cannot add %s\n", name.c_str());
            return 1;
        }
    }
    return rsrc.Sync() == Y_OK ? 0 : 1;
}
