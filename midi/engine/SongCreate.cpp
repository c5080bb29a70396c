// Song descriptors, song creation with its prescan and instrument loading,
// resources embedded in MIDI files, and measuring or moving a song.
#include "EngineInternal.h"

#include <string.h>

using namespace eng;

namespace {

// Turns song descriptors and MIDI data into Song objects and runs songs without sound to learn
// about them. CreateSong fills a song from its descriptor, finds or borrows the MIDI data, then
// prescans it to collect the programs and notes used and load those instruments. RunSilently is
// the shared driver: the prescan runs the song itself, while measuring and moving run a throwaway
// copy. Instruments are counted in the engine, and a non-null entry in a song's instruments table
// stands for one use that the song must give back.
constexpr uint32 kTypeMidi1 = FourCC("Midi");
constexpr uint32 kTypeMidi2 = FourCC("MIDI");
constexpr uint32 kTypeCmid = FourCC("cmid");
constexpr uint32 kTypeEcmi = FourCC("ecmi");
constexpr uint32 kTypeEmid = FourCC("emid");
// One bit per note, 128 notes per instrument, so each instrument takes 16 bytes and its bit is
// number * 128 + note.
constexpr uint32 kUsageBytes = kInstrumentCount * 128 / 8;
// Ticks per slice in 16.16 fixed point, here 32767 whole ticks, so that a prescan crosses the song
// in very few slices.
constexpr int64 kPrescanSlice = int64(32767) << 16;
// Measuring stops at this much song time: ten hours.
constexpr int64 kMeasureLimit = int64(36000) * 1000000;

// Fills a song from a descriptor; false when it is too short for its type.
bool FillFromDescriptor(Song* song, const uint8* d, uint32 length)
{
    // The length checks come before the first write, so a false return leaves the song as it was.
    if (length < 7)
        return false;
    uint8 type = d[6];
    uint16 tempo;
    if (type == 0) {
        if (length < 18)
            return false;
        song->transposition = int8(d[7]);
        song->maxSampleVoices = d[8];
        song->maxSynthVoices = d[9];
        song->mixLevel = int16(ReadBE16(d + 10));
        song->followPrograms = (d[12] & 0x04) != 0;
        song->percussionProgram = int8(d[14]);
        song->ignoreMissing = (d[15] & 0x80) != 0;
        song->reverbType = d[3];
        tempo = ReadBE16(d + 4);
        // Entries 0 to 16, or 0 to 64 with flag 0x08, are set to themselves first, because the
        // pairs read below may then override some of them.
        if (!song->followPrograms) {
            int last = (d[12] & 0x08) ? 64 : 16;
            for (int i = 0; i <= last; i++)
                song->remap[i] = int16(i);
        }
        // The stored count is cut to the pairs that really fit: a 22 byte descriptor has room for
        // (22 - 18) / 4 = 1 pair, whatever count it claims.
        uint32 count = ReadBE16(d + 16);
        uint32 room = length >= 18 ? (length - 18) / 4 : 0;
        if (count > room)
            count = room;
        for (uint32 i = 0; i < count; i++) {
            uint16 from = ReadBE16(d + 18 + 4 * i) & 0x2FF;
            song->remap[from] = int16(ReadBE16(d + 20 + 4 * i));
        }
    } else if (type == 1) {
        if (length < 16)
            return false;
        int16 transposition;
        memcpy(&transposition, d + 8, 2);
        song->transposition = transposition;
        song->maxSampleVoices = int16(ReadBE16(d + 10));
        song->maxSynthVoices = int16(ReadBE16(d + 12));
        song->mixLevel = int16(ReadBE16(d + 14));
        song->followPrograms = true;
        song->percussionProgram = -1;
        song->ignoreMissing = true;
        song->reverbType = d[3];
        tempo = ReadBE16(d + 4);
    } else {
        return false;
    }
    if (song->reverbType < 1 || song->reverbType > 6)
        song->reverbType = 1;
    if (tempo == 0)
        tempo = 16667;
    // 16667 stands for normal speed, and zero was replaced by it above. Whole percents are kept,
    // so a tempo of 8333 gives 49 percent and a factor of 49 * 65536 / 100 = 32112. The limits 25
    // and 300 give factors from 16384 to 196608.
    int32 percent = int32(tempo) * 100 / 16667;
    if (percent < 25)
        percent = 25;
    if (percent > 300)
        percent = 300;
    song->tempoFactor = percent * 65536 / 100;
    song->volume = 127;
    return true;
}

// Looks up the song's MIDI data in the open resource files.
bool FindMidiData(Song* song, int16 id)
{
    // The first type that has this id wins. A failed allocation or decompression ends the search
    // with false instead of trying the next type.
    for (uint32 type : {kTypeMidi1, kTypeMidi2, kTypeCmid, kTypeEcmi, kTypeEmid}) {
        uint32 length = 0;
        bool owned = false;
        void* data = GetResource(type, id, &length, &owned);
        if (data == nullptr)
            continue;
        void* copy = data;
        // The song must own its block, and descrambling works in place, so data that GetResource
        // still owns is copied first.
        if (!owned) {
            copy = EngNewPtr(long(length));
            if (copy == nullptr)
                return false;
            memcpy(copy, data, length);
        }
        // For the type that is both scrambled and compressed, descrambling has to come first,
        // since Decompress needs the plain compressed bytes.
        if (type == kTypeEcmi || type == kTypeEmid)
            Descramble(copy, length);
        if (type == kTypeCmid || type == kTypeEcmi) {
            size_t size = 0;
            void* plain = Decompress(copy, length, &size, false);
            EngDisposePtr(copy);
            if (plain == nullptr)
                return false;
            copy = plain;
            length = uint32(size);
        }
        song->midiBlock = copy;
        song->midiData = (const uint8*)copy;
        song->midiSize = length;
        song->ownsData = true;
        return true;
    }
    return false;
}

// Runs the song once in prescan mode to fill a bitmap of used notes, then walks the instruments
// with any bit set. It lists them in patchList, which needs room for kInstrumentCount entries, and
// loads them if asked. On failure the song holds no instruments, but freeing the song stays with
// the caller.
int32 Prescan(Song* song, int16* patchList, bool load)
{
    Engine* engine = gEngine;
    uint8* usage = (uint8*)EngNewPtr(kUsageBytes);
    if (usage == nullptr)
        return kEngNoMemory;
    // This map belongs to the engine rather than the song. It goes back to identity here even when
    // nothing will be loaded.
    if (engine != nullptr)
        for (int i = 0; i < kInstrumentCount; i++)
            engine->remap[i] = int16(i);
    if (patchList != nullptr)
        for (int i = 0; i < kInstrumentCount; i++)
            patchList[i] = -1;
    for (int c = 0; c < kChannelCount; c++)
        song->channels[c].prescanProgram = -1;
    int32 code = SetupTracks(song);
    if (code != kEngOk) {
        EngDisposePtr(usage);
        return code;
    }
    // With -1 channel 9 only has its bank set to 0. A positive program is fixed on the channel and
    // marked with note 60, so it counts as used even if the run marks no note for it. Zero does
    // neither.
    if (song->percussionProgram == -1) {
        song->channels[9].bank = 0;
    } else if (song->percussionProgram > 0) {
        song->channels[9].prescanProgram = song->percussionProgram;
        BitSet(usage, uint32(song->percussionProgram % kInstrumentCount) * 128 + 60);
    }
    // The run reports notes through tPrescanUsage, so it must point at this bitmap just for the
    // run. The old value is put back before the bitmap is freed, or it would dangle.
    uint8* previous = tPrescanUsage;
    tPrescanUsage = usage;
    song->mode = kModePrescan;
    bool loop = song->loop;
    // A looping song would not reach its end, so looping is off during the run and restored
    // afterwards.
    song->loop = false;
    RunSilently(song, -1);
    song->loop = loop;
    song->mode = kModePlay;
    tPrescanUsage = previous;
    bool sawProgram = false;
    for (int c = 0; c < 16; c++)
        sawProgram |= c != 9 && song->channels[c].prescanProgram >= 0;
    // Channel 9 does not count here, nor does the channel above the first sixteen. If no other
    // channel chose a program, all channels fall back to program 0, and its 128 notes are marked
    // so that the instrument is loaded whole.
    if (!sawProgram) {
        for (int c = 0; c < kChannelCount; c++) {
            song->channels[c].prescanProgram = 0;
            song->channels[c].program = 0;
        }
        for (uint32 n = 0; n < 128; n++)
            BitSet(usage, n);
    }
    int count = 0;
    code = kEngOk;
    for (int k = 0; k < kInstrumentCount && code == kEngOk; k++) {
        bool used = false;
        for (int b = 0; b < 16 && !used; b++)
            used = usage[k * 16 + b] != 0;
        if (!used)
            continue;
        // An entry outside the instrument range means no remapping, and the program keeps its own
        // number.
        int16 j = song->remap[k] >= 0 && song->remap[k] < kInstrumentCount ? song->remap[k] : int16(k);
        // The list gets the remapped number, before any fallback. Two programs mapped to one
        // instrument produce two entries.
        if (patchList != nullptr && count < kInstrumentCount)
            patchList[count] = j;
        count++;
        if (!load || engine == nullptr)
            continue;
        // The notes were recorded under k, but instrument j will play them, so the marks are added
        // to those of j before it is loaded.
        if (j != k) {
            for (uint32 n = 0; n < 128; n++) {
                if (BitTest(usage, uint32(k) * 128 + n))
                    BitSet(usage, uint32(j) * 128 + n);
            }
        }
        int32 result = LoadInstrument(j, usage);
        if (result == kEngOk) {
            if (song->instruments[j] != nullptr)
                UnloadInstrument(j);  // one use a song
            song->instruments[j] = engine->instruments[j];
        } else if (j >= 129) {
            // Drops the bank but keeps the choice between the lower and upper 128: 300 becomes 44,
            // and 400 becomes 144. Numbers from 129 to 255 map to themselves, so they have no
            // second try.
            int16 fallback = int16(j % 128 + 128 * ((j / 128) & 1));
            if (fallback != j) {
                for (uint32 n = 0; n < 128; n++) {
                    if (BitTest(usage, uint32(k) * 128 + n))
                        BitSet(usage, uint32(fallback) * 128 + n);
                }
                result = LoadInstrument(fallback, usage);
                if (result == kEngOk) {
                    if (song->instruments[fallback] != nullptr)
                        UnloadInstrument(fallback);
                    song->instruments[fallback] = engine->instruments[fallback];
                    j = fallback;
                }
            }
        }
        // When missing instruments are ignored the loop goes on, and the program is still mapped
        // to j although nothing was loaded for it.
        if (result != kEngOk && !song->ignoreMissing)
            code = kEngBadInstrument;
        engine->remap[k] = j;
    }
    if (code != kEngOk)
        ReleaseSongInstruments(song);
    // A completely full list has no -1 at its end, so its length must then come from patchCount.
    if (patchList != nullptr && count < kInstrumentCount)
        patchList[count] = -1;
    song->patchCount = int16(count > kInstrumentCount ? kInstrumentCount : count);
    EngDisposePtr(usage);
    return code;
}

}  // namespace

