/*
 * Opens a MIDI file in a window of sixteen channel strips and plays it. The application checks the
 * file and creates the window; the window connects the song's store to the mixer and the listener,
 * and the mixer to the output, a synth or a port. Each playback has its own thread, which moves
 * the bar and meters under the window's lock. Window and thread share two flags: fState set to
 * kStopped asks the thread to end, and fBusy stays true until it has finished. Commands that need
 * it finished post themselves again and return.
 */
#include "TMidiPlayerWindow.h"

#include "ChannelControls.h"
#include "InstrumentNames.h"
#include "MidiObjects.h"
#include "MidiPictures.h"
#include "Transport.h"
#include "YKeyboard.h"

#include "Alert.h"
#include "Bitmap.h"
#include "Entry.h"
#include "File.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "YMessage.h"
#include "YMessageFilter.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "tonal/Engine.h"
#include "tonal/MidiPort.h"
#include "tonal/MidiStore.h"
#include "tonal/MidiSynth.h"
#include "tonal/Synth.h"

#include <cstdio>
#include <cstring>

using namespace midi_pictures;

namespace {

const char kSignature[] = "application/x-vnd.Yeb-MIDI";

// The knob's indicator path, from the minimum over the top to the maximum.
const YPoint kKnobPath[34] = {
    {9, 15}, {8, 14}, {8, 13}, {7, 12}, {7, 11}, {7, 10}, {7, 9}, {7, 8}, {8, 7}, {8, 7}, {8, 6}, {9, 5},
    {10, 4}, {11, 3}, {12, 3}, {13, 2}, {15, 2}, {15, 2}, {16, 2}, {17, 2}, {18, 3}, {19, 3}, {20, 4},
    {21, 5}, {22, 6}, {22, 7}, {23, 8}, {23, 9}, {23, 10}, {23, 11}, {23, 12}, {22, 13}, {22, 14}, {21, 15},
};

const uint32 kFollow = Y_FOLLOW_LEFT | Y_FOLLOW_TOP;

// Space plays or pauses, Enter applies the tempo; other keys go on.
class KeyFilter : public YMessageFilter {
public:
    KeyFilter() : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE, Y_KEY_DOWN) {}

    filter_result Filter(YMessage* message, YHandler**) override
    {
        auto* window = dynamic_cast<TMidiPlayerWindow*>(Looper());
        int8 byte = 0;
        if (window == nullptr || message->FindInt8("byte", &byte) != Y_OK)
            return Y_DISPATCH_MESSAGE;
        if (byte == Y_SPACE) {
            // Posted, so the command runs as a message of its own. If two quick presses both post
            // Play, Command() drops the second because it equals the present state.
            window->PostMessage(
                window->PlayerView()->State() == TMidiPlayerView::kStopped ? kMidiPlay : kMidiStop);
            return Y_SKIP_MESSAGE;
        }
        if (byte == Y_ENTER) {
            window->PostMessage(kMidiApplyTempo);
            return Y_SKIP_MESSAGE;
        }
        return Y_DISPATCH_MESSAGE;
    }
};

TMidiApplication* midi_app()
{
    return dynamic_cast<TMidiApplication*>(yeb_app);
}

}   // namespace

// ---- application

TMidiApplication::TMidiApplication() : YApplication(kSignature) {}

TMidiApplication::~TMidiApplication()
{
    // The windows share this synth and the application owns it, see SetUpSynth().
    delete fSynth;
}

void TMidiApplication::ReadyToRun()
{
    if (CountWindows() == 0) {
        (new YAlert("", "Drag a MIDI file onto the Midi application icon.", "OK", nullptr, nullptr,
             Y_WIDTH_AS_USUAL, Y_INFO_ALERT))
            ->Go();
        PostMessage(Y_QUIT_REQUESTED);
    }
}

void TMidiApplication::ArgvReceived(int32 argc, char** argv)
{
    if (argc < 2)
        return;
    // A relative path is taken from the folder the start was made in: a
    // later start that finds Midi running hands its command line here.
    std::string path = ArgumentPath(argv[1]);
    entry_ref ref;
    // A ref can name a file that is not there; that is a typo too.
    if (get_ref_for_path(path.c_str(), &ref) != Y_OK || !YEntry(&ref).Exists()) {
        printf("Midi - This file does not seem to exist: %s\nPerhaps it is a typo?\n", argv[1]);
        fflush(stdout);
        fFailed = true;
        return;
    }
    // The path is wrapped in the message a dropped file brings, so both ways in pass the same
    // header check.
    YMessage refs(Y_REFS_RECEIVED);
    refs.AddRef("refs", &ref);
    RefsReceived(&refs);
}

