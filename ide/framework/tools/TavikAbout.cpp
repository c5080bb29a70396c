// tavik_about FOLDER: writes the About box's data, which the build adds to
// Tavik's resources: about.vide, the animation ('vide' 1: 320 x 240, 24
// frames of a rising sun over hills behind the word mark, 8-bit system
// palette indices), and stampsound.aiff ('aiff' "stampsound": a short
// falling thud, 16-bit mono AIFF at 11,025 frames a second).

#include "VideoCoder.h"

#include "GraphicsDefs.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 24;

bool Write(const std::string& path, const std::vector<uint8>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// A 5 x 7 font for the word mark, one string per row.
const char* const kTavik[7] = {
    "##### ###  #   # ##### #   #",
    "  #  #   # #   #   #   #  # ",
    "  #  #   # #   #   #   # #  ",
    "  #  ##### #   #   #   ##   ",
    "  #  #   #  # #    #   # #  ",
    "  #  #   #  # #    #   #  # ",
    "  #  #   #   #   ##### #   #",
};

std::vector<uint8> Frame(int f)
{
    std::vector<uint8> pixels(size_t(kWidth) * kHeight);
    const double t = double(f) / (kFrames - 1);
    const double sunY = 200 - 110 * t;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The sky in bands of the palette's cube, lighter as the sun rises.
            const int band = std::min(4, int((y + 200 * t) / 60));
            uint8 r = uint8(band >= 3 ? 51 * (band - 2) : 0), g = 0,
                  b = uint8(102 + 51 * std::min(band, 3));
            g = uint8(51 * (band / 2 + band % 2));
            const double dx = x - 160, dy = y - sunY;
            if (dx * dx + dy * dy < 28 * 28) {
                r = 255;
                g = 255;
                b = 204;
            }
            const double hill = 190 + 14 * std::sin(x / 37.0) + 8 * std::sin(x / 13.0 + 1);
            if (y > hill) {
                r = 0;
                g = y > hill + 12 ? 102 : 153;
                b = y > hill + 12 ? 0 : 51;
            }
            pixels[size_t(y) * kWidth + x] = index_for_color(r, g, b);
        }
    }
    // The word mark fades in over the last frames.
    if (f >= kFrames - 8) {
        const uint8 ink = index_for_color(uint8(255 - 51 * ((kFrames - 1 - f) / 2)), 255, 255);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; kTavik[row][col] != '\0'; ++col)
                if (kTavik[row][col] == '#')
                    for (int py = 0; py < 4; ++py)
                        for (int px = 0; px < 4; ++px)
                            pixels[size_t(12 + row * 4 + py) * kWidth + 104 + col * 4 + px] = ink;
    }
    return pixels;
}

void Put32(std::vector<uint8>* out, uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(uint8(value >> shift));
}

void Put16(std::vector<uint8>* out, uint16 value)
{
    out->push_back(uint8(value >> 8));
    out->push_back(uint8(value));
}

std::vector<uint8> StampSound()
{
    constexpr int kRate = 11025;
    constexpr int kCount = kRate / 4;
    std::vector<uint8> samples;
    for (int i = 0; i < kCount; ++i) {
        const double t = double(i) / kRate;
        const double frequency = 180 - 260 * t;
        const double value = std::exp(-t * 18) * (std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(2 * M_PI * 53 * t));
        Put16(&samples, uint16(int16(std::lround(value * 20000))));
    }
    std::vector<uint8> comm;
    Put16(&comm, 1);
    Put32(&comm, kCount);
    Put16(&comm, 16);
    // 11,025 as an 80-bit extended float.
    const uint8 rate[10] = {0x40, 0x0C, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    comm.insert(comm.end(), rate, rate + 10);
    std::vector<uint8> out = {'F', 'O', 'R', 'M'};
    Put32(&out, uint32(4 + 8 + comm.size() + 8 + 8 + samples.size()));
    out.insert(out.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
    Put32(&out, uint32(comm.size()));
    out.insert(out.end(), comm.begin(), comm.end());
    out.insert(out.end(), {'S', 'S', 'N', 'D'});
    Put32(&out, uint32(8 + samples.size()));
    Put32(&out, 0);
    Put32(&out, 0);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavik_about FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    VideoEncoder encoder(kWidth, kHeight);
    for (int f = 0; f < kFrames; ++f)
        encoder.AddFrame(Frame(f).data());
    if (!Write(folder + "/about.vide", encoder.Finish()) || !Write(folder + "/stampsound.aiff", StampSound())) {
        std::fprintf(stderr, "tavik_about: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
