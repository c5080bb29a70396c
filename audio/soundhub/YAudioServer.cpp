/*
 * Runs the audio server, an application that answers requests about a playback (DAC) and a
 * recording (ADC) stream and about volumes, formats, rate and input. MessageReceived passes a
 * request to a handler that checks its fields, changes stored state and fills the reply for Answer
 * to send. The setters bring values into range, store them and call Apply, which copies the
 * flagged ones into the driver's parameter block. ReadyToRun loads settings before opening the
 * device, because opening writes the whole stored state to the card. Pulse frees dead clients'
 * places and stops idle streams.
 */
#include "YAudioServer.h"

#include "YAudioFeeder.h"
#include "YAudioStreamManager.h"
#include "YEuler.h"
#include "YMessage.h"
#include "ground/FileCalls.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"
#include "stream/YBufferStream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32 kQuitRequested = 0x5F515251;   // '_QRQ'
// Bytes at the front of each stream buffer that clients do not count: sizes in requests and
// replies leave them out, while the managers' sizes include them.
constexpr size_t kHeaderSize = 32;
// The sum of what Save lays out: 20 + 20 for the two formats, 4 for the rate, 84 for the levels, 1
// for the boost and 4 for the input.
constexpr size_t kSettingsSize = 133;

// Tells Apply which groups of fields to write; kApplyAll is the sum of the six bits, so a new flag
// must be added to it as well.
enum : uint32 {
    kApplyDACFormat = 0x02,
    kApplyADCFormat = 0x04,
    kApplyRate = 0x08,
    kApplyLevels = 0x10,
    kApplyInput = 0x20,
    kApplyMicBoost = 0x40,
    kApplyAll = 0x7E,
};

// The 13 agrees with what DeriveFormatCode returns for two channels of two-byte samples with byte
// order 0 and sample format 1.
const SampleFacts kDefaultFormat = {13, 2, 2, 0, 1};

const char* kDevicePaths[] = {"/dev/old/sound", "/dev/old/awe64_1", "/dev/old/opti931_1", "/dev/old/ymf715_1"};

StereoFacts default_level(int32 device)
{
    // Devices start at 0.75 and unmuted, except that the loopback starts muted and the master at
    // 1.0. As the master multiplies the others, the DAC's effective default is 0.75, which
    // ApplyLevels turns into (1 - 0.75) * 63 = 15.75, cut to 15.
    StereoFacts facts = {0.75f, 0.75f, 0, {0, 0, 0}};
    if (device == AUDIO_LOOPBACK_DEVICE)
        facts.mute = 1;
    if (device == AUDIO_MASTER_DEVICE)
        facts.left = facts.right = 1.0f;
    return facts;
}

float clamp_gain(float gain)
{
    if (!(gain >= 0.0f))   // also NaN
        return 0.0f;
    return gain > 1.0f ? 1.0f : gain;
}

// Truncates toward zero into 0..limit.
uint8 level(double value, int limit)
{
    // The negated test also sends NaN to 0, before the conversion to int, which is undefined for
    // it.
    if (!(value > 0))
        return 0;
    int result = int(value);
    return uint8(result > limit ? limit : result);
}

bool find_data(const YMessage* message, const char* name, uint32 type, void* out, size_t size)
{
    // The type and the exact length must both match, so a structure of another size is refused. On
    // false the caller's variable is left untouched.
    const void* data;
    ssize_t length;
    if (message->FindData(name, type, &data, &length) != Y_OK || length != ssize_t(size))
        return false;
    memcpy(out, data, size);
    return true;
}

}   // namespace

YAudioServer::YAudioServer() : YApplication(AUDIO_SERVER_SIGNATURE), fDeferred(20)
{
    fDACFormat = kDefaultFormat;
    fADCFormat = kDefaultFormat;
    SetDefaultLevels();
}

YAudioServer::~YAudioServer()
{
    // Beeps in flight use the DAC stream; they end within about a second.
    // Then both streams stop and drain, so that what was written into their
    // buffers reaches the device before it closes.
    for (int i = 0; i < 300 && YEuler::CountRunning() > 0; i++)
        snooze(10000);
    // Both managers are told to stop before the wait below, so the two streams drain during the
    // same wait.
    for (YAudioStreamManager* manager : {fDACManager, fADCManager})
        if (manager != nullptr)
            manager->StopProcessing();
    // Waits at most 300 * 10 ms, about 3 seconds, so a stream that never drains cannot hold up
    // quitting for good.
    for (int i = 0; i < 300; i++) {
        bool drained = true;
        for (YBufferStream* stream : {fDACStream, fADCStream})
            if (stream != nullptr && (ManagerOf(stream)->State() != Y_IDLE || stream->CountBuffers() > 0))
                drained = false;
        if (drained)
            break;
        snooze(10000);
    }
    // The feeders go first, since their destructors unsubscribe from the streams and still make
    // calls on fDevice; the device is therefore closed last.
    delete fDACFeeder;
    delete fDACManager;
    delete fDACStream;
    delete fADCFeeder;
    delete fADCManager;
    delete fADCStream;
    for (int32 i = 0; i < fDeferred.CountItems(); i++)
        delete static_cast<YMessage*>(fDeferred.ItemAt(i));
    fDeferred.MakeEmpty();
    if (fDevice >= 0)
        sys_close(fDevice);
}

