// lbmovie: plays a QuickTime movie headless and unpaced. The reader and the
// codec draw into an offscreen bitmap; every frame shown is written as rgb24
// at the movie's size, and the decoded sound as 16-bit samples.
//
//   lbmovie FILE [--depth 8|32] [--rgb OUT] [--pcm OUT]

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <GraphicsDefs.h>

#include "movie/QTPlayer.h"
#include "store/Store.h"

namespace {

// Takes the player's output through its virtual methods: NewFrameBuffer makes the bitmap,
// GetFrameBuffer hands out its memory, and DrawFrame and PlayAudio append to the files. A failed
// write only sets fFailed and playing goes on, so the caller has to ask Failed() afterwards. The
// files are borrowed: main closes them once the player is gone.
class OffscreenPlayer : public QTPlayer {
public:
    OffscreenPlayer(Store* store, int32_t depth, FILE* rgb, FILE* pcm)
        : QTPlayer(store), fDepth(depth), fRGB(rgb), fPCM(pcm)
    {
    }

    bool NewFrameBuffer(int32_t width, int32_t height, int32_t) override
    {
        // The rectangle's edges are inclusive, so a width of 320 spans 0 to 319.
        fBitmap = std::make_unique<YBitmap>(YRect(0, 0, float(width - 1), float(height - 1)),
            fDepth == 8 ? Y_CMAP8 : Y_RGB32);
        if (!fBitmap->IsValid()) {
            // Without a bitmap, GetFrameBuffer falls back to the base class and DrawFrame writes
            // nothing.
            fBitmap.reset();
            return false;
        }
        // Pixels that no frame has drawn yet then have a fixed value in the output.
        std::memset(fBitmap->Bits(), 0, size_t(fBitmap->BitsLength()));
        fWidth = width;
        fHeight = height;
        return true;
    }

    bool GetFrameBuffer(uint8_t** bits, int32_t* bytesPerRow, int32_t* depth) override
    {
        if (!fBitmap)
            return QTPlayer::GetFrameBuffer(bits, bytesPerRow, depth);
        *bits = static_cast<uint8_t*>(fBitmap->Bits());
        *bytesPerRow = fBitmap->BytesPerRow();
        *depth = fDepth;
        return true;
    }

    bool DrawFrame() override
    {
        // Counted before the early return, so frames count even when no pictures are written.
        fFrames++;
        if (!fRGB || !fBitmap)
            return true;
        int32_t width, height;
        // The movie's size can differ from the buffer's. Output rows keep the movie's size: with a
        // movie 160 wide and a buffer 100 wide, pixels 100 to 159 stay black.
        GetSize(&width, &height);
        std::vector<uint8_t> row(size_t(width) * 3);
        for (int32_t y = 0; y < height; y++) {
            // The row is reused, so it is cleared of the previous row's pixels first.
            std::fill(row.begin(), row.end(), 0);
            if (y < fHeight) {
                const uint8_t* in = fBitmap->RowAt(y);
                for (int32_t x = 0; x < width && x < fWidth; x++) {
                    uint8_t* out = &row[size_t(x) * 3];
                    // An 8-bit pixel is an index into the system colors; a 32-bit one is stored
                    // blue, green, red and a fourth byte that is skipped.
                    if (fDepth == 8) {
                        rgb_color c = color_for_index(in[x]);
                        out[0] = c.red, out[1] = c.green, out[2] = c.blue;
                    } else
                        out[0] = in[4 * x + 2], out[1] = in[4 * x + 1], out[2] = in[4 * x];
                }
            }
            if (fwrite(row.data(), 1, row.size(), fRGB) != row.size())
                fFailed = true;
        }
        return true;
    }

    void PlayAudio(const void* data, int32_t length) override
    {
        // The length is tested above zero before the cast, as a negative one would become a huge
        // size_t.
        if (fPCM && length > 0 && fwrite(data, 1, size_t(length), fPCM) != size_t(length))
            fFailed = true;
    }

