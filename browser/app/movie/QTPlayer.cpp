// The QuickTime reader and player (see QTPlayer.h).

#include "QTPlayer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "store/Store.h"

namespace {

uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Packs the characters in the order Read32 yields them, so types compare directly and can serve as
// case labels.
constexpr uint32_t Tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Entries of a table atom (version and flags, count, entries) that fit in it.
uint32_t TableCount(QTAtom atom, uint32_t header, uint32_t entrySize)
{
    if (!atom || atom.size < header)
        return 0;
    uint32_t count = Read32(atom.data + header - 4);
    // Capped by the room behind the header, which keeps later loops inside the atom: 40 bytes with
    // an 8-byte header and 8-byte entries give at most 4.
    return std::min(count, (atom.size - header) / entrySize);
}

// Converts a time between scales, rounding toward zero: 11025 at 22050 per second becomes 300 at
// 600. The product is formed in 64 bits so that it cannot overflow before the clamp.
int32_t Scale(int64_t t, int32_t to, int32_t from)
{
    return from > 0 ? int32_t(std::clamp<int64_t>(t * to / from, INT32_MIN, INT32_MAX)) : 0;
}

const int16_t kStepTable[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37,
    41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279,
    307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552,
    1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132,
    7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086,
    29794, 32767};
const int8_t kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

// Expands one channel's 34-byte packet, a 2-byte header and 32 bytes of codes, to 64 samples. Each
// packet carries its own starting state, so none depends on the one before.
void DecodeIMA4(const uint8_t* packet, int16_t* out)
{
    int32_t predictor = int16_t(Read16(packet) & 0xff80);
    int32_t index = std::clamp<int32_t>(packet[1] & 0x7f, 0, 88);
    for (int32_t i = 0; i < 64; i++) {
        int32_t nibble = (packet[2 + i / 2] >> ((i % 2) * 4)) & 0xf;
        int32_t step = kStepTable[index];
        // The low three bits add the step, its half and its quarter to an eighth of it; bit 3 is
        // the sign. At predictor 0 and index 0 (step 7), nibble 4 gives 0 + 7 = 7 and index 2;
        // nibble 15 gives -(0 + 7 + 3 + 1) = -11 and index 8.
        int32_t diff = step >> 3;
        if (nibble & 4)
            diff += step;
        if (nibble & 2)
            diff += step >> 1;
        if (nibble & 1)
            diff += step >> 2;
        predictor += (nibble & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kIndexTable[nibble & 7], 0, 88);
        out[i] = int16_t(predictor);
    }
}

// Video -----------------------------------------------------------------

void VideoMediaHandler::SetDescription(const QTDescription& description)
{
    fDescription = description;
    // The compressor name is copied, never terminated inside the movie.
    std::memset(fName, 0, sizeof(fName));
    if (description.size > 50) {
        uint32_t length = std::min<uint32_t>({description.data[50], 31, description.size - 51});
        std::memcpy(fName, description.data + 51, length);
    }
    uint32_t type = description.Type();
    if (!fCodec || type != fType) {
        fCodec = NewVideoCodec(type);
        fType = type;
    }
    int32_t width, height;
    fCodec->GetSize(description, &width, &height);
    if (width != fWidth || height != fHeight) {
        fWidth = width;
        fHeight = height;
        // The old pointer must not be used once a new buffer is asked for. If either call fails,
        // fBits stays null and Display skips the frames.
        fBits = nullptr;
        if (width > 0 && height > 0 && fPlayer->NewFrameBuffer(width, height, description.Depth())
            && !fPlayer->GetFrameBuffer(&fBits, &fBytesPerRow, &fDepth))
            fBits = nullptr;
    }
}

void VideoMediaHandler::Display(const uint8_t* data, uint32_t length, int32_t)
{
    if (!fBits || !fCodec)
        return;
    fCodec->Decompress(data, int32_t(std::min<uint32_t>(length, INT32_MAX)), fDescription, fBits, fBytesPerRow, fDepth);
    fPlayer->DrawFrame();
}

// Sound -----------------------------------------------------------------

int32_t SoundMediaHandler::Channels() const
{
    // Offsets count from the start of the entry, its size field included. An entry under 36 bytes
    // is too short for the rate at 32, so channels, bits and rate then read as 0.
    return fDescription.size >= 36 ? int32_t(Read16(fDescription.data + 24)) : 0;
}

int32_t SoundMediaHandler::SampleBits() const
{
    return fDescription.size >= 36 ? int32_t(Read16(fDescription.data + 26)) : 0;
}

void SoundMediaHandler::SetDescription(const QTDescription& description)
{
    fDescription = description;
    int32_t rate = description.size >= 36 ? int32_t(Read32(description.data + 32) >> 16) : 0;
    // The sound goes out as 16-bit samples whatever its stored form.
    fPlayer->SetAudioInfo(16, Channels(), rate);
}

// ima4 is counted in whole packets: 4096 stereo frames take 2 * 64 * 34 = 4352 bytes, where
// uncompressed 16-bit ones take 2 * 2 * 4096 = 16384. A negative count gives 0.
uint32_t SoundMediaHandler::SizeForSamples(int32_t count)
{
    int64_t n = std::max(count, 0);
    int64_t bytes = Format() == Tag("ima4") ? Channels() * (n / 64) * 34 : (SampleBits() / 8) * Channels() * n;
    return uint32_t(std::clamp<int64_t>(bytes, 0, INT32_MAX));
}

void SoundMediaHandler::Display(const uint8_t* data, uint32_t length, int32_t count)
{
    if (Format() != Tag("ima4")) {
        PlayUncompressed(data, length);
        return;
    }
    // `count` frames in count / 64 packets per channel, as many as the data
    // holds. A frame's packets come one per channel; the channels are
    // interleaved in the output.
    uint32_t channels = uint32_t(std::clamp(Channels(), 1, 8));
    uint32_t packets = std::min<uint32_t>(uint32_t(std::max(count, 0)) / 64, length / 34 / channels);
    if (packets == 0)
        return;
    std::unique_ptr<int16_t[]> buffer(new (std::nothrow) int16_t[packets * 64 * channels]);
    if (!buffer)
        return;
    int16_t decoded[64];
    for (uint32_t i = 0; i < packets; i++)
        for (uint32_t c = 0; c < channels; c++) {
            DecodeIMA4(data + (i * channels + c) * 34, decoded);
            // Each channel fills every `channels`-th slot: in stereo the first packet goes to
            // slots 0, 2, 4 and on, the second to 1, 3, 5 and on.
            int16_t* out = buffer.get() + i * 64 * channels + c;
            for (uint32_t k = 0; k < 64; k++)
                out[k * channels] = decoded[k];
        }
    fPlayer->PlayAudio(buffer.get(), int32_t(packets * 64 * channels * 2));
}

// The uncompressed forms as 16-bit samples: 'twos' (signed, big-endian for
// 16 bits), 'sowt' (16 bits, little-endian) and 'raw ' (8 bits, unsigned).
// Other formats cannot be played and are dropped.
void SoundMediaHandler::PlayUncompressed(const uint8_t* data, uint32_t length)
{
    uint32_t format = Format();
    int32_t bits = SampleBits();
    bool twos = format == Tag("twos") || format == Tag("NONE");
    if (!(twos || format == Tag("sowt") || format == Tag("raw ")) || (bits != 8 && bits != 16))
        return;
    uint32_t bytes = uint32_t(bits / 8);
    // Single samples, not frames: converting them one by one keeps the channels interleaved as
    // stored. A trailing odd byte of 16-bit data is dropped.
    uint32_t count = length / bytes;
    if (count == 0)
        return;
    std::unique_ptr<int16_t[]> buffer(new (std::nothrow) int16_t[count]);
    if (!buffer)
        return;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* p = data + i * bytes;
        if (bits == 8)
            buffer[i] = int16_t(format == Tag("raw ") ? (int32_t(p[0]) - 128) * 256 : int32_t(int8_t(p[0])) * 256);
        else
            buffer[i] = int16_t(format == Tag("sowt") ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]));
    }
    fPlayer->PlayAudio(buffer.get(), int32_t(count * 2));
}