void TMidiApplication::RefsReceived(YMessage* message)
{
    int32 count = 0;
    type_code type;
    message->GetInfo("refs", &type, &count);
    int32 unrecognised = 0;
    entry_ref ref;
    if (count > 0 && message->FindRef("refs", 0, &ref) == Y_OK) {
        YFile file(&ref, Y_READ_ONLY);
        char header[16] = {};
        // A Standard MIDI File starts with the four letters MThd, so a file that yields fewer than
        // 4 bytes, such as an empty one, counts as unrecognised. The tests run left to right:
        // nothing is read from a file that did not open.
        if (file.InitCheck() != Y_OK || file.Read(header, sizeof(header)) < 4 || memcmp(header, "MThd", 4) != 0) {
            printf("Midi: Unrecognized file format: %s\n", ref.name != nullptr ? ref.name : "");
            fflush(stdout);
            unrecognised++;
            fFailed = true;
        } else {
            // The player window's constructor imports the song and builds the controls before it
            // returns, so the status window is told to quit after that work is done.
            auto* status = new TStatusWindow(YRect(20, 220, 140, 250), "Opening Midi file...", "Midi Status",
                Y_TITLED_WINDOW, 0);
            new TMidiPlayerWindow(YRect(20, 200, 780, 580), &ref, ref.name, window_type(6),
                Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE);
            status->PostMessage(Y_QUIT_REQUESTED);
        }
    }
    // Nothing to show: the program ends. A program that already shows a
    // song (a later start handed it the file) goes on with it.
    if (count > 0 && unrecognised == count && CountWindows() == 0)
        PostMessage(Y_QUIT_REQUESTED);
}

// ---- player view

TMidiPlayerView::TMidiPlayerView(YRect frame, const entry_ref* ref)
    : YView(frame, "player", kFollow, Y_WILL_DRAW), fStore(new YMidiStore)
{
    fStore->Import(ref);
}

TMidiPlayerView::~TMidiPlayerView()
{
    // The thread uses the store, so it is asked to end and waited for before the store goes. If
    // the window has already waited, this second wait finds no thread and returns at once.
    fState = kStopped;
    WaitForPlayTask();
    delete fStore;
}

void TMidiPlayerView::Draw(YRect) {}

void TMidiPlayerView::ConnectTo(YMidi* consumer)
{
    if (fStore != nullptr)
        fStore->Connect(consumer);
}

void TMidiPlayerView::DisconnectFrom(YMidi* consumer)
{
    if (fStore != nullptr)
        fStore->Disconnect(consumer);
}

int32 TMidiPlayerView::CountEvents() const
{
    return fStore != nullptr ? int32(fStore->CountEvents()) : 0;
}

int32 TMidiPlayerView::Tempo() const
{
    return fStore != nullptr ? fStore->Tempo() : 0;
}

void TMidiPlayerView::SetTempo(int32 beatsPerMinute)
{
    if (fStore != nullptr)
        fStore->SetTempo(beatsPerMinute);
}

void TMidiPlayerView::SetPosition(int32 event)
{
    if (fStore == nullptr || event == fCurrentEvent)
        return;
    // Negative events become 0. The position the store reports back is kept and shown, not the
    // number asked for.
    fStore->SetCurrentEvent(uint32(std::max<int32>(0, event)));
    fCurrentEvent = int32(fStore->CurrentEvent());
    if (fState == kStopped)
        if (auto* window = dynamic_cast<TMidiPlayerWindow*>(Window()))
            window->ShowPosition(fCurrentEvent);
}

void TMidiPlayerView::StartPlayTask()
{
    // Set before the thread exists, so IsBusy() holds from this moment and not from the thread's
    // first turn. The caller must have set fState to something other than kStopped and reaped the
    // last thread; otherwise the new thread would end at once or the old id would be overwritten.
    fBusy = true;
    thread_id thread = spawn_thread(PlayTaskEntry, "playTask", 15, this);
    if (thread < 0) {
        fBusy = false;
        fState = kStopped;
        return;
    }
    // spawn_thread() leaves the thread suspended, so its id is stored before it starts to run.
    fThread = thread;
    resume_thread(thread);
}

void TMidiPlayerView::WaitForPlayTask()
{
    // Taking the id and leaving -1 in one step means a thread is waited for once, however often
    // this is called. fState must be kStopped first, or the wait lasts as long as the song. A
    // caller that holds the window's lock also needs a closing window or a thread that is no
    // longer busy, since PlayTask() otherwise waits for that same lock before it ends.
    thread_id thread = fThread.exchange(-1);
    if (thread >= 0) {
        status_t ignored;
        wait_for_thread(thread, &ignored);
    }
    fBusy = false;
}

int32 TMidiPlayerView::PlayTaskEntry(void* view)
{
    static_cast<TMidiPlayerView*>(view)->PlayTask();
    return 0;
}

