#pragma once
// TClipHandler: one named clipboard of the system, a handler on the
// registrar's application looper. Request 150 (routed to the "system"
// clipboard) finds or makes a clipboard by name; 151 and 152 come straight
// to a clipboard through the messenger that 150 hands out.
//
// Thread safety: the handlers run on the application looper; the list of
// clipboards is guarded by "clip_lock".

#include "YHandler.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <string>

namespace registrar {

class TClipHandler : public YHandler {
public:
    TClipHandler(const char* name, bool transient);
    ~TClipHandler() override;

    void MessageReceived(YMessage* message) override;

    int32 Count() const { return fCount; }
    bool Transient() const { return fTransient; }

    // The clipboard of that name, or null (exact comparison).
    static TClipHandler* Find(const char* name);

private:
    void Find(YMessage* request, YMessage* reply);
    void Read(YMessage* request, YMessage* reply);
    void Write(YMessage* request, YMessage* reply);

    YMessage fData;
    YMessenger fOwner;
    int32 fCount = 0;
    bool fTransient;
};

}   // namespace registrar
