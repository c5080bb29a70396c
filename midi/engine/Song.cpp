// The song sequencer: tracks of a standard MIDI file in memory played slice
// by slice, channel state, controllers, loop markers, mute and solo, and the
// live event queue. Track reads stay inside the song's data.
#include "EngineInternal.h"

#include <sched.h>
#include <string.h>
#include <time.h>

namespace eng {

// Plays MIDI data in time slices and turns its events into note and channel calls. AdvanceSongs
// drives a slice: it serves the live queue, steps fades and calls RunSongSlice, where RunTrack
// decodes due events and passes them to the handlers that live events use too. In prescan mode
// notes do not sound but mark bits in tPrescanUsage, which is kept per thread. Songs are published
// to the audio thread through the engine's slots, so a song must leave its slot, and WaitForSlice
// must return, before its state is torn down.
thread_local uint8* tPrescanUsage = nullptr;

namespace {

// True on a thread while it runs AdvanceSongs. A hook or a finished fade may stop a song from
// inside the slice, and waiting for that slice to end would then mean waiting for itself.
thread_local bool tInSlice = false;

// The song's queued live events are dropped: each becomes an entry of
// kind 0, due at once, which the next slice passes over (one still due
// later would hold up the entries behind it until then). With
// `releaseNotes` its note offs stay and are due at once instead, so the
// notes they end do not sound on.
void DropQueuedEvents(Engine* engine, Song* song, bool releaseNotes = false)
{
    // The same lock serves QueueLiveEvent and ServeLiveQueue, so no entry is being written or
    // played while it is changed here.
    while (engine->queueLock.test_and_set(std::memory_order_acquire))
        sched_yield();
    const uint32 now = engine->clock.load();
    // Goes over the whole ring, including entries already played; changing those does no harm, as
    // they are overwritten before they are read again.
    for (int i = 0; i < kLiveQueueSize; i++) {
        LiveEvent& e = engine->queue[i];
        if (e.song != song)
            continue;
        // A note on with velocity 0 counts as a note off, as it does in HandleNoteOn.
        const bool noteOff = e.kind == 0x80 || (e.kind == 0x90 && (e.data2 & 0x7F) == 0);
        if (!releaseNotes || !noteOff)
            e.kind = 0;
        // The signed difference stays right when the clock wraps: due 0x10 with now 0xFFFFFFF0
        // gives 32, which is still to come.
        if (int32(e.due - now) > 0)
            e.due = now;
    }
    engine->queueLock.clear(std::memory_order_release);
}

// Waits until the audio thread has left the slice it may be in, so a song
// taken out of its slot is no longer touched there.
void WaitForSlice()
{
    Engine* engine = gEngine;
    if (engine == nullptr || tInSlice)
        return;
    // The count of tries bounds the wait, so a stalled audio thread cannot hang the caller.
    for (int i = 0; engine->busy.load() > 0 && i < 200000; i++)
        sched_yield();
}

// Reads bytes straight through the track's own position, so progress is kept between slices
// without copying back. The end is exclusive and position never passes it here, which the
// subtraction in Skip depends on.
struct TrackReader {
    const uint8* data;
    uint32 end;
    Track& track;

