#pragma once
// The IP control protocol of a PPP link (RFC 1332): the negotiation
// automaton of the link control protocol with its own options. It speaks
// only while the link's LCP is open, learns the interface address from the
// peer when the interface has none, and tells its owner (the IP device)
// Up and Down.

#include "LCP.h"

class IPCP : public LCP {
public:
    IPCP() = default;
    status_t Init(LCP* lcp, YIpReceiver* receiver);

    bool HandlePacket(YNetPacket* packet, YNetDevice* device) override;
    void Up() override;
    int CheckConfigureRequest(const uint8* packet, size_t length, uint8 id) override;

protected:
    void SendConfigureRequest() override;

private:
    void ApplyNak(const uint8* packet, size_t length);

    YIpReceiver* fReceiver = nullptr;
    int32 fRequestAddress = 1;
    int32 fAcceptAddress = 0;
    int32 fNakNext = 1;
};
