#include "Beep.h"

#include "YMessage.h"
#include "YMessenger.h"

namespace {

// The audio server's signature and its beep request (the audio protocol,
// declared in libstream's AudioProtocol.h, which builds on this kit).
const char* kAudioServerSignature = "application/x-vnd.Yeb-AUSV";
constexpr uint32 kBeepRequest = 124;
constexpr uint32 kErrorReply = 108;

}   // namespace

status_t beep()
{
    YMessenger server(kAudioServerSignature);
    if (!server.IsValid())
        return Y_BAD_PORT_ID;
    YMessage request(kBeepRequest);
    YMessage reply;
    status_t status = server.SendMessage(&request, &reply, 5000000, 5000000);
    if (status != Y_OK)
        return status;
    if (reply.what == kErrorReply) {
        int32 error = Y_ERROR;
        reply.FindInt32("error", &error);
        return error < 0 ? error : Y_ERROR;
    }
    return Y_OK;
}