void TMidiPlayerView::PlayTask()
{
    fBusy = true;
    auto* window = dynamic_cast<TMidiPlayerWindow*>(Window());
    // The pointer can be kept for the whole run, because MessageReceived() does not switch outputs
    // while fBusy is true.
    YMidi* output = window != nullptr ? window->Output() : nullptr;
    // The window's lock, given up as soon as the window is told to stop
    // (it may be waiting for this thread while it holds the lock).
    auto lock = [&]() {
        // Each try lasts at most 20 milliseconds, then fState is read again. A false result means
        // the lock is not held.
        while (fState != kStopped)
            if (window->LockWithTimeout(20000) == Y_OK)
                return true;
        return false;
    };
    if (window == nullptr || fStore->CountEvents() == 0) {
        if (window != nullptr)
            window->PostMessage(kMidiStop);
        fState = kStopped;
        fBusy = false;
        return;
    }
    // Resuming in the middle keeps the programs and controllers the song has set so far.
    if (fStore->CurrentEvent() == 0)
        window->ResetChannels();
    window->Mixer()->ApplySolo();
    fStore->Start();
    while (fState != kStopped && fStore->IsRunning()) {
        // This gives about fifteen updates a second. The state is read again after the sleep,
        // because a stop may have come meanwhile.
        snooze(66666);
        fCurrentEvent = int32(fStore->CurrentEvent());
        if (fState == kStopped || !lock())
            break;
        window->UpdateMeters();
        window->ShowPosition(fCurrentEvent);
        window->Unlock();
    }
    if (fStore->IsRunning())
        fStore->Stop();
    // A song that ends by itself must reach kStopped too, or the next Play would equal the present
    // state and Command() would ignore it.
    fState = kStopped;
    while (fStore->IsRunning())
        snooze(30000);
    fCurrentEvent = int32(fStore->CurrentEvent());
    // The time is the current event's offset plus the song's start plus 132: an event at 5000 in a
    // song begun at 20000 gives 25132, so the notes are cut after that event and not before it.
    if (output != nullptr)
        output->AllNotesOff(true, fStore->DeltaOfEvent(fStore->CurrentEvent()) + fStore->BeginTime() + 132);
    if (!window->IsClosing()) {
        for (int32 channel = 1; channel <= 16; channel++)
            window->TrackNoteLevel(channel, -1);
        // Stopped now: wait for the lock unless the window starts closing.
        while (!window->IsClosing()) {
            if (window->LockWithTimeout(20000) == Y_OK) {
                // A stopped song shows no levels: the meters fall to 0 at
                // once rather than by 20, since no later turn lowers them.
                window->UpdateMeters();
                window->ClearMeters();
                window->ShowPosition(fCurrentEvent);
                if (window->Keyboard() != nullptr)
                    window->Keyboard()->SetAllKeys(false);
                window->Unlock();
                break;
            }
        }
    }
    // Cleared last: from here on the window may start another thread, seek or replace the output.
    fBusy = false;
}

// ---- window

