/*
 * Runs a PPP link over a direct or dialed serial line and brings it up when a datagram needs it. A
 * datagram goes through SendProtocolPacket, which starts the link if it is down and waits for Up;
 * received bytes go from the reader thread to the framer. fLinkState and fUpCount, guarded by
 * fStateLock, tie together the senders, the reader, the window and the helper threads, and
 * fStateChanged wakes a waiting sender. Setup must succeed before the link is used, since it
 * chooses fStream.
 */
#include "PPP.h"

#include "sockit/NetSettings.h"

#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr bigtime_t kReadRetryPause = 500000;

std::string setting(const char* section, const char* key, int size)
{
    std::vector<char> buffer((size_t)size + 1, '\0');
    if (!_netconfig_find(section, key, buffer.data(), (int)buffer.size()))
        return "";
    return buffer.data();
}

int32 reader_entry(void* data)
{
    static_cast<PPP*>(data)->ReaderLoopEntry();
    return 0;
}

}   // namespace

PPP::PPP() : fFramer(this) {}

PPP::~PPP()
{
    // Close sets fClosing, which the loops and waits look at, so it comes before the joins; the
    // threads use this object's members and must have ended before those are destroyed.
    Close();
    if (fBringUp.joinable())
        fBringUp.join();
    WaitDisconnected();
    if (fReader >= 0) {
        status_t ignored;
        wait_for_thread(fReader, &ignored);
    }
    if (fIpDevice)
        fIpDevice->Detach();
}

bool PPP::Setup(const char* section)
{
    std::string link = setting(section, "DEVICELINK", 256);
    if (link.empty())
        return false;
    std::string speedText = setting(section, "DEVICESPEED", 32);
    int32 speed = speedText.empty() ? 9600 : atoi(speedText.c_str());
    fPhoneNumber = setting(section, "PHONE_NUMBER", 1024);
    if (!fPhoneNumber.empty()) {
        fChat = std::make_unique<Chat>();
        fChat->Init(section, link.c_str(), speed);
        fStream = fChat.get();
    } else {
        fTty = std::make_unique<TTY>();
        if (fTty->Open(link.c_str(), speed) != 0)
            return false;
        fStream = fTty.get();
    }
    fFramer.Init(fStream);
    fLcp.Init(this, section);
    fLcp.SetLogin(&fPapLogin);
    std::string debug = setting(section, "PPP_DEBUG", 32);
    if (!debug.empty() && debug[0] != '0')
        fStream->SetDebug(atoi(debug.c_str()));
    fLinkState = kDown;
    fSection = section;
    fAskFirst = 1;
    fClosing = false;
    return true;
}

// YNetDevice -----------------------------------------------------------------

YNetPacket* PPP::NewPacket()
{
    // Leaves four bytes free before the payload, which SendProtocolPacket later takes back for the
    // PPP header.
    YStandardPacket* p = new YStandardPacket(4);
    p->SetBase(4);
    return p;
}

void PPP::SendPacket(YNetPacket* packet)
{
    fFramer.SendFrame(packet);
}

void PPP::SendSecretPacket(YNetPacket* packet, uint32 offset, uint32 length)
{
    fFramer.SendFrame(packet, offset, length);
}

void PPP::HardwareAddress(char* address)
{
    address[0] = 0x01;
    address[1] = 0x00;
}

unsigned PPP::MaxPacketSize()
{
    return fLcp.PeerMru();
}

void PPP::Close()
{
    {
        // A second call returns here, so the stream and the window are closed once. The flag is
        // set under the lock and waiters are woken, so a sender waiting in SendProtocolPacket
        // gives up.
        std::lock_guard<std::mutex> g(fStateLock);
        if (fClosing)
            return;
        fClosing = true;
        fStateChanged.notify_all();
    }
    if (fStream)
        fStream->Close();
    PPPWindowLink window;
    {
        std::lock_guard<std::mutex> g(fStateLock);
        window = fWindow;
        fWindow = PPPWindowLink();
    }
    window.Close();
}

PPPWindowLink PPP::Window()
{
    std::lock_guard<std::mutex> g(fStateLock);
    return fWindow;
}

// The device keeps ownership: the returned pointer is valid until the next call, which destroys
// the earlier IP device, or until this object goes.
YIpDevice* PPP::IpDevice()
{
    if (fIpDevice)
        fIpDevice->Detach();   // the earlier one no longer reaches the link
    fIpDevice = std::make_unique<PPPIP>();
    fIpDevice->Init(this);
    return fIpDevice.get();
}

int32 PPP::State()
{
    std::lock_guard<std::mutex> g(fStateLock);
    return fLinkState;
}

void PPP::SetState(int32 state)
{
    fLinkState = state;
    fStateChanged.notify_all();
}

// Bringing the link up -------------------------------------------------------