// Sample table -----------------------------------------------------------

QTSampleTable::QTSampleTable(QTAtom stbl)
{
    ForEachAtom(stbl, [&](uint32_t type, QTAtom atom) {
        switch (type) {
        case Tag("stsd"): fStsd = atom; break;
        case Tag("stts"): fStts = atom; break;
        case Tag("stss"): fStss = atom; break;
        case Tag("stsc"): fStsc = atom; break;
        case Tag("stsz"): fStsz = atom; break;
        case Tag("stco"): fStco = atom; break;
        default: break;
        }
    });
    fTimeRuns = TableCount(fStts, 8, 8);
    fChunkRuns = TableCount(fStsc, 8, 12);
    fChunks = TableCount(fStco, 8, 4);
    if (fStsz && fStsz.size >= 12) {
        // A size other than 0 holds for every sample; with 0 the sizes follow as 4-byte entries
        // after the 12-byte header, and their room limits the sample count.
        fUniform = Read32(fStsz.data + 4);
        fSamples = Read32(fStsz.data + 8);
        if (fUniform == 0)
            fSamples = std::min(fSamples, (fStsz.size - 12) / 4);
        fSamples = std::min<uint32_t>(fSamples, INT32_MAX);
    }
}

bool QTSampleTable::IsValid() const
{
    return fStsd && fTimeRuns > 0 && fChunkRuns > 0 && fChunks > 0 && fSamples > 0;
}