namespace eng {

// Runs slices until no track is left or the position has passed stopAfterPosition, and returns
// true. A negative stop means run to the end. False means the ten hour limit was hit, counted from
// the elapsed time at entry.
bool RunSilently(Song* song, int64 stopAfterPosition)
{
    for (int t = 0; t < song->trackCount; t++)
        if (song->tracks[t].status != 0)
            song->trackActive = true;
    int64 limit = song->elapsed + kMeasureLimit;
    for (;;) {
        // Applied on every pass, so a smaller value set while a slice runs does not slow down the
        // rest of the prescan.
        if (song->mode == kModePrescan && song->ticksPerSlice < uint64(kPrescanSlice))
            song->ticksPerSlice = uint64(kPrescanSlice);
        // Idle slices are skipped at once: every track waits that long.
        int64 wait = INT64_MAX;
        bool any = false;
        for (int t = 0; t < song->trackCount; t++) {
            const Track& tr = song->tracks[t];
            if (tr.position == 0 || tr.status == 0)
                continue;
            any = true;
            // A track in this state rules out skipping, so the pass runs one ordinary slice.
            if (tr.status == 70) {
                wait = 0;
                break;
            }
            if (tr.timeToNext < wait)
                wait = tr.timeToNext;
        }
        if (!any)
            return true;
        if (song->ticksPerSlice > 0 && wait > int64(song->ticksPerSlice)) {
            // One slice is held back so that RunSongSlice handles the event itself. With 10 ticks
            // to wait and 1.5 ticks per slice, 6 whole slices fit and 5 are skipped, which leaves
            // 2.5 ticks.
            int64 slices = wait / int64(song->ticksPerSlice) - 1;
            if (stopAfterPosition >= 0 && song->ticksPerSlice > 0) {
                // Keeps the skip from jumping past the stop. With 100 ticks to go at 1.5 ticks per
                // slice, at most 66 - 1 = 65 slices are skipped. A negative room simply disables
                // the skip.
                int64 room = (stopAfterPosition - song->position) * 65536 / int64(song->ticksPerSlice) - 1;
                if (room < slices)
                    slices = room;
            }
            if (slices > 0) {
                for (int t = 0; t < song->trackCount; t++)
                    song->tracks[t].timeToNext -= slices * int64(song->ticksPerSlice);
                // The fraction of a tick is carried over so that skipping does not drift: 5 slices
                // of 1.5 ticks add 7 to the position and leave half a tick, 32768, in the
                // fraction.
                uint64 ticks = song->positionFraction + uint64(slices) * song->ticksPerSlice;
                song->position += int64(ticks >> 16);
                song->positionFraction = ticks & 0xFFFF;
                song->elapsed += slices * kSliceMicroseconds;
            }
        }
        RunSongSlice(song);
        if (stopAfterPosition >= 0 && song->position > stopAfterPosition)
            return true;
        if (song->elapsed > limit)
            return false;
    }
}

// Returns a prescanned song, or null with the reason in result. The id argument only labels the
// song; the MIDI resource is looked up by the number in the first two descriptor bytes. Data
// passed in is borrowed, not copied, so it must outlive the song.
Song* CreateSong(int16 id, const uint8* descriptor, uint32 descriptorLength, const void* midiData, uint32 midiSize,
    int16* patchList, bool loadInstruments, int32* result)
{
    *result = kEngOk;
    if (descriptor == nullptr || descriptorLength < 7) {
        *result = kEngBadParameter;
        return nullptr;
    }
    // Type 1 descriptors work only with MIDI data from resources, so passing data along with one
    // is refused.
    if (descriptor[6] == 1 && midiData != nullptr) {
        *result = kEngBadParameter;
        return nullptr;
    }
    Song* song = NewSong();
    if (song == nullptr) {
        *result = kEngNoMemory;
        return nullptr;
    }
    if (!FillFromDescriptor(song, descriptor, descriptorLength)) {
        FreeSong(song, false);
        *result = kEngBadParameter;
        return nullptr;
    }
    song->id = id;
    if (midiData != nullptr) {
        song->midiData = (const uint8*)midiData;
        song->midiSize = midiSize;
        // The block is recorded only if EngGetPtrSize reports a size for the pointer; otherwise
        // the song has the data but no block.
        song->midiBlock = EngGetPtrSize(midiData) > 0 ? (void*)midiData : nullptr;
    } else if (!FindMidiData(song, int16(ReadBE16(descriptor)))) {
        FreeSong(song, false);
        *result = kEngBadMidi;
        return nullptr;
    }
    int32 code = Prescan(song, patchList, loadInstruments);
    if (code != kEngOk) {
        // The caller keeps its own MIDI data when creation fails, so only data found in the
        // resources may go away with the song.
        song->ownsData = song->ownsData && midiData == nullptr;
        FreeSong(song, false);
        *result = code;
        return nullptr;
    }
    // Negative means not measured yet; MeasureSong fills both in on its first successful call.
    song->durationTicks = -1;
    song->durationMicroseconds = -1;
    return song;
}

// Makes a song without MIDI data, to be played directly, and puts it in the first empty engine
// slot. If no slot is empty the song is still returned, just not entered. Instruments that fail to
// load are passed over and leave their entries null.
Song* NewLiveSong(int16 id, bool loadInstruments)
{
    Song* song = NewSong();
    if (song == nullptr)
        return nullptr;
    song->id = id;
    song->reverbType = gEngine != nullptr ? gEngine->reverbType : 1;
    song->transposition = 0;
    song->percussionProgram = -1;
    song->followPrograms = true;
    song->maxSynthVoices = 8;
    song->mixLevel = 4;
    song->maxSampleVoices = 0;
    song->tempoFactor = 65536;
    song->volume = 127;
    ResetChannels(song);
    if (loadInstruments) {
        for (int16 i = 0; i < kInstrumentCount; i++)
            LoadSongInstrument(song, i);
    }
    song->mode = kModePlay;
    song->loopCounter = 0;
    song->channelMute = 0;
    song->channelSolo = 0x1FFFF;
    memset(song->trackMute, 0, sizeof(song->trackMute));
    memset(song->trackSolo, 0xFF, sizeof(song->trackSolo));
    // Seventeen channel bits with bit 9 cleared, so that transposing leaves the percussion channel
    // alone.
    song->transposeChannels = 0x1FFFF & ~(1u << 9);
    Engine* engine = gEngine;
    if (engine != nullptr) {
        for (int i = 0; i < kSongSlots; i++) {
            if (engine->songs[i] == nullptr) {
                // Stored only after the fields above are set, so that a thread which reads the
                // slot atomically finds a finished song.
                __atomic_store_n(&engine->songs[i], song, __ATOMIC_SEQ_CST);
                break;
            }
        }
    }
    return song;
}

// Takes at most one use of an instrument per song: if the entry is already set it returns kEngOk
// without loading again. That keeps the count in step with ReleaseSongInstruments, which gives
// back one use per entry.
int32 LoadSongInstrument(Song* song, int16 number)
{
    if (number < 0 || number >= kInstrumentCount)
        return kEngBadInstrument;
    if (gEngine == nullptr)
        return kEngNoMemory;
    if (song->instruments[number] != nullptr)
        return kEngOk;
    int32 code = LoadInstrument(number, nullptr);
    if (code == kEngOk)
        song->instruments[number] = gEngine->instruments[number];
    return code;
}

// Entries are cleared as their uses are given back, so calling this twice does not release
// anything a second time.
void ReleaseSongInstruments(Song* song)
{
    for (int16 i = 0; i < kInstrumentCount; i++) {
        if (song->instruments[i] != nullptr) {
            song->instruments[i] = nullptr;
            UnloadInstrument(i);
        }
    }
}

// Reads a big-endian count and that many tagged commands. Bad or cut off data ends the reading at
// once, but whatever was applied before that point stays in effect.
void HandleEmbeddedResources(Song* song, const uint8* data, uint32 length)
{
    uint32 p = 0;
    // Compares with the bytes left instead of adding n to p, because a huge size from the data
    // could wrap the sum around. Each advance of p follows such a check, so p does not pass
    // length.
    auto need = [&](uint32 n) { return n <= length - p && p <= length; };
    if (!need(4))
        return;
    uint32 count = ReadBE32(data + p);
    p += 4;
    if (count >= 2304)
        return;
    for (uint32 i = 0; i < count && need(4); i++) {
        uint32 tag = ReadBE32(data + p);
        p += 4;
        if (tag == FourCC("FLUS")) {
            FlushInstruments(false);
        } else if (tag == FourCC("CACH")) {
            FlushInstruments(true);
        } else if (tag == FourCC("DATA")) {
            if (!need(4))
                return;
            uint32 items = ReadBE32(data + p);
            p += 4;
            if (items >= 2304)
                return;
            // An item is type, id, a name length byte, the name, the body size and the body. A 3
            // byte name and a 10 byte body make 9 + 3 + 4 + 10 = 26 bytes.
            for (uint32 k = 0; k < items; k++) {
                if (!need(9))
                    return;
                uint32 type = ReadBE32(data + p);
                int32 id = int32(ReadBE32(data + p + 4));
                uint8 nameLength = data[p + 8];
                p += 9;
                if (!need(uint32(nameLength) + 4))
                    return;
                p += nameLength;
                uint32 size = ReadBE32(data + p);
                p += 4;
                if (!need(size))
                    return;
                const uint8* body = data + p;
                p += size;
                if (type == FourCC("INST")) {
                    if (id >= 0 && id < kInstrumentCount && gEngine != nullptr &&
                        LoadInstrumentFromData(int16(id), body, size, nullptr) == kEngOk) {
                        // The load above took a use. It is kept if the song had none for this
                        // number and given back otherwise, so the song still holds just one.
                        if (song->instruments[id] == nullptr)
                            song->instruments[id] = gEngine->instruments[id];
                        else
                            UnloadInstrument(int16(id));
                    }
                } else if (type == FourCC("SONG")) {
                    // Replaces the song's settings, including tempo factor and volume. A body that
                    // is too short or of an unknown type changes nothing.
                    FillFromDescriptor(song, body, size);
                } else if (type == FourCC("snd ") || type == FourCC("csnd") || type == FourCC("esnd")) {
                    StoreSample(int16(id), type, body, size);
                }
            }
        } else {
            // An unknown tag carries no length to skip by, so nothing after it can be read.
            return;
        }
    }
}

// A copy of a song that shares its data but holds no instrument uses.
static Song* CopySong(const Song* song)
{
    Song* copy = (Song*)EngNewPtr(sizeof(Song));
    if (copy == nullptr)
        return nullptr;
    memcpy((void*)copy, song, sizeof(Song));
    // The uses belong to the original, so the copy must not appear to hold any. For the same
    // reason it gives up the data block, and it is freed with EngDisposePtr alone. Without hooks
    // and looping, a silent run calls none of the original's hooks and can reach its end.
    memset(copy->instruments, 0, sizeof(copy->instruments));
    copy->ownsData = false;
    copy->midiBlock = nullptr;
    copy->endHook = nullptr;
    copy->positionHook = nullptr;
    copy->fileHook = nullptr;
    copy->loop = false;
    return copy;
}

// Returns the length in ticks, or -1 on failure, when microseconds is left unset. The result is
// kept in the song, so later calls do not run it again. A song longer than the measuring limit
// reports the point where the run stopped.
int64 MeasureSong(Song* song, int64* microseconds)
{
    if (song->durationTicks >= 0) {
        if (microseconds != nullptr)
            *microseconds = song->durationMicroseconds;
        return song->durationTicks;
    }
    Song* copy = CopySong(song);
    if (copy == nullptr)
        return -1;
    if (SetupTracks(copy) != kEngOk) {
        EngDisposePtr(copy);
        return -1;
    }
    copy->mode = kModeMeasure;
    RunSilently(copy, -1);
    song->durationTicks = copy->position;
    song->durationMicroseconds = copy->elapsed;
    EngDisposePtr(copy);
    if (microseconds != nullptr)
        *microseconds = song->durationMicroseconds;
    return song->durationTicks;
}

// Plays a copy silently from the start up to the wanted tick, then puts its state into the song.
// The run stops at the first slice past the position, so the song lands slightly after it. A
// position beyond the end, or a negative one, leads to the end of the song.
int32 MoveSong(Song* song, int64 position)
{
    Song* copy = CopySong(song);
    if (copy == nullptr)
        return kEngNoMemory;
    if (SetupTracks(copy) != kEngOk) {
        EngDisposePtr(copy);
        return kEngBadMidi;
    }
    copy->mode = kModeMeasure;
    int64 before = copy->elapsed;
    RunSilently(copy, position);
    // If the copy did not advance, the song is left untouched and the call still returns kEngOk.
    if (copy->elapsed > before) {
        // The copy had its instrument table emptied. Without this line the overwrite below would
        // wipe the song's entries, and their uses would never be given back.
        memcpy(copy->instruments, song->instruments, sizeof(copy->instruments));
        // Has to happen while the song still has its old state, before the copy overwrites it.
        ReleaseSongNotes(song);
        bool loop = song->loop;
        void (*endHook)(Song*) = song->endHook;
        void (*positionHook)(Song*, uint32, uint32) = song->positionHook;
        void (*fileHook)(long) = song->fileHook;
        long fileHookArg = song->fileHookArg;
        bool owns = song->ownsData;
        void* block = song->midiBlock;
        uint8 mode = song->mode;
        memcpy((void*)song, copy, sizeof(Song));
        // These are the fields that CopySong cleared or the silent run needed changed, so the
        // song's own values go back in.
        song->loop = loop;
        song->endHook = endHook;
        song->positionHook = positionHook;
        song->fileHook = fileHook;
        song->fileHookArg = fileHookArg;
        song->ownsData = owns;
        song->midiBlock = block;
        song->mode = mode;
        song->ended = false;
    }
    EngDisposePtr(copy);
    return kEngOk;
}

}  // namespace eng

