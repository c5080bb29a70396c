#pragma once
// The Midi program: its application object, one player window per opened
// MIDI file, and the window's invisible player view that owns the song and
// runs the playback thread "playTask".

#include "Entry.h"
#include "View.h"
#include "Window.h"
#include "YApplication.h"

#include <atomic>
#include <vector>

class TLabelView;
class YControl;
class TMidiListener;
class TSequenceBar;
class TSlider;
class YBitmap;
class YKeyboard;
class YKnob;
class YMenuField;
class YMessageFilter;
class YMeter;
class YMidi;
class YMidiMixer;
class YMidiStore;
class YMidiSynth;
class YPicButton;
class YSynth;
class YTextField;
struct label_item;

// The window's own codes beside the bar's (1 to 4) and the listener's.
enum : uint32 {
    kMidiLink = 5,
    kMidiMute = 222,        // + channel index
    kMidiSolo = 239,        // + channel index
    kMidiShowKeys = 255,    // + channel index
    kMidiUseSynth = 271,
    kMidiUsePort = 272,
    kMidiApplyTempo = 235640,
};

// The meter model: per channel the number of sounding notes and the peak
// velocity. A meter jumps to the loudest sounding note, holds while any
// sounds, and falls by at most 20 a turn once all have ended.
struct TMeterModel {
    int32 noteCount[16] = {};
    int32 peak[16] = {};

    void Track(int32 channel, int32 level);
    // The next value of the meter of channel index i, now showing `shown`.
    int32 Next(int32 i, int32 shown);
};

class TMidiApplication : public YApplication {
public:
    TMidiApplication();
    ~TMidiApplication() override;

    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void RefsReceived(YMessage* message) override;

    YSynth* Synth() const { return fSynth; }
    void SetSynth(YSynth* synth) { fSynth = synth; }
    // Whether a file given to the program could not be opened.
    bool HadFailure() const { return fFailed; }

private:
    YSynth* fSynth = nullptr;
    bool fFailed = false;
};

class TMidiPlayerView : public YView {
public:
    enum : int32 { kPlaying = 1, kStopped = 3 };

    TMidiPlayerView(YRect frame, const entry_ref* ref);
    ~TMidiPlayerView() override;

    void Draw(YRect update) override;

    void ConnectTo(YMidi* consumer);
    void DisconnectFrom(YMidi* consumer);
    int32 CountEvents() const;
    int32 Tempo() const;
    void SetTempo(int32 beatsPerMinute);
    void SetState(int32 state) { fState = state; }
    int32 State() const { return fState; }
    void SetPosition(int32 event);
    int32 CurrentEvent() const { return fCurrentEvent; }
    bool IsBusy() const { return fBusy; }
    YMidiStore* Store() const { return fStore; }

    // Starts "playTask"; the window calls it when play is commanded while
    // stopped and no earlier thread still runs.
    void StartPlayTask();
    // Waits until the playback thread has ended.
    void WaitForPlayTask();

private:
    static int32 PlayTaskEntry(void* view);
    void PlayTask();

    std::atomic<bool> fBusy{false};
    std::atomic<int32> fCurrentEvent{-1};
    std::atomic<int32> fState{kStopped};
    YMidiStore* fStore;
    std::atomic<thread_id> fThread{-1};
};

class TMidiPlayerWindow : public YWindow {
public:
    TMidiPlayerWindow(YRect frame, const entry_ref* ref, const char* title, window_type type, uint32 flags);
    ~TMidiPlayerWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    bool SetOutput(const char* name);
    YMidiSynth* SetUpSynth(const entry_ref* ref);

    void ShowVolume(int32 channel, int32 level);
    void ShowPan(int32 channel, int32 level);
    void ShowProgram(int32 channel, int32 program);
    void ShowPosition(int32 event);
    void ResetChannels();
    void TrackNoteLevel(int32 channel, int32 level);
    void UpdateMeters();
    void ClearMeters();

    TMidiPlayerView* PlayerView() const { return fPlayerView; }
    YMidiMixer* Mixer() const { return fMixer; }
    YMidi* Output() const { return fOutput; }
    YKeyboard* Keyboard() const { return fKeyboard; }
    bool IsClosing() const { return fClosing; }
    const char* OutputName() const { return fOutputName; }

private:
    void BuildMenu();
    void Command(int32 code);
    void ChooseInstrument(int32 item);
    void NoteChanged(int32 channel, int32 note, int32 level);

    static void FaderChanged(TSlider* slider);
    static void KnobChanged(YControl* knob);

    TMidiPlayerView* fPlayerView = nullptr;
    TSequenceBar* fSequenceBar = nullptr;
    YTextField* fTempoField = nullptr;
    YBitmap* fFaderBitmap = nullptr;
    YBitmap* fKnobBitmap = nullptr;
    TSlider* fFaders[16] = {};
    YKnob* fKnobs[16] = {};
    YPicButton* fSoloButtons[16] = {};
    TLabelView* fLabelView = nullptr;
    YKeyboard* fKeyboard = nullptr;
    YMeter* fMeters[16] = {};
    TMeterModel fMeterModel;
    bool fShowOnKeyboard[16] = {};
    YMidi* fOutput = nullptr;
    YMidiMixer* fMixer = nullptr;
    TMidiListener* fListener = nullptr;
    bool fClosing = false;
    YMessageFilter* fKeyFilter = nullptr;
    YMenuField* fOutputMenu = nullptr;
    entry_ref fRef;
    YMidiSynth* fSynth = nullptr;
    char fOutputName[1024] = {};
    label_item* fLabelItems[16] = {};
};

// The whole file in a block of the engine's allocator (EngNewPtr), or null;
// `size` gets the bytes read. The caller frees it with EngDisposePtr.
void* ReadWholeFile(const entry_ref* ref, long* size);
// Loads into the consumer the instruments the file's song uses, as the
// engine's own scan of the song finds them; the instruments, in order.
std::vector<int16> load_song_instruments(YSynth* synth, YMidiSynth* consumer, const entry_ref* ref);