    int64_t Frames() const { return fFrames; }
    bool Failed() const { return fFailed; }

private:
    int32_t fDepth;
    FILE* fRGB;
    FILE* fPCM;
    std::unique_ptr<YBitmap> fBitmap;
    int32_t fWidth = 0, fHeight = 0;
    int64_t fFrames = 0;
    bool fFailed = false;
};

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    fprintf(out, "usage: lbmovie FILE [--depth 8|32] [--rgb OUT] [--pcm OUT]\n");
    return out == stdout ? 0 : 2;
}

// Null means either that no path was given or that opening failed; the caller tells them apart by
// the path. "-" selects standard output.
FILE* OpenOutput(const std::string& path)
{
    if (path.empty())
        return nullptr;
    if (path == "-")
        return stdout;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        fprintf(stderr, "lbmovie: can't write '%s': %s\n", path.c_str(), strerror(errno));
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    std::string input, rgbPath, pcmPath;
    int32_t depth = 32;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // An option that comes last, without its value, fails the i + 1 test, falls through to the
        // '-' branch and gets the usage text. A lone "-" is taken as the input's name.
        if (arg == "--depth" && i + 1 < argc) {
            std::string value = argv[++i];
            if (value != "8" && value != "32")
                return Usage();
            depth = value == "8" ? 8 : 32;
        } else if (arg == "--rgb" && i + 1 < argc)
            rgbPath = argv[++i];
        else if (arg == "--pcm" && i + 1 < argc)
            pcmPath = argv[++i];
        else if (arg.size() > 1 && arg[0] == '-')
            return Usage();
        else if (input.empty())
            input = arg;
        else
            return Usage();
    }
    if (input.empty())
        return Usage();

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        fprintf(stderr, "lbmovie: can't open '%s': %s\n", input.c_str(), strerror(errno));
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The store is given the length as an int32_t, so a larger file is refused before the cast.
    if (bytes.size() > size_t(INT32_MAX)) {
        fprintf(stderr, "lbmovie: '%s' is too large\n", input.c_str());
        return 1;
    }
    auto* store = new BucketStore;
    // Frees the store on every return. It is declared before the player, which uses the same store
    // and so is destroyed first.
    std::unique_ptr<Store> owner(store);
    store->Write(bytes.data(), int32_t(bytes.size()));
    bytes = {};

    FILE* rgb = OpenOutput(rgbPath);
    FILE* pcm = OpenOutput(pcmPath);
    // A null file is an error only where a path was given.
    if ((!rgbPath.empty() && !rgb) || (!pcmPath.empty() && !pcm))
        return 1;
    int status = 0;
    {
        // This block ends the player before the files it writes to are closed below.
        OffscreenPlayer player(store, depth, rgb, pcm);
        if (!player.IsValid()) {
            fprintf(stderr, "lbmovie: '%s' is not a movie that can be played\n", input.c_str());
            status = 1;
        } else {
            // Plays once through: Step answers 0 when the movie starts over.
            player.SetTime(0);
            // Any other answer leads straight to the next step with no waiting, so the movie plays
            // as fast as it decodes.
            while (player.Step() != 0) {
            }
            if (player.Failed()) {
                fprintf(stderr, "lbmovie: writing the output failed: %s\n", strerror(errno));
                status = 1;
            }
        }
    }
    // Buffered data may reach the disk only in fclose, so its result counts too. It is called
    // before status is tested: files are closed after an earlier failure as well, but only the
    // first failure is reported.
    for (FILE* file : {rgb, pcm})
        if (file && file != stdout && fclose(file) != 0 && status == 0) {
            fprintf(stderr, "lbmovie: writing the output failed: %s\n", strerror(errno));
            status = 1;
        }
    if (rgb == stdout || pcm == stdout)
        fflush(stdout);
    return status;
}