extern "C" void* EngNewSongPtr(long type, long id, long maxSynthVoices, long mixLevel, long maxSampleVoices,
    long reverbMinusOne)
{
    if (type == 0) {
        // The 18 byte header plus room for one remap pair, which stays unused because the count is
        // written as 0.
        uint8* d = (uint8*)EngNewPtr(22);
        if (d == nullptr)
            return nullptr;
        WriteBE16(d, uint16(id));
        d[3] = uint8(reverbMinusOne + 1);
        d[6] = 0;
        d[8] = uint8(maxSampleVoices);
        d[9] = uint8(maxSynthVoices);
        WriteBE16(d + 10, uint16(mixLevel));
        // Bit 0x04 makes the song follow its program changes. Together with program -1 for
        // percussion and bit 0x80 in byte 15, which tolerates missing instruments, this gives the
        // same behavior as type 1.
        d[12] = 0x24;
        d[13] = 5;
        d[14] = uint8(int8(-1));
        d[15] = 0x8E;
        WriteBE16(d + 16, 0);
        return d;
    }
    if (type == 1) {
        uint8* d = (uint8*)EngNewPtr(50);
        if (d == nullptr)
            return nullptr;
        WriteBE16(d, uint16(id));
        d[3] = uint8(reverbMinusOne + 1);
        d[6] = 1;
        WriteBE16(d + 10, uint16(maxSampleVoices));
        WriteBE16(d + 12, uint16(maxSynthVoices));
        WriteBE16(d + 14, uint16(mixLevel));
        WriteBE16(d + 48, 0);
        return d;
    }
    return nullptr;
}

extern "C" void EngDisposeSongPtr(void* descriptor) { EngDisposePtr(descriptor); }

// Creates a song without loading instruments, just for the list its prescan writes, and then frees
// it. The patches array needs kInstrumentCount entries. Returns the number of entries, or 0 on
// failure with the code in result.
extern "C" long EngGetUsedPatchList(const void* descriptor, const void* midiData, long midiSize, int16_t* patches,
    long* result)
{
    int32 code = kEngBadParameter;
    long count = 0;
    if (descriptor != nullptr && patches != nullptr && midiSize >= 0) {
        long descriptorLength = EngGetPtrSize(descriptor);
        // A descriptor that EngGetPtrSize does not know is taken to be 22 bytes long, the size
        // EngNewSongPtr uses for type 0, so at most one remap pair is read from it.
        if (descriptorLength == 0)
            descriptorLength = 22;
        Song* song = CreateSong(0, (const uint8*)descriptor, uint32(descriptorLength), midiData, uint32(midiSize),
            patches, false, &code);
        if (song != nullptr) {
            count = song->patchCount;
            song->ownsData = false;
            FreeSong(song, false);
        }
    }
    if (result != nullptr)
        *result = code;
    return code == kEngOk ? count : 0;
}