// Finds the sample playing at *t, counted from 0, and moves *t back to its start. With runs of 3
// samples lasting 10 and 2 lasting 20, time 35 lies past the first run's end at 30, so the result
// is sample 3, *t = 30 and *duration = 20.
int32_t QTSampleTable::TimeToSample(int32_t* t, int32_t* duration) const
{
    int64_t start = 0, before = 0;
    for (uint32_t i = 0; i < fTimeRuns; i++) {
        const uint8_t* run = fStts.data + 8 + i * 8;
        int64_t count = Read32(run), length = Read32(run + 4);
        // The last run also takes times past its end. The number can then exceed the sample count,
        // which SampleToChunk refuses, and PlaySample marks the track as ended.
        if (*t < start + count * length || i + 1 == fTimeRuns) {
            int64_t offset = length > 0 ? (*t - start) / length : 0;
            offset = std::max<int64_t>(offset, 0);
            *t = int32_t(std::clamp<int64_t>(start + offset * length, 0, INT32_MAX));
            *duration = int32_t(std::min<int64_t>(length, INT32_MAX));
            return int32_t(std::min<int64_t>(before + offset, INT32_MAX));
        }
        start += count * length;
        before += count;
    }
    *duration = 0;
    return -1;
}

// Returns the chunk, counted from 1, that holds a sample counted from 0; on 0 the outputs are not
// set. If chunks from 1 on hold 3 samples and those from 3 on hold 1, the first run spans (3 - 1)
// * 3 = 6, so sample 4 is in chunk 1 + 4 / 3 = 2, whose first sample is 3.
int32_t QTSampleTable::SampleToChunk(int32_t sample, int32_t* firstSample, int32_t* perChunk, int32_t* description) const
{
    if (sample < 0 || uint32_t(sample) >= fSamples)
        return 0;
    int64_t runStart = 0;
    for (uint32_t i = 0; i < fChunkRuns; i++) {
        const uint8_t* run = fStsc.data + 8 + i * 12;
        int64_t first = Read32(run), per = Read32(run + 4);
        if (first < 1 || per < 1)
            return 0;
        // A run lasts until the first chunk of the next; the last one has no next and takes the
        // samples that remain.
        int64_t span = fSamples - runStart;
        if (i + 1 < fChunkRuns) {
            int64_t next = Read32(run + 12);
            if (next <= first)
                return 0;
            span = (next - first) * per;
        }
        if (sample < runStart + span) {
            int64_t chunk = first + (sample - runStart) / per;
            if (chunk > fChunks)
                return 0;
            *firstSample = int32_t(runStart + (chunk - first) * per);
            *perChunk = int32_t(per);
            *description = int32_t(Read32(run + 8));
            return int32_t(chunk);
        }
        runStart += span;
    }
    return 0;
}

// The number is not checked here: callers pass one that SampleToChunk has accepted, or a smaller
// one from the same chunk.
uint32_t QTSampleTable::SampleSize(int32_t sample) const
{
    return fUniform ? fUniform : Read32(fStsz.data + 12 + uint32_t(sample) * 4);
}

