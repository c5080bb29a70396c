// YMidiSynthFile: a MIDI file or song file played whole on the synthesizer.
#include "tonal/MidiSynthFile.h"

#include "../engine/EngineInternal.h"
#include "Entry.h"
#include "File.h"
#include "ground/Kernel.h"
#include "ground/Status.h"

#include <string.h>

namespace {

// Turns the engine's end-of-song callback, which passes the song, into the caller's file hook,
// which takes a long. Both the hook and its argument travel in the song, so no YMidiSynthFile
// object is needed here.
void EndHook(eng::Song* song)
{
    void (*hook)(long) = song->fileHook;
    // Cleared before the call, so one SetFileHook gives one call at most. A hook that sets a new
    // hook from inside keeps it, since nothing is cleared afterwards.
    song->fileHook = nullptr;
    if (hook != nullptr)
        hook(song->fileHookArg);
}

}  // namespace

YMidiSynthFile::YMidiSynthFile() {}

YMidiSynthFile::~YMidiSynthFile()
{
    // Inflow ends first, while the song still exists; then the song is freed.
    EndInflow();
    UnloadFile();
}

status_t YMidiSynthFile::LoadFile(const entry_ref* midiFile)
{
    if (yeb_synth == nullptr)
        return -1;
    YFile file(midiFile, Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return file.InitCheck();
    char magic[4];
    ssize_t got = file.Read(magic, 4);
    if (got < 0)
        return status_t(got);
    // The length test comes first, so a file of 3 bytes is refused without comparing the unread
    // fourth byte.
    if (got < 4 || (memcmp(magic, "MThd", 4) != 0 && memcmp(magic, "OXRF", 4) != 0))
        return Y_BAD_MIDI_DATA;
    off_t size = 0;
    status_t status = file.GetSize(&size);
    if (status != Y_OK)
        return status;
    // Accepts 1 byte up to and including 2^31 bytes, which still fits the uint32 size handed to
    // CreateSong below.
    if (size <= 0 || size > (off_t(1) << 31))
        return Y_BAD_MIDI_DATA;
    void* image = EngNewPtr(long(size));
    if (image == nullptr)
        return Y_NO_MEMORY;
    // Reading the magic moved the file position by 4. The image must hold the whole file, header
    // included.
    file.Seek(0, SEEK_SET);
    // A read may bring fewer bytes than asked, so it repeats until the size is reached. A read of
    // 0 before that means the file ended early and gives Y_IO_ERROR; a negative result is passed
    // on as the status.
    for (off_t done = 0; done < size;) {
        ssize_t n = file.Read((char*)image + done, size_t(size - done));
        if (n <= 0) {
            EngDisposePtr(image);
            return n < 0 ? status_t(n) : Y_IO_ERROR;
        }
        done += n;
    }
    // A file loaded over another replaces it: the old song is freed first.
    UnloadFile();
    // A failure before this point leaves the old song loaded; a later one leaves no song.
    // atomic_add returns the count before the addition, so the first client gets id 0 and the
    // second id 1.
    int32 id = atomic_add(&yeb_synth->fClientCount, 1);
    int32 code = eng::kEngOk;
    eng::Song* song = nullptr;
    // Kept for Start: a song file brings its own reverb, a plain MIDI file follows the
    // synthesizer's.
    fOwnReverb = memcmp(magic, "OXRF", 4) == 0;
    if (fOwnReverb) {
        // If this fails, the image is still freed here. Once it succeeds, this branch just closes
        // the resource file and does not dispose of the image itself.
        eng::ResourceFile* resources = eng::OpenResourceImage(image, size_t(size), true);
        if (resources == nullptr) {
            EngDisposePtr(image);
            return Y_NO_MEMORY;
        }
        int32 songId = -1;
        uint32 length = 0;
        bool owned = false;
        void* descriptor = eng::GetIndexedResource(eng::FourCC("SONG"), 0, &songId, nullptr, &length, &owned);
        if (descriptor == nullptr) {
            eng::CloseResourceFile(resources);
            return -1;
        }
        // Held beyond the closing of the resource file, because GetPatches needs it later;
        // UnloadFile disposes of it.
        fSongDescriptor = descriptor;
        // CreateSong gets no MIDI data in this branch (nullptr, 0), so the data has to come from
        // the resources. The file is therefore promoted before the call and closed after it.
        eng::PromoteResourceFile(resources);
        song = eng::CreateSong(int16(id), (const uint8_t*)descriptor, length, nullptr, 0, nullptr, true, &code);
        eng::CloseResourceFile(resources);
    } else {
        // A plain MIDI file has no descriptor, so one is built from the synthesizer's present
        // settings. The descriptor takes the reverb mode less 1, whereas the song's reverbType set
        // in Start takes the mode unchanged.
        fSongDescriptor = EngNewSongPtr(0, id, yeb_synth->MaxSynthVoices(), yeb_synth->LimiterThreshhold(),
            yeb_synth->MaxSampleVoices(), yeb_synth->Reverb() - 1);
        if (fSongDescriptor == nullptr) {
            EngDisposePtr(image);
            return -1;
        }
        song = eng::CreateSong(int16(id), (const uint8_t*)fSongDescriptor, 22, image, uint32(size), nullptr, true,
            &code);
        // Without a song nothing refers to the image, so it is freed here.
        if (song == nullptr)
            EngDisposePtr(image);
    }
    if (song != nullptr) {
        song->ownsData = true;
        song->loop = false;
        fSong = song;
    }
    return synth_status(code);
}

void YMidiSynthFile::UnloadFile()
{
    if (fSong != nullptr) {
        eng::Song* song = fSong;
        // Cleared before the teardown, so the other methods already see an empty player while the
        // song is taken apart.
        fSong = nullptr;
        song->ownsData = true;
        // Out of its slot first, then its voices, which the instruments'
        // data feeds, out of the slices' reach.
        eng::StopSong(song);
        eng::RetireSongVoices(song);
        eng::ReleaseSongInstruments(song);
        eng::FreeSong(song, false);
    }
    // Tested apart from the song, since a failed CreateSong leaves a descriptor with no song. With
    // both null, a second unload does nothing.
    if (fSongDescriptor != nullptr) {
        EngDisposePtr(fSongDescriptor);
        fSongDescriptor = nullptr;
    }
}

status_t YMidiSynthFile::Start()
{
    if (fSong != nullptr) {
        // Armed again just while a hook is waiting. After a song has ended, EndHook has cleared
        // the hook, so a second start calls nothing unless SetFileHook was called again.
        if (fSong->fileHook != nullptr)
            fSong->endHook = EndHook;
        // Kept aside and written back after StartSong, so the end hook chosen here stands whatever
        // StartSong does to the field.
        void (*hook)(eng::Song*) = fSong->endHook;
        // A reverb chosen since the file was loaded holds.
        if (!fOwnReverb && yeb_synth != nullptr)
            fSong->reverbType = int16(yeb_synth->Reverb());
        eng::StartSong(fSong);
        fSong->endHook = hook;
    }
    return Y_OK;
}

void YMidiSynthFile::Stop()
{
    if (fSong != nullptr)
        eng::StopSong(fSong);
}

void YMidiSynthFile::Pause()
{
    // The test for paused makes a second Pause do nothing. Sounding notes are released because a
    // paused song would not reach their note offs.
    if (fSong != nullptr && !fSong->paused) {
        fSong->paused = true;
        eng::ReleaseSongNotes(fSong);
    }
}

void YMidiSynthFile::Resume()
{
    if (fSong != nullptr)
        fSong->paused = false;
}

// Blocks the caller for the whole fade. From volume 127 there are 127 steps of 12 ms, 126 down to
// 0, then two waits of 30 ms: about 1.58 seconds.
void YMidiSynthFile::Fade()
{
    if (fSong == nullptr)
        return;
    int16 volume = fSong->volume;
    for (int16 v = int16(volume - 1); v >= 0; v--) {
        fSong->volume = v;
        eng::UpdateSongVolume(fSong);
        snooze(12000);
    }
    snooze(30000);
    eng::StopSong(fSong);
    eng::RetireSongVoices(fSong);
    snooze(30000);
    // Restored after the voices are gone, so no old note is heard at the former volume, and the
    // next start is not silent.
    fSong->volume = volume;
}

bool YMidiSynthFile::IsFinished() const
{
    if (fSong == nullptr)
        return false;
    // A track counts as still running while both its position and its status are nonzero. One such
    // track is enough for false; a song without tracks is finished, and a player without a song is
    // not.
    for (int t = 0; t < fSong->trackCount; t++)
        if (fSong->tracks[t].position != 0 && fSong->tracks[t].status != 0)
            return false;
    return true;
}

int32 YMidiSynthFile::Duration() const
{
    if (fSong == nullptr)
        return 0;
    int64 ticks = eng::MeasureSong(fSong, nullptr);
    // Clamped before narrowing: a negative measure gives 0, and 3000000000 gives 2147483647.
    return ticks < 0 ? 0 : int32(ticks > INT32_MAX ? INT32_MAX : ticks);
}

// Reports the present position and moves nothing; Position is the method that moves the song.
int32 YMidiSynthFile::Seek()
{
    return fSong != nullptr ? int32(fSong->position) : 0;
}

status_t YMidiSynthFile::Position(long position) const
{
    if (fSong == nullptr)
        return Y_OK;
    return synth_status(eng::MoveSong(fSong, position));
}

status_t YMidiSynthFile::GetPatches(int16* instruments, int16* count) const
{
    // The caller's array needs room for as many patches as the song uses, because no array size is
    // passed on.
    if (instruments == nullptr || count == nullptr || fSong == nullptr || fSongDescriptor == nullptr)
        return Y_BAD_VALUE;
    *count = 0;
    long result = 0;
    if (fSong->midiData != nullptr) {
        // The size of the memory block is preferred; the song's recorded MIDI size stands in when
        // the block reports none.
        long size = EngGetPtrSize(fSong->midiBlock);
        if (size <= 0)
            size = long(fSong->midiSize);
        *count = int16(EngGetUsedPatchList(fSongDescriptor, fSong->midiData, size, instruments, &result));
    }
    return synth_status(int32(result));
}

void YMidiSynthFile::SetFileHook(void (*hook)(long), long arg)
{
    if (fSong == nullptr)
        return;
    // The hook lives in the song, so it can be set after a LoadFile and is lost at the next one. A
    // null hook removes the end hook too.
    fSong->fileHook = hook;
    fSong->fileHookArg = arg;
    fSong->endHook = hook != nullptr ? EndHook : nullptr;
}

void YMidiSynthFile::ScaleTempoBy(double factor)
{
    if (fSong == nullptr)
        return;
    // 16.16 fixed point: a factor of 2.0 is stored as 131072. The tick rate is derived from it and
    // must be recomputed. The song's tempo stays, so Tempo gives the same answer as before.
    fSong->tempoFactor = int32(factor * 65536);
    eng::RecomputeTickRate(fSong);
}

void YMidiSynthFile::SetTempo(int32 beatsPerMinute)
{
    // A beat count of 0 or less has no tempo: nothing changes.
    if (fSong == nullptr || beatsPerMinute <= 0)
        return;
    // The engine counts microseconds per beat: 120 beats per minute become 500000, and Tempo
    // divides back the same way.
    eng::SetSongTempo(fSong, 60000000 / beatsPerMinute);
}

int32 YMidiSynthFile::Tempo() const
{
    if (fSong == nullptr || fSong->tempo <= 0)
        return 0;
    return 60000000 / fSong->tempo;
}

void YMidiSynthFile::MuteTrack(int16 track, bool mute)
{
    if (fSong != nullptr)
        eng::MuteTrack(fSong, track, mute);
}

void YMidiSynthFile::SoloTrack(int16 track, bool solo)
{
    if (fSong != nullptr)
        eng::SoloTrack(fSong, track, solo);
}

void YMidiSynthFile::GetMuteMap(char* map) const
{
    if (fSong == nullptr || map == nullptr)
        return;
    // One char per track, so the caller's map needs kMaxTracks bytes however few tracks the song
    // has.
    for (uint32 t = 0; t < eng::kMaxTracks; t++)
        map[t] = eng::BitTest(fSong->trackMute, t);
}

void YMidiSynthFile::GetSoloMap(char* map) const
{
    if (fSong == nullptr || map == nullptr)
        return;
    for (uint32 t = 0; t < eng::kMaxTracks; t++)
        map[t] = eng::BitTest(fSong->trackSolo, t);
}

void YMidiSynthFile::EnableLooping(bool loop)
{
    if (fSong != nullptr)
        fSong->loop = loop;
}

void YMidiSynthFile::_ReservedMidiSynthFile1() {}
void YMidiSynthFile::_ReservedMidiSynthFile2() {}
void YMidiSynthFile::_ReservedMidiSynthFile3() {}
