#include "IdeLink.h"

#include "ground/Kernel.h"
#include "ground/Status.h"

#include <cstring>

namespace zqdis {

size_t BuildMessageRecord(std::string_view text, bool warning, uint8* record)
{
    // No location: this tool never gives one.
    tool_protocol::ErrorRec message;
    const size_t size = tool_protocol::BuildErrorRec(&message, text.data(), text.size(), warning);
    std::memcpy(record, &message, kMessageRecordSize);
    return size;
}

void BuildStatusRecord(status_t status, bool success, uint8* record)
{
    tool_protocol::EndRecord end{};
    end.status = status;
    end.ok = success ? 1 : 0;
    std::memcpy(record, &end, sizeof end);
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
    const tool_protocol::OutputAreaRecord record{area, int32(size)};
    status_t status = write_port_etc(fIdePort, code, &record, sizeof record, Y_RELATIVE_TIMEOUT, fTimeout);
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
