/*
 * Client side of the audio server: a call packs its arguments into a YMessage, sends it through
 * Request and unpacks the reply. Calls about the stream itself first go through StreamID, which
 * asks the server for the id and keeps it. Core then attaches a StreamCore to that id on first
 * need, and a YSubscriber takes and returns its buffers through that core, not through messages.
 * The DAC and ADC classes differ here only in the resource number they pass up, which picks the
 * stream and the sample info requests.
 */
#include "stream/YAudioStream.h"

#include "StreamCore.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <cstring>
#include <mutex>

namespace {

// Fields of a parameters answer (requests 104 and 105).
status_t read_parameters(const YMessage& reply, size_t* bufferSize, int32* bufferCount, bool* isRunning,
    int32* subscriberCount)
{
    // All four fields are read into locals first, so a reply that lacks one gives Y_BAD_VALUE and
    // leaves the caller's variables untouched.
    int32 size = 0, count = 0, subscribers = 0;
    bool running = false;
    if (reply.FindInt32("buffer_size", &size) != Y_OK || reply.FindInt32("buffer_count", &count) != Y_OK
        || reply.FindBool("is_running", &running) != Y_OK
        || reply.FindInt32("subscriber_count", &subscribers) != Y_OK)
        return Y_BAD_VALUE;
    // A null pointer means the caller does not want that value. A negative size becomes 0 here,
    // because a plain cast of -1 to size_t would give the largest size there is.
    if (bufferSize != nullptr)
        *bufferSize = size_t(size < 0 ? 0 : size);
    if (bufferCount != nullptr)
        *bufferCount = count;
    if (isRunning != nullptr)
        *isRunning = running;
    if (subscriberCount != nullptr)
        *subscriberCount = subscribers;
    return Y_OK;
}

// The record `name` of a reply, copied into `facts`; one of another size
// is Y_BAD_VALUE.
template <typename Facts>
status_t find_facts(YMessage& reply, const char* name, type_code type, Facts* facts)
{
    const void* data;
    ssize_t size;
    status_t status = reply.FindData(name, type, &data, &size);
    // The size must match before the copy, since memcpy reads sizeof(Facts) bytes however long the
    // record is. An error from FindData itself is passed on unchanged.
    if (status != Y_OK || size != ssize_t(sizeof(Facts)))
        return status != Y_OK ? status : Y_BAD_VALUE;
    // A byte copy, so nothing depends on how the record is aligned inside the message.
    memcpy(facts, data, sizeof(Facts));
    return Y_OK;
}

}   // namespace

YAudioStream::YAudioStream(int32 resource) : fResource(resource) {}

// The core belongs to this object. It is still null if Core() never attached, and deleting null
// does nothing.
YAudioStream::~YAudioStream()
{
    delete fCore;
}

YDACStream::YDACStream() : YAudioStream(AUDIO_DAC_RESOURCE) {}

YADCStream::YADCStream() : YAudioStream(AUDIO_ADC_RESOURCE) {}

// Each server call in this class ends up here. A failure can come from three places: no valid
// messenger (Y_BAD_PORT_ID), a failed send, or a delivered reply whose code is AUDIO_ERROR_REPLY.
// Callers may read fields from the reply only after Y_OK.
status_t YAudioStream::Request(YMessage* request, YMessage* reply)
{
    YMessenger server(AUDIO_SERVER_SIGNATURE);
    if (!server.IsValid())
        return Y_BAD_PORT_ID;
    status_t status = server.SendMessage(request, reply);
    if (status != Y_OK)
        return status;
    if (reply->what == AUDIO_ERROR_REPLY) {
        // Starts as Y_ERROR for a reply without the field. The test below also turns 0 or a
        // positive number into Y_ERROR, so an error reply can never be taken for success.
        int32 error = Y_ERROR;
        reply->FindInt32("error", &error);
        return error < 0 ? error : Y_ERROR;
    }
    return Y_OK;
}

// Returns the stream's id, or a negative error code in the same value, so callers test for below
// 0. Only an id of 0 or more counts as cached; after a failure the next call asks the server
// again.
area_id YAudioStream::StreamID()
{
    if (fStreamID >= 0)
        return fStreamID;
    YMessage request(AUDIO_FIND_STREAM);
    request.AddInt32("resource", fResource);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    int32 id;
    if (reply.FindInt32("stream_id", &id) != Y_OK)
        return Y_BAD_VALUE;
    fStreamID = id;
    return fStreamID;
}

status_t YAudioStream::InitCheck()
{
    area_id id = StreamID();
    return id < 0 ? id : Y_OK;
}

// Attaches on first use and returns the same core afterwards. Null means that the id could not be
// had or the attach failed; fCore is set only after a good attach, so a later call tries again.
stream_internal::StreamCore* YAudioStream::Core()
{
    if (fCore != nullptr)
        return fCore;
    area_id id = StreamID();
    if (id < 0)
        return nullptr;
    auto* core = new stream_internal::StreamCore;
    if (core->Attach(id) != Y_OK) {
        delete core;
        return nullptr;
    }
    fCore = core;
    return fCore;
}