void YAudioServer::ReadyToRun()
{
    // A missing or short file changes no member, so the whole state is set here. Saving it at once
    // gives the next start a file to load.
    if (Load(true) != Y_OK) {
        fRateCode = 11;
        fDACFormat = kDefaultFormat;
        fADCFormat = kDefaultFormat;
        fMicBoost = 0;
        fADCInput = AUDIO_INPUT_MICROPHONE;
        SetDefaultLevels();
        Save();
    }
    if (OpenDevice() != Y_OK) {
        printf("Soundhub couldn't open sound hardware.  Quitting...\n");
        fflush(stdout);
        // Posted rather than quitting on the spot, so the message loop goes through QuitRequested,
        // which still saves the settings.
        PostMessage(kQuitRequested);
        return;
    }
    fDACFeeder = new YAudioFeeder(fDevice, AUDIO_DAC_RESOURCE);
    fDACManager = new YAudioStreamManager("DAC stream manager");
    // Each buffer of 2080 bytes is the 32-byte header and 2048 bytes of sound, and 2048 is the
    // size AddParameters reports.
    fDACManager->SetBufferCount(8);
    fDACManager->SetBufferSize(2080);
    fDACManager->SetSamplingRate(audio_rate_for_code(fRateCode));
    fDACStream = new YBufferStream(kHeaderSize, fDACManager, nullptr, fDACFeeder);

    fADCFeeder = new YAudioFeeder(fDevice, AUDIO_ADC_RESOURCE);
    fADCManager = new YAudioStreamManager("ADC stream manager");
    fADCManager->SetBufferCount(8);
    fADCManager->SetBufferSize(2080);
    fADCStream = new YBufferStream(kHeaderSize, fADCManager, fADCFeeder, nullptr);
    if (fDACStream->InitCheck() != Y_OK || fADCStream->InitCheck() != Y_OK) {
        printf("Soundhub couldn't set up its streams.  Quitting...\n");
        fflush(stdout);
        PostMessage(kQuitRequested);
        return;
    }
    // Five seconds, in microseconds. This is the longest a dead client's place usually waits
    // before Pulse frees it.
    SetPulseRate(5000000);
}

// ---- requests

void YAudioServer::MessageReceived(YMessage* message)
{
    // A handler returns a status and fills reply; the common Answer at the end sends either. Cases
    // that return early have answered already, put the request off, or, as with save, load and
    // defaults, send no answer.
    const uint32 code = message->what;
    if (code < AUDIO_PRINT_STATUS || code > AUDIO_BEEP || code == AUDIO_ERROR_REPLY) {
        YApplication::MessageReceived(message);
        return;
    }
    YMessage reply(code);
    status_t status = Y_OK;
    switch (code) {
    case AUDIO_PRINT_STATUS:
        PrintStatus();
        break;
    case AUDIO_SUBSCRIBE: {
        status = Subscribe(message, &reply);
        bool willWait = false;
        message->FindBool("will_wait", &willWait);
        if (status == AUDIO_BUSY && willWait) {
            // Answered when a place frees, or when the server quits.
            YMessage* detached = DetachCurrentMessage();
            // The detached message now belongs to fDeferred and is deleted by RetryDeferred,
            // QuitRequested or the destructor. If it cannot be detached, the client gets the busy
            // error instead.
            if (detached != nullptr) {
                fDeferred.AddItem(detached);
                return;
            }
        }
        break;
    }
    case AUDIO_UNSUBSCRIBE:
        status = Unsubscribe(message, &reply);
        if (status == Y_OK) {
            // The leaving client is answered before the freed place is offered to the waiting
            // ones, so it does not wait for their replies to be sent.
            Answer(message, &reply, status);
            RetryDeferred();
            return;
        }
        break;
    case AUDIO_ENTER_STREAM:
        status = EnterStream(message, &reply);
        break;
    case AUDIO_EXIT_STREAM:
        status = ExitStream(message, &reply);
        break;
    case AUDIO_GET_STREAM_PARAMETERS:
        status = GetParameters(message, &reply);
        break;
    case AUDIO_SET_STREAM_PARAMETERS:
        status = SetParameters(message, &reply);
        break;
    case AUDIO_FIND_STREAM:
        status = FindStream(message, &reply);
        break;
    case AUDIO_GET_SUBSCRIBER_INFO:
        status = SubscriberInfo(message, &reply);
        break;
    case AUDIO_GET_SAMPLING_RATE:
        reply.AddInt32("sampling_rate", audio_rate_for_code(fRateCode));
        break;
    case AUDIO_SET_SAMPLING_RATE:
        status = SetRateRequest(message, &reply);
        break;
    case AUDIO_GET_DAC_SAMPLE_INFO:
        reply.AddData("sample_facts", AUDIO_SAMPLE_FACTS_TYPE, &fDACFormat, sizeof(fDACFormat));
        break;
    case AUDIO_SET_DAC_SAMPLE_INFO:
        status = SetFormatRequest(message, &reply, AUDIO_DAC_RESOURCE);
        break;
    case AUDIO_GET_ADC_SAMPLE_INFO:
        reply.AddData("sample_facts", AUDIO_SAMPLE_FACTS_TYPE, &fADCFormat, sizeof(fADCFormat));
        break;
    case AUDIO_SET_ADC_SAMPLE_INFO:
        status = SetFormatRequest(message, &reply, AUDIO_ADC_RESOURCE);
        break;
    case AUDIO_SET_ADC_INPUT: {
        int32 input;
        status = message->FindInt32("adc_input", &input) == Y_OK ? Y_OK : Y_BAD_VALUE;
        if (status == Y_OK) {
            SetADCInput(input);
            // The reply carries the stored value, not the requested one: a request for input 9 is
            // answered with the microphone.
            reply.AddInt32("adc_input", fADCInput);
        }
        break;
    }
    case AUDIO_GET_ADC_INPUT:
        reply.AddInt32("adc_input", fADCInput);
        break;
    case AUDIO_SET_MIC_BOOST: {
        bool boost;
        status = message->FindBool("mic_boost", &boost) == Y_OK ? Y_OK : Y_BAD_VALUE;
        if (status == Y_OK) {
            SetMicBoost(boost);
            reply.AddBool("mic_boost", fMicBoost != 0);
        }
        break;
    }
    case AUDIO_GET_MIC_BOOST:
        reply.AddBool("mic_boost", fMicBoost != 0);
        break;
    case AUDIO_SET_VOLUME:
        status = SetVolumeRequest(message, &reply);
        break;
    case AUDIO_GET_VOLUME:
        status = GetVolumeRequest(message, &reply);
        break;
    case AUDIO_SAVE_SETTINGS:
        Save();
        return;
    case AUDIO_LOAD_SETTINGS:
        Load(false);
        return;
    case AUDIO_DEFAULT_SETTINGS:
        Defaults();
        return;
    case AUDIO_BEEP:
        status = Beep();
        break;
    default:
        break;
    }
    Answer(message, &reply, status);
}

