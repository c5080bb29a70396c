#pragma once
// The interface between the inkjet driver and a printer-model add-on. The
// add-on exports `instantiate_MDefinePrinter` (no arguments), which makes
// one MDefinePrinter; the driver uses it for one entry call, then deletes
// it and unloads the add-on. Entries handed out through out-pointers stay
// the object's.

#include <ground/Status.h>
#include <ground/Types.h>

// The job's settings that the generator, the raster pipeline and the
// printer model read.
struct JobRecord {
    int32 quality = 0;      // index of the model's resolution
    int32 paperType = 0;
    int32 color = 0;        // 0 colour, 1 black ink only
    int32 microweave = 0;   // index of the model's microweave mode
    int32 speed = 0;        // index of the model's speed mode
    bool mirror = false;    // landscape
    uint16 cells = 0;       // row width in printer dots
    uint16 top = 0;         // printer rectangle top, in dots
    uint16 pageLength = 0;  // printer rectangle bottom, in dots
};

struct ResolutionEntry {
    const char* name;
    int32 x;   // dots per inch across (the first resolution)
    int32 y;   // dots per inch down (the second)
};

struct ModeEntry {
    const char* name;
    uint8 parameter;   // the command's parameter byte
};

struct DotSizeEntry {
    const char* name;
    int32 value;   // its low byte goes into the dot size command
};

struct PaperTypeEntry {
    const char* name;
};

// A print mode: fields 2 to 5 are paper, dot-size index, microweave index
// and speed index.
struct PrintModeRecord {
    int32 fields[6];
};

// A page format in 1/360 inch: the paper is left + width + right across
// and top + height + bottom down, width and height being the printable
// part. Between dialogs it travels as 28 bytes (kPageFormatBytes): a zero
// where the name pointer stands, then the six fields, little-endian.
struct PageFormatRecord {
    const char* name;
    uint32 left;     // left margin
    uint32 width;    // printable width
    uint32 right;    // right margin
    uint32 top;      // top margin
    uint32 height;   // printable height
    uint32 bottom;   // bottom margin

    uint32 PaperWidth() const { return left + width + right; }
    uint32 PaperHeight() const { return top + height + bottom; }
};

inline constexpr size_t kPageFormatBytes = 28;

class MColorConverter {
public:
    virtual ~MColorConverter() = default;
    // Cyan, magenta, yellow and black densities from 0 to 1 of a pixel
    // (its bytes blue, green, red, alpha read as one big-endian value);
    // false: no ink at all for that pixel.
    virtual bool Convert(uint32 pixel, float densities[4]) = 0;
};

class MDefinePrinter {
public:
    virtual ~MDefinePrinter() = default;
    virtual void Reserved1() {}
    virtual int32 ModelNumber() = 0;
    virtual void GetVersion(int32* major, int32* middle, int32* minor) = 0;
    virtual bool PaperAllowed(int32 quality, int32 paper) = 0;
    // The smallest and the largest user-defined page.
    virtual void UserPageLimits(PageFormatRecord* smallest, PageFormatRecord* largest) = 0;
    // The page format a new job gets; index 0 is the user-defined page.
    virtual int32 DefaultPageFormat() = 0;
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    // Null when the pair has no print mode.
    virtual PrintModeRecord* PrintMode(int32 quality, int32 paper) = 0;
    // Y_OK while the index is one of the model's page formats.
    virtual status_t PageFormat(PageFormatRecord* record, int32 index) = 0;
    virtual status_t Resolution(ResolutionEntry** entry, int32 quality) = 0;
    virtual status_t PaperType(PaperTypeEntry** entry, int32 index) = 0;
    virtual void Reserved5() {}
    virtual status_t MicroweaveMode(ModeEntry** entry, int32 index) = 0;
    virtual status_t SpeedMode(ModeEntry** entry, int32 index) = 0;
    virtual status_t DotSize(DotSizeEntry** entry, int32 index) = 0;
    virtual MColorConverter* NewColorConverter(JobRecord* job) = 0;
    virtual int32 HasMaintenance(int32 what, int32* value) = 0;
};

extern "C" {
typedef MDefinePrinter* (*instantiate_printer_entry)();
}
