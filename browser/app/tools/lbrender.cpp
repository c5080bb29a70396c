// lbrender: renders a page headless. The page is laid out on a YebDrawPort
// over a view in an offscreen bitmap and written as PNG; with --text it is
// laid out on a text port of COLS columns and its grid printed; with --links
// the resolved URLs of its links are printed in page order.
//
//   lbrender [--width W] [--depth 8|32] [--text COLS] [--links] [--timeout S]
//            [--max-height H] [--encoding E] [--font-set SET FAMILY SIZE FIXED SIZE]
//            URL|file [-o out.png]
//
// --encoding reads the page as a browser window set to that encoding does
// (0 ISO 8859-1, 10 Mac Roman, 11 Shift-JIS, 12 EUC, 256 Japanese detected);
// --font-set replaces the fonts of set 0 (Western) or 1 (Japanese).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits.h>
#include <memory>
#include <string>

#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <View.h>

#include "PngFile.h"
#include "Gallery.h"
#include "YebDrawPort.h"
#include "YebPlatform.h"
#include "anchor/AnchorGlyph.h"
#include "document/Document.h"
#include "image/ImageGlyph.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "selection/TextDrawPort.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

namespace {

struct Options {
    int32_t width = 800;
    int32_t depth = 32;
    int32_t textColumns = 0;
    bool links = false;
    double timeout = 30;
    int32_t maxHeight = 30000;
    int32_t encoding = 0;
    struct Fonts {
        bool given = false;
        std::string proportional, fixed;
        int32_t proportionalSize = 12, fixedSize = 12;
    } fontSets[2];
    std::string target;
    std::string output;
};

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    fprintf(out,
        "usage: lbrender [--width W] [--depth 8|32] [--text COLS] [--links] [--timeout S] [--max-height H]\n"
        "                [--encoding 0|10|11|12|256|257] [--font-set 0|1 FAMILY SIZE FIXED-FAMILY SIZE]\n"
        "                URL|file [-o out.png]\n");
    return out == stdout ? 0 : 2;
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

bool ParseInt(const char* text, int32_t* value, int32_t low, int32_t high)
{
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!end || *end || v < low || v > high)
        return false;
    *value = int32_t(v);
    return true;
}

std::string ToURL(const std::string& target)
{
    if (target.find("://") != std::string::npos || target.compare(0, 7, "lumbra:") == 0
        || target.compare(0, 5, "file:") == 0)
        return target;
    std::string host;
    char resolved[PATH_MAX];
    if (map_path_in_root(target, LeafLink::Followed, &host) != Y_OK || !realpath(host.c_str(), resolved))
        return "";
    CString url;
    FileRefToURL(resolved, url);
    return url.mStr ? url.mStr : "";
}

// Feeds the document until the page and its images are complete.
bool Load(Document* doc, const OrdRect& visible, double timeout)
{
    double deadline = Now() + timeout;
    for (;;) {
        doc->Idle(visible);
        int32_t done, expected;
        int32_t status = doc->GetStatus(&done, &expected);
        if (!doc->IsParsing() && status == kStoreComplete)
            return true;
        if (Now() > deadline)
            return false;
        // Data that is there is read at once; only a wait for the network
        // (images, or the page itself still arriving) sleeps.
        UResource* page = doc->GetResource();
        bool pageArriving = doc->IsParsing() && page && page->GetStatus() != kStoreComplete;
        if ((status == kStoreLoadingImages && !doc->IsParsing()) || pageArriving) {
            timespec pause{0, 2000000};
            nanosleep(&pause, nullptr);
        }
    }
}

// A page that could not be had is a failure, not an empty page: false,
// with the reason on standard error.
bool Loaded(UResource* resource, const Options& options)
{
    const StoreStatus status = resource->GetStatus();
    if (status != kStoreFailed && status != kStoreUnusable)
        return true;
    const bool network = options.target.find("://") != std::string::npos && options.target.compare(0, 5, "file:") != 0;
    if (network && find_thread("socket server") < 0)
        fprintf(stderr, "lbrender: %s: no net server runs; run lbrender in the system (verdan lbrender ...)\n",
            options.target.c_str());
    else
        fprintf(stderr, "lbrender: cannot load %s\n", options.target.c_str());
    return false;
}

// The exit status of a render: 3 when the page (or an image of it) was
// not all there by the time-out, said on standard error; what came is
// rendered all the same.
int Outcome(bool complete, const Options& options)
{
    if (complete)
        return 0;
    fprintf(stderr, "lbrender: %s: not complete after %g seconds\n", options.target.c_str(), options.timeout);
    return 3;
}