void YAudioServer::Answer(YMessage* request, YMessage* reply, status_t status)
{
    // Whatever a handler added before it failed is dropped, so an error reply holds nothing but
    // the error.
    if (status != Y_OK) {
        reply->MakeEmpty();
        reply->what = AUDIO_ERROR_REPLY;
        reply->AddInt32("error", status);
    }
    request->SendReply(reply, static_cast<YHandler*>(nullptr), Y_INFINITE_TIMEOUT);
}

YBufferStream* YAudioServer::StreamFor(int32 streamID) const
{
    if (fDACStream != nullptr && streamID == fDACStream->StreamID())
        return fDACStream;
    if (fADCStream != nullptr && streamID == fADCStream->StreamID())
        return fADCStream;
    return nullptr;
}

YBufferStream* YAudioServer::StreamOfSubscriber(int32 subscriber) const
{
    // A subscriber is looked up by its id alone, so requests to enter, exit or unsubscribe need
    // not name a stream.
    if (fDACStream != nullptr && fDACStream->IsSubscribed(subscriber))
        return fDACStream;
    if (fADCStream != nullptr && fADCStream->IsSubscribed(subscriber))
        return fADCStream;
    return nullptr;
}

YAudioStreamManager* YAudioServer::ManagerOf(YBufferStream* stream) const
{
    return stream == fDACStream ? fDACManager : stream == fADCStream ? fADCManager : nullptr;
}

status_t YAudioServer::Subscribe(YMessage* request, YMessage* reply)
{
    // A request without a stream id means the DAC stream, while an id that is present but of the
    // wrong type is an error.
    YBufferStream* stream = fDACStream;
    if (request->HasData("stream_id")) {
        int32 id;
        if (request->FindInt32("stream_id", &id) != Y_OK)
            return Y_BAD_VALUE;
        stream = StreamFor(id);
    }
    if (stream == nullptr)
        return AUDIO_NOT_FOUND;
    const char* name;
    int32 sem;
    if (request->FindString("name", &name) != Y_OK || request->FindInt32("sem", &sem) != Y_OK)
        return Y_BAD_VALUE;
    // The stream releases the semaphore for every buffer: only one of the
    // sender's own team is taken (its reply port tells the team).
    sem_info semInfo;
    if (get_sem_info(sem, &semInfo) != Y_OK)
        return Y_BAD_VALUE;
    YMessenger sender = request->ReturnAddress();
    port_info portInfo;
    if (get_port_info(sender.Port(), &portInfo) != Y_OK || portInfo.team != semInfo.team
        || sender.Team() != semInfo.team)
        return Y_BAD_VALUE;
    subscriber_id id;
    // A busy result goes back to the caller, which may keep the request and run this whole method
    // again later. The checks above are then repeated, so a semaphore deleted in the meantime ends
    // the wait with Y_BAD_VALUE.
    status_t status = stream->Subscribe(name, &id, sem);
    if (status != Y_OK)
        return status;
    reply->AddInt32("subscriber_id", id);
    reply->AddInt32("stream", stream->StreamID());
    return Y_OK;
}