TMidiPlayerWindow::TMidiPlayerWindow(YRect frame, const entry_ref* ref, const char* title, window_type type,
    uint32 flags)
    : YWindow(frame, title, type, flags), fRef(*ref)
{
    fMixer = new YMidiMixer;
    // Only the mixer reaches the output for now: there is no keyboard yet.
    strcpy(fOutputName, "Synth");
    // SetOutput() connects the output to the mixer, so the mixer has to exist first. If no synth
    // can be set up the window opens all the same; PlayTask() and the destructor test the output
    // for null.
    SetOutput(fOutputName);
    fListener = new TMidiListener(this);
    fClosing = false;

    auto* mother = new YView(Bounds(), "mother", Y_FOLLOW_NONE, Y_WILL_DRAW);
    mother->SetViewColor(170, 170, 170);
    AddChild(mother);

    fPlayerView = new TMidiPlayerView(Bounds(), &fRef);
    mother->AddChild(fPlayerView);
    fPlayerView->ConnectTo(fMixer);
    fPlayerView->ConnectTo(fListener);
    const int32 events = fPlayerView->CountEvents();

    Lock();
    // The view holds the store and draws nothing, so it gives up its height to the controls.
    fPlayerView->ResizeTo(Bounds().Width(), -1);

    mother->AddChild(new YDragDropControl(YRect(0, -1, 17, 17), "clockCtrl", "", Clock(false).data(),
        Clock(true).data(), kMidiLink, kFollow, Y_WILL_DRAW));
    // The bar counts events from 0, so the last one is events - 1; an empty song gives 0 to 0 and
    // not 0 to -1.
    fSequenceBar = new TSequenceBar(YRect(18, -1, 702, 17), "sequenceBar", 0, std::max<int32>(0, events - 1));
    mother->AddChild(fSequenceBar);
    BuildMenu();
    mother->AddChild(fOutputMenu);

    fFaderBitmap = new YBitmap(YRect(0, 0, 39, 159), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fKnobBitmap = new YBitmap(YRect(0, 0, 32, 23), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    for (int32 ch = 0; ch < 16; ch++) {
        const float dx = 46.0f * ch;
        char name[32];
        snprintf(name, sizeof(name), "fader %d", int(ch + 1));
        fFaders[ch] = new TSlider(YRect(6, 85, 45, 244).OffsetByCopy(dx, 0), name, 0, 127, ch, fFaderBitmap);
        // The value comes before the callback, so this first setting cannot call FaderChanged().
        fFaders[ch]->SetValue(100);
        fFaders[ch]->SetCallback(FaderChanged);
        mother->AddChild(fFaders[ch]);
    }
    for (int32 ch = 0; ch < 16; ch++) {
        char name[32];
        snprintf(name, sizeof(name), "pan %d", int(ch + 1));
        // The command numbers run from 16 to 31 and carry the channel: KnobChanged() takes 15 away
        // to get 1 to 16.
        fKnobs[ch] = new YKnob(YRect(10, 60, 42, 83).OffsetByCopy(46.0f * ch, 0), name, 0, 127,
            KnobFace().data(), 2, make_color(0, 0, 0), make_color(170, 0, 0), kKnobPath, 34, fKnobBitmap,
            uint32(16 + ch), kFollow, Y_WILL_DRAW);
        fKnobs[ch]->SetValue(64);
        fKnobs[ch]->SetCallback(KnobChanged);
        mother->AddChild(fKnobs[ch]);
    }
    fLabelView = new TLabelView(YRect(3, 263, 794, 275), "LabelView", kFollow, Y_WILL_DRAW);
    fLabelView->SetLowColor(170, 170, 170);
    mother->AddChild(fLabelView);
    for (int32 ch = 0; ch < 16; ch++) {
        // Index 9 is channel 10, the drum channel, which lists 10 kits in place of 128 programs. A
        // selection of -1 means none yet. The window keeps these items and deletes them itself.
        fLabelItems[ch] = ch == 9 ? new label_item{10, kDrumKitNames, -1} : new label_item{128, kProgramNames, -1};
        fLabelView->AddItem(fLabelItems[ch]);
    }
    for (int32 ch = 0; ch < 16; ch++) {
        char name[32];
        snprintf(name, sizeof(name), "mute %d", int(ch + 1));
        mother->AddChild(new YPicButton(YRect(18, 40, 35, 57).OffsetByCopy(46.0f * ch, 0), name, "",
            ButtonFace(kMute, false).data(), ButtonFace(kMute, true).data(), nullptr, uint32(kMidiMute + ch),
            kFollow, Y_WILL_DRAW));
    }
    for (int32 ch = 0; ch < 16; ch++) {
        char name[32];
        snprintf(name, sizeof(name), "solo %d", int(ch + 1));
        // These buttons are kept, unlike the mute buttons, because soloing one channel has to
        // release the button of another.
        fSoloButtons[ch] = new YPicButton(YRect(18, 21, 35, 38).OffsetByCopy(46.0f * ch, 0), name, "",
            ButtonFace(kSolo, false).data(), ButtonFace(kSolo, true).data(), nullptr, uint32(kMidiSolo + ch),
            kFollow, Y_WILL_DRAW);
        mother->AddChild(fSoloButtons[ch]);
    }
    fTempoField = new YTextField(YRect(732, 21, 756, 36), "BPM", kFollow, Y_WILL_DRAW);
    mother->AddChild(fTempoField);
    fTempoField->SetValue(fPlayerView->Tempo());
    for (int32 ch = 0; ch < 16; ch++) {
        char name[32];
        snprintf(name, sizeof(name), "meter %d", int(ch + 1));
        fMeters[ch] = new YMeter(YRect(10, 250, 41, 253).OffsetByCopy(46.0f * ch, 0), name, 0, 127,
            make_color(0, 0, 0), make_color(255, 0, 0), make_color(170, 170, 170), kFollow, Y_WILL_DRAW);
        mother->AddChild(fMeters[ch]);
    }
    fKeyboard = new YKeyboard(YRect(0, 303, 760, 374), "keyboard", 0, 127);
    mother->AddChild(fKeyboard);
    for (int32 ch = 0; ch < 16; ch++)
        fShowOnKeyboard[ch] = false;
    for (int32 ch = 0; ch < 16; ch++) {
        char name[32];
        snprintf(name, sizeof(name), "keys %d", int(ch + 1));
        mother->AddChild(new YPicButton(YRect(18, 283, 35, 300).OffsetByCopy(46.0f * ch, 0), name, "",
            ButtonFace(kKeys, false).data(), ButtonFace(kKeys, true).data(), nullptr, uint32(kMidiShowKeys + ch),
            kFollow, Y_WILL_DRAW));
    }

    fKeyFilter = new KeyFilter;
    AddCommonFilter(fKeyFilter);
    Unlock();
    Show();
}

TMidiPlayerWindow::~TMidiPlayerWindow()
{
    // The playback thread uses the output and the mixer: it ends first.
    fClosing = true;
    fPlayerView->SetState(TMidiPlayerView::kStopped);
    fPlayerView->WaitForPlayTask();
    // Both are taken off the store before they are deleted, because the store lives on until the
    // views go.
    fPlayerView->DisconnectFrom(fListener);
    fPlayerView->DisconnectFrom(fMixer);
    delete fListener;
    fListener = nullptr;
    if (fOutput != nullptr) {
        if (fKeyboard != nullptr)
            fKeyboard->MidiObject()->Disconnect(fOutput);
        fMixer->Disconnect(fOutput);
    }
    delete fMixer;
    fMixer = nullptr;
    RemoveCommonFilter(fKeyFilter);
    delete fKeyFilter;
    delete fOutput;
    fOutput = nullptr;
    // fSynth is the same object as fOutput or null, so it is cleared and not deleted. The
    // application's YSynth stays for other windows.
    fSynth = nullptr;
    // The views go with the window after this; the shared bitmaps and the
    // strip's items are no longer drawn.
    delete fFaderBitmap;
    delete fKnobBitmap;
    for (label_item* item : fLabelItems)
        delete item;
}

void TMidiPlayerWindow::BuildMenu()
{
    auto* menu = new YPopUpMenu("Output Selection", true, true, Y_ITEMS_IN_COLUMN);
    menu->SetFont(yeb_plain_font);
    auto* synth = new YMessage(kMidiUseSynth);
    synth->AddString("port", "Synth");
    auto* synthItem = new YMenuItem("Synth", synth);
    menu->AddItem(synthItem);
    YMidiPort query;
    char name[1024];
    for (int32 i = 0; query.GetDeviceName(i, name, sizeof(name)) == Y_OK; i++) {
        auto* message = new YMessage(kMidiUsePort);
        // The port name is both the item's label and the text in its message: SetOutput() opens
        // the port by it, and after a failed switch the old item is found by it.
        message->AddString("port", name);
        menu->AddItem(new YMenuItem(name, message));
    }
    synthItem->SetMarked(true);
    fOutputMenu = new YMenuField(YRect(706, -1, 755, 17), "Output Menu", "", menu, kFollow,
        Y_WILL_DRAW | Y_NAVIGABLE);
    fOutputMenu->SetDivider(0);
    fOutputMenu->SetFont(yeb_plain_font);
}

// The new output is made ready before the old one is touched, so after a false result the old one
// is still connected and in use. The window owns the output it holds.
bool TMidiPlayerWindow::SetOutput(const char* name)
{
    YMidi* next = nullptr;
    if (strcmp(name, "Synth") != 0) {
        auto* port = new YMidiPort();
        if (port->Open(name) != Y_OK) {
            delete port;
            return false;
        }
        fSynth = nullptr;
        next = port;
    } else {
        YMidiSynth* synth = SetUpSynth(&fRef);
        if (synth == nullptr)
            return false;
        next = synth;
    }
    if (fOutput != nullptr) {
        if (fKeyboard != nullptr)
            fKeyboard->MidiObject()->Disconnect(fOutput);
        fMixer->Disconnect(fOutput);
        delete fOutput;
    }
    fOutput = next;
    // Null for a port, and ChooseInstrument() then skips loading the instrument.
    fSynth = dynamic_cast<YMidiSynth*>(next);
    fMixer->Connect(fOutput);
    if (fKeyboard != nullptr)
        fKeyboard->MidiObject()->Connect(fOutput);
    return true;
}

// Gives the file in one block, which the caller frees with EngDisposePtr(). Null means that no
// block was made, and the size is then 0.
void* ReadWholeFile(const entry_ref* ref, long* size)
{
    *size = 0;
    YFile file(ref, Y_READ_ONLY);
    off_t length = 0;
    if (file.InitCheck() != Y_OK || file.GetSize(&length) != Y_OK || length < 0 || length > 0x7FFFFFFF)
        return nullptr;
    void* block = EngNewPtr(long(length));
    if (block == nullptr)
        return nullptr;
    // A failed read still returns the block, with a size of 0; a short read gives the number of
    // bytes that arrived.
    const ssize_t read = file.Read(block, size_t(length));
    *size = read > 0 ? long(read) : 0;
    return block;
}

YMidiSynth* TMidiPlayerWindow::SetUpSynth(const entry_ref* ref)
{
    TMidiApplication* app = midi_app();
    if (app == nullptr)
        return nullptr;
    // The first window makes the synth and later ones find it here, so after a good load the sound
    // data is not loaded again.
    if (app->Synth() == nullptr) {
        auto* synth = new YSynth();
        app->SetSynth(synth);
        // The little set is tried if the big one fails. If both fail the application's pointer is
        // cleared, so the next window tries afresh and the application's destructor does not
        // delete this synth again.
        if (synth->LoadSynthData(Y_BIG_SYNTH) != Y_OK && synth->LoadSynthData(Y_LITTLE_SYNTH) != Y_OK) {
            char folder[1024] = "";
            if (find_directory(1009, folder, sizeof(folder), false) != Y_OK)
                folder[0] = '\0';
            printf("Could not load instrument file: %s/%s\n", folder, "synth/big_synth.sy");
            fflush(stdout);
            delete synth;
            app->SetSynth(nullptr);
            return nullptr;
        }
    }
    YSynth* synth = app->Synth();
    synth->SetVoiceLimits(32, 0, 7);
    auto* consumer = new YMidiSynth();
    if (yeb_synth == nullptr) {
        delete consumer;
        app->SetSynth(nullptr);
        return nullptr;
    }
    consumer->EnableInput(true, false);
    load_song_instruments(synth, consumer, ref);
    return consumer;
}

// Reads the song as raw bytes, apart from the store, so that the engine can list the patches it
// uses, and loads just those into the consumer. The result holds them in the engine's order and is
// empty if the file cannot be read or no song could be made.
std::vector<int16> load_song_instruments(YSynth* synth, YMidiSynth* consumer, const entry_ref* ref)
{
    std::vector<int16> loaded;
    long size = 0;
    void* block = ReadWholeFile(ref, &size);
    if (block == nullptr)
        return loaded;
    void* song = EngNewSongPtr(0, synth->CountClients() + 1, synth->MaxSynthVoices(), synth->LimiterThreshhold(),
        synth->MaxSampleVoices(), long(synth->Reverb()) - 1);
    if (song != nullptr) {
        int16_t patches[768];
        long error = 0;
        const long count = EngGetUsedPatchList(song, block, size, patches, &error);
        // The list has room for 768 patches, so a higher count is cut there.
        for (long i = 0; i < count && i < 768; i++) {
            consumer->LoadInstrument(patches[i]);
            loaded.push_back(patches[i]);
        }
        EngDisposeSongPtr(song);
    }
    EngDisposePtr(block);
    return loaded;
}

void TMidiPlayerWindow::FaderChanged(TSlider* slider)
{
    auto* window = dynamic_cast<TMidiPlayerWindow*>(slider->Window());
    if (window != nullptr)
        window->Mixer()->SetLevel(slider->Tag() + 1, slider->Value());
}

void TMidiPlayerWindow::KnobChanged(YControl* knob)
{
    auto* window = dynamic_cast<TMidiPlayerWindow*>(knob->Window());
    // Command 25 gives channel 10. Controller 10 is pan in MIDI.
    if (window != nullptr)
        window->Mixer()->ControlChange(uint8(knob->Command() - 15), 10, uint8(knob->Value()), midi_now());
}

void TMidiPlayerWindow::ShowVolume(int32 channel, int32 level)
{
    // The channel is tested before Lock(), so a bad one returns with no lock to release.
    if (channel < 1 || channel > 16 || !Lock())
        return;
    fFaders[channel - 1]->SetValue(int8(level));
    Unlock();
}

void TMidiPlayerWindow::ShowPan(int32 channel, int32 level)
{
    if (channel < 1 || channel > 16 || !Lock())
        return;
    fKnobs[channel - 1]->SetValue(int8(level));
    Unlock();
}

void TMidiPlayerWindow::ShowProgram(int32 channel, int32 program)
{
    if (channel < 1 || channel > 16)
        return;
    int32 index = program;
    if (channel == 10) {
        // The program is turned into a row of the kit list, and an unknown one shows row 0.
        // ChooseInstrument() goes the other way through kDrumKitPrograms.
        index = drum_kit_index(program);
        if (index < 0) {
            printf("Bad program %d for channel 10\n", int(program));
            fflush(stdout);
            index = 0;
        }
    }
    label_item* item = fLabelItems[channel - 1];
    if (index < 0 || index >= item->count || index == item->selected)
        return;
    item->selected = index;
    if (Lock()) {
        fLabelView->InvalidateItem(channel - 1);
        Unlock();
    }
}

// Takes no lock itself; PlayTask() calls it with the window's lock held.
void TMidiPlayerWindow::ShowPosition(int32 event)
{
    fSequenceBar->SetValue(event);
}

void TMidiPlayerWindow::ResetChannels()
{
    for (uint8 channel = 1; channel <= 16; channel++) {
        fMixer->ProgramChange(channel, 0, midi_now());
        // Controller 121 is MIDI's reset of all controllers on a channel.
        fMixer->ControlChange(channel, 121, 0, midi_now());
    }
}

// A level above 0 is a note starting, 0 a note ending, and below 0 clears the channel. Notes at 90
// and then 60 give a count of 2 and a peak of 90; when one ends the count is 1 and the peak stays
// 90 while the other is held.
void TMeterModel::Track(int32 channel, int32 level)
{
    if (channel < 1 || channel > 16)
        return;
    const int32 i = channel - 1;
    if (level > 0) {
        noteCount[i]++;
        peak[i] = std::max(peak[i], level);
    } else if (level == 0) {
        noteCount[i]--;
    } else {
        noteCount[i] = 0;
        peak[i] = 0;
    }
    // An end without a start would otherwise leave -1, and the next note would bring the count to
    // 0 and not show.
    if (noteCount[i] < 0)
        noteCount[i] = 0;
}

// Meters rise at once and fall by at most 20 a turn. After the last note ends, a meter at 50 goes
// to 30, 10 and 0. The value shown becomes the new peak, so a softer note struck during the fall
// holds the meter where it is: a note at 20 while it shows 30 keeps 30.
int32 TMeterModel::Next(int32 i, int32 shown)
{
    int32 target = noteCount[i] > 0 ? peak[i] : 0;
    if (target < shown)
        target = std::max(target, shown - 20);
    peak[i] = target;
    return target;
}

void TMidiPlayerWindow::TrackNoteLevel(int32 channel, int32 level)
{
    fMeterModel.Track(channel, level);
}

void TMidiPlayerWindow::UpdateMeters()
{
    for (int32 i = 0; i < 16; i++)
        fMeters[i]->SetValue(fMeterModel.Next(i, fMeters[i]->Value()));
}

void TMidiPlayerWindow::ClearMeters()
{
    for (int32 i = 0; i < 16; i++) {
        // The counts are cleared as well, or notes still held would raise the meters again at the
        // next UpdateMeters().
        fMeterModel.Track(i + 1, -1);
        fMeters[i]->SetValue(0);
    }
}

void TMidiPlayerWindow::Command(int32 code)
{
    const int32 before = fPlayerView->State();
    // The command codes double as the player's states, so a repeated Play or Stop ends here.
    // Stop-and-rewind is not stored as a state, as it becomes kMidiStop further down, so it gets
    // through even when the song is stopped.
    if (code == before)
        return;
    if (code == kMidiPlay && before == TMidiPlayerView::kStopped && fPlayerView->IsBusy()) {
        // The last playback is still winding down: ask again in a moment.
        snooze(10000);
        // Returning gives the window's lock back between tries. The old thread needs it for its
        // last update, so waiting here instead would block both for good.
        PostMessage(uint32(code));
        return;
    }
    if (code == kMidiPlay)
        fOutputMenu->SetEnabled(false);
    if (code == kMidiStopAndRewind && fPlayerView->IsBusy()) {
        // The song's thread first ends (it shows where the song stopped as
        // it goes); the rewind then holds.
        fPlayerView->SetState(TMidiPlayerView::kStopped);
        snooze(10000);
        PostMessage(uint32(code));
        return;
    }
    if (code == kMidiStopAndRewind) {
        fPlayerView->SetState(TMidiPlayerView::kStopped);
        // The thread has finished by now, so it cannot overwrite the 0. With the state at
        // kStopped, SetPosition() also moves the bar.
        fPlayerView->SetPosition(0);
        fOutputMenu->SetEnabled(true);
        code = kMidiStop;
    }
    // The state is set before the thread starts, because PlayTask() leaves its loop as soon as it
    // reads kStopped.
    fPlayerView->SetState(code);
    if (code != kMidiStop && before == TMidiPlayerView::kStopped) {
        fPlayerView->WaitForPlayTask();   // an ended thread, reaped
        fPlayerView->StartPlayTask();
    }
}

void TMidiPlayerWindow::ChooseInstrument(int32 index)
{
    if (index < 0 || index >= 16)
        return;
    label_item* item = fLabelView->ItemAt(index);
    if (item == nullptr)
        return;
    const int32 channel = index + 1;
    int32 program = item->selected;
    if (channel == 10) {
        // The row in the kit list is turned into the program number of that kit. With nothing
        // selected the row is -1, which prints the message and then ends at the range test below.
        if (program >= 0 && program < 10) {
            program = kDrumKitPrograms[program];
        } else {
            printf("1: Bad program %d for channel 10\n", int(program));
            fflush(stdout);
        }
    }
    if (program < 0 || program >= 128)
        return;
    if (fSynth != nullptr)
        fSynth->LoadInstrument(int16(program));
    fMixer->ProgramChange(uint8(channel), uint8(program), midi_now());
}

void TMidiPlayerWindow::NoteChanged(int32 channel, int32 note, int32 level)
{
    if (channel < 1 || channel > 16)
        return;
    // A note of -1 stands for all notes and lifts every key. The meters follow the channel whether
    // or not its keys are shown.
    if (fShowOnKeyboard[channel - 1] && fKeyboard != nullptr) {
        if (note == -1)
            fKeyboard->SetAllKeys(false);
        else
            fKeyboard->SetKeyState(note, level != 0);
    }
    TrackNoteLevel(channel, level);
}

void TMidiPlayerWindow::MessageReceived(YMessage* message)
{
    const uint32 what = message->what;
    // Each of the three button rows has sixteen codes in sequence, one per channel: kMidiMute + 3
    // is channel 4.
    if (what >= kMidiMute && what < kMidiMute + 16) {
        const int32 channel = int32(what - kMidiMute) + 1;
        fMixer->SetMute(channel, !fMixer->IsMuted(channel));
        return;
    }
    if (what >= kMidiSolo && what < kMidiSolo + 16) {
        const int32 ch = int32(what - kMidiSolo);
        int32 solo = fMixer->SoloChannel();
        // The button's value tells whether it is now on. With channel 3 soloed, turning 5 on
        // releases button 3 and makes 5 the solo; turning 5 off gives -1, no solo.
        if (fSoloButtons[ch]->Value() != 0) {
            if (solo > 0 && solo != ch + 1)
                fSoloButtons[solo - 1]->SetValue(0);
            solo = ch + 1;
        } else {
            solo = -1;
        }
        fMixer->SetSoloChannel(solo);
        return;
    }
    if (what >= kMidiShowKeys && what < kMidiShowKeys + 16) {
        fShowOnKeyboard[what - kMidiShowKeys] = !fShowOnKeyboard[what - kMidiShowKeys];
        // SetKeyState() is not told which channel a note came from, so all keys go up; a note held
        // by a channel just hidden would otherwise stay down.
        fKeyboard->SetAllKeys(false);
        return;
    }
    int32 a = 0, b = 0, c = 0;
    switch (what) {
        case kMidiPlay:
        case kMidiStopAndRewind:
        case kMidiStop:
            Command(int32(what));
            break;
        case kMidiPosition:
            if (fPlayerView->State() == TMidiPlayerView::kStopped && fPlayerView->IsBusy()) {
                // Stopped, its thread still ending: seek once it has ended.
                snooze(10000);
                PostMessage(message);
                break;
            }
            if (message->FindInt32("frame", &a) == Y_OK)
                fPlayerView->SetPosition(a);
            break;
        case kLabelChosen:
            if (message->FindInt32("item", &a) == Y_OK)
                ChooseInstrument(a);
            break;
        case kMidiProgramChanged:
            // A message that lacks a field is dropped, and the same holds for the reports below.
            if (message->FindInt32("channel", &a) == Y_OK && message->FindInt32("program_number", &b) == Y_OK)
                ShowProgram(a, b);
            break;
        case kMidiVolumeChanged:
            if (message->FindInt32("channel", &a) == Y_OK && message->FindInt32("level", &b) == Y_OK)
                ShowVolume(a, b);
            break;
        case kMidiPanChanged:
            if (message->FindInt32("channel", &a) == Y_OK && message->FindInt32("level", &b) == Y_OK)
                ShowPan(a, b);
            break;
        case kMidiNoteChanged:
            if (message->FindInt32("channel", &a) == Y_OK && message->FindInt32("note", &b) == Y_OK
                && message->FindInt32("level", &c) == Y_OK)
                NoteChanged(a, b, c);
            break;
        case kMidiTempoChanged:
            if (message->FindInt32("tempo", &a) == Y_OK)
                fTempoField->SetValue(a);
            break;
        case kMidiApplyTempo:
            fPlayerView->SetTempo(fTempoField->Value());
            break;
        case kMidiUseSynth:
        case kMidiUsePort: {
            const char* port = nullptr;
            if (message->FindString("port", &port) != Y_OK)
                break;
            if (fPlayerView->IsBusy()) {
                // A song just stopped: its thread still sends its last all
                // notes off to the output in use. Switch once it has ended.
                snooze(10000);
                PostMessage(message);
                break;
            }
            // On failure the old output stays in use, but the menu may already mark the item just
            // chosen, so the mark goes back to the name in fOutputName.
            if (SetOutput(port)) {
                strncpy(fOutputName, port, sizeof(fOutputName) - 1);
                fOutputName[sizeof(fOutputName) - 1] = '\0';
            } else if (YMenuItem* item = fOutputMenu->Menu()->FindItem(fOutputName)) {
                item->SetMarked(true);
            }
            break;
        }
        default:
            YWindow::MessageReceived(message);
    }
}

bool TMidiPlayerWindow::QuitRequested()
{
    // Set before the stop, so that the thread does not wait for the lock of a window that is
    // going. The destructor waits for the thread to end.
    fClosing = true;
    Command(kMidiStop);
    fPlayerView->DisconnectFrom(fListener);
    // This window is still counted, so 1 means that it is the last.
    if (yeb_app->CountWindows() == 1)
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