// Shared by the get and the set requests, because the server answers both with the same four
// fields. A setter passes four nulls, yet still gets Y_BAD_VALUE if the answer is incomplete.
status_t YAudioStream::ParametersRequest(YMessage* request, size_t* bufferSize, int32* bufferCount,
    bool* isRunning, int32* subscriberCount) const
{
    YMessage reply;
    status_t status = Request(request, &reply);
    if (status != Y_OK)
        return status;
    return read_parameters(reply, bufferSize, bufferCount, isRunning, subscriberCount);
}

status_t YAudioStream::GetStreamParameters(size_t* bufferSize, int32* bufferCount, bool* isRunning,
    int32* subscriberCount) const
{
    // StreamID may fill the cached id, which a const method cannot do directly, hence the cast.
    area_id id = const_cast<YAudioStream*>(this)->StreamID();
    if (id < 0)
        return id;
    YMessage request(AUDIO_GET_STREAM_PARAMETERS);
    request.AddInt32("stream_id", id);
    return ParametersRequest(&request, bufferSize, bufferCount, isRunning, subscriberCount);
}

status_t YAudioStream::SetStreamBuffers(size_t bufferSize, int32 bufferCount)
{
    area_id id = StreamID();
    if (id < 0)
        return id;
    // The message carries the size as an int32. A size of 3000000000 is refused here; the cast
    // below would otherwise make it negative.
    if (bufferSize > size_t(INT32_MAX))
        return Y_BAD_VALUE;
    YMessage request(AUDIO_SET_STREAM_PARAMETERS);
    request.AddInt32("stream_id", id);
    request.AddInt32("buffer_size", int32(bufferSize));
    request.AddInt32("buffer_count", bufferCount);
    return ParametersRequest(&request, nullptr, nullptr, nullptr, nullptr);
}

status_t YAudioStream::StartStreaming()
{
    area_id id = StreamID();
    if (id < 0)
        return id;
    // Same request code as SetStreamBuffers, but with only the is_running field; the fields
    // present tell the server what is to change.
    YMessage request(AUDIO_SET_STREAM_PARAMETERS);
    request.AddInt32("stream_id", id);
    request.AddBool("is_running", true);
    return ParametersRequest(&request, nullptr, nullptr, nullptr, nullptr);
}

status_t YAudioStream::StopStreaming()
{
    area_id id = StreamID();
    if (id < 0)
        return id;
    YMessage request(AUDIO_SET_STREAM_PARAMETERS);
    request.AddInt32("stream_id", id);
    request.AddBool("is_running", false);
    return ParametersRequest(&request, nullptr, nullptr, nullptr, nullptr);
}

// Registers with the server, which gives out the subscriber id, and then makes sure the shared
// areas are attached. Registering does not put the subscriber in the stream; EnterStream does
// that.
status_t YAudioStream::Subscribe(const char* name, subscriber_id* id, sem_id semaphore, bool willWait)
{
    area_id stream = StreamID();
    if (stream < 0)
        return stream;
    YMessage request(AUDIO_SUBSCRIBE);
    request.AddInt32("stream_id", stream);
    // A null name goes out as an empty string, so the field is present either way.
    request.AddString("name", name != nullptr ? name : "");
    request.AddInt32("sem", semaphore);
    request.AddBool("will_wait", willWait);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    int32 subscriber;
    if (reply.FindInt32("subscriber_id", &subscriber) != Y_OK)
        return Y_BAD_VALUE;
    *id = subscriber;
    // Buffers are taken from the shared areas: attach before entering.
    return Core() != nullptr ? Y_OK : Y_NO_INIT;
}

// From here on the subscriber id alone names the target, so no stream id is looked up or sent.
status_t YAudioStream::Unsubscribe(subscriber_id id)
{
    YMessage request(AUDIO_UNSUBSCRIBE);
    request.AddInt32("subscriber_id", id);
    YMessage reply;
    return Request(&request, &reply);
}

status_t YAudioStream::EnterStream(subscriber_id id, subscriber_id neighbor, bool before)
{
    YMessage request(AUDIO_ENTER_STREAM);
    request.AddInt32("subscriber_id", id);
    // YSubscriber passes -1 here when there is no neighbor.
    request.AddInt32("neighbor", neighbor);
    request.AddBool("before", before);
    YMessage reply;
    return Request(&request, &reply);
}

status_t YAudioStream::ExitStream(subscriber_id id)
{
    YMessage request(AUDIO_EXIT_STREAM);
    request.AddInt32("subscriber_id", id);
    YMessage reply;
    return Request(&request, &reply);
}

status_t YAudioStream::SamplingRate(float* hertz) const
{
    YMessage request(AUDIO_GET_SAMPLING_RATE);
    YMessage reply;
    status_t status = Request(&request, &reply);
    int32 rate;
    // The assignment inside the condition keeps the lookup's error for the return. The caller's
    // variable is written only when both the request and the lookup worked.
    if (status == Y_OK && (status = reply.FindInt32("sampling_rate", &rate)) == Y_OK)
        *hertz = float(rate);
    return status;
}