void YAudioServer::RetryDeferred()
{
    // The index moves on only past a request that stays busy, because removing an item shifts the
    // next one into its place. With three waiting and one place free, the first is granted and the
    // others become items 0 and 1. The search goes on after a busy one, since a later request may
    // be for the other stream.
    for (int32 i = 0; i < fDeferred.CountItems();) {
        YMessage* request = static_cast<YMessage*>(fDeferred.ItemAt(i));
        YMessage reply(request->what);
        status_t status = Subscribe(request, &reply);
        if (status == AUDIO_BUSY) {
            i++;
            continue;
        }
        // Answered before it is deleted, because the reply is sent through the request itself.
        Answer(request, &reply, status);
        fDeferred.RemoveItem(i);
        delete request;
    }
}

status_t YAudioServer::Unsubscribe(YMessage* request, YMessage*)
{
    int32 id;
    if (request->FindInt32("subscriber_id", &id) != Y_OK)
        return Y_BAD_VALUE;
    YBufferStream* stream = StreamOfSubscriber(id);
    if (stream == nullptr)
        return AUDIO_NOT_FOUND;
    return stream->Unsubscribe(id);
}

status_t YAudioServer::EnterStream(YMessage* request, YMessage*)
{
    int32 id, neighbor;
    bool before;
    if (request->FindInt32("subscriber_id", &id) != Y_OK || request->FindInt32("neighbor", &neighbor) != Y_OK
        || request->FindBool("before", &before) != Y_OK)
        return Y_BAD_VALUE;
    YBufferStream* stream = StreamOfSubscriber(id);
    if (stream == nullptr)
        return AUDIO_NOT_FOUND;
    if (!stream->IsSubscribed(id))
        return AUDIO_BUSY;
    status_t status = stream->EnterStream(id, neighbor, before);
    // Entering also starts the stream, which IdleCheck may have stopped while too few subscribers
    // were in it.
    if (status == Y_OK)
        status = ManagerOf(stream)->StartProcessing();
    return status;
}

status_t YAudioServer::ExitStream(YMessage* request, YMessage*)
{
    int32 id;
    if (request->FindInt32("subscriber_id", &id) != Y_OK)
        return Y_BAD_VALUE;
    YBufferStream* stream = StreamOfSubscriber(id);
    if (stream == nullptr)
        return AUDIO_NOT_FOUND;
    status_t status = stream->ExitStream(id);
    // The same limit as in IdleCheck; checking here stops the stream at once rather than at the
    // next pulse.
    if (status == Y_OK && stream->CountEnteredSubscribers() <= 2)
        IdleCheck();
    return status;
}

void YAudioServer::AddParameters(YBufferStream* stream, YMessage* reply)
{
    YAudioStreamManager* manager = ManagerOf(stream);
    reply->AddInt32("buffer_size", int32(manager->BufferSize() - kHeaderSize));
    reply->AddInt32("buffer_count", manager->BufferCount());
    reply->AddBool("is_running", manager->State() == Y_RUNNING);
    reply->AddInt32("subscriber_count", stream->CountSubscribers());
}

status_t YAudioServer::GetParameters(YMessage* request, YMessage* reply)
{
    int32 id;
    if (request->FindInt32("stream_id", &id) != Y_OK)
        return Y_BAD_VALUE;
    YBufferStream* stream = StreamFor(id);
    if (stream == nullptr)
        return AUDIO_NOT_FOUND;
    AddParameters(stream, reply);
    return Y_OK;
}

status_t YAudioServer::SetParameters(YMessage* request, YMessage* reply)
{
    int32 id;
    if (request->FindInt32("stream_id", &id) != Y_OK)
        return Y_BAD_VALUE;
    YBufferStream* stream = StreamFor(id);
    if (stream == nullptr)
        return AUDIO_NOT_FOUND;
    // Every value is checked before any is taken.
    int32 size = 0, count = 0;
    bool running = false;
    const bool hasSize = request->HasData("buffer_size");
    const bool hasCount = request->HasData("buffer_count");
    const bool hasRunning = request->HasData("is_running");
    // The largest size taken is 65504, since 65504 + 32 gives exactly 65536. The sum is made in
    // size_t, after the test for small and negative sizes, so it cannot wrap.
    if (hasSize && (request->FindInt32("buffer_size", &size) != Y_OK || size < 4
                       || size_t(size) + kHeaderSize > 65536))
        return Y_BAD_VALUE;
    if (hasCount && (request->FindInt32("buffer_count", &count) != Y_OK || count < 1 || count > 32))
        return Y_BAD_VALUE;
    if (hasRunning && request->FindBool("is_running", &running) != Y_OK)
        return Y_BAD_VALUE;
    YAudioStreamManager* manager = ManagerOf(stream);
    // Size and count change under one hold of the lock, so no other holder of it sees the new size
    // with the old count. Starting or stopping follows once the lock is released.
    manager->Lock();
    if (hasSize)
        manager->SetBufferSize(size_t(size) + kHeaderSize);
    if (hasCount)
        manager->SetBufferCount(count);
    manager->Unlock();
    if (hasRunning) {
        status_t status = running ? manager->StartProcessing() : manager->StopProcessing();
        if (status != Y_OK)
            return status;
    }
    // Read back from the manager, so a request with nothing but a stream id works as a query.
    AddParameters(stream, reply);
    return Y_OK;
}

