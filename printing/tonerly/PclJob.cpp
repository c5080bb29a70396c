/*
 * Turns a spool file into PCL raster data, page by page. Print reads the header and has PrintPage
 * load a page's records, then take the port and open the output. For each band the records are
 * drawn again into the shared bitmap, shifted up by the band's offset, and SendBand dithers, packs
 * and writes the rows. The first negative status ends the job, and it travels back through the
 * same calls to decide who is blamed.
 */
#include "PclJob.h"

#include "PackBits.h"
#include "SpoolReader.h"

#include "Bitmap.h"
#include "GraphicsDefs.h"
#include "Region.h"
#include "View.h"
#include "YMessage.h"
#include "YPositionIO.h"

#include <ground/FileCalls.h>

#include <cstdio>
#include <fcntl.h>
#include <mutex>

namespace tonerly {

namespace {

const int32 kBandWidth = 2400;
const int32 kBandHeight = 1000;
const int32 kRowBytes = kBandWidth / 8;
const int32 kBands = 3;
const float kBandUnits = 250;
const size_t kMaxRecords = 128;

// Compared with colour sums from 0 to 765. Since the entries run from 37 to 637, black (0) sets
// every dot and white (765) sets none.
const int16 kThreshold[4][4] = {
    {37, 262, 375, 637},
    {450, 525, 112, 187},
    {300, 75, 581, 337},
    {487, 412, 225, 150},
};

// Every printer of this driver prints on the one port: a page is sent
// whole before another job's page starts.
std::mutex gPortLock;

class ImageView : public YView {
public:
    ImageView() : YView(YRect(0, 0, kBandWidth - 1, kBandHeight - 1), "Test", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}
};

// Red + green + blue of each palette entry.
const int16* palette_sums()
{
    // Filled once per process, under call_once because jobs on several threads may dither at the
    // same time.
    static int16 sums[256];
    static std::once_flag once;
    std::call_once(once, [] {
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++)
            sums[i] = int16(map->color_list[i].red + map->color_list[i].green + map->color_list[i].blue);
    });
    return sums;
}

}   // namespace

status_t PortOutput::Open()
{
    fFD = sys_open(fDevice.c_str(), O_RDWR);
    return fFD < 0 ? status_t(fFD) : Y_OK;
}

status_t PortOutput::Write(const void* data, size_t size)
{
    // A port that takes part of a write gets the rest again; one that takes
    // nothing has failed.
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = sys_write(fFD, static_cast<const char*>(data) + done, size - done);
        if (wrote <= 0)
            return wrote < 0 ? status_t(wrote) : Y_IO_ERROR;
        done += size_t(wrote);
    }
    return Y_OK;
}

void PortOutput::Close()
{
    // A failed Open leaves fFD negative, so Close has nothing to do then, and a second Close is
    // harmless as well.
    if (fFD >= 0)
        sys_close(fFD);
    fFD = -1;
}

void dither_row(const uint8* pixels, int32 row, uint8* out)
{
    const int16* sums = palette_sums();
    // The matrix repeats every 4 rows and a band has 1000, so the pattern runs on unbroken from
    // band to band.
    const int16* threshold = kThreshold[row & 3];
    for (int32 k = 0; k < kRowBytes; k++) {
        uint8 byte = 0;
        const uint8* p = pixels + 8 * k;
        for (int32 m = 0; m < 8; m++) {
            // The column phase of pixel j is (j + 1) mod 4.
            if (sums[p[m]] < threshold[(m + 1) & 3])
                byte |= uint8(0x80 >> m);
        }
        out[k] = byte;
    }
}

PclJob::PclJob(PclOutput* output)
    : fOutput(output)
{
    fBand = new YBitmap(YRect(0, 0, kBandWidth - 1, kBandHeight - 1), Y_CMAP8, true);
    fView = new ImageView;
    fBand->AddChild(fView);
}

PclJob::~PclJob()
{
    delete fBand;   // and the view with it
    delete fSettings;
}

