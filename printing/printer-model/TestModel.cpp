// A printer model for the inkjet driver's tests: three resolutions, two
// papers, microweave and speed modes, two dot sizes and a plain CMYK
// converter with full black generation (grey by luminance for a job in
// black only). Built in variants: the version it
// reports (MODEL_MAJOR, MODEL_MIDDLE), its model number (MODEL_NUMBER), and
// one without the instantiate symbol (MODEL_NO_SYMBOL), and one without
// maintenance that refuses photo paper at its first quality (MODEL_LIMITED).

#include "PrinterModel.h"

#include <algorithm>

#ifndef MODEL_MAJOR
#define MODEL_MAJOR 3
#endif
#ifndef MODEL_MIDDLE
#define MODEL_MIDDLE 1
#endif
#ifndef MODEL_NUMBER
#define MODEL_NUMBER 800
#endif

namespace {

ResolutionEntry kResolutions[] = {{"180 dpi", 180, 180}, {"360 dpi", 360, 360}, {"720 dpi", 720, 720}};
PaperTypeEntry kPapers[] = {{"Plain paper"}, {"Photo paper"}};
ModeEntry kMicroweave[] = {{"Off", 0}, {"On", 1}};
ModeEntry kSpeed[] = {{"Bidirectional", 0}, {"Unidirectional", 1}};
DotSizeEntry kDotSizes[] = {{"Normal", 0x00}, {"Small", 0x10}};

class Converter : public MColorConverter {
public:
    explicit Converter(bool blackOnly) : fBlackOnly(blackOnly) {}
    bool Convert(uint32 pixel, float densities[4]) override
    {
        // Bytes blue, green, red, alpha.
        float blue = float((pixel >> 24) & 0xFF) / 255.0f;
        float green = float((pixel >> 16) & 0xFF) / 255.0f;
        float red = float((pixel >> 8) & 0xFF) / 255.0f;
        if (red >= 1.0f && green >= 1.0f && blue >= 1.0f)
            return false;   // white: no ink
        if (fBlackOnly) {
            // The job asked for black ink only: grey by luminance.
            densities[0] = densities[1] = densities[2] = 0;
            densities[3] = 1 - (0.299f * red + 0.587f * green + 0.114f * blue);
            return true;
        }
        float c = 1 - red, m = 1 - green, y = 1 - blue;
        float k = std::min({c, m, y});
        densities[0] = c - k;
        densities[1] = m - k;
        densities[2] = y - k;
        densities[3] = k;
        return true;
    }

private:
    bool fBlackOnly;
};

class TestModel : public MDefinePrinter {
public:
    int32 ModelNumber() override { return MODEL_NUMBER; }
    void GetVersion(int32* major, int32* middle, int32* minor) override
    {
        *major = MODEL_MAJOR;
        *middle = MODEL_MIDDLE;
        *minor = 0;
    }
    bool PaperAllowed(int32 quality, int32 paper) override
    {
#ifdef MODEL_LIMITED
        if (quality == 0 && paper == 1)
            return false;
#endif
        return quality >= 0 && quality < 3 && paper >= 0 && paper < 2;
    }
    void UserPageLimits(PageFormatRecord* smallest, PageFormatRecord* largest) override
    {
        *smallest = {"Smallest", 54, 612, 54, 54, 1224, 162};
        *largest = {"Largest", 54, 5652, 54, 54, 7704, 162};
    }
    int32 DefaultPageFormat() override { return 1; }
    PrintModeRecord* PrintMode(int32 quality, int32 paper) override
    {
        if (!PaperAllowed(quality, paper < 0 ? 0 : paper))
            return nullptr;
        fMode = {{quality, 0, paper < 0 ? 0 : paper, paper == 1 ? 1 : 0, 0, 0}};
        return &fMode;
    }
    status_t PageFormat(PageFormatRecord* record, int32 index) override
    {
        // 0 is the user-defined page; Memo (8 x 11 inches) and A4 follow.
        static const PageFormatRecord kFormats[] = {
            {"User defined", 54, 2952, 54, 54, 3744, 162},
            {"Memo", 120, 2640, 120, 120, 3600, 240},
            {"A4", 54, 2868, 54, 54, 3993, 162},
        };
        if (index < 0 || index >= 3)
            return Y_BAD_INDEX;
        *record = kFormats[index];
        return Y_OK;
    }
    template<typename T, size_t N>
    static status_t pick(T (&table)[N], T** entry, int32 index)
    {
        if (index < 0 || size_t(index) >= N)
            return Y_BAD_INDEX;
        *entry = &table[index];
        return Y_OK;
    }
    status_t Resolution(ResolutionEntry** entry, int32 quality) override { return pick(kResolutions, entry, quality); }
    status_t PaperType(PaperTypeEntry** entry, int32 index) override { return pick(kPapers, entry, index); }
    status_t MicroweaveMode(ModeEntry** entry, int32 index) override { return pick(kMicroweave, entry, index); }
    status_t SpeedMode(ModeEntry** entry, int32 index) override { return pick(kSpeed, entry, index); }
    status_t DotSize(DotSizeEntry** entry, int32 index) override { return pick(kDotSizes, entry, index); }
    MColorConverter* NewColorConverter(JobRecord* job) override { return new Converter(job != nullptr && job->color == 1); }
    int32 HasMaintenance(int32, int32* value) override
    {
#ifdef MODEL_LIMITED
        *value = 0;
        return 0;
#else
        *value = 1;
        return 1;
#endif
    }

private:
    PrintModeRecord fMode {};
};

}   // namespace

#ifndef MODEL_NO_SYMBOL
extern "C" MDefinePrinter* instantiate_MDefinePrinter()
{
    return new TestModel;
}
#endif
