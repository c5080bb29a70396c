// Printing speed against ghostscript, in pages per second:
//   Inkara's raster pipeline (dithering, black extraction, packing, ESC/P
//   output) on a full-colour Letter image page at 720 dpi, against
//   ghostscript rendering the same image page with its stcolor device at
//   720 dpi;
//   Tonerly's page (rendering, dithering, PackBits, PCL3 output) of the
//   same image at 300 dpi, against ghostscript's ljet2p at 300 dpi.
// Ghostscript writes to /dev/null; its start-up is part of each page, as
// it is for a user printing one page.

#include "Generator.h"
#include <testing/BenchRatio.h>
#include "PclJob.h"
#include "PrinterModel.h"
#include "Raster.h"

#include "Bitmap.h"
#include "DrawingContext.h"
#include "Picture.h"
#include "YDataIO.h"
#include "YMallocIO.h"
#include "YMessage.h"

#include <benchmark/benchmark.h>

#include <ground/Image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kWidth = 612, kHeight = 792;   // one pixel a page unit

// Red grows from 0 at the left edge to 255 at x = 611 (x = 305 gives 127), and green does the same
// down the page. Blue wraps round instead: x = 100, y = 0 gives 300 & 255 = 44.
uint8_t red(int x, int) { return uint8_t(x * 255 / (kWidth - 1)); }
uint8_t green(int, int y) { return uint8_t(y * 255 / (kHeight - 1)); }
uint8_t blue(int x, int y) { return uint8_t((x * 3 + y * 2) & 255); }

std::string folder()
{
    // The static makes the folder once per run, so the raw image and the page that names it land
    // in the same place.
    static std::string path = [] {
        char name[] = "/tmp/printbench.XXXXXX";
        return std::string(mkdtemp(name));
    }();
    return path;
}

// The image page for ghostscript: the same pixels, scaled to the page.
std::string postscript()
{
    static std::string path = [] {
        std::string raw = folder() + "/image.raw";
        std::ofstream out(raw, std::ios::binary);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                char rgb[3] = {char(red(x, y)), char(green(x, y)), char(blue(x, y))};
                out.write(rgb, 3);
            }
        out.close();
        std::string ps = folder() + "/page.ps";
        // The temporary stream is closed at the end of this statement, so the page is complete
        // before its path is returned. The negative height in ImageMatrix puts the first row of
        // pixels at the top of the page.
        std::ofstream(ps) << "%!PS\n<< /PageSize [612 792] >> setpagedevice\n/DeviceRGB setcolorspace\n"
                             "612 792 scale\n<< /ImageType 1 /Width 612 /Height 792 /BitsPerComponent 8 "
                             "/Decode [0 1 0 1 0 1] /ImageMatrix [612 0 0 -792 0 792] /DataSource ("
                          << raw << ") (r) file >> image\nshowpage\n";
        return ps;
    }();
    return path;
}

void ghostscript(benchmark::State& state, const char* device, int dpi)
{
    if (access("/usr/bin/gs", X_OK) != 0) {
        state.SkipWithError("ghostscript is missing: install the Debian package ghostscript");
        return;
    }
    // Building the command also writes the page files, on the first call, and so stays outside the
    // timed loop. -dSAFER restricts file access, so the folder is permitted by name for the page
    // to open its raw image.
    std::string command = std::string("gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read=") + folder()
        + "/ -sDEVICE=" + device + " -r" + std::to_string(dpi) + " -sOutputFile=/dev/null " + postscript();
    for (auto _ : state) {
        if (system(command.c_str()) != 0) {
            state.SkipWithError("ghostscript failed");
            return;
        }
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string("baseline: ghostscript ") + device + " " + std::to_string(dpi) + " dpi");
}

// Swallows the printer's output: every write is reported as taken in full and only counted, so no
// disk or device time enters the result.
class NullIO : public YDataIO {
public:
    ssize_t Read(void*, size_t) override { return -1; }
    ssize_t Write(const void*, size_t size) override
    {
        fBytes += size;
        return ssize_t(size);
    }
    size_t fBytes = 0;
};

