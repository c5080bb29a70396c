#include "IdeLink.h"

#include "ground/Kernel.h"
#include "ground/Status.h"

#include <cstring>

namespace zqdis {

namespace {

void Put32(uint8* p, uint32 v)
{
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    p[2] = uint8(v >> 16);
    p[3] = uint8(v >> 24);
}

}  // namespace

size_t BuildMessageRecord(std::string_view text, bool warning, uint8* record)
{
    std::memset(record, 0, kMessageRecordSize);
    // Bytes 0-313 (the location) and 314 (has location) stay zero: this tool
    // never gives a location.
    record[315] = warning ? 1 : 0;
    // The text ends at its first NUL, as the IDE reads it.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    const size_t length = text.size() < kMessageTextMax ? text.size() : kMessageTextMax;
    std::memcpy(record + kMessageTextOffset, text.data(), length);
    return kMessageTextOffset + length + 1;
}

void BuildStatusRecord(status_t status, bool success, uint8* record)
{
    std::memset(record, 0, 8);
    Put32(record, uint32(status));
    record[4] = success ? 1 : 0;
}

void IdeLink::SendMessage(std::string_view text, bool warning) const
{
    uint8 record[kMessageRecordSize];
    const size_t size = BuildMessageRecord(text, warning, record);
    write_port_etc(fIdePort, kMessageCode, record, size, Y_RELATIVE_TIMEOUT, fTimeout);
}

void IdeLink::SendStatus(status_t status, bool success) const
{
    uint8 record[8];
    BuildStatusRecord(status, success, record);
    write_port_etc(fIdePort, kStatusCode, record, sizeof record, Y_RELATIVE_TIMEOUT, fTimeout);
}

status_t IdeLink::SendOutput(const char* text, size_t size, int32 code) const
{
    if (size > size_t(INT32_MAX) - 4096)
        return Y_NO_MEMORY;   // the record's size field cannot carry it
    void* address = nullptr;
    const area_id area = create_area(kOutputAreaName, &address, Y_ANY_ADDRESS, OutputAreaSize(size),
        Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    if (area < 0)
        return area;
    std::memcpy(address, text, size);
    uint8 record[8];
    Put32(record, uint32(area));
    Put32(record + 4, uint32(size));
    status_t status = write_port_etc(fIdePort, code, record, sizeof record, Y_RELATIVE_TIMEOUT, fTimeout);
    if (status == Y_OK) {
        int32 answerCode = 0;
        uint8 answer[4];
        const ssize_t got = read_port_etc(fReplyPort, &answerCode, answer, sizeof answer,
            Y_RELATIVE_TIMEOUT, fTimeout);
        status = got < 0 ? status_t(got) : Y_OK;
    }
    delete_area(area);
    return status;
}

}  // namespace zqdis