status_t YAudioServer::FindStream(YMessage* request, YMessage* reply)
{
    int32 resource;
    if (request->FindInt32("resource", &resource) != Y_OK)
        return Y_BAD_VALUE;
    YBufferStream* stream = resource == AUDIO_DAC_RESOURCE ? fDACStream
        : resource == AUDIO_ADC_RESOURCE                   ? fADCStream
                                                           : nullptr;
    if (stream == nullptr)
        return AUDIO_NOT_FOUND;
    reply->AddInt32("stream_id", stream->StreamID());
    return Y_OK;
}

status_t YAudioServer::SubscriberInfo(YMessage* request, YMessage* reply)
{
    int32 id;
    if (request->FindInt32("subscriber_id", &id) != Y_OK)
        return Y_BAD_VALUE;
    YBufferStream* stream = StreamOfSubscriber(id);
    if (stream == nullptr)
        return AUDIO_NOT_FOUND;
    std::string name;
    int32 position;
    status_t status = stream->GetSubscriberInfo(id, &name, &position);
    if (status != Y_OK)
        return status;
    reply->AddString("subscriber_name", name.c_str());
    reply->AddInt32("stream_id", stream->StreamID());
    reply->AddInt32("position", position);
    return Y_OK;
}

status_t YAudioServer::SetRateRequest(YMessage* request, YMessage* reply)
{
    int32 hertz;
    if (request->FindInt32("sampling_rate", &hertz) != Y_OK)
        return Y_BAD_VALUE;
    // The rate is stored as a code, and the reply turns that code back into hertz, so the client
    // learns the rate really in force. Sending -1 changes nothing and just reads it.
    SetRate(hertz);
    reply->AddInt32("sampling_rate", audio_rate_for_code(fRateCode));
    return Y_OK;
}

status_t YAudioServer::SetFormatRequest(YMessage* request, YMessage* reply, int32 resource)
{
    SampleFacts facts;
    if (!find_data(request, "sample_facts", AUDIO_SAMPLE_FACTS_TYPE, &facts, sizeof(facts)))
        return Y_BAD_VALUE;
    SetFormat(resource, facts);
    // A reference taken after SetFormat, so the reply shows the fields as clamped and the format
    // code derived from them.
    const SampleFacts& now = resource == AUDIO_DAC_RESOURCE ? fDACFormat : fADCFormat;
    reply->AddData("sample_facts", AUDIO_SAMPLE_FACTS_TYPE, &now, sizeof(now));
    return Y_OK;
}

status_t YAudioServer::SetVolumeRequest(YMessage* request, YMessage* reply)
{
    int32 device;
    StereoFacts facts;
    StereoConsider consider;
    // The range test keeps device a valid index into fLevels, both here and in SetLevels, which
    // does not test it again.
    if (request->FindInt32("device", &device) != Y_OK || device < 0 || device >= AUDIO_DEVICE_COUNT
        || !find_data(request, "stereo_facts", AUDIO_STEREO_FACTS_TYPE, &facts, sizeof(facts))
        || !find_data(request, "stereo_consider", AUDIO_STEREO_CONSIDER_TYPE, &consider, sizeof(consider)))
        return Y_BAD_VALUE;
    SetLevels(device, facts, consider);
    reply->AddData("stereo_facts", AUDIO_STEREO_FACTS_TYPE, &fLevels[device], sizeof(StereoFacts));
    return Y_OK;
}

status_t YAudioServer::GetVolumeRequest(YMessage* request, YMessage* reply)
{
    int32 device;
    if (request->FindInt32("device", &device) != Y_OK || device < 0 || device >= AUDIO_DEVICE_COUNT)
        return Y_BAD_VALUE;
    reply->AddData("stereo_facts", AUDIO_STEREO_FACTS_TYPE, &fLevels[device], sizeof(StereoFacts));
    return Y_OK;
}

status_t YAudioServer::Beep()
{
    YEuler* beep = new YEuler;
    // A beep that did not start is deleted here. One that did start plays on after this request is
    // answered, which is why the destructor waits for YEuler::CountRunning to reach zero.
    int32 status = beep->StartBeep(fDACStream, audio_rate_for_code(fRateCode));
    if (status != Y_OK) {
        delete beep;
        // A positive code is no valid error status, so it is turned into Y_ERROR.
        return status < 0 ? status : Y_ERROR;
    }
    return Y_OK;
}

// ---- pulse, idle check, status dump, quitting

void YAudioServer::Pulse()
{
    // Subscribers whose team died leave their places (and buffers) free.
    int32 removed = 0;
    if (fDACStream != nullptr)
        removed += fDACStream->RemoveDeadSubscribers();
    if (fADCStream != nullptr)
        removed += fADCStream->RemoveDeadSubscribers();
    // Dead subscribers never send an unsubscribe request, so the waiting requests are tried again
    // here.
    if (removed > 0)
        RetryDeferred();
    IdleCheck();
}