uint32_t QTSampleTable::ChunkOffset(int32_t chunk) const
{
    return Read32(fStco.data + 8 + uint32_t(chunk - 1) * 4);
}

bool QTSampleTable::GetSampleInfo(SampleInfo* info) const
{
    int32_t sample = TimeToSample(&info->mediaTime, &info->duration);
    int32_t first, per, description;
    int32_t chunk = SampleToChunk(sample, &first, &per, &description);
    if (chunk == 0)
        return false;
    uint64_t offset = ChunkOffset(chunk);
    // The file gives offsets for chunks only, so the sizes of the samples before this one are
    // added: a chunk at 1000 with sizes 200, 300 and 250 has its third sample at 1500. The 64-bit
    // sum lets an offset beyond uint32_t be noticed.
    for (int32_t s = first; s < sample; s++)
        offset += SampleSize(s);
    if (offset > UINT32_MAX)
        return false;
    info->count = 1;
    info->offset = uint32_t(offset);
    info->size = SampleSize(sample);
    info->description = description;
    return true;
}

bool QTSampleTable::GetChunkInfo(SampleInfo* info) const
{
    int32_t sample = TimeToSample(&info->mediaTime, &info->duration);
    int32_t first, per, description;
    int32_t chunk = SampleToChunk(sample, &first, &per, &description);
    if (chunk == 0)
        return false;
    info->count = per;
    info->offset = ChunkOffset(chunk);
    info->size = uint32_t(std::min<uint64_t>(uint64_t(fUniform) * uint32_t(per), UINT32_MAX));
    info->duration = int32_t(std::min<int64_t>(int64_t(info->duration) * per, INT32_MAX));
    info->description = description;
    return true;
}

// Entries differ in size, so they are walked from the first; `index` counts from 1. The size check
// keeps `at` from passing fStsd.size, so the unsigned subtraction in the loop condition cannot
// wrap.
QTDescription QTSampleTable::GetDescription(int32_t index) const
{
    if (!fStsd || fStsd.size < 8 || index < 1 || uint32_t(index) > Read32(fStsd.data + 4))
        return {};
    uint32_t at = 8;
    for (int32_t i = 1; fStsd.size - at >= 8; i++) {
        uint32_t size = Read32(fStsd.data + at);
        if (size < 8 || size > fStsd.size - at)
            return {};
        if (i == index)
            return QTDescription{fStsd.data + at, size};
        at += size;
    }
    return {};
}

// Media and tracks -------------------------------------------------------

QTMedia::QTMedia(QTAtom mdia, QTPlayer* player)
    : fPlayer(player)
{
    ForEachAtom(mdia, [&](uint32_t type, QTAtom atom) {
        if (type == Tag("mdhd") && atom.size >= 24)
            for (int32_t i = 0; i < 6; i++)
                fHeader[i] = Read32(atom.data + 4 * i);
        else if (type == Tag("minf"))
            ParseMediaInfo(atom, player);
    });
}

void QTMedia::ParseMediaInfo(QTAtom minf, QTPlayer* player)
{
    ForEachAtom(minf, [&](uint32_t type, QTAtom atom) {
        if (type == Tag("vmhd")) {
            fHandler = std::make_unique<VideoMediaHandler>(player);
            fSound = false;
        } else if (type == Tag("smhd")) {
            fHandler = std::make_unique<SoundMediaHandler>(player);
            fSound = true;
        } else if (type == Tag("stbl"))
            fTable = std::make_unique<QTSampleTable>(atom);
    });
}

bool QTMedia::IsValid() const
{
    // Word 3 of the mdhd data is the time scale. It has to be positive because the track player
    // converts media times with it as the divisor.
    return fHandler && fTable && fTable->IsValid() && int32_t(fHeader[3]) > 0;
}