void PPP::StartNegotiation()
{
    {
        std::lock_guard<std::mutex> g(fStateLock);
        SetState(kNegotiating);
    }
    // Escapes all 32 control characters until Up installs the map the peer asked for, as nothing
    // is agreed yet.
    fFramer.SetSendMap(0xFFFFFFFF);
    // A link the peer ended waits in Stopping or Stopped: it starts over.
    int32 s = fLcp.State();
    if (s == LCP::kStopping || s == LCP::kStopped || s == LCP::kClosing || s == LCP::kClosed)
        fLcp.Down();
    fLcp.Up();
}

// A dial-up line gets no reader yet, so a positive value is returned in place of a thread id, not
// an error.
thread_id PPP::StartLine()
{
    if (fStream->NeedsDialing())
        return 1;   // dialled when the first datagram is sent
    StartNegotiation();
    return StartReader();
}

thread_id PPP::StartReader()
{
    if (fReader >= 0) {
        status_t ignored;
        wait_for_thread(fReader, &ignored);   // the previous line's reader ended
    }
    fReader = spawn_thread(reader_entry, "tty_thread", 10, this);
    if (fReader >= 0)
        resume_thread(fReader);
    return fReader;
}

status_t PPP::BringUpLine()
{
    if (!fStream->IsConnected()) {
        PPPWindowLink window = Window();
        status_t r = fStream->Connect(&window, fPhoneNumber.c_str());
        if (r != 0) {
            {
                std::lock_guard<std::mutex> g(fStateLock);
                SetState(kDown);
            }
            window.ShowDisconnected();
            return kNetworkDown;
        }
    }
    StartNegotiation();
    if (StartReader() < 0)
        return kNetworkDown;
    return 0;
}

bool PPP::AskToDial()
{
    PPPWindowLink window;
    {
        std::lock_guard<std::mutex> g(fStateLock);
        if (fClosing)
            return false;
        if (!fWindow.IsValid()) {
            auto* made = new PPPWindow(this);
            // Its thread runs, the window stays hidden until it asks.
            made->Hide();
            made->Show();
            fWindow = PPPWindowLink(made);
        }
        window = fWindow;
    }
    // The question is asked after the lock is dropped: it waits for the window thread, which
    // itself takes fStateLock in State and Disconnect, so holding it here could deadlock.
    std::string phone = fPhoneNumber;
    bool dial = window.AskToConnect(fAskFirst != 0, &phone);
    fAskFirst = 1;
    if (!dial)
        return false;
    fPhoneNumber = phone;
    return true;
}

// With `wait` the sender's own thread asks, dials and starts the negotiation, but does not wait
// for the link to be up. The window's OK must not wait, because the question is answered by that
// same window thread.
status_t PPP::BringUp(bool wait)
{
    {
        std::lock_guard<std::mutex> g(fStateLock);
        if (fClosing)
            return -1;
    }
    if (!fStream->NeedsDialing()) {
        StartNegotiation();
        return 0;
    }
    if (fBringUp.joinable())
        fBringUp.join();
    if (wait) {
        if (!AskToDial())
            return kNetworkDown;
        {
            std::lock_guard<std::mutex> g(fStateLock);
            SetState(kNegotiating);
        }
        return BringUpLine();
    }
    // Without waiting (the window's OK): the question and the dialing run
    // on a thread of their own, the window's thread answers.
    {
        // Set before the thread starts, so a second OK finds a state other than kDown and
        // Reconnect returns.
        std::lock_guard<std::mutex> g(fStateLock);
        SetState(kNegotiating);
    }
    fBringUp = std::thread([this] {
        if (!AskToDial()) {
            std::lock_guard<std::mutex> g(fStateLock);
            SetState(kDown);
            return;
        }
        BringUpLine();
    });
    return 0;
}

status_t PPP::SendProtocolPacket(uint16 protocol, YNetPacket* packet)
{
    // Moves the base back over the four reserved bytes and fills them with address, control and
    // protocol, high byte first: IP, 0x0021, gives FF 03 00 21.
    packet->SetBase(-4);
    uint8 header[4] = {0xFF, 0x03, (uint8)(protocol >> 8), (uint8)protocol};
    packet->Write(0, (const char*)header, 4);
    // Held through the whole bring-up, so further senders queue here while the first one starts
    // the link; they then act on the state they find.
    std::lock_guard<std::mutex> senders(fPacketLock);
    int32 state;
    uint32 ups;
    {
        std::lock_guard<std::mutex> g(fStateLock);
        state = fLinkState;
        ups = fUpCount;
    }
    if (state == kUp) {
        fFramer.SendFrame(packet);
        return 0;
    }
    // A link already being set up or taken down by another thread refuses the packet at once. Each
    // failing return deletes the packet, so the caller must not use it again.
    if (state == kNegotiating || state == kDisconnecting) {
        delete packet;
        return kNetworkDown;
    }
    status_t r = BringUp(true);
    if (r != 0) {
        delete packet;
        return r;
    }
    // Wait for the link to come up; a link that goes down again (the
    // negotiation failed) releases the sender with the network-down error.
    std::unique_lock<std::mutex> l(fStateLock);
    for (;;) {
        // Needs a new link up as well as kUp: if fUpCount was 3 before the bring-up, it must have
        // moved on from 3.
        if (fUpCount != ups && fLinkState == kUp)
            break;
        if (fClosing || fLinkState == kDown || fLinkState == kDisconnecting) {
            l.unlock();
            delete packet;
            return kNetworkDown;
        }
        if (!fStateChanged.wait_for(l, std::chrono::seconds(1), [&] {
                return fClosing || fLinkState != kNegotiating;
            })) {
            // LCP that gave up never reaches the IP layer: it counts as down.
            l.unlock();
            // LCP is asked with fStateLock released, so the state may have changed meanwhile and
            // is tested again before it is set to kDown.
            int32 s = fLcp.State();
            l.lock();
            if ((s == LCP::kStopped || s == LCP::kClosed) && fLinkState == kNegotiating)
                SetState(kDown);
        }
    }
    l.unlock();
    fFramer.SendFrame(packet);
    return 0;
}

