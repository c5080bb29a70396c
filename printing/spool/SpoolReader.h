#pragma once
// Reading a spool file as the print job class writes it: a 28-byte header
// (the page count at offset 4), the flattened job settings, then the pages,
// each a record count and per record the point where it is placed, the
// recorded rectangle and the picture's flattened archive.
//
// Every read is checked: a short read, a count that is negative or larger
// than the rest of the file can hold, or an archive that does not unflatten
// into a picture gives Y_BAD_DATA, and the reader stays failed.

#include "Picture.h"
#include "Point.h"
#include "Rect.h"
#include "YMessage.h"

#include <ground/Status.h>
#include <ground/Types.h>

#include <memory>
#include <vector>

class YPositionIO;

struct SpoolRecord {
    YPoint where;
    YRect area;
    std::unique_ptr<YPicture> picture;   // null for a record read past the kept ones
};

class SpoolReader {
public:
    // The reader does not own the file.
    explicit SpoolReader(YPositionIO* file);

    // Seeks to 0 and reads the header and the settings.
    status_t ReadHeader(YMessage* settings);
    int32 PageCount() const { return fPageCount; }

    // Reads the next page. Records after the first `keep` are read and
    // dropped (their pictures are not kept).
    status_t ReadPage(std::vector<SpoolRecord>* records, size_t keep = SIZE_MAX);
    // Reads past the next page.
    status_t SkipPage();

    off_t Position() const;
    status_t Seek(off_t position);
    status_t Status() const { return fStatus; }

private:
    status_t ReadExactly(void* buffer, size_t size);
    status_t ReadRecord(SpoolRecord* record, bool keep);
    status_t Fail() { return fStatus = Y_BAD_DATA; }
    off_t Remaining() const;

    YPositionIO* fFile;
    off_t fSize = 0;
    int32 fPageCount = 0;
    status_t fStatus = Y_NO_INIT;
};