void YAudioServer::IdleCheck()
{
    struct Side {
        YAudioStreamManager* manager;
        YBufferStream* stream;
    } sides[] = {{fDACManager, fDACStream}, {fADCManager, fADCStream}};
    for (const Side& side : sides) {
        if (side.manager == nullptr || side.stream == nullptr)
            continue;
        // The manager is locked before the stream; code that takes both should keep this order to
        // avoid a deadlock. The stream's lock is waited for at most 100 ms, and on a timeout this
        // side is left running until the next check.
        side.manager->Lock();
        if (side.manager->State() == Y_RUNNING && side.stream->LockWithTimeout(100000) == Y_OK) {
            if (side.stream->CountEnteredSubscribers() <= 2)
                side.manager->StopProcessing();
            side.stream->Unlock();
        }
        side.manager->Unlock();
    }
}

void YAudioServer::PrintStatus()
{
    printf("=== Audio Subscriber Status ===\n");
    if (fDACStream != nullptr)
        printf("There are %d subscribers, %d active\n", (int)fDACStream->CountSubscribers(),
            (int)fDACStream->CountEnteredSubscribers());
    if (fDeferred.CountItems() > 0) {
        printf("There are %d deferred requests for subscription\n", (int)fDeferred.CountItems());
        for (int32 i = 0; i < fDeferred.CountItems(); i++)
            printf("[%d]\n", (int)i);
    }
    printf("DAC Stream:\n");
    if (fDACStream != nullptr)
        fputs(fDACStream->Description().c_str(), stdout);
    printf("ADC Stream:\n");
    if (fADCStream != nullptr)
        fputs(fADCStream->Description().c_str(), stdout);
    // Flushed so that the whole report appears at once even when the output goes to a file, where
    // it would otherwise stay in the buffer.
    fflush(stdout);
}

bool YAudioServer::QuitRequested()
{
    // Clients with a deferred request are still waiting for a reply, so each is told that the
    // server is quitting. The settings are saved after that, whether or not a device was opened.
    for (int32 i = 0; i < fDeferred.CountItems(); i++) {
        YMessage* request = static_cast<YMessage*>(fDeferred.ItemAt(i));
        YMessage reply(request->what);
        Answer(request, &reply, AUDIO_SERVER_QUITTING);
        delete request;
    }
    fDeferred.MakeEmpty();
    Save();
    return true;
}

// ---- the device and its parameter block

status_t YAudioServer::OpenDevice()
{
    for (const char* path : kDevicePaths) {
        int fd = sys_open(path, O_RDWR);
        if (fd < 0)
            continue;
        // Set before Apply, which works on fDevice, and reset if Apply fails. The first path that
        // opens decides: when its card refuses the parameters, the remaining paths are not tried.
        fDevice = fd;
        if (Apply(kApplyAll) != Y_OK) {
            sys_close(fd);
            fDevice = -1;
            return Y_ERROR;
        }
        return Y_OK;
    }
    return Y_ENTRY_NOT_FOUND;
}

void YAudioServer::ApplyLevels(SoundParams* params, const StereoFacts levels[AUDIO_DEVICE_COUNT])
{
    // Gains run from 0 to 1 while the card takes attenuations, so each is turned round: a gain of
    // 1 gives 0 and a gain of 0 the full 31 or 63. The master multiplies the CD, line and DAC
    // gains and its mute covers them too. With the master and the CD both at 0.5, the CD gets (1 -
    // 0.25) * 31 = 23.25, cut to 23.
    const StereoFacts& master = levels[AUDIO_MASTER_DEVICE];
    for (int side = 0; side < 2; side++) {
        SoundChannelParams& channel = side == 0 ? params->left : params->right;
        auto gain = [&](int device) { return double(side == 0 ? levels[device].left : levels[device].right); };
        const double masterGain = side == 0 ? master.left : master.right;
        // The recording gain is a true gain, not an attenuation, and the master does not touch it.
        // Muting it is written as gain 0; at 0.75 it becomes 11.25, cut to 11.
        channel.inputGain = levels[AUDIO_ADC_GAIN_DEVICE].mute ? 0 : level(gain(AUDIO_ADC_GAIN_DEVICE) * 15, 15);
        channel.cdAttenuation = level((1 - masterGain * gain(AUDIO_CD_DEVICE)) * 31, 31);
        channel.cdMute = levels[AUDIO_CD_DEVICE].mute || master.mute;
        channel.lineAttenuation = level((1 - masterGain * gain(AUDIO_LINE_IN_DEVICE)) * 31, 31);
        channel.lineMute = levels[AUDIO_LINE_IN_DEVICE].mute || master.mute;
        channel.dacAttenuation = level((1 - masterGain * gain(AUDIO_DAC_DEVICE)) * 63, 63);
        channel.dacMute = levels[AUDIO_DAC_DEVICE].mute || master.mute;
    }
    // The loopback and the speaker have one level each, taken from the left side, and do not
    // follow the master. The loopback's mute is written inverted, as an enable switch.
    params->loopAttenuation = level((1 - double(levels[AUDIO_LOOPBACK_DEVICE].left)) * 63, 63);
    params->loopEnable = levels[AUDIO_LOOPBACK_DEVICE].mute ? 0 : 1;
    params->monoGain = level(double(levels[AUDIO_SPEAKER_DEVICE].left) * 63, 63);
    params->monoMute = levels[AUDIO_SPEAKER_DEVICE].mute ? 1 : 0;
}

