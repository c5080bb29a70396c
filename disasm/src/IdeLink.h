#pragma once
// The tool side of the IDE's tool protocol: diagnostics as message records,
// the end of the run as an end status record, and the whole dump handed over
// in a shared area "zqcc area" that lives until the IDE has answered.
//
// The IDE port is the only port written to, the reply port the only one read.
// Every wait is bounded by a time-out (kIdeTimeout by default): a full IDE
// port or an IDE that never answers the hand-over ends the run with
// Y_TIMED_OUT instead of hanging it.

#include "ToolProtocol.h"
#include "ground/Types.h"

#include <cstddef>
#include <string_view>

namespace zqdis {

// The protocol's codes and records are the IDE's (ToolProtocol.h).
constexpr int32 kMessageCode = tool_protocol::kMessage;
constexpr int32 kStatusCode = tool_protocol::kEnd;
constexpr int32 kOutputCode = tool_protocol::kOutputArea;
constexpr size_t kMessageRecordSize = sizeof(tool_protocol::ErrorRec);
constexpr size_t kMessageTextOffset = tool_protocol::kErrorRecHeader;
constexpr size_t kMessageTextMax = tool_protocol::kErrorTextMax;
constexpr const char* kOutputAreaName = tool_protocol::kToolOutputAreaName;
// How long a write to the IDE port and the wait for the IDE's answer to the
// hand-over may take. Copying even a large dump out of the area takes the IDE
// far less; a time-out means the IDE is stuck or has stopped reading.
constexpr bigtime_t kIdeTimeout = 60LL * 1000 * 1000;

// Fills record (kMessageRecordSize bytes) with a message record without a
// location and returns how many of its bytes are sent: 316 + text length + 1,
// the text cut to 2047 characters.
size_t BuildMessageRecord(std::string_view text, bool warning, uint8* record);
// Fills record (8 bytes) with an end status record.
void BuildStatusRecord(status_t status, bool success, uint8* record);
// The size of the area that holds an output of size bytes.
constexpr size_t OutputAreaSize(size_t size)
{
    return tool_protocol::OutputAreaSize(size);
}

class IdeLink {
public:
    IdeLink(port_id idePort, port_id replyPort, bigtime_t timeout = kIdeTimeout)
        : fIdePort(idePort), fReplyPort(replyPort), fTimeout(timeout) {}

    void SendMessage(std::string_view text, bool warning) const;
    void SendStatus(status_t status, bool success) const;
    // Hands the output (size bytes, NUL included) over and waits for the
    // IDE's answer; the area is deleted in every case before returning.
    status_t SendOutput(const char* text, size_t size, int32 code = kOutputCode) const;

private:
    port_id fIdePort;
    port_id fReplyPort;
    bigtime_t fTimeout;
};

}  // namespace zqdis