    bool Byte(uint8* b)
    {
        if (track.position >= end)
            return false;
        *b = data[track.position++];
        return true;
    }
    // A variable-length number: at most four bytes, the last without its
    // top bit. A longer one is no number: the track is corrupt there.
    bool Number(uint32* value)
    {
        // Seven bits come from each byte, highest first: 0x81 0x48 gives 1 * 128 + 72 = 200. Four
        // bytes reach 0x0FFFFFFF at most.
        uint32 v = 0;
        for (int i = 0; i < 4; i++) {
            uint8 b;
            if (!Byte(&b))
                return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *value = v;
                return true;
            }
        }
        return false;
    }
    bool Skip(uint32 n)
    {
        if (n > end - track.position)
            return false;
        track.position += n;
        return true;
    }
};

// Decides whether an event is ignored. Mutes are tested before solos, so a muted channel stays
// silent even when soloed. Live events carry track -1, which skips the track tests and leaves the
// channel tests in force.
bool Dropped(const Song* song, int16 channel, int16 track)
{
    if (song->channelMute & (1u << channel))
        return true;
    if (track >= 0 && track < kMaxTracks && BitTest(song->trackMute, uint32(track)))
        return true;
    if (song->channelSolo != 0 && !(song->channelSolo & (1u << channel)))
        return true;
    if (track >= 0 && track < kMaxTracks) {
        // One solo bit anywhere in the set puts solo in force, and then tracks without their own
        // bit are dropped.
        bool anySolo = false;
        for (int i = 0; i < 9; i++)
            anySolo |= song->trackSolo[i] != 0;
        if (anySolo && !BitTest(song->trackSolo, uint32(track)))
            return true;
    }
    return false;
}

// Releases, records or starts a note, depending on velocity and mode. The instrument is chosen by
// the note as written, because on a percussion channel the note selects the instrument;
// transposition changes just the key that is played.
void HandleNoteOn(Song* song, int16 channel, int16 track, int16 note, int16 velocity)
{
    if (velocity == 0) {
        int16 n = note;
        if (song->transposeChannels & (1u << channel))
            n = int16(n + song->transposition);
        if (song->mode == kModePlay)
            NoteRelease(song, SelectInstrument(song, channel, note), channel, n, track);
        return;
    }
    if (song->mode == kModePrescan) {
        Engine* engine = gEngine;
        const ChannelState& cs = song->channels[channel];
        (void)engine;
        // While programs are followed, a note is recorded only once its channel has a
        // prescanProgram. HandleProgram sets it at the first program change, and for channel 9
        // ResetChannels sets it to 0 when percussionProgram is -1.
        if (tPrescanUsage != nullptr && (!song->followPrograms || cs.prescanProgram >= 0)) {
            int16 inst = SelectInstrument(song, channel, note);
            int16 n = note;
            if (song->transposeChannels & (1u << channel))
                n = int16(n + song->transposition);
            // Each instrument has 128 bits, one per key: instrument 2 with key 60 sets bit 316.
            if (inst >= 0 && inst < kInstrumentCount && n >= 0 && n < 128)
                BitSet(tPrescanUsage, uint32(inst) * 128 + uint32(n));
        }
        return;
    }
    if (song->mode != kModePlay)
        return;
    int16 n = note;
    if (song->transposeChannels & (1u << channel))
        n = int16(n + song->transposition);
    // Transposition can move a note off the keyboard; such a note is not played instead of being
    // folded back.
    if (n < 0 || n > 127)
        return;
    NoteStart(song, SelectInstrument(song, channel, note), channel, track, n, velocity);
}

// Has to map note and instrument exactly as HandleNoteOn does, or the release would look for
// another key than the one started. Change both together.
void HandleNoteOff(Song* song, int16 channel, int16 track, int16 note)
{
    if (song->mode != kModePlay)
        return;
    int16 n = note;
    if (song->transposeChannels & (1u << channel))
        n = int16(n + song->transposition);
    NoteRelease(song, SelectInstrument(song, channel, note), channel, n, track);
}

// Applies a value to the selected parameter and then forgets the selection, so every data entry
// needs a selection of its own. After 101=0, 100=0, 6=12 the bend range is 12, and a 38=0 that
// follows finds no selection and changes nothing.
void ApplyDataEntry(Song* song, int16 channel, int16 value)
{
    ChannelState& c = song->channels[channel];
    if (c.selectorMode == 2 && c.rpnMsb == 0 && c.rpnLsb == 0) {
        c.bendRange = value;
    } else if (c.selectorMode == 1 && c.nrpnMsb == 4 && c.nrpnLsb == 0) {
        song->velocityCurve = int16(value > 4 ? 4 : value);
    } else if (c.selectorMode == 1 && c.nrpnMsb == 5 && c.nrpnLsb == 0) {
        c.bankMode = uint8(value > 3 ? 3 : value);
    }
    c.selectorMode = 0;
    c.rpnMsb = c.rpnLsb = c.nrpnMsb = c.nrpnLsb = 255;
}

// Shared by ResetChannels and controller 121. Volume, expression, pan, reverb depth and program
// are left as they are. The value 255 marks an empty selector, since a MIDI data byte ends at 127.
void ResetControllers(ChannelState& c)
{
    c.bank = 0;
    c.selectorMode = 0;
    c.rpnMsb = c.rpnLsb = c.nrpnMsb = c.nrpnLsb = 255;
    c.sustain = false;
    c.bankMode = 0;
    c.bendRange = 2;
    c.pitchBend = 0;
    c.modulation = 0;
}

void HandleMarker(Song* song, const uint8* text, uint32 length, bool* restart)
{
    // The text in the song has no final zero, so it is copied; the limit on length leaves room for
    // the zero in the buffer.
    if (song->mode != kModePlay || length >= 255)
        return;
    char buffer[256];
    memcpy(buffer, text, length);
    buffer[length] = 0;
    if (length >= 9 && CompareNoCase(buffer, "loopstart", 9) == 0) {
        // The first loop start counts and later ones are ignored, so loops do not nest.
        if (song->loopStartSeen)
            return;
        song->loopStartSeen = true;
        // The state is saved once the marker's track has read its next
        // delta, so a restore resumes at an event.
        song->loopSavePending = true;
        // A count of 255 repeats without end, because a loop end lowers just the counts from 1 to
        // 99.
        song->markerCounter = 255;
        if (length >= 10 && buffer[9] == '=') {
            int32 n = TextToNumber(buffer + 10, length - 10);
            song->markerCounter = int16(n > 255 ? 255 : n);
        }
    } else if (length >= 7 && CompareNoCase(buffer, "loopend", 7) == 0) {
        if (!song->loopStartSeen)
            return;
        // With a count of 3, the loop ends lower it to 2, 1 and 0. The first two restart and the
        // third goes on, so the section is heard three times.
        if (song->markerCounter >= 1 && song->markerCounter <= 99)
            song->markerCounter--;
        if (song->markerCounter != 0)
            *restart = true;
    }
}

// Takes every track back to the saved point, including tracks that have ended since. Programs,
// controllers and tempo are not restored and carry over from the end of the loop.
void RestoreLoopStart(Song* song)
{
    for (int t = 0; t < song->trackCount; t++) {
        song->tracks[t].position = song->savedPosition[t];
        song->tracks[t].timeToNext = song->savedTime[t];
        song->tracks[t].status = song->savedStatus[t];
        song->tracks[t].runningStatus = song->savedRunning[t];
    }
    song->position = song->savedSongPosition;
    song->elapsed = song->savedElapsed;
}

// Runs the due events of one track; false when it asks for the loop restart.
bool RunTrack(Song* song, int16 t, bool* restart)
{
    Track& tr = song->tracks[t];
    uint32 end = tr.start + tr.length;
    if (end > song->midiSize)
        end = song->midiSize;
    TrackReader r{song->midiData, end, tr};
    // Status 70 marks a track whose first delta has not been read, 82 a running one and 0 one that
    // has ended.
    if (tr.status == 70) {
        tr.status = 82;
        uint32 delta;
        if (!r.Number(&delta)) {
            tr.status = 0;
            return true;
        }
        // Times are counted in 1/64 ticks with 16 fraction bits, the unit of ticksPerSlice. A
        // first delta of 0 leaves the time at 0, and the loop below needs it negative, so that
        // event plays in the next slice.
        tr.timeToNext = int64(delta) * 64 * 65536;
    } else {
        tr.timeToNext -= int64(song->ticksPerSlice);
    }
    // Plays every event that is due. The time left below zero is kept and the next delta is added
    // to it, so lateness within a slice does not build up into drift.
    while (tr.timeToNext < 0 && tr.status != 0) {
        uint8 b;
        if (!r.Byte(&b)) {
            tr.status = 0;
            break;
        }
        uint8 status = tr.runningStatus;
        uint8 data1 = 0;
        bool haveData1 = false;
        if (b & 0x80) {
            status = b;
            // Running status: channel messages are remembered, bytes from 0xF0 up are not. After
            // 90 3C 40, the bytes 3E 40 following the next delta are another note on for channel
            // 0.
            if (b < 0xF0)
                tr.runningStatus = b;
        } else {
            data1 = b;
            haveData1 = true;
        }
        if (status < 0x80) {
            // Data without any status: the track is corrupt.
            tr.status = 0;
            break;
        }
        uint8 kind = status & 0xF0;
        int16 ch = status & 0x0F;
        bool ok = true;
        // Yields the first data byte, which under running status has already been read in place of
        // a status byte.
        auto data = [&](uint8* v) {
            if (haveData1) {
                *v = data1;
                haveData1 = false;
                return true;
            }
            return r.Byte(v);
        };
        if (status == 0xFF) {
            uint8 type;
            uint32 length;
            if (!r.Byte(&type) || !r.Number(&length) || length > end - tr.position) {
                tr.status = 0;
                break;
            }
            const uint8* body = song->midiData + tr.position;
            // The position moves past the body before the event is handled, so an event type
            // unknown here is skipped correctly.
            tr.position += length;
            if (type == 0x51 && length >= 3) {
                // The tempo is three bytes, highest first, in microseconds per quarter note: 07 A1
                // 20 is 500000.
                int32 tempo = int32((uint32(body[0]) << 16) | (uint32(body[1]) << 8) | body[2]);
                SetSongTempo(song, tempo);
            } else if (type == 0x2F) {
                tr.status = 0;
                break;
            } else if (type == 0x06) {
                HandleMarker(song, body, length, restart);
                // Returns without reading the next delta, since RestoreLoopStart replaces the
                // track's position and time.
                if (*restart)
                    return false;
            } else if (type == 0x7F && length >= 3 && body[0] == 0x00 && body[1] == 0x01 && body[2] == 0x0D) {
                if (song->mode == kModePrescan)
                    HandleEmbeddedResources(song, body + 3, length - 3);
            }
        } else if (status == 0xF0 || status == 0xF7) {
            uint32 length;
            if (!r.Number(&length) || !r.Skip(length)) {
                tr.status = 0;
                break;
            }
        } else if (status > 0xF0) {
            // System common or real-time bytes do not belong in a file: skip.
        } else {
            uint8 d1 = 0, d2 = 0;
            switch (kind) {
            case 0x80:
            case 0x90:
            case 0xA0:
            case 0xB0:
            case 0xE0:
                ok = data(&d1) && r.Byte(&d2);
                break;
            default:
                ok = data(&d1);
                break;
            }
            if (!ok) {
                tr.status = 0;
                break;
            }
            // The test comes after the data bytes are read, so a muted track stays in step with
            // its stream. Note offs are dropped too, which is why muting has to release the
            // sounding notes itself.
            if (!Dropped(song, ch, t)) {
                switch (kind) {
                case 0x90:
                    HandleNoteOn(song, ch, t, d1 & 0x7F, d2 & 0x7F);
                    break;
                case 0x80:
                    HandleNoteOff(song, ch, t, d1 & 0x7F);
                    break;
                case 0xB0:
                    HandleController(song, ch, t, d1 & 0x7F, d2 & 0x7F);
                    break;
                case 0xC0:
                    HandleProgram(song, ch, d1 & 0x7F);
                    break;
                case 0xE0:
                    HandlePitchBend(song, ch, d1 & 0x7F, d2 & 0x7F);
                    break;
                // Key pressure and channel pressure end up here: their bytes are consumed and have
                // no effect.
                default:
                    break;
                }
            }
        }
        uint32 delta;
        bool more = r.Number(&delta);
        if (more)
            tr.timeToNext += int64(delta) * 64 * 65536;
        else
            tr.status = 0;
        // The marker set this flag during the event just handled, so the saved position lies after
        // the marker and its delta. The state of the other tracks is stored along with it.
        if (song->loopSavePending) {
            song->loopSavePending = false;
            for (int k = 0; k < song->trackCount; k++) {
                song->savedPosition[k] = song->tracks[k].position;
                song->savedTime[k] = song->tracks[k].timeToNext;
                song->savedStatus[k] = song->tracks[k].status;
                song->savedRunning[k] = song->tracks[k].runningStatus;
            }
            song->savedSongPosition = song->position;
            song->savedElapsed = song->elapsed;
        }
        if (!more)
            break;
    }
    return true;
}

}  // namespace

