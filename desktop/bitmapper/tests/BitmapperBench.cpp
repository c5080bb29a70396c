// Bitmapper's two translations of 8000 x 8000 images, 24-bit and 8-bit,
// against netpbm (bmptopnm, ppmtobmp) and ImageMagick (convert) doing the
// same conversion of the same files, each writing its output file (BMP to
// the bitmap stream or to PPM, and a bitmap stream or a PPM to BMP) into
// the same folder. Each peer is the process a user runs for the job;
// Bitmapper's bitmap stream source is held in memory.

#include "BMPTranslator.h"

#include "BitmapStream.h"
#include "File.h"
#include "TranslationDefs.h"
#include "YMallocIO.h"

#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// At this width neither depth needs row padding: 24000 bytes per row at 24 bits, 8000 at 8 bits.
// The row offsets in ToBMP count on that.
constexpr int kSize = 8000;
// Set in main before the files are made; the process id in it keeps runs at the same time apart.
std::string gFolder;

std::string Path(const char* name)
{
    return gFolder + "/" + name;
}

// Writes the low byte first; the caller must have sized the vector to hold at + 4 bytes.
void PutLE32(std::vector<char>& b, size_t at, uint32 v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = char(v >> (8 * i));
}

// The four files: 24-bit and 8-bit BMP, and the same pixels as PPM.
void MakeFiles()
{
    for (int bits : {24, 8}) {
        uint32 row = ((bits * kSize + 31) / 32) * 4;
        uint32 palette = bits == 8 ? 1024 : 0;
        std::vector<char> header(54 + palette, 0);
        header[0] = 'B', header[1] = 'M';
        // What is not set here stays zero from the vector: compression 0 for plain pixels, and
        // colours used 0 for a full palette.
        PutLE32(header, 2, 54 + palette + row * kSize);
        PutLE32(header, 10, 54 + palette);
        PutLE32(header, 14, 40);
        PutLE32(header, 18, kSize);
        PutLE32(header, 22, kSize);
        header[26] = 1, header[28] = char(bits);
        PutLE32(header, 34, row * kSize);
        for (int i = 0; i < (bits == 8 ? 256 : 0); i++) {
            // Blue rises with the index, green falls, and red climbs in steps of 7 that wrap at
            // 256, so index 37 gets 259 - 256 = 3.
            header[54 + 4 * i] = char(i), header[54 + 4 * i + 1] = char(255 - i), header[54 + 4 * i + 2] = char(i * 7);
        }
        std::ofstream bmp(Path(bits == 24 ? "rgb.bmp" : "indexed.bmp"), std::ios::binary);
        std::ofstream ppm(Path(bits == 24 ? "rgb.ppm" : "indexed.ppm"), std::ios::binary);
        bmp.write(header.data(), std::streamsize(header.size()));
        ppm << "P6\n" << kSize << " " << kSize << "\n255\n";
        std::vector<char> line(row), rgb(size_t(kSize) * 3);
        std::vector<std::vector<char>> rows;
        for (int y = 0; y < kSize; y++) {
            for (int x = 0; x < kSize; x++) {
                // Unsigned arithmetic, so the products wrap without undefined behaviour. The
                // pattern depends on x and y alone and is the same in each run.
                uint32 v = uint32(x * 2654435761u) ^ uint32(y * 40503u);
                if (bits == 24) {
                    line[3 * x] = char(v), line[3 * x + 1] = char(v >> 8), line[3 * x + 2] = char(v >> 16);
                } else {
                    // The low eight bits left after the shift are the palette index.
                    line[x] = char(v >> 3);
                }
            }
            bmp.write(line.data(), std::streamsize(row));
        }
        // The PPM top row first: the BMP's last row written first.
        std::ifstream back(Path(bits == 24 ? "rgb.bmp" : "indexed.bmp"), std::ios::binary);
        for (int y = kSize - 1; y >= 0; y--) {
            back.seekg(std::streamoff(54 + palette) + std::streamoff(y) * row);
            back.read(line.data(), std::streamsize(row));
            for (int x = 0; x < kSize; x++) {
                // Points at the pixel itself, or at the palette entry it names inside the header.
                // Both store blue first, so the bytes are taken in reverse for the PPM. The uint8
                // cast keeps indexes of 128 and more from turning negative where char is signed.
                const uint8* p = reinterpret_cast<const uint8*>(bits == 24 ? &line[3 * x] : &header[54 + 4 * uint8(line[x])]);
                rgb[3 * x] = char(p[2]), rgb[3 * x + 1] = char(p[1]), rgb[3 * x + 2] = char(p[0]);
            }
            ppm.write(rgb.data(), std::streamsize(rgb.size()));
        }
    }
}

