/*
 * Builds and runs the About box on a thread of its own, one stage after another: animation frames,
 * the AIFF sound, then a credits loop composed off screen and copied to the window. fState holds
 * the stage (0 animation, 1 sound, 2 credits, 3 credits from the top) and DoRun picks the next
 * step by it. Build has to succeed before the thread starts, because each step uses the decoder,
 * bitmaps and views made there. fRunning asks the thread to stop, and fQuitSem tells the closing
 * window that it has. The sound is mixed in by a stream callback, so it goes on while the credits
 * scroll.
 */
#include "AboutBox.h"

#include "Alert.h"
#include "Bitmap.h"
#include "File.h"
#include "Font.h"
#include "Resources.h"
#include "Screen.h"
#include "View.h"
#include "YApplication.h"
#include "YMessage.h"

#include "ground/Kernel.h"
#include "stream/YAudioStream.h"
#include "stream/YSubscriber.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The credits band in window pixels, both rows included: 25 to 217 is 193 rows. Build refuses a
// picture too low to contain row 217.
constexpr float kBandTop = 25;
constexpr float kBandBottom = 217;
const rgb_color kCreditsColour = {240, 240, 240, 255};
const rgb_color kHeadingColour = {255, 203, 51, 255};
const rgb_color kBlack = {0, 0, 0, 255};

// Each byte is widened before its shift, since a uint8 promoted to int could shift into the sign
// bit. Bytes 00 00 00 12 (hex) give 18.
uint32 Big32(const uint8* p)
{
    return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
}

// Joined as unsigned, then turned signed: FF FE is 65534 and becomes -2.
int16 Big16(const uint8* p)
{
    return int16(uint16(p[0]) << 8 | p[1]);
}

// The 80-bit extended float of an AIFF COMM chunk.
double Extended(const uint8* p)
{
    // For 44100 the bytes are 40 0E AC 44 and six zeros: 0x400E is 16398, less the bias 16383
    // gives 15.
    const int32 exponent = ((p[0] & 0x7f) << 8 | p[1]) - 16383;
    uint64 mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    // The format stores its integer bit, so the mantissa is a whole number scaled by 2^63. In the
    // 44100 example 0xAC44 stands 48 bits up and 15 - 63 = -48 brings it back down.
    double value = std::ldexp(double(mantissa), exponent - 63);
    return (p[0] & 0x80) ? -value : value;
}

class AboutView : public YView {
public:
    AboutView(YRect frame, AboutBox* box) : YView(frame, "AboutView", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fBox(box)
    {
        // With no view colour the background is not painted before Draw, so a repaint does not
        // flash.
        SetViewColor(Y_TRANSPARENT_COLOR);
    }
    void Draw(YRect update) override { fBox->DrawInto(this, update); }

private:
    AboutBox* fBox;
};

} // namespace

// The last line needs its '\n' too: Build counts lines by that character, and CreditsStep uses the
// count to tell when the text has scrolled out.
const char* const kAboutCredits =
    "_\n"
    "$Tavik\n"
    "The Quenwick development environment\n"
    "Version 1.0\n"
    "_\n"
    "\n"
    "$Editor\n"
    "Styled text engine\n"
    "Find and replace, across files\n"
    "Function pop-up and Find Definition\n"
    "\n"
    "$Projects\n"
    "Project window and build commander\n"
    "Browse data and the tool protocol\n"
    "Message window\n"
    "\n"
    "$Compilers and tools\n"
    "zqcc and zqld, on gcc\n"
    "Disassembler\n"
    "Precompiled headers\n"
    "\n"
    "$Settings\n"
    "Key bindings and key caps\n"
    "Fonts, tabs and colours\n"
    "Access paths\n"
    "\n"
    "$Debugger\n"
    "QuenwickDebugger\n"
    "\n"
    "$Platform\n"
    "The application kit\n"
    "The display server\n"
    "The registrar and the roster\n"
    "Storage kit and file manager\n"
    "Sound and the stamp\n"
    "\n"
    "$Thanks\n"
    "Everyone who typed, clicked, compiled\n"
    "and filed an issue\n"
    "\n"
    "_\n"
    "$Made with Tavik\n"
    "_\n";

// ---- The stamp sound