void PrintLinks(Document* doc)
{
    for (int32_t i = 0; i < doc->AnchorCount(); i++) {
        const char* href = doc->AnchorAt(i)->GetHREF();
        if (!href || !*href)
            continue;
        // Links within the page are kept as written; print them in full.
        CString url;
        if (href[0] == '#')
            doc->ResolveURL(url, href);
        printf("%s\n", url.mStr ? url.mStr : href);
    }
}

int RenderText(UResource* resource, const Options& options)
{
    auto* port = new TextDrawPort(0, 1, options.textColumns);
    std::unique_ptr<Document> doc(NewDocument(resource, port, nullptr, false, options.encoding, false, nullptr));
    doc->SetWidth(options.textColumns * 8 + 16);
    OrdRect visible(0, 0, options.textColumns * 8 + 16, 0x3FFFFFFF);
    bool complete = Load(doc.get(), visible, options.timeout);
    if (!Loaded(resource, options))
        return 1;
    // Text the layout placed right of the last column (a preformatted line,
    // a wide table) is kept and wrapped; rows cost only what they hold, so
    // the whole height of the page is drawn at once.
    port->SetWrap(true);
    port->Resize(0, INT32_MAX);
    doc->Draw(OrdRect(0, 0, 0x3FFFFFFF, 0x3FFFFFFF), true);
    if (options.links)
        PrintLinks(doc.get());
    else
        fputs(port->Text().c_str(), stdout);
    return Outcome(complete, options);
}