status_t YAudioServer::Apply(uint32 flags)
{
    // Without a device the setters still store their values and ignore this error; OpenDevice
    // writes everything later with kApplyAll.
    if (fDevice < 0)
        return Y_NO_INIT;
    // The block is read, changed and written back, so fields whose flag is not set keep the values
    // the driver reports.
    SoundParams params;
    status_t status = sys_ioctl(fDevice, SOUND_GET_PARAMS, &params, sizeof(params));
    if (status < 0)
        return status;
    if (flags & kApplyDACFormat)
        params.playbackFormat = fDACFormat.formatCode;
    if (flags & kApplyADCFormat)
        params.captureFormat = fADCFormat.formatCode;
    if (flags & kApplyRate)
        params.rateCode = fRateCode;
    if (flags & kApplyLevels)
        ApplyLevels(&params, fLevels);
    if (flags & kApplyInput) {
        // The driver's source codes: 1 CD, 0 line in, 2 microphone.
        const int32 source = fADCInput == AUDIO_INPUT_CD ? 1 : fADCInput == AUDIO_INPUT_LINE_IN ? 0 : 2;
        params.left.inputSource = params.right.inputSource = source;
    }
    if (flags & kApplyMicBoost)
        params.left.micBoost = params.right.micBoost = fMicBoost;
    status = sys_ioctl(fDevice, SOUND_SET_PARAMS, &params, sizeof(params));
    // Any result that is not negative counts as success, so callers can compare with Y_OK.
    return status < 0 ? status : Y_OK;
}

void YAudioServer::SetRate(int32 hertz)
{
    // A rate of -1 means leave it as it is.
    if (hertz == -1)
        return;
    // Codes are compared, not hertz, so a rate that maps to the code in force causes no write to
    // the card.
    const int32 code = audio_code_for_rate(hertz);
    if (code == fRateCode)
        return;
    fRateCode = code;
    Apply(kApplyRate);
    // Load can set the rate from ReadyToRun before the managers are made, hence the test. The new
    // rate also goes to the DAC manager, which was given the earlier one at start.
    if (fDACManager != nullptr)
        fDACManager->SetSamplingRate(audio_rate_for_code(code));
}

int32 YAudioServer::DeriveFormatCode(const SampleFacts& facts)
{
    // The order of the tests matters: sample format 3 decides whatever the size and byte order,
    // and one-byte samples decide whatever the byte order. Two-byte, two-channel samples with byte
    // order 1 give 5, and with byte order 0 they give 13.
    if (facts.sampleFormat == 3)
        return facts.channelCount == 1 ? 2 : 3;
    if (facts.bytesPerSample == 1)
        return facts.channelCount == 1 ? 0 : 1;
    if (facts.byteOrder == 1)
        return facts.channelCount == 1 ? 4 : 5;
    return facts.channelCount == 1 ? 12 : 13;
}

void YAudioServer::SetFormat(int32 resource, const SampleFacts& given)
{
    SampleFacts& format = resource == AUDIO_DAC_RESOURCE ? fDACFormat : fADCFormat;
    // The four fields a client may set; -1 in any of them keeps the stored value. The format code
    // is left out, since it is always derived below and a code sent by the client is ignored.
    int32 SampleFacts::* const fields[] = {&SampleFacts::bytesPerSample, &SampleFacts::channelCount,
        &SampleFacts::byteOrder, &SampleFacts::sampleFormat};
    bool changed = false;
    for (auto field : fields)
        if (given.*field != -1 && given.*field != format.*field)
            changed = true;
    if (!changed)
        return;
    for (auto field : fields)
        if (given.*field != -1)
            format.*field = given.*field;
    // Brought into range before the code is derived, because DeriveFormatCode does not check its
    // input. A request for 4 bytes and 0 channels is stored as 2 bytes and 1 channel.
    format.bytesPerSample = std::clamp(format.bytesPerSample, 1, 2);
    format.channelCount = std::clamp(format.channelCount, 1, 2);
    format.byteOrder = format.byteOrder != 0 ? 1 : 0;
    format.sampleFormat = format.sampleFormat == 3 ? 3 : 1;
    format.formatCode = DeriveFormatCode(format);
    Apply(resource == AUDIO_DAC_RESOURCE ? kApplyDACFormat : kApplyADCFormat);
}