// Mixes the sound into the output stream's 16-bit buffers.
struct AiffSound::Player : public YSubscriber {
    explicit Player(AiffSound* sound) : YSubscriber("VBufferPlayer"), fSound(sound) {}
    ~Player() override
    {
        // Undoes Play in reverse order, and only if Play got all the way into the stream.
        if (fEntered) {
            ExitStream(true);
            Unsubscribe();
        }
    }

    // Rewinds in every case; once the player is in the stream, a further call does nothing else.
    status_t Play()
    {
        fPosition = 0;
        if (fEntered)
            return Y_OK;
        status_t status = fStream.InitCheck();
        if (status == Y_OK)
            status = Subscribe(&fStream);
        if (status != Y_OK)
            return status;
        fStream.SetSamplingRate(float(fSound->Rate()));
        // If the stream can't tell its channels, or gives less than 1, the default of 2 stays, so
        // StreamFunction does not divide by zero.
        int32 channels = 0;
        if (fStream.GetSampleInfo(nullptr, &channels, nullptr, nullptr) == Y_OK && channels >= 1)
            fStreamChannels = channels;
        status = EnterStream(nullptr, false, this, StreamFunction, Completion, true);
        // A failed entry takes the subscription back, so fEntered stands for both steps together.
        if (status != Y_OK) {
            Unsubscribe();
            return status;
        }
        fEntered = true;
        return Y_OK;
    }

    static bool StreamFunction(void* data, char* buffer, size_t count, void*)
    {
        auto* self = static_cast<Player*>(data);
        const AiffSound* sound = self->fSound;
        const size_t frameBytes = size_t(sound->BytesPerSample()) * size_t(sound->Channels());
        // Counts whole frames only. With 16-bit stereo a frame is 4 bytes, so 10 bytes left are 2
        // frames and the odd 2 bytes are not played.
        const size_t left = (sound->Length() - self->fPosition) / frameBytes;
        if (left == 0)
            return false;
        // The stream's frames are interleaved by its own channels: a mono
        // sound goes to each of them, a stereo one keeps its sides.
        const size_t outChannels = size_t(self->fStreamChannels);
        // An output sample takes 2 bytes: a 4096-byte buffer with 2 channels has room for 1024
        // frames.
        const size_t frames = std::min(left, count / (2 * outChannels));
        auto* out = reinterpret_cast<int16*>(buffer);
        const uint8* in = sound->Samples() + self->fPosition;
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < outChannels; ++c) {
                // The smaller index keeps the read inside the sound's own frame; a third output
                // channel would repeat the right side of a stereo sound.
                const size_t i = f * size_t(sound->Channels()) + std::min(c, size_t(sound->Channels()) - 1);
                // AIFF samples are big-endian signed; sums clip.
                const int32 sample
                    = sound->BytesPerSample() == 2 ? Big16(in + 2 * i) : int32(int8(in[i])) * 256;
                // The sample is added to what the buffer already holds, so other sounds survive:
                // 30000 + 10000 clips to 32767. An 8-bit sample was first scaled by 256, so -128
                // counts as -32768.
                int16& into = out[f * outChannels + c];
                into = int16(std::clamp(int32(into) + sample, -32768, 32767));
            }
        self->fPosition += frames * frameBytes;
        return true;
    }

    static status_t Completion(void* data, status_t error)
    {
        static_cast<Player*>(data)->fDone = true;
        return error;
    }

    AiffSound* fSound;
    YDACStream fStream;
    size_t fPosition = 0;
    int32 fStreamChannels = 2;
    bool fEntered = false;
    std::atomic<bool> fDone{false};
};