// The time covers the whole command, with the start of the shell and of the process.
void Run(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (system(command.c_str()) != 0)
            state.SkipWithError(("failed: " + command).c_str());
}

void FromBMP(benchmark::State& state, const char* name)
{
    for (auto _ : state) {
        // Both files are opened inside the timed loop, so that opening and creating them counts
        // for Bitmapper as it does for the peers.
        YFile file(Path(name).c_str(), Y_READ_ONLY);
        YFile stream(Path("out.bits").c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
        translator_info info = {};
        info.type = 'BMP ';
        if (Translate(&file, &info, nullptr, 'bits', &stream) != Y_OK)
            state.SkipWithError("the translation failed");
    }
}

// Prepares the bitmap stream outside the timed loop by translating the BMP first, so this
// measurement needs the opposite direction to work as well.
void ToBMP(benchmark::State& state, const char* name)
{
    YFile file(Path(name).c_str(), Y_READ_ONLY);
    YMallocIO stream;
    translator_info info = {};
    info.type = 'BMP ';
    if (Translate(&file, &info, nullptr, 'bits', &stream) != Y_OK) {
        state.SkipWithError("the translation failed");
        return;
    }
    // Translating from BMP widens the pixels to 32 bits whatever the source, so the 8-bit stream
    // has to be put together by hand.
    if (strcmp(name, "indexed.bmp") == 0) {
        // The 8-bit stream: the palette indexes themselves.
        YMallocIO indexed;
        YFile source(Path(name).c_str(), Y_READ_ONLY);
        char header[32];
        memcpy(header, stream.Buffer(), 32);
        uint32 rowBytes = kSize, space = 0x0004, dataSize = uint32(kSize) * kSize;
        for (int i = 0; i < 4; i++) {
            // The magic and bounds are kept from the translated header; only the last three
            // numbers change, written high byte first as the stream stores them.
            header[20 + i] = char(rowBytes >> (24 - 8 * i));
            header[24 + i] = char(space >> (24 - 8 * i));
            header[28 + i] = char(dataSize >> (24 - 8 * i));
        }
        indexed.WriteAt(0, header, 32);
        std::vector<char> row(kSize);
        for (int y = 0; y < kSize; y++) {
            // The pixels begin at 54 + 1024 = 1078, and the rows are turned over because the
            // stream starts with the top one.
            source.ReadAt(1078 + off_t(kSize - 1 - y) * kSize, row.data(), kSize);
            indexed.WriteAt(32 + off_t(y) * kSize, row.data(), kSize);
        }
        // Emptied first, because the 8-bit stream is a quarter as long in pixels and the old data
        // would otherwise remain behind it.
        stream.SetSize(0);
        stream.WriteAt(0, indexed.Buffer(), indexed.BufferLength());
    }
    translator_info bits = {};
    bits.type = 'bits';
    for (auto _ : state) {
        // Translate reads the header from the current position, which the setup or the previous
        // pass has moved.
        stream.Seek(0, SEEK_SET);
        YFile out(Path("out.bmp").c_str(), Y_WRITE_ONLY | Y_CREATE_FILE | Y_ERASE_FILE);
        if (Translate(&stream, &bits, nullptr, 'BMP ', &out) != Y_OK)
            state.SkipWithError("the translation failed");
    }
}

}   // namespace