void YAudioServer::SetLevels(int32 device, const StereoFacts& facts, const StereoConsider& consider)
{
    StereoFacts& stored = fLevels[device];
    // Only the parts marked in consider are compared and stored, so a client can change the mute
    // without knowing the levels.
    const bool same = (!consider.left || facts.left == stored.left) && (!consider.right || facts.right == stored.right)
        && (!consider.mute || facts.mute == stored.mute);
    if (same)
        return;
    if (consider.left)
        stored.left = facts.left;
    if (consider.right)
        stored.right = facts.right;
    if (consider.mute)
        stored.mute = facts.mute;
    // Clamped after storing, so a level of 1.5 is kept as 1.0 and NaN as 0.
    stored.left = clamp_gain(stored.left);
    stored.right = clamp_gain(stored.right);
    // All levels are written, not just this device's, because a change of the master alters the
    // CD, line and DAC values as well.
    Apply(kApplyLevels);
}

void YAudioServer::SetADCInput(int32 input)
{
    if (input == -1)
        return;
    // Done before the comparison below, so an unknown input while the microphone is already chosen
    // writes nothing.
    if (input < 0 || input > 2)
        input = AUDIO_INPUT_MICROPHONE;
    if (input == fADCInput)
        return;
    fADCInput = input;
    Apply(kApplyInput);
}

void YAudioServer::SetMicBoost(bool boost)
{
    // Reduced to 0 or 1 so that it compares equal to the stored byte.
    const uint8 value = boost ? 1 : 0;
    if (value == fMicBoost)
        return;
    fMicBoost = value;
    Apply(kApplyMicBoost);
}

void YAudioServer::SetDefaultLevels()
{
    // Changes the stored levels only; callers with an open device must call Apply themselves.
    for (int32 device = 0; device < AUDIO_DEVICE_COUNT; device++)
        fLevels[device] = default_level(device);
}

void YAudioServer::Defaults()
{
    // All levels are set first and written to the card once. The rate and the formats stay as they
    // are, and the file is not changed until the next save.
    SetDefaultLevels();
    Apply(kApplyLevels);
    SetMicBoost(false);
    SetADCInput(AUDIO_INPUT_MICROPHONE);
}

// ---- the settings file

status_t YAudioServer::Load(bool reset)
{
    std::string folder;
    // The folder is not created here, unlike in Save, since without it there is nothing to load.
    status_t status = find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    if (status != Y_OK)
        return status;
    int fd = sys_open((folder + "/Sound_settings").c_str(), O_RDONLY);
    if (fd < 0)
        return Y_ENTRY_NOT_FOUND;
    uint8 bytes[kSettingsSize];
    ssize_t got = 0;
    // A read may return fewer bytes than asked for, so it is repeated until the buffer is full,
    // the file ends or an error occurs.
    while (got < ssize_t(sizeof(bytes))) {
        ssize_t part = sys_read(fd, bytes + got, sizeof(bytes) - size_t(got));
        if (part <= 0)
            break;
        got += part;
    }
    sys_close(fd);
    // Tested before any member changes, so a short file leaves the running state as it was. Bytes
    // beyond the 133th are not read.
    if (got < ssize_t(sizeof(bytes)))
        return Y_ERROR;
    // The formats and the rate are not taken from the file.
    if (reset) {
        SetFormat(AUDIO_DAC_RESOURCE, kDefaultFormat);
        SetFormat(AUDIO_ADC_RESOURCE, kDefaultFormat);
        SetRate(44100);
    }
    // The offsets here and below must match those in Save; the first 44 bytes, the formats and the
    // rate, are skipped.
    memcpy(fLevels, bytes + 44, sizeof(fLevels));
    // The file is outside input: only values the card can take are kept.
    for (StereoFacts& facts : fLevels) {
        facts.left = clamp_gain(facts.left);
        facts.right = clamp_gain(facts.right);
        facts.mute = facts.mute != 0 ? 1 : 0;
    }
    fMicBoost = bytes[128] != 0 ? 1 : 0;
    int32 input;
    // Copied rather than read through a pointer, because offset 129 is not aligned for an int32.
    memcpy(&input, bytes + 129, sizeof(input));
    fADCInput = input >= 0 && input <= 2 ? input : AUDIO_INPUT_MICROPHONE;
    // At start the device is not open yet and OpenDevice writes these values later; a load
    // requested by a client reaches the card here.
    if (fDevice >= 0)
        Apply(kApplyLevels | kApplyMicBoost | kApplyInput);
    return Y_OK;
}

void YAudioServer::Save()
{
    std::string folder;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        return;
    uint8 bytes[kSettingsSize];
    // The layout is the ADC format at 0, the DAC format at 20, the rate at 40, the levels at 44,
    // the boost at 128 and the input at 129. Moving or resizing any of them also changes what Load
    // reads from existing files.
    memcpy(bytes, &fADCFormat, 20);
    memcpy(bytes + 20, &fDACFormat, 20);
    memcpy(bytes + 40, &fRateCode, 4);
    memcpy(bytes + 44, fLevels, sizeof(fLevels));
    bytes[128] = fMicBoost;
    memcpy(bytes + 129, &fADCInput, 4);
    // Written whole into a new file that then takes the name: a save cut
    // short (a full disk, the server ended part-way) leaves the old
    // settings as they were, never a short file that loads as defaults.
    save_file_whole(map_system_path(folder + "/Sound_settings"),
        std::string_view(reinterpret_cast<const char*>(bytes), sizeof(bytes)));
}