// Keeps pointers into the caller's block and copies nothing, so the block must outlive this
// object. Each early return leaves fSamples null, which is what Valid() tests.
AiffSound::AiffSound(const void* data, size_t size)
{
    auto* bytes = static_cast<const uint8*>(data);
    if (bytes == nullptr || size <= 12 || std::memcmp(bytes, "FORM", 4) != 0 || std::memcmp(bytes + 8, "AIFF", 4) != 0)
        return;
    const uint8* comm = nullptr;
    const uint8* ssnd = nullptr;
    size_t ssndSize = 0;
    for (size_t at = 12; at + 8 <= size;) {
        const uint8* chunk = bytes + at;
        const uint64 chunkSize = Big32(chunk + 4);
        // The loop condition keeps this subtraction from wrapping below zero.
        if (chunkSize > size - at - 8)
            return;   // a chunk past the data
        if (std::memcmp(chunk, "COMM", 4) == 0) {
            const int16 channels = Big16(chunk + 8);
            const int16 bits = Big16(chunk + 14);
            if (chunkSize != 18 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16))
                return;
            comm = chunk;
        } else if (std::memcmp(chunk, "SSND", 4) == 0) {
            // The payload starts with two 4-byte fields, offset and block size, so less than 8
            // bytes is refused before either is read; so is a block size other than 0.
            if (chunkSize < 8 || Big32(chunk + 12) != 0)
                return;
            ssnd = chunk;
            ssndSize = size_t(chunkSize);
        }
        // Chunks start on even offsets: a payload of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
    if (comm == nullptr || ssnd == nullptr)
        return;
    const size_t offset = Big32(ssnd + 8);
    if (offset > ssndSize - 8)
        return;
    fChannels = Big16(comm + 8);
    fBytesPerSample = Big16(comm + 14) / 8;
    fRate = Extended(comm + 16);
    // Written as a negated range so that a value that is not a number would fail as well.
    if (!(fRate >= 1000 && fRate <= 192000))
        return;
    fSamples = ssnd + 16 + offset;
    fLength = ssndSize - 8 - offset;
}

// Defined here because the unique_ptr needs the complete Player to delete it.
AiffSound::~AiffSound() = default;

status_t AiffSound::Play()
{
    if (!Valid())
        return Y_BAD_VALUE;
    if (fPlayer == nullptr)
        fPlayer = std::make_unique<Player>(this);
    return fPlayer->Play();
}

// ---- The window

