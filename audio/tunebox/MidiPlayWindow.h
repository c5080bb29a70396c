#pragma once
// Tunebox: a player of standard MIDI files on the General MIDI software
// synthesizer, with live input from a MIDI port, quality, reverb and
// volume, and an oscilloscope of what the synthesizer plays.

#include "Window.h"
#include "YApplication.h"

class MidiPlayWindow;
class ScopeView;
class YCheckBox;
class YFilePanel;
class YMenuField;
class YMidiPort;
class YMidiSynth;
class YMidiSynthFile;
struct entry_ref;

enum : uint32 {
    kTuneboxOpen = 'open',
    kTuneboxPlay = 'play',
    kTuneboxStop = 'stop',
    kTuneboxScope = 'scop',
    kTuneboxLiveOff = 'livx',
    kTuneboxLive = 'live',
    kTunebox22k = 'q22k',
    kTunebox44k = 'q44k',
    kTuneboxReverbBase = 'rvrb',   // + reverb mode 1 to 6: 'rvrc' to 'rvrh'
    kTuneboxVolume = 'volu',
};

class MidiPlayApp : public YApplication {
public:
    MidiPlayApp();
    ~MidiPlayApp() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void RefsReceived(YMessage* message) override;
    void AboutRequested() override;

    void PlayFile(const entry_ref* ref);
    void FadeSong();
    static void ShowMessage(const char* text);

private:
    void StartLive(const char* name);

    MidiPlayWindow* fWindow = nullptr;
    YMidiSynthFile* fSong = nullptr;
    YMidiSynth* fLive = nullptr;
    YMidiPort* fPort = nullptr;
    bool fLiveInstrumentsLoaded = false;
    // Made at the first "Open File..." and shown again at the next, so
    // each press does not leave another hidden panel behind.
    YFilePanel* fOpenPanel = nullptr;
};

class MidiPlayWindow : public YWindow {
public:
    explicit MidiPlayWindow(YPoint leftTop);
    ~MidiPlayWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    void SetStatus(const char* text);
    YCheckBox* ScopeBox() const { return fScopeBox; }
    YMenuField* LiveInput() const { return fLiveInput; }

private:
    ScopeView* fScope;
    YCheckBox* fScopeBox;
    YMenuField* fLiveInput;
};