// Allocates a song and sets the fields whose default is not zero; the others must come zeroed from
// EngNewPtr. The song is in no slot until StartSong.
Song* NewSong()
{
    Song* song = (Song*)EngNewPtr(sizeof(Song));
    if (song == nullptr)
        return nullptr;
    for (int i = 0; i < kInstrumentCount; i++)
        song->remap[i] = -1;
    for (int c = 0; c < kChannelCount; c++) {
        song->channels[c].prescanProgram = -1;
        song->channels[c].prescanBank = 0;
    }
    song->volume = 127;
    song->tempoFactor = 65536;
    song->tempo = 495417;
    song->division = 60;
    song->durationTicks = -1;
    song->durationMicroseconds = -1;
    song->markerCounter = 255;
    song->reverbType = 1;
    song->maxSynthVoices = 8;
    song->mixLevel = 4;
    // Seventeen channel bits with bit 9 cleared, 0x1FDFF. Channel 9 is left out because its notes
    // pick percussion instruments, and transposing them would change which one sounds.
    song->transposeChannels = 0x1FFFF & ~(1u << 9);
    song->followPrograms = true;
    song->percussionProgram = -1;
    return song;
}

// Removes every reference to the song before its memory goes: the slots, the current song, the
// voices and the queue entries. The wait comes after the slots are cleared, so no later slice can
// pick the song up. The end hook is not called.
void FreeSong(Song* song, bool freeData)
{
    if (song == nullptr)
        return;
    Engine* engine = gEngine;
    if (engine != nullptr) {
        for (int i = 0; i < kSongSlots; i++) {
            if (__atomic_load_n(&engine->songs[i], __ATOMIC_SEQ_CST) == song)
                __atomic_store_n(&engine->songs[i], nullptr, __ATOMIC_SEQ_CST);
        }
        WaitForSlice();
        if (engine->current == song)
            engine->current = nullptr;
        for (int i = 0; i < kVoiceCount; i++) {
            if (engine->voices[i].song == song)
                FreeVoice(&engine->voices[i]);
        }
        // The entries keep their song pointer, but ServeLiveQueue passes over kind 0 before using
        // it.
        DropQueuedEvents(engine, song);
    }
    if ((freeData || song->ownsData) && song->midiBlock != nullptr)
        EngDisposePtr(song->midiBlock);
    EngDisposePtr(song);
}