int RenderImage(UResource* resource, const Options& options)
{
    auto* port = new YebDrawPort;
    // Form fields become kit controls in the port's view as the page is
    // laid out: a view stands in for the page view until the page's bitmap
    // is made, and hands its controls on to it.
    color_space space = options.depth == 8 ? Y_CMAP8 : Y_RGB32;
    YBitmap layoutBitmap(YRect(0, 0, 0, 0), space, true);
    auto* layoutView = new YView(layoutBitmap.Bounds(), "HTMLView", Y_FOLLOW_NONE, Y_WILL_DRAW);
    layoutBitmap.AddChild(layoutView);
    port->SetView(layoutView);
    port->SetEncoding(options.encoding);
    std::unique_ptr<Document> doc(NewDocument(resource, port, nullptr, false, options.encoding, false, nullptr));
    doc->SetWidth(options.width);
    OrdRect visible(0, 0, options.width, 0x3FFFFFFF);
    bool complete = Load(doc.get(), visible, options.timeout);
    if (!Loaded(resource, options))
        return 1;
    if (options.links)
        PrintLinks(doc.get());
    int32_t height = std::min(std::max(doc->GetHeight(), 16), options.maxHeight);
    if (options.output.empty())
        return Outcome(complete, options);
    // The page is drawn in bands of at most 32 MB into one bitmap and each
    // band written as it is done: a page of any allowed height fits.
    int32_t bandHeight = std::clamp(int32_t((int64_t(32) << 20) / (int64_t(options.width) * 4)), 16, 8192);
    bandHeight = std::min(bandHeight, height);
    YBitmap bitmap(YRect(0, 0, float(options.width - 1), float(bandHeight - 1)), space, true);
    if (bitmap.InitCheck() != Y_OK) {
        fprintf(stderr, "lbrender: cannot make a bitmap of %d by %d pixels\n", options.width, bandHeight);
        return 1;
    }
    auto* view = new YView(bitmap.Bounds(), "HTMLView", Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.AddChild(view);
    port->SetView(view);
    // The page's controls go with the document, before the bitmap they
    // stand in.
    struct DocumentFirst {
        std::unique_ptr<Document>& document;
        ~DocumentFirst() { document.reset(); }
    } documentFirst{doc};
    while (layoutView->CountChildren() > 0) {
        YView* control = layoutView->ChildAt(0);
        layoutView->RemoveChild(control);
        view->AddChild(control);
    }
    uint32_t background = port->BackgroundColor();
    int32_t bandTop = -1;
    // The row of the page at y, drawing its band first when needed.
    auto rowAt = [&](int32 y) {
        if (bandTop < 0 || y < bandTop || y >= bandTop + bandHeight) {
            bandTop = y - y % bandHeight;
            bitmap.Lock();
            view->ScrollTo(0, float(bandTop));
            view->SetHighColor(uint8(background >> 16), uint8(background >> 8), uint8(background), 255);
            view->FillRect(view->Bounds());
            doc->Draw(OrdRect(0, bandTop, options.width, bandTop + bandHeight), true);
            // Form fields are kit controls in the page view, as in a window.
            for (int32 i = 0; i < view->CountChildren(); i++)
                gallery::DrawViewTree(view->ChildAt(i));
            view->Sync();
            bitmap.Unlock();
        }
        return bitmap.RowAt(y - bandTop);
    };
    status_t status;
    if (space == Y_CMAP8) {
        uint8 palette[768];
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++) {
            palette[3 * i] = map->color_list[i].red;
            palette[3 * i + 1] = map->color_list[i].green;
            palette[3 * i + 2] = map->color_list[i].blue;
        }
        status = write_png_file(options.output.c_str(), options.width, height, PngKind::Palette, palette,
            [&](int32 y, uint8* row) { memcpy(row, rowAt(y), size_t(options.width)); });
    } else {
        status = write_png_file(options.output.c_str(), options.width, height, PngKind::RGB, nullptr,
            [&](int32 y, uint8* row) {
                const uint8* in = rowAt(y);
                for (int32 x = 0; x < options.width; x++) {
                    row[3 * x] = in[4 * x + 2];
                    row[3 * x + 1] = in[4 * x + 1];
                    row[3 * x + 2] = in[4 * x];
                }
            });
    }
    if (status != Y_OK) {
        fprintf(stderr, "lbrender: cannot write %s\n", options.output.c_str());
        return 1;
    }
    return Outcome(complete, options);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    Options options;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&](int32_t* out, int32_t low, int32_t high) {
            return i + 1 < argc && ParseInt(argv[++i], out, low, high);
        };
        if (arg == "--width") {
            if (!value(&options.width, 16, 20000))
                return Usage();
        } else if (arg == "--depth") {
            if (!value(&options.depth, 8, 32) || (options.depth != 8 && options.depth != 32))
                return Usage();
        } else if (arg == "--text") {
            if (!value(&options.textColumns, 1, 10000))
                return Usage();
        } else if (arg == "--max-height") {
            if (!value(&options.maxHeight, 16, 1000000))
                return Usage();
        } else if (arg == "--timeout") {
            int32_t seconds;
            if (!value(&seconds, 1, 3600))
                return Usage();
            options.timeout = seconds;
        } else if (arg == "--encoding") {
            if (!value(&options.encoding, 0, 257))
                return Usage();
            const int32_t e = options.encoding;
            if (e != 0 && e != 10 && e != 11 && e != 12 && e != 256 && e != 257)
                return Usage();
        } else if (arg == "--font-set") {
            int32_t set = -1;
            if (!value(&set, 0, 1) || i + 4 >= argc)
                return Usage();
            Options::Fonts& fonts = options.fontSets[set];
            fonts.given = true;
            fonts.proportional = argv[++i];
            if (!value(&fonts.proportionalSize, 1, 255))
                return Usage();
            fonts.fixed = argv[++i];
            if (!value(&fonts.fixedSize, 1, 255) || fonts.proportional.empty() || fonts.fixed.empty())
                return Usage();
        } else if (arg == "--links") {
            options.links = true;
        } else if (arg == "-o") {
            if (i + 1 >= argc)
                return Usage();
            options.output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (options.target.empty()) {
            options.target = arg;
        } else {
            return Usage();
        }
    }
    if (options.target.empty())
        return Usage();

    YebPlatform platform;
    platform.SetDitherImages(options.depth == 8);
    SetFontsForEncoding(0, "DejaVu Serif", 12, "DejaVu Sans Mono", 12);
    SetFontsForEncoding(1, "DejaVu Sans", 12, "DejaVu Sans Mono", 12);
    for (int32_t set = 0; set < 2; set++) {
        const Options::Fonts& fonts = options.fontSets[set];
        if (fonts.given)
            SetFontsForEncoding(set, fonts.proportional.c_str(), fonts.proportionalSize, fonts.fixed.c_str(),
                fonts.fixedSize);
    }

    std::string url = ToURL(options.target);
    UResource* resource = url.empty() ? nullptr : GetUResource(CString(url.c_str()), nullptr, false, nullptr);
    if (!resource) {
        fprintf(stderr, "lbrender: cannot open %s\n", options.target.c_str());
        return 1;
    }
    if (options.textColumns > 0)
        return RenderText(resource, options);
    return RenderImage(resource, options);
}