void inkara_pipeline(benchmark::State& state)
{
    image_id image = load_add_on(VERDAN_BINARY_DIR "/add-ons/test_printer_model");
    void* entry = nullptr;
    if (image < 0 || get_image_symbol(image, "instantiate_MDefinePrinter", Y_SYMBOL_TYPE_TEXT, &entry) != Y_OK) {
        state.SkipWithError("the test printer model is missing");
        return;
    }
    MDefinePrinter* model = reinterpret_cast<instantiate_printer_entry>(entry)();
    // Letter at 720 dpi; a band of 256 rows of the image, scaled up ten
    // times, stands for each band of the page.
    const uint32 cells = 612 * 10, rows = 792 * 10, bandRows = 256;
    std::vector<uint32_t> band(size_t(cells) * bandRows);
    for (uint32 y = 0; y < bandRows; y++)
        for (uint32 x = 0; x < cells; x++) {
            int ix = int(x / 10), iy = int(y / 10);
            // Blue is first in memory, then green, red and a full fourth byte. The division by ten
            // repeats each image pixel over ten cells and ten rows, so the 256 rows use image rows
            // 0 to 25.
            uint8_t bytes[4] = {blue(ix, iy), green(ix, iy), red(ix, iy), 255};
            memcpy(&band[size_t(y) * cells + x], bytes, 4);
        }
    JobRecord job;
    job.quality = 2;   // 720 dpi
    job.cells = uint16(cells);
    job.pageLength = uint16(rows);
    // Bytes for one bit per cell, rounded up to a multiple of four: 6120 cells need 765 bytes and
    // get 768.
    const int32 planeBytes = int32(((cells + 7) / 8 + 3) & ~3u);
    size_t bytes = 0;
    for (auto _ : state) {
        NullIO* io = new NullIO;
        inkara::MPrinter printer(&job, model, io);
        printer.StartJob();
        printer.InitJob();
        printer.InitPrinting();
        inkara::MRaster raster(job, model, planeBytes, 1);
        raster.Reset();
        // 7920 rows take 31 passes; the last has only 240 rows left, which is what min() passes
        // on.
        for (uint32 done = 0; done < rows; done += bandRows)
            raster.PrintBand(&printer, band.data(), int32(cells), std::min(bandRows, rows - done),
                YRect(0, 0, float(cells), float(rows)));
        printer.FormFeed();
        printer.EndJob();
        bytes = io->fBytes;
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/page"] = double(bytes);
    state.SetLabel("Inkara raster pipeline, 720 dpi");
    // The model's code is in the add-on, so it must be deleted before the add-on is unloaded.
    delete model;
    unload_add_on(image);
}

class NullOutput : public tonerly::PclOutput {
public:
    status_t Open() override { return Y_OK; }
    status_t Write(const void*, size_t size) override
    {
        fBytes += size;
        return Y_OK;
    }
    void Close() override {}
    size_t fBytes = 0;
};

// A spool file of one page: the image drawn at (0, 0).
std::string spool_bytes()
{
    // The rectangle's edges are inclusive: 0 to 611 makes 612 pixels.
    YBitmap bitmap(YRect(0, 0, kWidth - 1, kHeight - 1), Y_RGB32);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            uint8* p = bitmap.RowAt(y) + 4 * x;
            p[0] = blue(x, y);
            p[1] = green(x, y);
            p[2] = red(x, y);
            p[3] = 255;
        }
    YPicture picture;
    YDrawingContext context(nullptr);
    context.BeginPicture(&picture);
    context.DrawBitmap(&bitmap, YPoint(0, 0));
    context.EndPicture();
    YMessage archive;
    picture.Archive(&archive);
    YMessage settings(0);
    auto flat = [](const YMessage& m) {
        std::string s(size_t(m.FlattenedSize()), '\0');
        m.Flatten(s.data(), ssize_t(s.size()));
        return s;
    };
    // The order of the parts is fixed: 28 header bytes, the flattened settings, a 32-bit 1, six
    // floats, then the flattened picture.
    std::string file(28, '\0');
    file[4] = 1;   // one page
    file += flat(settings);
    // Writes the low byte first whatever the host's byte order: 1 becomes 1, 0, 0, 0.
    auto put32 = [&file](uint32 v) {
        for (int i = 0; i < 4; i++)
            file += char(v >> (8 * i));
    };
    // Copies the float's bits instead of converting its value: 611.0 goes out as 0x4418C000, not
    // as the integer 611.
    auto putf = [&put32](float f) {
        uint32 v;
        memcpy(&v, &f, 4);
        put32(v);
    };
    put32(1);
    for (float f : {0.0f, 0.0f, 0.0f, 0.0f, float(kWidth - 1), float(kHeight - 1)})
        putf(f);
    file += flat(archive);
    return file;
}

void tonerly_page(benchmark::State& state)
{
    // Made once before the loop, so drawing and flattening the picture are not timed.
    const std::string bytes = spool_bytes();
    size_t sent = 0;
    for (auto _ : state) {
        // A new file, output and job for each round keep the byte count that of a single page.
        YMallocIO file;
        file.Write(bytes.data(), bytes.size());
        NullOutput output;
        tonerly::PclJob job(&output);
        if (job.Print(&file) != 'okok') {
            state.SkipWithError("the job failed");
            return;
        }
        sent = output.fBytes;
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/page"] = double(sent);
    state.SetLabel("Tonerly page, 300 dpi");
}

}   // namespace

// Real time is needed for a fair ratio: ghostscript works in a child process, whose processor time
// would not be counted as this one's.
BENCHMARK(inkara_pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
// The function and the second argument together form the name "ghostscript/stcolor_720", which
// main() uses to find the result; change both together.
BENCHMARK_CAPTURE(ghostscript, stcolor_720, "stcolor", 720)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(tonerly_page)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ghostscript, ljet2p_300, "ljet2p", 300)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    // Passing times as the reporter collects the results, so the ratios can only be printed after
    // this call.
    benchmark::RunSpecifiedBenchmarks(&times);
    const char* goal = "goal: at least as fast as ghostscript";
    times.PrintCounterRatio("Inkara at 720 dpi", "inkara_pipeline", "ghostscript/stcolor_720", "pages/s", goal);
    times.PrintCounterRatio("Tonerly at 300 dpi", "tonerly_page", "ghostscript/ljet2p_300", "pages/s", goal);
    benchmark::Shutdown();
    return 0;
}