// Derives how far a slice moves the song. It must run after a change to tempo, tempoFactor or
// division, since the sequencer reads just ticksPerSlice.
void RecomputeTickRate(Song* song)
{
    if (song->tempo <= 0)
        song->tempo = 500000;
    if (song->tempoFactor <= 0)
        song->tempoFactor = 65536;
    int32 division = song->division;
    uint64 perSlice;
    if (division < 0) {
        // SMPTE time: frames a second times ticks a frame, tempo aside.
        int32 fps = -int8(uint32(division) >> 8 & 0xFF);
        int32 tpf = division & 0xFF;
        perSlice = uint64(fps) * uint64(tpf) * 64 * kSliceMicroseconds * 65536 / 1000000;
    } else {
        // Multiplying before dividing keeps the fraction. With 480 ticks a quarter and a tempo of
        // 500000, this comes to 960 ticks a second.
        perSlice = uint64(division) * 64 * kSliceMicroseconds * 65536 / uint64(song->tempo);
    }
    // The factor has 16 fraction bits: 65536 is normal speed and 131072 doubles it.
    song->ticksPerSlice = perSlice * uint64(song->tempoFactor) / 65536;
}

void SetSongTempo(Song* song, int32 microsecondsPerQuarter)
{
    // A tempo of 0 would stop time: it is ignored.
    if (microsecondsPerQuarter <= 0)
        return;
    song->tempo = microsecondsPerQuarter;
    RecomputeTickRate(song);
}

// Puts channels and clock at their state for the start of a song. StartSong calls it for songs
// without MIDI data, SetupTracks for the others, which then replaces the division set here with
// the file's.
void ResetChannels(Song* song)
{
    for (int c = 0; c < kChannelCount; c++) {
        ChannelState& cs = song->channels[c];
        ResetControllers(cs);
        cs.volume = 127;
        cs.expression = 0;
        cs.reverbDepth = 14;
        cs.pan = 0;
        cs.program = int16(c == 9 ? 0 : c);
        // What the prescan found is in force from the start, so notes ahead of the first program
        // change already have the right program and bank.
        if (cs.prescanProgram >= 0) {
            cs.program = cs.prescanProgram;
            cs.bank = cs.prescanBank;
        }
    }
    if (gEngine != nullptr && gEngine->stereoSamplesLoaded) {
        for (int c = 0; c < kChannelCount; c++)
            song->channels[c].pan = 0;
    }
    if (song->percussionProgram == -1) {
        song->channels[9].program = 0;
        song->channels[9].bank = 0;
        song->channels[9].prescanProgram = 0;
    } else if (song->percussionProgram > 0) {
        song->channels[9].program = song->percussionProgram;
    }
    if (song->tempoFactor == 0)
        song->tempoFactor = 65536;
    song->tempo = 495417;
    song->division = 60;
    song->position = 0;
    song->positionFraction = 0;
    song->elapsed = 0;
    RecomputeTickRate(song);
}

