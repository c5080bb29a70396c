#pragma once
// YMidiSynthFile: plays a whole standard MIDI file, or a resource file with a
// 'SONG' resource, on the team's synthesizer.

#include "tonal/MidiSynth.h"

class YMidiSynthFile : public YMidiSynth {
public:
    YMidiSynthFile();
    ~YMidiSynthFile() override;

    status_t LoadFile(const entry_ref* midiFile);
    void UnloadFile();

    status_t Start() override;
    void Stop() override;
    void Pause();
    void Resume();
    void Fade();
    bool IsFinished() const;

    // Length and position in 1/64 ticks.
    int32 Duration() const;
    int32 Seek();
    status_t Position(long position) const;

    status_t GetPatches(int16* instruments, int16* count) const;
    void SetFileHook(void (*hook)(long), long arg);

    void ScaleTempoBy(double factor);
    void SetTempo(int32 beatsPerMinute);
    int32 Tempo() const;

    void MuteTrack(int16 track, bool mute);
    void GetMuteMap(char* map) const;
    void SoloTrack(int16 track, bool solo);
    void GetSoloMap(char* map) const;
    void EnableLooping(bool loop);

private:
    // A song file brings its own reverb; a MIDI file's song plays with the
    // synthesizer's reverb as chosen when it starts.
    bool fOwnReverb = false;

    virtual void _ReservedMidiSynthFile1();
    virtual void _ReservedMidiSynthFile2();
    virtual void _ReservedMidiSynthFile3();
};