// Each format starts with %c, which receives the escape byte; value fills a %ld if there is one
// and is ignored otherwise. The whole command has to fit into 32 bytes, because the untruncated
// length is what gets written.
status_t PclJob::Put(const char* format, long value)
{
    char text[32];
    int length = snprintf(text, sizeof(text), format, 0x1B, value);
    return fOutput->Write(text, size_t(length));
}

uint32 PclJob::Print(YPositionIO* spoolFile, bool* printerFailed)
{
    if (printerFailed != nullptr)
        *printerFailed = false;
    SpoolReader reader(spoolFile);
    delete fSettings;
    fSettings = new YMessage;
    if (reader.ReadHeader(fSettings) != Y_OK)
        return 'baad';
    for (int32 page = 0; page < reader.PageCount(); page++) {
        bool damaged = false;
        status_t status = PrintPage(&reader, &damaged);
        if (status < 0) {
            // Only a page that could not be read sets damaged; a failed open or write counts
            // against the printer. An unreadable header returns earlier, with the flag still
            // false.
            if (printerFailed != nullptr)
                *printerFailed = !damaged;
            return 'baad';
        }
    }
    return 'okok';
}

status_t PclJob::PrintPage(SpoolReader* reader, bool* damaged)
{
    std::vector<SpoolRecord> records;
    if (reader->ReadPage(&records, kMaxRecords) != Y_OK) {
        *damaged = true;
        return Y_BAD_DATA;
    }
    // Taken after the page has been read, so a slow or damaged spool file does not hold up other
    // jobs. It is released on every return, including a failed Open.
    std::lock_guard<std::mutex> port(gPortLock);
    status_t status = fOutput->Open();
    if (status < 0)
        return status;
    fBand->Lock();
    status = Put("%c*t300R");
    if (status == Y_OK)
        status = Put("%c*r0A");
    // 2400 by 1000 dots become 600 by 250 units, which is why kBandUnits is 250.
    fView->SetScale(4.0f);
    for (int32 band = 0; status == Y_OK && band < kBands; band++) {
        fView->SetHighColor(255, 255, 255, 255);
        fView->FillRect(fView->Bounds());
        // A record at y 300 lands at 50 units in band 1, dot row 200; in band 0 it falls below the
        // bitmap.
        const float offset = -kBandUnits * float(band);
        for (const SpoolRecord& record : records) {
            YPoint where(record.where.x, record.where.y + offset);
            YRect clip(where.x, where.y, where.x + record.area.Width(), where.y + record.area.Height());
            YRegion region(clip);
            fView->ConstrainClippingRegion(&region);
            fView->DrawPicture(record.picture.get(), where);
            // Waits until the picture is really drawn, since SendBand reads the bitmap's memory
            // directly.
            fView->Sync();
            YRegion all(YRect(0, 0, 32000, 32000));
            fView->ConstrainClippingRegion(&all);
        }
        status = SendBand();
    }
    if (status == Y_OK)
        status = Put("%c*rB");
    if (status == Y_OK)
        status = Put("%cE");
    // Reached after a failed write too, so the band is unlocked and the port closed either way.
    fBand->Unlock();
    fOutput->Close();
    return status;
}

status_t PclJob::SendBand()
{
    uint8 dots[kRowBytes];
    uint8 packed[packbits_bound(kRowBytes)];
    status_t status = Put("%c*b2M");
    for (int32 row = 0; status == Y_OK && row < kBandHeight; row++) {
        dither_row(fBand->RowAt(row), row, dots);
        int32 used = kRowBytes;
        while (used > 0 && dots[used - 1] == 0)
            used--;
        // A blank row still has to move the printer down one line; its two zero bytes are packed
        // as FF 00 and sent with a count of 2.
        if (used == 0)
            used = 2;
        size_t length = compress_row(dots, size_t(used), packed);
        status = Put("%c*b%ldW", long(length));
        if (status == Y_OK)
            status = fOutput->Write(packed, length);
    }
    return status;
}

}   // namespace tonerly