// Plays what is due at media time t and fills *info with its start and duration, from which
// PlaySample works out the next time. Data that cannot be read still gives true, so the track's
// time moves on past it.
bool QTMedia::PlayAt(int32_t t, SampleInfo* info)
{
    info->mediaTime = t;
    bool found = fHandler->WholeChunks() ? fTable->GetChunkInfo(info) : fTable->GetSampleInfo(info);
    if (!found)
        return false;
    // Only a change of description goes to the handler, since it can mean a new codec, frame
    // buffer or sound setup. This has to come before SizeForSamples, which reads the format from
    // the description.
    if (info->description != fLastDescription) {
        QTDescription description = fTable->GetDescription(info->description);
        if (!description.data)
            return false;
        fHandler->SetDescription(description);
        fLastDescription = info->description;
    }
    // A sound chunk holds as many frames as it lasts (the media time scale
    // is the sample rate): a table sample is one frame in the old tables and
    // one whole packet (64 frames for ima4) in the newer ones, so the
    // table's sample count alone does not give the bytes.
    int32_t count = fHandler->WholeChunks() ? info->duration : info->count;
    uint32_t bytes = !fHandler->WholeChunks() && info->count == 1 ? info->size : fHandler->SizeForSamples(count);
    if (bytes <= uint32_t(INT32_MAX) && info->offset <= uint32_t(INT32_MAX)) {
        auto* data = static_cast<const uint8_t*>(fPlayer->GetData(int32_t(info->offset), int32_t(bytes)));
        if (data) {
            fHandler->Display(data, bytes, count);
            fPlayer->ReleaseData(data, int32_t(bytes));
        }
    }
    return true;
}

QTTrack::QTTrack(QTAtom trak, QTPlayer* player)
{
    ForEachAtom(trak, [&](uint32_t type, QTAtom atom) {
        if (type == Tag("tkhd") && atom.size >= 84) {
            fWidth = int32_t(Read32(atom.data + 76) >> 16);
            fHeight = int32_t(Read32(atom.data + 80) >> 16);
        } else if (type == Tag("mdia") && !fMedia)
            fMedia = std::make_unique<QTMedia>(atom, player);
    });
}

QTTrackPlayer::QTTrackPlayer(QTTrack* track, int32_t movieScale)
    : fTrack(track), fMediaScale(track->Media()->TimeScale()), fMovieScale(movieScale)
{
}

void QTTrackPlayer::SetTime(int32_t movieTime)
{
    fMovieTime = movieTime;
    fMediaTime = Scale(movieTime, fMediaScale, fMovieScale);
    fEnded = false;
}

// Plays one sample or chunk and returns the movie time at which the next is due. That time is
// converted afresh from the media time instead of being added up, so rounding in Scale does not
// accumulate.
int32_t QTTrackPlayer::PlaySample()
{
    SampleInfo info;
    // A track whose media has ended (or whose samples take no time) rests
    // until the movie starts over, so the other tracks go on.
    if (!fTrack->Media()->PlayAt(fMediaTime, &info) || info.duration <= 0
        || info.mediaTime + int64_t(info.duration) <= fMediaTime) {
        fEnded = true;
        return fMovieTime;
    }
    fMediaTime = int32_t(std::min<int64_t>(int64_t(info.mediaTime) + info.duration, INT32_MAX));
    fMovieTime = Scale(fMediaTime, fMovieScale, fMediaScale);
    return fMovieTime;
}

// Player ----------------------------------------------------------------

QTPlayer::QTPlayer(Store* host)
    : fHost(host)
{
    // No derived class exists yet at this point, so these reads use QTPlayer's own versions and go
    // to the host. Without a moov atom there are no tracks and Step returns 0.
    ReadMoov();
    ParseMoov();
}

QTPlayer::~QTPlayer() = default;

bool QTPlayer::NewFrameBuffer(int32_t, int32_t, int32_t) { return false; }
bool QTPlayer::GetFrameBuffer(uint8_t** bits, int32_t* bytesPerRow, int32_t* depth)
{
    *bits = nullptr;
    *bytesPerRow = 0;
    *depth = 0;
    return false;
}
bool QTPlayer::DrawFrame() { return false; }
void QTPlayer::SetAudioInfo(int32_t, int32_t, int32_t) {}
void QTPlayer::PlayAudio(const void*, int32_t) {}
int32_t QTPlayer::GetLength() { return fHost ? fHost->GetLength() : 0; }
const void* QTPlayer::GetData(int32_t position, int32_t length)
{
    return fHost ? fHost->GetData(position, length) : nullptr;
}
void QTPlayer::ReleaseData(const void* pointer, int32_t length)
{
    if (fHost)
        fHost->ReleaseData(pointer, length);
}