status_t YAudioStream::SetSamplingRate(float hertz)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper bound keeps the cast to int32 defined. The fraction is dropped: 44100.7 is sent as
    // 44100.
    if (!(hertz >= -1.0f && hertz < 2147483647.0f))
        return Y_BAD_VALUE;
    YMessage request(AUDIO_SET_SAMPLING_RATE);
    request.AddInt32("sampling_rate", int32(hertz));
    YMessage reply;
    return Request(&request, &reply);
}

status_t YAudioStream::GetSampleInfo(int32* bytesPerSample, int32* channelCount, int32* byteOrder,
    int32* sampleFormat) const
{
    // A resource other than the DAC one takes the ADC request.
    YMessage request(fResource == AUDIO_DAC_RESOURCE ? AUDIO_GET_DAC_SAMPLE_INFO : AUDIO_GET_ADC_SAMPLE_INFO);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    SampleFacts facts;
    status = find_facts(reply, "sample_facts", AUDIO_SAMPLE_FACTS_TYPE, &facts);
    if (status != Y_OK)
        return status;
    if (bytesPerSample != nullptr)
        *bytesPerSample = facts.bytesPerSample;
    if (channelCount != nullptr)
        *channelCount = facts.channelCount;
    if (byteOrder != nullptr)
        *byteOrder = facts.byteOrder;
    if (sampleFormat != nullptr)
        *sampleFormat = facts.sampleFormat;
    return Y_OK;
}

status_t YAudioStream::SetSampleInfo(int32 bytesPerSample, int32 channelCount, int32 byteOrder,
    int32 sampleFormat)
{
    // All four values go out together, with no marks for which ones to change as set_stereo has.
    SampleFacts facts = {0, bytesPerSample, channelCount, byteOrder, sampleFormat};
    YMessage request(fResource == AUDIO_DAC_RESOURCE ? AUDIO_SET_DAC_SAMPLE_INFO : AUDIO_SET_ADC_SAMPLE_INFO);
    request.AddData("sample_facts", AUDIO_SAMPLE_FACTS_TYPE, &facts, sizeof(facts));
    YMessage reply;
    return Request(&request, &reply);
}

status_t YAudioStream::GetVolume(int32 device, float* left, float* right, bool* enabled) const
{
    YMessage request(AUDIO_GET_VOLUME);
    request.AddInt32("device", device);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status != Y_OK)
        return status;
    StereoFacts facts;
    status = find_facts(reply, "stereo_facts", AUDIO_STEREO_FACTS_TYPE, &facts);
    if (status != Y_OK)
        return status;
    if (left != nullptr)
        *left = facts.left;
    if (right != nullptr)
        *right = facts.right;
    // The record stores mute, the caller asks for enabled, so the sense is turned round: mute 0
    // gives true.
    if (enabled != nullptr)
        *enabled = facts.mute == 0;
    return Y_OK;
}

namespace {

// Sends a full record of values along with a second record that marks which of them count, so
// volume and mute can share one request.
status_t set_stereo(int32 device, const StereoFacts& facts, const StereoConsider& consider)
{
    YMessage request(AUDIO_SET_VOLUME);
    request.AddInt32("device", device);
    request.AddData("stereo_facts", AUDIO_STEREO_FACTS_TYPE, &facts, sizeof(facts));
    request.AddData("stereo_consider", AUDIO_STEREO_CONSIDER_TYPE, &consider, sizeof(consider));
    YMessage reply;
    return YAudioStream::Request(&request, &reply);
}

}   // namespace

status_t YAudioStream::SetVolume(int32 device, float left, float right)
{
    // Marks left and right but not mute; the 0 in the mute place is only a filler.
    return set_stereo(device, StereoFacts {left, right, 0, {}}, StereoConsider {1, 1, 0});
}

status_t YAudioStream::EnableDevice(int32 device, bool enabled)
{
    // The reverse of SetVolume: only mute is marked, so the zero volumes are fillers. Enabling
    // sends mute 0, disabling sends 1.
    return set_stereo(device, StereoFacts {0, 0, uint8(enabled ? 0 : 1), {}}, StereoConsider {0, 0, 1});
}

status_t YAudioStream::ADCInput(int32* source) const
{
    YMessage request(AUDIO_GET_ADC_INPUT);
    YMessage reply;
    status_t status = Request(&request, &reply);
    if (status == Y_OK)
        status = reply.FindInt32("adc_input", source);
    return status;
}

status_t YAudioStream::SetADCInput(int32 source)
{
    YMessage request(AUDIO_SET_ADC_INPUT);
    request.AddInt32("adc_input", source);
    YMessage reply;
    return Request(&request, &reply);
}

// A failed request reads as false, so the caller cannot tell it from a boost that is off.
bool YAudioStream::IsMicBoosted() const
{
    YMessage request(AUDIO_GET_MIC_BOOST);
    YMessage reply;
    bool boost = false;
    if (Request(&request, &reply) == Y_OK)
        reply.FindBool("mic_boost", &boost);
    return boost;
}

status_t YAudioStream::BoostMic(bool boost)
{
    YMessage request(AUDIO_SET_MIC_BOOST);
    request.AddBool("mic_boost", boost);
    YMessage reply;
    return Request(&request, &reply);
}
