/*
 * Connects the player's controls to the synthesizer by messages. The window builds the controls
 * and gives each a command code; most go to the application, which drives the synthesizer, the
 * song and the live port, while the scope checkbox stays with the window. Files dropped on the
 * window are passed on to the application and play the same way as files opened there. The
 * synthesizer must load before anything else is created: if it does not, the song, port and window
 * pointers stay null, so the handlers test them before use.
 */
#include "MidiPlayWindow.h"

#include "TuneboxViews.h"

#include "Alert.h"
#include "Button.h"
#include "CheckBox.h"
#include "Entry.h"
#include "FilePanel.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/FindDirectory.h"
#include "tonal/MidiPort.h"
#include "tonal/MidiSynth.h"
#include "tonal/MidiSynthFile.h"
#include "tonal/Synth.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char kSignature[] = "application/x-vnd.Yeb-SGMP";
const uint32 kControl = Y_FOLLOW_LEFT | Y_FOLLOW_TOP;
const uint32 kControlFlags = Y_WILL_DRAW | Y_NAVIGABLE;

YMenuItem* item(const char* label, uint32 what)
{
    return new YMenuItem(label, new YMessage(what));
}

}   // namespace

// ---- application

MidiPlayApp::MidiPlayApp() : YApplication(kSignature)
{
    auto* synth = new YSynth();
    // The little set is tried only when the big one fails, because && stops at the first success.
    if (synth->LoadSynthData(Y_BIG_SYNTH) != Y_OK && synth->LoadSynthData(Y_LITTLE_SYNTH) != Y_OK) {
        char folder[1024] = "";
        if (find_directory(1009, folder, sizeof(folder), false) != Y_OK)
            folder[0] = '\0';
        // An empty folder still gives a readable message, with the path starting at /synth.
        std::string text = std::string("Could not load instrument file: \n") + folder + "/synth/big_synth.sy";
        ShowMessage(text.c_str());
        delete synth;
        // The destructor and the message handlers test this global, so it must not keep the
        // address of the deleted synthesizer. The early return leaves the other members null, and
        // the posted quit ends the application once its loop runs.
        yeb_synth = nullptr;
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    synth->SetVoiceLimits(32, 0, 7);
    fSong = new YMidiSynthFile();
    fWindow = new MidiPlayWindow(YPoint(120, 40));
    fLive = new YMidiSynth();
    fPort = new YMidiPort();
    // The connection is made once here; StartLive and the "off" item only open and close the port.
    fPort->Connect(fLive);
    fLiveInstrumentsLoaded = false;
}

// Tears down in order of dependence: the song goes first, the port is closed and disconnected
// before the live synthesizer it feeds is deleted, and the shared synthesizer goes last. After a
// failed start the pointers are null and the steps are skipped or do nothing.
MidiPlayApp::~MidiPlayApp()
{
    Lock();
    FadeSong();
    delete fSong;
    fSong = nullptr;
    if (fPort != nullptr) {
        fPort->Close();
        fPort->Disconnect(fLive);
    }
    delete fPort;
    delete fLive;
    if (yeb_synth != nullptr) {
        yeb_synth->Unload();
        delete yeb_synth;
        yeb_synth = nullptr;
    }
    Unlock();
}

bool MidiPlayApp::QuitRequested()
{
    // The panel goes while its window still runs; the windows are closed
    // after this answer.
    delete fOpenPanel;
    // Cleared so that a later open request would create a new panel instead of using the deleted
    // one.
    fOpenPanel = nullptr;
    return true;
}

void MidiPlayApp::ShowMessage(const char* text)
{
    (new YAlert("Tunebox Player", text, "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
}

void MidiPlayApp::AboutRequested()
{
    ShowMessage("Tunebox Player version 0.2\nDrag Midi files onto this application to play.");
}

void MidiPlayApp::FadeSong()
{
    if (fSong != nullptr)
        fSong->Fade();
}

// Fades the current song before loading the next into the same object. A load result of 0 means
// success; on any other result nothing is started. Without a song object the request is dropped
// silently.
void MidiPlayApp::PlayFile(const entry_ref* ref)
{
    if (fSong == nullptr)
        return;
    FadeSong();
    if (fSong->LoadFile(ref) == 0)
        fSong->Start();
    else
        ShowMessage("Failed to load song.");
}

void MidiPlayApp::RefsReceived(YMessage* message)
{
    entry_ref ref;
    // The index rises until FindRef finds no more entries. Each file goes through PlayFile in
    // turn, so a later one replaces an earlier one.
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++)
        PlayFile(&ref);
}

// A relative path is taken from the folder the start was made in: a later
// start that finds Tunebox running hands its command line here.
void MidiPlayApp::ArgvReceived(int32 argc, char** argv)
{
    // Starts at 1 because argv[0] is the program's own name.
    for (int32 i = 1; i < argc; i++) {
        printf("opening \"%s\"\n", argv[i]);
        const std::string path = ArgumentPath(argv[i]);
        entry_ref ref;
        if (get_ref_for_path(path.c_str(), &ref) == Y_OK)
            PlayFile(&ref);
        else
            printf("Gack! can't get ref for path: %s\n", argv[i]);
        // Flushed for each argument so the lines appear at once even when the output is buffered.
        fflush(stdout);
    }
}

// Opens and starts the named port, which is already connected to the live synthesizer. On failure
// it reports the name, sets the menu back to "off" and closes the port.
void MidiPlayApp::StartLive(const char* name)
{
    if (fPort == nullptr || fLive == nullptr || name == nullptr)
        return;
    if (fPort->Open(name) != Y_OK || fPort->Start() != Y_OK) {
        ShowMessage((std::string("Failed to open ") + name).c_str());
        // The window runs in its own thread, so its menu is changed only under its lock.
        if (fWindow != nullptr && fWindow->Lock()) {
            if (YMenuItem* off = fWindow->LiveInput()->Menu()->FindItem(kTuneboxLiveOff))
                off->SetMarked(true);
            fWindow->Unlock();
        }
        // Also covers the case where Open worked but Start did not.
        fPort->Close();
        return;
    }
    // Only the first port started successfully gets here; later ones reuse the loaded instruments.
    // The song is stopped and the status text stands in the scope until EnableInput returns.
    if (!fLiveInstrumentsLoaded) {
        fLiveInstrumentsLoaded = true;
        if (fWindow != nullptr)
            fWindow->SetStatus("Loading instruments...");
        if (fSong != nullptr)
            fSong->Stop();
        fLive->EnableInput(true, true);
        if (fWindow != nullptr)
            fWindow->SetStatus(nullptr);
    }
}

void MidiPlayApp::MessageReceived(YMessage* message)
{
    const uint32 what = message->what;
    // Reverb commands form a range, so they are handled before the switch. The offset from the
    // base is the mode: base + 4 gives mode 4, the "Oxel's Lab" item.
    if (what > kTuneboxReverbBase && what <= kTuneboxReverbBase + 6) {
        if (yeb_synth != nullptr)
            yeb_synth->SetReverb(reverb_mode(what - kTuneboxReverbBase));
        return;
    }
    switch (what) {
        case kTuneboxOpen: {
            if (fOpenPanel == nullptr) {
                YMessenger self(this);
                fOpenPanel = new YFilePanel(Y_OPEN_PANEL, &self, nullptr, 0, true, nullptr, nullptr, false, true);
                // The panel's window has its own thread and must be locked to change its title.
                if (fOpenPanel->Window() != nullptr && fOpenPanel->Window()->Lock()) {
                    fOpenPanel->Window()->SetTitle("Open Midi file");
                    fOpenPanel->Window()->Unlock();
                }
            }
            fOpenPanel->Show();
            break;
        }
        case kTuneboxPlay:
            if (fSong != nullptr)
                fSong->Start();
            break;
        case kTuneboxStop:
            FadeSong();
            break;
        case kTunebox22k:
        case kTunebox44k:
            if (yeb_synth != nullptr)
                yeb_synth->SetSamplingRate(what == kTunebox44k ? 44100 : 22050);
            break;
        case kTuneboxVolume: {
            float value = 0;
            // Turns the slider position into an exponential gain: 0.75 gives 1, 1.0 gives 2, 0.5
            // gives 0.5 and 0 gives 0.125.
            if (yeb_synth != nullptr && message->FindFloat("value", &value) == Y_OK)
                yeb_synth->SetSynthVolume(std::pow(16.0, double(value) - 0.75));
            break;
        }
        case kTuneboxLiveOff:
            if (fPort != nullptr)
                fPort->Close();
            break;
        case kTuneboxLive: {
            const char* name = nullptr;
            // The window stored the device name under "port" when it built the menu.
            if (message->FindString("port", &name) == Y_OK)
                StartLive(name);
            break;
        }
        default:
            YApplication::MessageReceived(message);
    }
}

// ---- window

MidiPlayWindow::MidiPlayWindow(YPoint p)
    : YWindow(YRect(p.x, p.y, p.x + 330, p.y + 180), "Tunebox Player", Y_TITLED_WINDOW,
          Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    Lock();
    auto* back = new YView(Bounds(), nullptr, Y_FOLLOW_ALL, Y_WILL_DRAW);
    back->SetViewColor(216, 216, 216);
    AddChild(back);
    YMessenger app(yeb_app);

    fScope = new ScopeView(YRect(130, 15, 258, 99), "scope");
    back->AddChild(fScope);
    fScopeBox = new YCheckBox(YRect(170, 105, 240, 120), "Scope", "Scope", new YMessage(kTuneboxScope), kControl,
        kControlFlags);
    // The window handles this command itself, unlike the buttons below, which target the
    // application.
    fScopeBox->SetTarget(this);
    fScopeBox->SetValue(1);
    back->AddChild(fScopeBox);
    const struct {
        YRect frame;
        const char* name;
        const char* label;
        uint32 what;
    } buttons[] = {
        {YRect(10, 10, 102, 30), "Open", "Open File...", kTuneboxOpen},
        {YRect(10, 45, 102, 65), "Play", "Play", kTuneboxPlay},
        {YRect(10, 80, 102, 100), "Stop", "Stop", kTuneboxStop},
    };
    for (const auto& b : buttons) {
        auto* button = new YButton(b.frame, b.name, b.label, new YMessage(b.what), kControl, kControlFlags);
        button->SetTarget(app);
        back->AddChild(button);
    }

    auto* live = new YPopUpMenu("Live Input:", true, true);
    YMenuItem* off = item("off", kTuneboxLiveOff);
    off->SetMarked(true);
    live->AddItem(off);
    // This port only lists device names and is never opened. The list is read once, so the menu
    // holds the devices found when the window was built.
    YMidiPort query;
    char name[1024];
    for (int32 i = 0; query.GetDeviceName(i, name, sizeof(name)) == Y_OK; i++) {
        auto* message = new YMessage(kTuneboxLive);
        message->AddString("port", name);
        live->AddItem(new YMenuItem(name, message));
    }
    fLiveInput = new YMenuField(YRect(10, 120, 162, 140), "Live Input:", "Live Input:", live, kControl,
        kControlFlags);
    fLiveInput->SetDivider(54);
    back->AddChild(fLiveInput);

    auto* quality = new YPopUpMenu("Quality:", true, true);
    YMenuItem* low = item("22kHz", kTunebox22k);
    low->SetMarked(true);
    quality->AddItem(low);
    quality->AddItem(item("44kHz", kTunebox44k));
    auto* qualityField = new YMenuField(YRect(10, 150, 142, 170), "Quality:", "Quality:", quality, kControl,
        kControlFlags);
    qualityField->SetDivider(54);
    back->AddChild(qualityField);

    auto* reverb = new YPopUpMenu("Reverb:", true, true);
    const char* reverbs[] = {"None", "Closet", "Garage", "Oxel's Lab", "Cavern", "Dungeon"};
    for (int32 i = 0; i < 6; i++) {
        // Codes start at base + 1, so index 3, the marked item, sends base + 4. The order of the
        // names must match the reverb modes.
        YMenuItem* entry = item(reverbs[i], kTuneboxReverbBase + 1 + i);
        entry->SetMarked(i == 3);
        reverb->AddItem(entry);
    }
    // Wide enough for the longest name, "Oxel's Lab", beside the menu's arrow.
    auto* reverbField = new YMenuField(YRect(150, 150, 300, 170), "Reverb:", "Reverb:", reverb, kControl,
        kControlFlags);
    reverbField->SetDivider(50);
    back->AddChild(reverbField);
    // Done after the menus are filled, because the target is set on the items present at the time
    // of the call.
    for (YMenu* menu : {static_cast<YMenu*>(live), static_cast<YMenu*>(quality), static_cast<YMenu*>(reverb)})
        menu->SetTargetForItems(app);

    // The start value 0.75 corresponds to a gain of 1; the slider sends nothing until its value
    // changes.
    back->AddChild(new SliderView(YPoint(285, 10), "Volume", 0.75f, yeb_app, kTuneboxVolume));

    // Marking items and setting the checkbox send no messages, so these three bring the scope,
    // sampling rate and reverb in line with what the controls show. Change them together with the
    // marked items.
    PostMessage(kTuneboxScope);
    yeb_app->PostMessage(kTunebox22k);
    yeb_app->PostMessage(kTuneboxReverbBase + 4);
    Unlock();
    Show();
}

MidiPlayWindow::~MidiPlayWindow()
{
    // The scope view still exists here; child views are deleted later, by the base class
    // destructor.
    fScope->StopScope();
}

void MidiPlayWindow::SetStatus(const char* text)
{
    fScope->ShowStatus(text);
}

void MidiPlayWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kTuneboxScope:
            if (fScopeBox->Value() != 0)
                fScope->StartScope();
            else
                fScope->StopScope();
            break;
        case 'DATA':
        // Dropped files arrive as 'DATA'. A copy is given the refs code and posted, so they end up
        // in RefsReceived.
        case Y_REFS_RECEIVED: {
            YMessage refs(*message);
            refs.what = Y_REFS_RECEIVED;
            yeb_app->PostMessage(&refs);
            break;
        }
        default:
            YWindow::MessageReceived(message);
    }
}

bool MidiPlayWindow::QuitRequested()
{
    // Closing the window also ends the application.
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