// Checks the header and finds the tracks. The track count stays 0 until everything has passed, so
// after a failure there is nothing to play. It also rewinds a song that loops as a whole.
int32 SetupTracks(Song* song)
{
    ResetChannels(song);
    for (int t = 0; t < kMaxTracks; t++)
        memset(&song->tracks[t], 0, sizeof(Track));
    song->trackCount = 0;
    const uint8* d = song->midiData;
    uint32 size = song->midiSize;
    if (d == nullptr)
        return kEngBadMidi;
    uint32 h = 0;
    bool found = false;
    // The header may come after other data, up to 3000 bytes in. Its 14 bytes must fit the song,
    // which covers the reads below.
    for (; h < 3000 && h + 14 <= size; h++) {
        if (memcmp(d + h, "MThd", 4) == 0) {
            found = true;
            break;
        }
    }
    if (!found)
        return kEngBadMidi;
    uint32 headerLength = ReadBE32(d + h + 4);
    uint16 format = ReadBE16(d + h + 8);
    uint16 tracks = ReadBE16(d + h + 10);
    int16 division = int16(ReadBE16(d + h + 12));
    if (format > 1)
        return kEngBadMidi;
    // A division of 0, or SMPTE time with 0 frames or ticks, has no time base.
    if (division == 0 || (division < 0 && ((-int8(uint8(uint16(division) >> 8))) == 0 || (division & 0xFF) == 0)))
        return kEngBadMidi;
    song->division = division;
    RecomputeTickRate(song);
    uint32 p = h + 8;
    if (headerLength >= 6 && headerLength < size)
        p = h + 8 + headerLength;
    found = false;
    uint32 from = h + 8;
    for (uint32 q = from; q < from + 3000 && q + 8 <= size; q++) {
        if (memcmp(d + q, "MTrk", 4) == 0) {
            p = q;
            found = true;
            break;
        }
    }
    if (!found)
        return kEngBadMidi;
    int count = 0;
    // Track chunks must follow one another directly; another kind of chunk ends the list.
    while (count < kMaxTracks && p + 8 <= size && memcmp(d + p, "MTrk", 4) == 0) {
        uint32 length = ReadBE32(d + p + 4);
        uint32 start = p + 8;
        // A track cut off by the end of the data is shortened to what is there, which also keeps p
        // within the song.
        if (length > size - start)
            length = size - start;
        Track& tr = song->tracks[count++];
        tr.length = length;
        tr.start = start;
        tr.position = start;
        tr.timeToNext = 0;
        tr.status = 70;
        p = start + length;
    }
    // The number found must equal the header's. A file with more than kMaxTracks tracks fails
    // here, since the loop stops at that limit.
    if (count != tracks)
        return kEngBadMidi;
    song->trackCount = int16(count);
    return kEngOk;
}

// Moves one song on by a slice: first its clock, then its tracks, then the hooks and the end of
// the song. In prescan mode it stops after the tracks.
void RunSongSlice(Song* song)
{
    song->positionFraction += song->ticksPerSlice;
    // The whole part goes to the position and the fraction is carried over: a step of 2.5 adds 2,
    // then 3.
    song->position += int64(song->positionFraction >> 16);
    song->positionFraction &= 0xFFFF;
    song->elapsed += kSliceMicroseconds;
    bool active = false;
    bool restarted = false;
    for (int16 t = 0; t < song->trackCount; t++) {
        Track& tr = song->tracks[t];
        // Position 0 also means a stopped track, since a real one starts behind its chunk header.
        if (tr.position == 0 || tr.status == 0)
            continue;
        active = true;
        bool restart = false;
        if (!RunTrack(song, t, &restart) && restart && !restarted) {
            // One loop restart a slice: an empty loop section cannot spin.
            restarted = true;
            RestoreLoopStart(song);
            // The loop's increment brings this back to track 0, so all tracks run again from the
            // restored point.
            t = -1;
        }
    }
    song->trackActive = active;
    if (song->mode != kModePlay)
        return;
    if (song->positionHook != nullptr)
        song->positionHook(song, uint32(song->elapsed), uint32(song->position));
    // A track that ends during this slice still counted as active above, so the end of the song is
    // noticed one slice later.
    if (!active && !song->ended) {
        if (song->loop) {
            SetupTracks(song);
            song->loopCounter++;
            // The counter runs from 0 to loopMaximum and starts over: with a maximum of 2 it goes
            // 0, 1, 2, 0. Controllers 86 and 87 compare with it.
            if (song->loopCounter > song->loopMaximum)
                song->loopCounter = 0;
        } else {
            // Notes the file never ended (a cut file, a lost note off) do
            // not sound on after the song.
            ReleaseHeldNotes(song);
            // The hook is taken out before the call, so it runs once and may install another.
            // Nothing in this function reads the song after it.
            void (*hook)(Song*) = song->endHook;
            song->endHook = nullptr;
            song->ended = true;
            if (hook != nullptr)
                hook(song);
        }
    }
}