// Link up and down -----------------------------------------------------------

uint32 PPP::Address()
{
    YIpReceiver* r = fIpDevice ? fIpDevice->Receiver() : nullptr;
    return r ? r->Address() : 0;
}

void PPP::Up()
{
    fConnectTime = real_time_clock();
    Window().ShowConnected(Address());
    // The peer's map is in place before kUp lets senders through.
    fFramer.SetSendMap(fLcp.PeerAccm());
    {
        std::lock_guard<std::mutex> g(fStateLock);
        fUpCount++;
        SetState(kUp);
    }
    RunScript("up");
}

void PPP::Down()
{
    RunScript("down");
    int32 state;
    {
        std::lock_guard<std::mutex> g(fStateLock);
        state = fLinkState;
        if (state == kDown)
            return;
        SetState(kDown);
    }
    // A link that was up keeps its line here; one that was still negotiating or being disconnected
    // is hung up and LCP is told.
    if (state == kNegotiating || state == kDisconnecting) {
        fStream->HangUp();
        fLcp.Down();
    }
    Window().ShowDisconnected();
}

void PPP::Reconnect()
{
    if (State() != kDown)
        return;
    fAskFirst = 0;
    BringUp(false);
}

void PPP::Disconnect()
{
    {
        // Test and change happen under one lock, so of two callers at once one goes on. Hanging up
        // then runs on its own thread, and the window thread is not held up by it.
        std::lock_guard<std::mutex> g(fStateLock);
        if (fLinkState != kNegotiating && fLinkState != kUp)
            return;
        SetState(kDisconnecting);
    }
    Window().ShowDisconnecting();
    std::lock_guard<std::mutex> g(fDisconnectLock);
    // A finished std::thread stays joinable until joined, and assigning over it would end the
    // program.
    if (fDisconnect.joinable())
        fDisconnect.join();
    fDisconnect = std::thread([this] {
        fStream->HangUp();
        fLcp.Down();
    });
}

void PPP::WaitDisconnected()
{
    std::lock_guard<std::mutex> g(fDisconnectLock);
    if (fDisconnect.joinable())
        fDisconnect.join();
}

void PPP::WindowClosed()
{
    fStream->ReleaseWindow();
    Disconnect();
}

// The reader thread ------------------------------------------------------------

void PPP::CheckLine()
{
    if (State() == kUp && !fStream->IsConnected()) {
        fStream->HangUp();
        fLcp.Down();
    }
}

void PPP::ReaderLoopEntry()
{
    uint8 buffer[1024];
    for (;;) {
        {
            std::lock_guard<std::mutex> g(fStateLock);
            if (fClosing)
                return;
        }
        ssize_t n = fStream->Read(buffer, sizeof buffer);
        if (n > 0) {
            fFramer.Receive(buffer, (size_t)n);
            continue;
        }
        CheckLine();
        if (n == 0)
            continue;
        // A failing read: a dial-up line that lost its connection ends
        // this reader; a direct line is read again after a pause.
        if (!fStream->IsConnected() || fStream->NeedsDialing())
            return;
        snooze(kReadRetryPause);
    }
}

// The user script --------------------------------------------------------------

void PPP::RunScript(const char* what)
{
    std::string etc, bin;
    if (find_directory(Y_COMMON_ETC_DIRECTORY, &etc, false) != Y_OK)
        return;
    std::string script = etc + "/ppp-script";
    struct stat st;
    if (stat(script.c_str(), &st) != 0)
        return;
    std::string shell = "/bin/sh";
    if (find_directory(Y_SYSTEM_BIN_DIRECTORY, &bin, false) == Y_OK && stat((bin + "/sh").c_str(), &st) == 0)
        shell = bin + "/sh";
    char when[16], address[INET_ADDRSTRLEN] = "0.0.0.0";
    snprintf(when, sizeof when, "%d", (int)fConnectTime);
    uint32 a = Address();
    inet_ntop(AF_INET, &a, address, sizeof address);
    const char* argv[] = {shell.c_str(), script.c_str(), what, fSection.c_str(), when, address, nullptr};
    thread_id team = load_image(6, argv, nullptr);
    if (team >= 0)
        resume_thread(team);
}
