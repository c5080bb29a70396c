/*
 * Carries IP datagrams between the net server and the PPP device, and passes IPCP's link events
 * on. Init registers it for received packets, but they are refused until Start supplies the
 * receiver. Once fClosed is above zero, sends fail and received packets and link events are
 * ignored.
 */
#include "PPPIP.h"

#include "PPP.h"

PPPIP::~PPPIP()
{
    if (fDevice)
        unregister_packet_handler(this, fDevice);
}

status_t PPPIP::Init(PPP* device)
{
    fDevice = device;
    fIpcp.SetOwner(this);
    register_packet_handler(this, device, 0);
    fClosed = 0;
    return 0;
}

status_t PPPIP::Start(YIpReceiver* receiver)
{
    fReceiver = receiver;
    fIpcp.Init(fDevice->Lcp(), receiver);
    return fDevice->StartLine();
}

status_t PPPIP::SendPacket(uint32, YNetPacket* packet)
{
    if (fClosed) {
        delete packet;
        return -1;
    }
    return fDevice->SendProtocolPacket(kProtocolIP, packet);
}

unsigned PPPIP::MaxPacketSize()
{
    return fDevice->MaxPacketSize();
}

YNetPacket* PPPIP::NewPacket()
{
    return fDevice->NewPacket();
}

void PPPIP::Close()
{
    fClosed++;
    fIpcp.Close();
    fDevice->Close();
}

bool PPPIP::HandlePacket(YNetPacket* packet, YNetDevice* device)
{
    if (fClosed || device != static_cast<YNetDevice*>(fDevice) || packet->Size() < 4 || !fReceiver)
        return false;
    uint8 header[4];
    packet->Read(0, (char*)header, 4);
    if (((header[2] << 8) | header[3]) != kProtocolIP)
        return false;
    // Moves past the four header bytes so that the receiver starts at the IP header; a refused
    // packet keeps its base.
    packet->SetBase(4);
    fReceiver->Deliver(packet);
    return true;
}

void PPPIP::Up()
{
    if (!fClosed)
        fDevice->Up();
}

void PPPIP::Down()
{
    if (!fClosed)
        fDevice->Down();
}