// Maps channel, bank and program or note to an instrument number. Numbers lie in blocks of 128,
// two for each bank: the even block is indexed by program and the odd one, on channel 9, by note.
// Program 40 in bank 1 gives 296.
int16 SelectInstrument(const Song* song, int16 channel, int16 note)
{
    const ChannelState& c = song->channels[channel];
    // A positive percussionProgram gives channel 9 one program for all its notes. At 0 or above,
    // the other channels ignore their bank.
    if (song->percussionProgram >= 0 && channel == 9 && song->percussionProgram > 0)
        return c.program;
    if (song->percussionProgram >= 0 && channel != 9)
        return c.program;
    int16 bank = c.bank;
    switch (c.bankMode) {
    case 0:
        if (channel == 9) {
            int b = 2 * bank + 1;
            // Note 38 gives 166 in bank 0 and 678 in bank 2. Bank 3 has no such block and falls
            // back to that of bank 0.
            return b <= 5 ? int16(note + 128 * b) : int16(note + 128);
        }
        return bank <= 2 ? int16(c.program + 256 * bank) : c.program;
    case 1:
        // Bank mode 1 takes the odd block by program, mode 2 takes it by note on any channel, and
        // mode 3 uses the even block even on channel 9.
        return int16(c.program + 128 * (2 * bank + 1));
    case 2:
        return int16(note + 128 * (2 * bank + 1));
    case 3:
        return bank <= 2 ? int16(c.program + 256 * bank) : c.program;
    default:
        return 0;
    }
}

// Stores controller values in the channel, and while playing passes the change on to sounding
// voices. A prescan keeps the state without the updates, so its instrument choice still follows
// bank changes. Live events come with track -1.
void HandleController(Song* song, int16 channel, int16 track, int16 number, int16 value)
{
    ChannelState& c = song->channels[channel];
    bool play = song->mode == kModePlay;
    switch (number) {
    case 0:
        c.bank = value > 3 ? 0 : value;
        break;
    case 1:
        c.modulation = value;
        if (play)
            UpdateChannelModulation(song, channel);
        break;
    case 6:
    case 38:
        ApplyDataEntry(song, channel, value);
        break;
    case 7:
        c.volume = value;
        if (play)
            UpdateChannelVolume(song, channel);
        break;
    case 10:
        c.pan = PanTable(value);
        if (play)
            UpdateChannelPan(song, channel);
        break;
    case 11:
        c.expression = value;
        if (play)
            UpdateChannelVolume(song, channel);
        break;
    case 64:
        c.sustain = value >= 64;
        if (play)
            UpdateChannelSustain(song, channel);
        break;
    case 90:
        // Maps the value to types 1 to 6, so 7 selects type 2. The setting belongs to the engine
        // and reaches other songs as well.
        if (play)
            EngineSetReverbType(int16(value % 6 + 1));
        break;
    case 91:
        c.reverbDepth = value;
        if (play)
            UpdateChannelReverb(song, channel);
        break;
    case 96:
    case 97: {
        bool nrpn = c.selectorMode == 1;
        if (c.selectorMode == 0)
            break;
        int32 n = nrpn ? c.nrpnMsb * 128 + c.nrpnLsb : c.rpnMsb * 128 + c.rpnLsb;
        n += number == 96 ? value : -value;
        if (n < 0)
            n = 0;
        if (n > 16383)
            n = 16383;
        if (nrpn) {
            c.nrpnMsb = uint8(n >> 7);
            c.nrpnLsb = uint8(n & 127);
        } else {
            c.rpnMsb = uint8(n >> 7);
            c.rpnLsb = uint8(n & 127);
        }
        ApplyDataEntry(song, channel, value);
        break;
    }
    case 98:
        c.nrpnLsb = uint8(value);
        c.selectorMode = 1;
        break;
    case 99:
        c.nrpnMsb = uint8(value);
        c.selectorMode = 1;
        break;
    case 100:
        c.rpnLsb = uint8(value);
        c.selectorMode = 2;
        break;
    case 101:
        c.rpnMsb = uint8(value);
        c.selectorMode = 2;
        break;
    case 121:
        ResetControllers(c);
        if (play) {
            UpdateChannelSustain(song, channel);
            UpdateChannelPitchBend(song, channel);
            UpdateChannelModulation(song, channel);
        }
        break;
    case 123:
        if (song->mode != kModePrescan)
            ReleaseSongNotes(song);
        break;
    case 85:
        if (play) {
            // A value of 0 turns looping off; otherwise the song repeats and the value becomes the
            // highest loop count.
            song->loop = value != 0;
            song->loopMaximum = value;
        }
        break;
    case 86:
    case 87:
        // Controller 86 with value 1 mutes its track on the second pass, when loopCounter is 1.
        // Live events have no track to act on.
        if (play && track >= 0 && song->loopCounter == value) {
            MuteTrack(song, track, number == 86);
        }
        break;
    default:
        break;
    }
    // The hook runs after the state has changed, on the thread that runs the slice.
    if (play && gEngine != nullptr && number < 128 && gEngine->hooks[number] != nullptr)
        gEngine->hooks[number](channel, number, value);
}

void HandleProgram(Song* song, int16 channel, int16 program)
{
    ChannelState& c = song->channels[channel];
    // The prescan keeps the first program of a channel with the bank in force at that moment;
    // ResetChannels uses the pair when play starts.
    if (song->mode == kModePrescan && c.prescanProgram < 0 && channel != 9) {
        c.prescanProgram = program;
        c.prescanBank = c.bank;
    }
    if (!song->followPrograms)
        return;
    if (channel == 9 && song->percussionProgram > 0)
        return;
    c.program = program;
}