AboutBox::AboutBox(type_code type, int32 id)
    : YWindow(YRect(0, 0, 100, 100), "About Tavik", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE),
      fCredits(kAboutCredits)
{
    if (Build(type, id) != Y_OK) {
        fView = nullptr;
        // Nothing is shown and no thread runs.
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    // Set before the thread starts, or DoRun could find it false and end at once.
    fRunning = true;
    fQuitSem = create_sem(0, "About Quit Sem");
    thread_id thread = spawn_thread(RunEntry, "About Thread", 15, this);
    if (fQuitSem < 0 || thread < 0 || resume_thread(thread) != Y_OK) {
        // Without a running thread nobody would release fQuitSem, so QuitRequested must not wait
        // for it.
        fRunning = false;
        PostMessage(Y_QUIT_REQUESTED);
    }
}

status_t AboutBox::Build(type_code type, int32 id)
{
    YResources resources;
    status_t status = resources.SetToImage();
    if (status != Y_OK)
        return status;
    size_t size = 0;
    // The sound is optional: if it is missing or can't be copied, the box runs silent. A copy is
    // needed because `resources` goes away with this function.
    if (const void* sound = resources.LoadResource('aiff', "stampsound", &size); sound != nullptr && size > 0) {
        fSoundData = std::malloc(size);
        if (fSoundData != nullptr) {
            std::memcpy(fSoundData, sound, size);
            fSoundSize = size;
        }
    }
    const void* animation = resources.LoadResource(type, id, &size);
    if (animation == nullptr || size == 0)
        return Y_ENTRY_NOT_FOUND;
    // From malloc, because VMemoryReader releases its block with free.
    void* copy = std::malloc(size);
    if (copy == nullptr)
        return Y_NO_MEMORY;
    std::memcpy(copy, animation, size);
    fData = std::make_unique<VMemoryReader>(copy, size);
    fCoder = std::make_unique<VideoCoder>(fData.get());
    if ((status = fCoder->InitCheck()) != Y_OK)
        return status;
    fWidth = fCoder->Width();
    fHeight = fCoder->Height();
    // A height of 217 ends at row 216 and is refused; 218 is the least that passes.
    if (fHeight <= int32(kBandBottom))
        return Y_BAD_DATA;   // the credits band needs the room

    ResizeTo(fWidth - 1, fHeight - 1);
    const YRect screen = YScreen(this).Frame();
    // The left edge is rounded down to a multiple of 8: on a screen 1024 wide a box of 500 leaves
    // 262 to the left, 32.75 eights, so x is 256.
    MoveTo(std::floor((screen.Width() + 1 - fWidth) / 2 / 8) * 8, std::floor((screen.Height() + 1 - fHeight) / 2));

    const YRect bounds(0, 0, fWidth - 1, fHeight - 1);
    fFrame = std::make_unique<YBitmap>(bounds, Y_CMAP8);
    fCompose = std::make_unique<YBitmap>(bounds, Y_RGB32, true);
    fText = std::make_unique<YBitmap>(bounds, Y_RGB32, true);
    if (fFrame->InitCheck() != Y_OK || fCompose->InitCheck() != Y_OK || fText->InitCheck() != Y_OK)
        return Y_NO_MEMORY;
    // The window may repaint before the first frame is decoded, so the bitmap must not hold stray
    // bytes.
    std::memset(fFrame->Bits(), 0, size_t(fFrame->BitsLength()));
    fComposeView = new YView(bounds, "compose", Y_FOLLOW_NONE, 0);
    fCompose->AddChild(fComposeView);
    fTextView = new YView(bounds, "credits", Y_FOLLOW_NONE, 0);
    fText->AddChild(fTextView);
    fText->Lock();
    YFont font(yeb_plain_font);
    font.SetSize(10);
    fTextView->SetFont(&font);
    fTextView->SetHighColor(kCreditsColour);
    fTextView->SetLowColor(kBlack);
    fTextView->SetDrawingMode(Y_OP_COPY);
    font_height height;
    font.GetHeight(&height);
    fAscent = height.ascent;
    fDescent = height.descent;
    fLeading = height.leading;
    fText->Unlock();

    fView = new AboutView(Bounds(), this);
    AddChild(fView);
    for (const char* c = fCredits; *c != '\0'; ++c)
        fCreditLines += *c == '\n' ? 1 : 0;
    return Y_OK;
}

AboutBox::~AboutBox()
{
    if (fQuitSem >= 0)
        delete_sem(fQuitSem);
    // The sound goes first, since its player reads samples out of fSoundData.
    fSound.reset();
    std::free(fSoundData);
}

bool AboutBox::QuitRequested()
{
    // The exchange lets only the first request wait; the semaphore is released once, so a second
    // wait would not end.
    if (fRunning.exchange(false)) {
        // The thread may be waiting for the window to draw a step.
        const int32 locks = CountLocks();
        for (int32 i = 0; i < locks; ++i)
            Unlock();
        // Waits with the window fully unlocked, then takes back the same number of nested locks,
        // so the caller finds its count unchanged.
        acquire_sem(fQuitSem);
        for (int32 i = 0; i < locks; ++i)
            Lock();
    }
    YMessage gone('!abo');
    gone.AddPointer("About", this);
    yeb_app_messenger.SendMessage(&gone);
    return true;
}

int32 AboutBox::RunEntry(void* data)
{
    static_cast<AboutBox*>(data)->DoRun();
    return 0;
}

void AboutBox::DoRun()
{
    try {
        while (fRunning) {
            switch (fState.load()) {
            case 0:
                AnimationStep();
                break;
            case 1:
                if (fSoundData != nullptr) {
                    fSound = std::make_unique<AiffSound>(fSoundData, fSoundSize);
                    if (fSound->Valid())
                        fSound->Play();
                }
                // Moves on without waiting for the sound to end.
                fState = 2;
                break;
            case 2:
                CreditsStep();
                break;
            default:
                fScroll = 0;
                fState = 2;
            }
        }
    } catch (...) {
        (new YAlert("", "An exception was thrown in AboutBox::DoRun()", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL,
             Y_INFO_ALERT))
            ->Go(nullptr);
    }
    // Outside the try block, so the waiting window is released after an exception too.
    release_sem(fQuitSem);
}

void AboutBox::AnimationStep()
{
    // 62500 microseconds is 16 frames a second. The deadline is set before the work, so decoding
    // and drawing come out of the frame's own time.
    const bigtime_t deadline = system_time() + 62500;
    // The end of the stream and an error both leave here; the credits then scroll over what fFrame
    // holds.
    if (fCoder->DecodeFrame(fFrame->Bits(), fFrame->BytesPerRow()) != Y_OK) {
        fState = 1;
        return;
    }
    // The wait is bounded, so a busy window costs this frame its drawing and does not stall the
    // thread.
    if (LockWithTimeout(100000) == Y_OK) {
        fView->DrawBitmap(fFrame.get(), YPoint(0, 0));
        fView->Flush();
        Unlock();
    }
    snooze_until(deadline, Y_SYSTEM_TIMEBASE);
}

void AboutBox::CreditsStep()
{
    // One pixel every 20000 microseconds, 50 pixels a second.
    const bigtime_t deadline = system_time() + 20000;
    const YRect band(0, kBandTop, fWidth - 1, kBandBottom);
    const float right = fWidth - 1;

    fText->Lock();
    fTextView->SetDrawingMode(Y_OP_COPY);
    fTextView->FillRect(band, Y_SOLID_LOW);
    fTextView->SetDrawingMode(Y_OP_OVER);
    const float step = std::max(11.0f, 2 * fDescent + fLeading);
    // The first baseline starts below the band and rises as fScroll grows: with ascent 9 and
    // leading 1 it is 227 at first and 127 after 100 steps.
    float y = kBandBottom + fAscent + fLeading - fScroll;
    for (const char* line = fCredits; *line != '\0' && y <= kBandBottom + step;) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? size_t(end - line) : std::strlen(line);
        // Lines already above the band are not drawn, but they still advance y and the text
        // pointer.
        if (y >= kBandTop - step) {
            const std::string text(line, length);
            const float x = std::floor((fWidth - fTextView->StringWidth(text.c_str())) / 2);
            if (text.rfind('_', 0) == 0) {
                const float at = y - std::floor((fAscent + fDescent + fLeading) / 2);
                fTextView->StrokeLine(YPoint(0, at), YPoint(right, at));
            } else if (text.rfind('$', 0) == 0) {
                fTextView->SetHighColor(kHeadingColour);
                fTextView->DrawString(text.c_str() + 1, YPoint(x, y));
                fTextView->SetHighColor(kCreditsColour);
            } else {
                fTextView->DrawString(text.c_str(), YPoint(x, y));
            }
        }
        y += step;
        line += length + (end != nullptr ? 1 : 0);
    }
    // The band's edges fade into the picture.
    fTextView->SetDrawingMode(Y_OP_MIN);
    for (int32 i = 0; i < 5; ++i) {
        // Greys 50, 90, 130, 170 and 210 from each edge inward; the minimum mode caps the text at
        // that brightness and leaves the black ground as it is.
        const uint8 grey = uint8(50 + 40 * i);
        fTextView->SetHighColor(grey, grey, grey, 255);
        fTextView->StrokeLine(YPoint(0, kBandTop + i), YPoint(right, kBandTop + i));
        fTextView->StrokeLine(YPoint(0, kBandBottom - i), YPoint(right, kBandBottom - i));
    }
    fTextView->SetHighColor(kCreditsColour);
    fTextView->SetDrawingMode(Y_OP_COPY);
    fTextView->Sync();
    fText->Unlock();

    fCompose->Lock();
    fComposeView->SetDrawingMode(Y_OP_COPY);
    fComposeView->DrawBitmap(fFrame.get(), band, band);
    // Taking the brighter pixel lets the picture show through the black ground while the text
    // stays on top.
    fComposeView->SetDrawingMode(Y_OP_MAX);
    fComposeView->DrawBitmap(fText.get(), band, band);
    fComposeView->SetDrawingMode(Y_OP_COPY);
    fComposeView->Sync();
    fCompose->Unlock();

    if (LockWithTimeout(100000) == Y_OK) {
        fView->DrawBitmap(fCompose.get(), band, band);
        fView->Flush();
        Unlock();
    }
    fScroll += 1;
    // All text gone above the band: the credits start again.
    const float last = kBandBottom + fAscent + fLeading - fScroll + float(fCreditLines - 1) * step;
    if (last < kBandTop - step)
        fState = 3;
    snooze_until(deadline, Y_SYSTEM_TIMEBASE);
}

void AboutBox::DrawInto(YView* view, YRect)
{
    if (fFrame == nullptr)
        return;
    view->DrawBitmap(fFrame.get(), YPoint(0, 0));
    // State 3 counts too, so the band stays up while the credits restart.
    if (fState.load() >= 2)
        view->DrawBitmap(fCompose.get(), YRect(0, kBandTop, fWidth - 1, kBandBottom),
            YRect(0, kBandTop, fWidth - 1, kBandBottom));
}
