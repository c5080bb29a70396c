// The QuickTime movie reader and player: the movie atom is read whole into
// memory and walked in place; each track gets its media and sample table,
// and `Step` plays the samples that are due, in time order, handing video to
// a codec and sound to the audio output. Every atom is checked against its
// parent and every table against its atom, since movies are outside input.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Cinepak.h"

class Store;
class QTPlayer;

// One atom's payload inside the movie buffer.
struct QTAtom {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

struct SampleInfo {
    int32_t count = 0;
    int32_t mediaTime = 0;
    int32_t duration = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t description = 0;
};

class MediaHndlr {
public:
    virtual ~MediaHndlr() = default;
    virtual void SetDescription(const QTDescription&) {}
    virtual void Display(const uint8_t*, uint32_t, int32_t) {}
    virtual bool WholeChunks() { return false; }
    virtual uint32_t SizeForSamples(int32_t count) { return uint32_t(count); }
};

class VideoMediaHandler : public MediaHndlr {
public:
    explicit VideoMediaHandler(QTPlayer* player) : fPlayer(player) {}
    void SetDescription(const QTDescription& description) override;
    void Display(const uint8_t* data, uint32_t length, int32_t count) override;

private:
    QTPlayer* fPlayer;
    std::unique_ptr<VideoCodec> fCodec;
    uint32_t fType = 0;
    QTDescription fDescription;
    char fName[32] = {};
    int32_t fWidth = -1, fHeight = -1;
    uint8_t* fBits = nullptr;
    int32_t fBytesPerRow = 0, fDepth = 0;
};

class SoundMediaHandler : public MediaHndlr {
public:
    explicit SoundMediaHandler(QTPlayer* player) : fPlayer(player) {}
    void SetDescription(const QTDescription& description) override;
    void Display(const uint8_t* data, uint32_t length, int32_t count) override;
    bool WholeChunks() override { return true; }
    uint32_t SizeForSamples(int32_t count) override;

private:
    void PlayUncompressed(const uint8_t* data, uint32_t length);
    uint32_t Format() const { return fDescription.Type(); }
    int32_t Channels() const;
    int32_t SampleBits() const;
    QTPlayer* fPlayer;
    QTDescription fDescription;
};

class QTSampleTable {
public:
    explicit QTSampleTable(QTAtom stbl);
    bool IsValid() const;
    // The sample number holding media time t; t becomes its start.
    int32_t TimeToSample(int32_t* t, int32_t* duration) const;
    // 1-based chunk of a sample, its first sample, samples per chunk and
    // description index; 0 when the sample is outside the tables.
    int32_t SampleToChunk(int32_t sample, int32_t* firstSample, int32_t* perChunk, int32_t* description) const;
    bool GetSampleInfo(SampleInfo* info) const;
    bool GetChunkInfo(SampleInfo* info) const;
    QTDescription GetDescription(int32_t index) const;

private:
    uint32_t SampleSize(int32_t sample) const;
    uint32_t ChunkOffset(int32_t chunk) const;
    QTAtom fStsd, fStts, fStss, fStsc, fStsz, fStco;
    uint32_t fTimeRuns = 0, fChunkRuns = 0, fSamples = 0, fUniform = 0, fChunks = 0;
};

class QTMedia {
public:
    QTMedia(QTAtom mdia, QTPlayer* player);
    bool IsValid() const;
    int32_t TimeScale() const { return int32_t(fHeader[3]); }
    // Plays the sample at `t`; false when no sample is there.
    bool PlayAt(int32_t t, SampleInfo* info);
    bool IsSound() const { return fSound; }

private:
    void ParseMediaInfo(QTAtom minf, QTPlayer* player);
    uint32_t fHeader[6] = {};
    bool fSound = false;
    std::unique_ptr<MediaHndlr> fHandler;
    std::unique_ptr<QTSampleTable> fTable;
    int32_t fLastDescription = 0;
    QTPlayer* fPlayer = nullptr;
};

class QTTrack {
public:
    QTTrack(QTAtom trak, QTPlayer* player);
    bool IsValid() const { return fMedia && fMedia->IsValid(); }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    QTMedia* Media() const { return fMedia.get(); }

private:
    int32_t fWidth = 0, fHeight = 0;
    std::unique_ptr<QTMedia> fMedia;
};

class QTTrackPlayer {
public:
    QTTrackPlayer(QTTrack* track, int32_t movieScale);
    void SetTime(int32_t movieTime);
    int32_t NextTime() const { return fMovieTime; }
    bool Ended() const { return fEnded; }
    bool IsSound() const { return fTrack->Media()->IsSound(); }
    // Plays the next sample; answers the next movie time.
    int32_t PlaySample();

private:
    QTTrack* fTrack;
    int32_t fMediaTime = 0, fMovieTime = 0;
    int32_t fMediaScale, fMovieScale;
    bool fEnded = false;
};

class QTPlayer {
public:
    explicit QTPlayer(Store* host);
    virtual ~QTPlayer();

    virtual bool NewFrameBuffer(int32_t width, int32_t height, int32_t depth);
    virtual bool GetFrameBuffer(uint8_t** bits, int32_t* bytesPerRow, int32_t* depth);
    virtual bool DrawFrame();
    virtual void SetAudioInfo(int32_t bits, int32_t channels, int32_t rate);
    // Sound as it is decoded: 16-bit samples, the channels interleaved.
    virtual void PlayAudio(const void* data, int32_t length);
    virtual int32_t GetLength();
    virtual const void* GetData(int32_t position, int32_t length);
    virtual void ReleaseData(const void* pointer, int32_t length);
    virtual void SetRate(int32_t rate) { fRate = rate; }

    bool IsValid() const { return !fTracks.empty(); }
    void GetSize(int32_t* width, int32_t* height) const;
    int32_t GetDuration() const { return fDuration; }
    int32_t GetTimeScale() const { return fTimeScale; }
    int32_t CurrentTime() const { return fTime; }
    void SetTime(int32_t t);
    int32_t Step(bool flag = false);

private:
    void ReadMoov();
    void ParseMoov();

    Store* fHost;
    std::unique_ptr<uint8_t[]> fMovie;
    uint32_t fMovieSize = 0;
    std::vector<std::unique_ptr<QTTrack>> fTracks;
    std::vector<std::unique_ptr<QTTrackPlayer>> fTrackPlayers;
    int32_t fTimeScale = 0, fDuration = 0;
    int32_t fTime = 0;
    int32_t fRate = 0x10000;
    bool fChanged = true;
};

// Walks the children of an atom payload: stops at the end, at a zero size,
// at a size of 7 or less, or at a child running past its parent.
template <typename F>
void ForEachAtom(QTAtom parent, F&& visit)
{
    uint32_t at = 0;
    while (parent.size - at >= 8) {
        const uint8_t* p = parent.data + at;
        uint32_t size = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        if (size <= 7 || size > parent.size - at)
            return;
        uint32_t type = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
        visit(type, QTAtom{p + 8, size - 8});
        at += size;
    }
}

// Decodes one 34-byte IMA4 packet into 64 samples.
void DecodeIMA4(const uint8_t* packet, int16_t* out);