// Walks the top-level atoms by their 8-byte headers, size then type, until moov turns up. It is
// copied whole, so the atoms taken from it stay usable after the host's data is released.
void QTPlayer::ReadMoov()
{
    int64_t length = GetLength();
    int64_t at = 0;
    while (length - at >= 8) {
        auto* header = static_cast<const uint8_t*>(GetData(int32_t(at), 8));
        if (!header)
            return;
        uint32_t size = Read32(header);
        uint32_t type = Read32(header + 4);
        ReleaseData(header, 8);
        // The size includes the header, hence the minimum of 8. The upper limit keeps `at` within
        // the length, so the casts to int32_t lose nothing.
        if (size < 8 || size > length - at)
            return; // a bad atom size ends the walk
        if (type == Tag("moov")) {
            fMovie.reset(new (std::nothrow) uint8_t[size]);
            if (!fMovie)
                return;
            auto* data = GetData(int32_t(at), int32_t(size));
            if (!data) {
                fMovie.reset();
                return;
            }
            std::memcpy(fMovie.get(), data, size);
            ReleaseData(data, int32_t(size));
            fMovieSize = size;
            return;
        }
        at += size;
    }
}

void QTPlayer::ParseMoov()
{
    if (!fMovie)
        return;
    QTAtom moov{fMovie.get() + 8, fMovieSize - 8};
    // mvhd gets a pass of its own because the track players need fTimeScale and a trak may stand
    // before it.
    ForEachAtom(moov, [&](uint32_t type, QTAtom atom) {
        if (type == Tag("mvhd") && atom.size >= 20) {
            fTimeScale = int32_t(std::min<uint32_t>(Read32(atom.data + 12), INT32_MAX));
            fDuration = int32_t(std::min<uint32_t>(Read32(atom.data + 16), INT32_MAX));
        }
    });
    if (fTimeScale <= 0)
        return;
    ForEachAtom(moov, [&](uint32_t type, QTAtom atom) {
        if (type != Tag("trak"))
            return;
        auto track = std::make_unique<QTTrack>(atom, this);
        // Tracks without a playable media are left out.
        if (!track->IsValid())
            return;
        // The track player keeps a plain pointer; moving the unique_ptr into fTracks leaves the
        // track itself where it is.
        fTrackPlayers.push_back(std::make_unique<QTTrackPlayer>(track.get(), fTimeScale));
        fTracks.push_back(std::move(track));
    });
}

void QTPlayer::GetSize(int32_t* width, int32_t* height) const
{
    *width = 0;
    *height = 0;
    for (auto& track : fTracks) {
        *width = std::max(*width, track->Width());
        *height = std::max(*height, track->Height());
    }
}

void QTPlayer::SetTime(int32_t t)
{
    // Done even when t equals fTime: a track may have ended or played ahead, and this is what
    // resets it.
    for (auto& player : fTrackPlayers)
        player->SetTime(t);
    if (t != fTime) {
        fTime = t;
        fChanged = true;
    }
}

// Plays one sample or chunk of each track that is due, then moves fTime to the earliest time
// another is wanted and returns it. A call that finds the movie at its end only rewinds.
int32_t QTPlayer::Step(bool)
{
    if (fTime >= fDuration) {
        SetTime(0);
        return 0;
    }
    bool played = false;
    int64_t next = INT64_MAX;
    for (auto& player : fTrackPlayers) {
        if (player->Ended())
            continue;
        // Sound is due half a second ahead: at time scale 600, a chunk that starts at 900 is
        // played once fTime reaches 600.
        int32_t lead = player->IsSound() ? fTimeScale / 2 : 0;
        if (fTime >= int64_t(player->NextTime()) - lead) {
            int32_t t = player->PlaySample();
            if (player->Ended())
                continue;
            played = true;
            next = std::min<int64_t>(next, t);
        } else
            next = std::min<int64_t>(next, int64_t(player->NextTime()) - lead);
    }
    // Nothing left to play (or only ended tracks): the movie starts over.
    // A track that ended while another is still due later does not.
    if (!played && next == INT64_MAX) {
        SetTime(0);
        return 0;
    }
    // `next` can lie behind fTime when a track is late or the lead was subtracted. The maximum
    // keeps movie time from running back, and the late track is due again on the next call.
    fTime = int32_t(std::max<int64_t>(next, fTime));
    fChanged = true;
    return fTime;
}