int main(int argc, char** argv)
{
    gFolder = std::filesystem::temp_directory_path().string() + "/bitmapper-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(gFolder);
    // A system root of the benchmark's own, removed after it.
    std::string root = gFolder + "-root";
    std::filesystem::create_directories(root);
    // Set before the first translation runs, so that the code under test finds this root from the
    // start.
    setenv("VERDAN_ROOT", root.c_str(), 1);
    verdan_test::remove_root_after_exit(root);
    MakeFiles();
    // The command is captured by copy, since the benchmark runs long after this call has returned.
    // Real time is needed because the work happens in a child process, whose processor time is not
    // counted as this one's.
    auto peer = [](const char* name, std::string command) {
        benchmark::RegisterBenchmark(name, [command](benchmark::State& state) { Run(state, command); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    };
    // Only the pointer to the file name is kept; the callers pass string literals, which outlive
    // the run.
    auto ours = [](const char* name, void (*function)(benchmark::State&, const char*), const char* file) {
        benchmark::RegisterBenchmark(name, [function, file](benchmark::State& state) { function(state, file); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    };
    // The names are put together again for the ratios after the run, so a renamed benchmark must
    // be changed there too.
    ours("Bitmapper_FromBMP_24", FromBMP, "rgb.bmp");
    peer("bmptopnm_24", "bmptopnm " + Path("rgb.bmp") + " > " + Path("out.ppm") + " 2>/dev/null");
    peer("convert_FromBMP_24", "/usr/bin/convert " + Path("rgb.bmp") + " ppm:" + Path("out.ppm"));
    ours("Bitmapper_FromBMP_8", FromBMP, "indexed.bmp");
    peer("bmptopnm_8", "bmptopnm " + Path("indexed.bmp") + " > " + Path("out.ppm") + " 2>/dev/null");
    peer("convert_FromBMP_8", "/usr/bin/convert " + Path("indexed.bmp") + " ppm:" + Path("out.ppm"));
    ours("Bitmapper_ToBMP_24", ToBMP, "rgb.bmp");
    peer("ppmtobmp_24", "ppmtobmp -bpp 24 " + Path("rgb.ppm") + " > " + Path("out.bmp") + " 2>/dev/null");
    peer("convert_ToBMP_24", "/usr/bin/convert " + Path("rgb.ppm") + " BMP3:" + Path("out.bmp"));
    ours("Bitmapper_ToBMP_8", ToBMP, "indexed.bmp");
    peer("ppmtobmp_8", "ppmtobmp -bpp 8 " + Path("indexed.ppm") + " > " + Path("out.bmp") + " 2>/dev/null");
    peer("convert_ToBMP_8", "/usr/bin/convert " + Path("indexed.ppm") + " BMP3:" + Path("out.bmp"));

    benchmark::Initialize(&argc, argv);
    // Passed as the reporter, it gathers the times during the run for the ratios printed
    // afterwards.
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    printf("\nbaselines: bmptopnm and ppmtobmp (netpbm), convert (ImageMagick), each run on the same 8000 x 8000 "
           "file, writing its output file beside it\n");
    for (const char* kind : {"FromBMP_24", "FromBMP_8", "ToBMP_24", "ToBMP_8"}) {
        std::string ours = std::string("Bitmapper_") + kind;
        bool from = strncmp(kind, "From", 4) == 0;
        // The part after the underscore: "FromBMP_24" gives "24", and with it the peer name
        // "bmptopnm_24".
        std::string depth = strchr(kind, '_') + 1;
        times.PrintRatio(kind, ours, (from ? "bmptopnm_" : "ppmtobmp_") + depth, "goal: at or ahead of the faster peer, at most 1x");
        times.PrintRatio(kind, ours, std::string(from ? "convert_FromBMP_" : "convert_ToBMP_") + depth,
            "goal: at or ahead of the faster peer, at most 1x");
    }
    // Takes away the images and outputs; the system root lies beside this folder and was
    // registered for removal at exit.
    std::filesystem::remove_all(gFolder);
    return 0;
}