void HandlePitchBend(Song* song, int16 channel, int16 lsb, int16 msb)
{
    if (song->mode == kModePrescan)
        return;
    ChannelState& c = song->channels[channel];
    if (channel == 9 && song->percussionProgram < 0 && c.bankMode == 0)
        return;
    // The result is in 1/256 semitones. With a range of 2 and bytes 0 and 96, the bend is 4096
    // above the centre and gives 256, one semitone.
    c.pitchBend = c.bendRange * 256 * (msb * 128 + lsb - 8192) / 8192;
    if (song->mode == kModePlay)
        UpdateChannelPitchBend(song, channel);
}

// Starts a song, or restarts it in the slot it already has. Mutes, solos and loop state from an
// earlier run are cleared. On a failure the song is in no slot.
int32 StartSong(Song* song)
{
    Engine* engine = gEngine;
    if (engine == nullptr || song == nullptr)
        return kEngNoSong;
    int slot = -1;
    for (int i = 0; i < kSongSlots; i++) {
        if (engine->songs[i] == song) {
            slot = i;
            // A running song is taken out first, so that the audio thread does not play it while
            // its tracks are rebuilt.
            __atomic_store_n(&engine->songs[i], nullptr, __ATOMIC_SEQ_CST);
            WaitForSlice();
            ReleaseSongNotes(song);
            break;
        }
    }
    if (slot < 0) {
        for (int i = 0; i < kSongSlots; i++) {
            if (engine->songs[i] == nullptr) {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0)
        return kEngTooManySongs;
    song->paused = false;
    song->mode = kModePlay;
    song->ended = false;
    int32 code = kEngOk;
    if (song->midiData != nullptr) {
        code = SetupTracks(song);
        if (code != kEngOk)
            return code;
    } else {
        ResetChannels(song);
    }
    EngineSetVoiceLimits(song->maxSynthVoices, song->mixLevel, song->maxSampleVoices);
    song->loopCounter = 0;
    song->loopMaximum = 0;
    memset(song->trackMute, 0, sizeof(song->trackMute));
    memset(song->trackSolo, 0, sizeof(song->trackSolo));
    song->loopStartSeen = false;
    song->loopSavePending = false;
    song->markerCounter = 255;
    song->channelMute = 0;
    song->channelSolo = 0;
    song->transposeChannels = 0x1FFFF & ~(1u << 9);
    song->velocityCurve = 0;
    EngineSetReverbType(song->reverbType);
    // Published last: from here on a slice may use the song, so its state must be complete.
    __atomic_store_n(&engine->songs[slot], song, __ATOMIC_SEQ_CST);
    return kEngOk;
}

void RetireSongVoices(Song* song)
{
    Engine* engine = gEngine;
    if (engine == nullptr || song == nullptr)
        return;
    engine->retiring.store(song);
    WaitForSlice();
    for (int i = 0; i < kVoiceCount; i++) {
        if (engine->voices[i].song == song)
            FreeVoice(&engine->voices[i]);
    }
    engine->retiring.store(nullptr);
}

// Stops one song, or every song in a slot when given null, and then calls its end hook. Removal
// and waiting come first, so the audio thread no longer starts notes after the release below.
void StopSong(Song* song)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return;
    if (song == nullptr) {
        for (int i = 0; i < kSongSlots; i++) {
            Song* s = engine->songs[i];
            if (s != nullptr)
                StopSong(s);
        }
        return;
    }
    for (int i = 0; i < kSongSlots; i++) {
        if (engine->songs[i] == song)
            __atomic_store_n(&engine->songs[i], nullptr, __ATOMIC_SEQ_CST);
    }
    WaitForSlice();
    // Its live events not yet due go too: served later, they would sound
    // on the stopped song (another song's slice serves the queue, or this
    // one's when it starts again), notes that nothing releases.
    DropQueuedEvents(engine, song);
    ReleaseSongNotes(song);
    if (engine->current == song)
        engine->current = nullptr;
    for (int t = 0; t < kMaxTracks; t++) {
        // RunSongSlice skips tracks with position 0, so the song cannot go on until SetupTracks
        // has run again.
        song->tracks[t].position = 0;
        song->tracks[t].status = 0;
    }
    void (*hook)(Song*) = song->endHook;
    song->endHook = nullptr;
    if (hook != nullptr)
        hook(song);
}

void MuteTrack(Song* song, int16 track, bool mute)
{
    if (track < 0 || track >= kMaxTracks)
        return;
    if (mute) {
        BitSet(song->trackMute, uint32(track));
        // From now on the track's note offs are dropped, so its sounding notes have to be released
        // here.
        ReleaseTrackNotes(song, track);
    } else {
        BitClear(song->trackMute, uint32(track));
    }
}

void SoloTrack(Song* song, int16 track, bool solo)
{
    if (track < 0 || track >= kMaxTracks)
        return;
    if (solo)
        BitSet(song->trackSolo, uint32(track));
    else
        BitClear(song->trackSolo, uint32(track));
    // Tracks without a solo bit lose their note offs just as muted ones do, so their notes are
    // released now.
    for (int16 t = 0; t < kMaxTracks; t++) {
        if (!BitTest(song->trackSolo, uint32(t)))
            ReleaseTrackNotes(song, t);
    }
}

void MuteChannel(Song* song, int16 channel, bool mute)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    if (mute) {
        song->channelMute |= 1u << channel;
        ReleaseChannelNotes(song, channel);
    } else {
        song->channelMute &= ~(1u << channel);
    }
}

void SoloChannel(Song* song, int16 channel, bool solo)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    if (solo)
        song->channelSolo |= 1u << channel;
    else
        song->channelSolo &= ~(1u << channel);
    for (int16 c = 0; c < kChannelCount; c++) {
        if (!(song->channelSolo & (1u << c)))
            ReleaseChannelNotes(song, c);
    }
}

// Moves the volume by one step per slice. The level has 16 fraction bits and the step is
// subtracted, so a negative step fades in. From 127 with a step of 0x8000, the volume goes 126,
// 126, 125.
static void FadeStep(Song* song)
{
    if (song->fadeStep == 0)
        return;
    song->fadeLevel -= song->fadeStep;
    int32 level = song->fadeLevel >> 16;
    bool done = false;
    if (level <= song->fadeLower) {
        level = song->fadeLower;
        done = true;
    } else if (level >= song->fadeUpper) {
        level = song->fadeUpper;
        done = true;
    }
    song->volume = int16(level);
    UpdateSongVolume(song);
    if (done) {
        // The step is cleared before a possible stop, so the fade is over whatever the end hook
        // does.
        song->fadeStep = 0;
        if (song->fadeStops)
            StopSong(song);
    }
}

void AdvanceSongs(Engine* engine)
{
    if (engine->sequencerPaused)
        return;
    bool prev = tInSlice;
    tInSlice = true;
    bool served = false;
    for (int i = 0; i < kSongSlots; i++) {
        Song* song = __atomic_load_n(&engine->songs[i], __ATOMIC_SEQ_CST);
        if (song == nullptr || song->mode != kModePlay)
            continue;
        engine->current = song;
        // Live events are served once a slice, by the first song in play mode, and before the
        // pause test, so a paused song still lets them through. The current song is set first
        // because events without a song of their own go to it.
        if (!served) {
            ServeLiveQueue(engine);
            served = true;
        }
        if (song->paused)
            continue;
        FadeStep(song);
        // The fade may just have stopped the song, so the slot is checked again before the tracks
        // run.
        if (song->midiData != nullptr && engine->songs[i] == song) {
            RunSongSlice(song);
            engine->songAdvanced = true;
        }
    }
    tInSlice = prev;
}

// Adds an event to the ring and returns false if no place came free. The lock keeps writers apart;
// the two counters run on without being reduced, so their difference is the number of waiting
// entries.
bool QueueLiveEvent(Song* song, uint32 due, uint8 channel, uint8 kind, uint8 data1, uint8 data2)
{
    Engine* engine = gEngine;
    if (engine == nullptr)
        return false;
    for (int attempt = 0;; attempt++) {
        while (engine->queueLock.test_and_set(std::memory_order_acquire))
            sched_yield();
        uint32 w = engine->queueWrite.load(std::memory_order_relaxed);
        uint32 r = engine->queueRead.load(std::memory_order_acquire);
        if (w - r < kLiveQueueSize) {
            LiveEvent& e = engine->queue[w % kLiveQueueSize];
            e.song = song;
            e.due = due;
            e.channel = channel;
            e.kind = kind;
            e.data1 = data1;
            e.data2 = data2;
            // Released after the fields are filled in, so a reader that sees the new count also
            // sees the whole entry.
            engine->queueWrite.store(w + 1, std::memory_order_release);
            engine->queueLock.clear(std::memory_order_release);
            return true;
        }
        engine->queueLock.clear(std::memory_order_release);
        // Full: unread entries are never overwritten. Wait for the audio
        // thread to drain some, a little while.
        if (attempt >= 100 || tInSlice)
            return false;
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, nullptr);
    }
}

void DropQueuedLiveEvents(Song* song)
{
    Engine* engine = gEngine;
    if (engine != nullptr && song != nullptr)
        DropQueuedEvents(engine, song, true);
}

void ServeLiveQueue(Engine* engine)
{
    // The audio thread tries the lock once and never waits for it; events left over are played in
    // the next slice.
    if (engine->queueLock.test_and_set(std::memory_order_acquire))
        return;  // a writer is busy: next slice
    // Looks ahead to the end of this slice, so an event due within it plays now and not a slice
    // late.
    uint32 now = engine->clock.load() + kSliceMicroseconds;
    uint32 r = engine->queueRead.load(std::memory_order_relaxed);
    uint32 w = engine->queueWrite.load(std::memory_order_acquire);
    while (r != w) {
        LiveEvent e = engine->queue[r % kLiveQueueSize];
        // Entries are taken in the order they were queued: the first one not yet due holds back
        // those behind it.
        if (int32(e.due - now) > 0)
            break;
        r++;
        Song* song = e.song != nullptr ? e.song : engine->current;
        if (song == nullptr || e.kind == 0 || e.channel > 15)
            continue;
        switch (e.kind) {
        case 0x80:
            HandleNoteOff(song, e.channel, -1, e.data1 & 0x7F);
            break;
        case 0x90:
            HandleNoteOn(song, e.channel, -1, e.data1 & 0x7F, e.data2 & 0x7F);
            break;
        case 0xB0:
            HandleController(song, e.channel, -1, e.data1 & 0x7F, e.data2 & 0x7F);
            break;
        case 0xC0:
            HandleProgram(song, e.channel, e.data1 & 0x7F);
            break;
        case 0xE0:
            HandlePitchBend(song, e.channel, e.data2 & 0x7F, e.data1 & 0x7F);
            break;
        default:
            break;
        }
    }
    // Frees the places of the entries just played, all at once, for writers waiting in
    // QueueLiveEvent.
    engine->queueRead.store(r, std::memory_order_release);
    engine->queueLock.clear(std::memory_order_release);
}

}  // namespace eng
