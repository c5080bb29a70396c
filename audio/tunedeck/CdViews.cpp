/*
 * Finds CD-ROM drives among the disk devices, draws a small CD player from pictures painted in
 * memory, and drives the disc through device controls. The search appends matching drives to two
 * menus, and a player later opens the path found as the label at its index in cd_device_menu.
 * Pulse opens the drive when none is open and then has PollStatus read the position, which sets
 * the state and track that the drawing code shows. A mouse press ends in one of the button
 * commands, which act on the same open descriptor. The volume slider owns no descriptor: it
 * borrows the player's through Device(), where 0 means no drive is open. Opening and closing go
 * through cd_sem, so code that already holds it must not call Pulse, PollStatus, Forget or Eject.
 */
#include "CdViews.h"

#include "Bitmap.h"
#include "Menu.h"
#include "MenuItem.h"
#include "MidiPictures.h"
#include "PopUpMenu.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/FileCalls.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

YMenu* cd_device_menu = nullptr;
YPopUpMenu* cd_popup_menu = nullptr;
sem_id cd_sem = -1;

using midi_pictures::Painter;

namespace {

// The walk below "/dev/disk" goes this deep at most; links are not followed.
const int kMaxDepth = 8;
// A budget for the whole walk, not for one folder; the "." and ".." entries count towards it too.
const int kMaxEntries = 4096;

bool contains(const std::string& path, const char* part)
{
    return path.find(part) != std::string::npos;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Asks the bus driver about the unit named in the path and accepts it when the low five bits of
// the first reply byte are 5. For "/dev/disk/scsi/030/raw" the request starts with the bytes 0, 3,
// 0.
bool scsi_is_cd(const std::string& path)
{
    // Bus, target and unit: the three characters after "/dev/disk/scsi/",
    // each a digit, or the entry is not looked at.
    if (path.size() < 18 || !is_digit(path[15]) || !is_digit(path[16]) || !is_digit(path[17]))
        return false;
    int fd = sys_open("/dev/busview", O_RDONLY);
    // Descriptor 0 counts as a failure here, as it does in the player, where 0 stands for "no
    // drive open".
    if (fd <= 0)
        return false;
    // Four request bytes followed by room for the reply, which starts at record[4]. Zeroing means
    // a call that succeeds without filling the reply is not taken for a CD drive.
    uint8 record[4 + 96] = {};
    record[0] = uint8(path[15] - '0');
    record[1] = uint8(path[16] - '0');
    record[2] = uint8(path[17] - '0');
    record[3] = 36;
    const bool cd = sys_ioctl(fd, kBusviewRawCommand, record, sizeof(record)) == 0 && (record[4] & 0x1F) == 5;
    sys_close(fd);
    return cd;
}

// Looks the drive up in a table of two groups of three numbers, one group per bus; within a group,
// entry 1 is the master and entry 2 the slave. For "/dev/disk/ide/1/slave/raw" the character at
// position 14 is '1', so bus is table + 3 and the value tested is table[5].
bool ide_is_cd(const std::string& path)
{
    int fd = sys_open("/dev/disk/ide/rescan", O_RDONLY);
    if (fd <= 0)
        return false;
    int32 table[6] = {};
    bool cd = false;
    if (sys_ioctl(fd, kIdeDeviceTable, table, sizeof(table)) == 0 && path.size() > 14) {
        const int32* bus = path[14] == '0' ? table : table + 3;
        if (contains(path, "master"))
            cd = bus[1] == 5;
        else if (contains(path, "slave"))
            cd = bus[2] == 5;
    }
    sys_close(fd);
    return cd;
}

// Recursive step of the search. `count` and `seen` are shared by the whole recursion, while
// `depth` belongs to one branch.
void find_drives(const std::string& folder, YMenu* newPlayer, YMenu* device, int32* count, int depth, int* seen)
{
    if (depth > kMaxDepth)
        return;
    DIR* dir = sys_opendir(folder.c_str());
    // A folder that cannot be opened is skipped quietly, and the search goes on with its siblings.
    if (dir == nullptr)
        return;
    while (struct dirent* entry = sys_readdir(dir)) {
        // Once the budget is spent, the folders further up also stop at their next entry, because
        // they share the counter. Using break rather than return lets the folder be closed below.
        if (++*seen > kMaxEntries)
            break;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        // lstat reports the link itself, not its target, so a link back to a parent folder cannot
        // make the walk circle.
        if (sys_lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        if (S_ISDIR(info.st_mode)) {
            find_drives(path, newPlayer, device, count, depth + 1, seen);
            continue;
        }
        if (!contains(path, "/raw"))
            continue;
        bool cd = false;
        if (contains(path, "/scsi"))
            cd = scsi_is_cd(path);
        else if (contains(path, "/ide"))
            cd = ide_is_cd(path);
        if (!cd)
            continue;
        // Both menus get the path as label, in the same order. The label is what the player opens,
        // and the kDeviceItem message is what it checks first, so neither may be changed for
        // display alone.
        ++*count;
        device->AddItem(new YMenuItem(path.c_str(), new YMessage(kDeviceItem)));
        newPlayer->AddItem(new YMenuItem(path.c_str(), new YMessage(kNewPlayerItem)));
    }
    sys_closedir(dir);
}

// ---- artwork

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};
// The same grey as the player's view colour and the slider's background, so pictures painted on it
// blend in; change them together.
const rgb_color kFace = {216, 216, 216, 255};
const rgb_color kPressedFace = {176, 176, 176, 255};
const rgb_color kShadow = {128, 128, 128, 255};
const rgb_color kDisabledInk = {160, 160, 160, 255};
const rgb_color kGreen = {0, 203, 0, 255};
const rgb_color kDarkGreen = {0, 40, 0, 255};

enum Symbol { kSquare, kTriangle, kBars, kPreviousSymbol, kNextSymbol, kEjectSymbol };

// A left- or right-pointing triangle `h` rows high (h odd) with its point
// at column `tip`.
void triangle(Painter& p, int32 tip, int32 top, int32 h, bool right, rgb_color c)
{
    const int32 half = h / 2;
    for (int32 y = 0; y < h; y++) {
        // Rows grow by one dot up to the middle and then shrink again. With h = 11, half is 5: row
        // 0 has one dot, row 5 has six and reaches the tip, row 10 has one.
        const int32 reach = (y <= half ? y : h - 1 - y);
        for (int32 x = 0; x <= reach; x++)
            p.Dot(right ? tip - half + x : tip + half - x, top + y, c);
    }
}

// Paints one button picture. `state` follows the order of TCDView::Face: 0 normal, 1 pressed, 2
// disabled; FaceOf relies on that when it indexes the picture arrays.
YBitmap* face(Symbol symbol, int32 width, int32 state)
{
    Painter p(width, 22, state == 1 ? kPressedFace : kFace);
    if (state == 1) {
        p.Bevel(0, 0, width - 1, 21, kShadow, kWhite);
    } else {
        p.Bevel(0, 0, width - 1, 21, kWhite, kShadow);
        p.Bevel(1, 1, width - 2, 20, kWhite, kPressedFace);
    }
    const rgb_color ink = state == 2 ? kDisabledInk : kBlack;
    // The centre is worked out for the part DrawFace shows, which is narrower than the picture:
    // for width 40 it shows columns 0 to 37, and cx is 18. A pressed symbol moves one pixel right
    // and down.
    const int32 cx = (width - 3) / 2 + (state == 1 ? 1 : 0), cy = 5 + (state == 1 ? 1 : 0);
    switch (symbol) {
        case kSquare: p.Rect(cx - 5, cy, cx + 5, cy + 10, ink); break;
        case kTriangle: triangle(p, cx + 5, cy, 11, true, ink); break;
        case kBars:
            p.Rect(cx - 5, cy, cx - 2, cy + 10, ink);
            p.Rect(cx + 2, cy, cx + 5, cy + 10, ink);
            break;
        case kPreviousSymbol:
            p.Rect(cx - 7, cy, cx - 6, cy + 10, ink);
            triangle(p, cx - 4, cy, 11, false, ink);
            break;
        case kNextSymbol:
            triangle(p, cx + 4, cy, 11, true, ink);
            p.Rect(cx + 6, cy, cx + 7, cy + 10, ink);
            break;
        case kEjectSymbol:
            // Six rows widening from 1 to 11 pixels form the arrow; two empty rows separate it
            // from the bar beneath.
            for (int32 y = 0; y < 6; y++)
                p.Rect(cx - y, cy + y, cx + y, cy + y, ink);
            p.Rect(cx - 6, cy + 8, cx + 6, cy + 10, ink);
            break;
    }
    return midi_pictures::MakeBitmap(p.bytes.data(), width, 22);
}

// Seven-segment digits, lit green on black.
YBitmap* digit(int32 value)
{
    static const uint8 kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    Painter p(16, 19, kBlack);
    const uint8 lit = kSegments[value];
    auto seg = [&](int bit, int32 l, int32 t, int32 r, int32 b) {
        p.Rect(l, t, r, b, (lit >> bit) & 1 ? kGreen : kDarkGreen);
    };
    seg(0, 4, 1, 11, 2);     // top
    seg(1, 12, 3, 13, 8);    // top right
    seg(2, 12, 10, 13, 15);  // bottom right
    seg(3, 4, 16, 11, 17);   // bottom
    seg(4, 2, 10, 3, 15);    // bottom left
    seg(5, 2, 3, 3, 8);      // top left
    seg(6, 4, 9, 11, 9);     // middle
    return midi_pictures::MakeBitmap(p.bytes.data(), 16, 19);
}

YBitmap* emblem()
{
    // A disc: a silver ring with its hole, on the view's grey.
    Painter p(48, 28, kFace);
    for (int32 y = 0; y < 28; y++)
        for (int32 x = 0; x < 48; x++) {
            const int32 dx = x - 24, dy = y - 14;
            const int32 d2 = dx * dx + dy * dy;
            // Compares squared distances, so no root is needed. The outermost pixel ring is the
            // shaded rim, and dx + dy < 0 picks the upper left half for the highlight. Pixels
            // within 2 of the centre keep the background and form the hole.
            if (d2 <= 13 * 13 && d2 > 3 * 3)
                p.Dot(x, y, d2 > 12 * 12 ? kShadow : (dx + dy < 0 ? kWhite : rgb_color{192, 192, 200, 255}));
            else if (d2 <= 3 * 3 && d2 > 2 * 2)
                p.Dot(x, y, kShadow);
        }
    return midi_pictures::MakeBitmap(p.bytes.data(), 48, 28);
}

YBitmap* speaker()
{
    Painter p(16, 10, kFace);
    p.Rect(1, 3, 3, 6, kBlack);
    // The cone opens by one row up and down per column, from rows 3 to 6 at x = 4 to rows 0 to 9
    // at x = 7.
    for (int32 x = 4; x <= 7; x++)
        p.Rect(x, 3 - (x - 4), x, 6 + (x - 4), kBlack);
    p.Rect(10, 2, 10, 7, kBlack);
    p.Rect(13, 0, 13, 9, kBlack);
    return midi_pictures::MakeBitmap(p.bytes.data(), 16, 10);
}

YBitmap* thumb()
{
    // Only columns 0 to 17 hold the thumb; Render copies just that part of the 24 columns.
    Painter p(24, 16, kFace);
    p.Bevel(0, 0, 17, 15, kWhite, kBlack);
    p.Bevel(1, 1, 16, 14, kWhite, kShadow);
    p.Rect(8, 3, 8, 12, kShadow);
    p.Rect(9, 3, 9, 12, kWhite);
    return midi_pictures::MakeBitmap(p.bytes.data(), 24, 16);
}

// Button areas in view coordinates, indexed by button number minus one: 1 stop, 2 play or pause, 3
// previous, 4 next, 5 eject. Neighbours share an edge; MouseDown takes the first area that
// contains the point, so the lower number wins there.
const YRect kButtons[5] = {YRect(11, 52, 48, 73), YRect(48, 52, 85, 73), YRect(11, 73, 48, 94),
    YRect(48, 73, 85, 94), YRect(11, 94, 85, 115)};

}   // namespace

// `count` is added to, not reset, so the caller must initialise it. The drive checks read
// characters at fixed positions, so `folder` has to yield paths beginning "/dev/disk/scsi/" or
// "/dev/disk/ide/", without a doubled slash.
void FindCDDrives(const char* folder, YMenu* newPlayer, YMenu* device, int32* count)
{
    int seen = 0;
    find_drives(folder, newPlayer, device, count, 0, &seen);
}

// ---- player view

TCDView::TCDView(YRect frame, const char* name, int32 driveIndex)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_FULL_UPDATE_ON_RESIZE | Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS),
      fDriveIndex(driveIndex)
{
}

TCDView::~TCDView()
{
    for (YBitmap** set : {fStop, fPlay, fPrevious, fNext, fEject})
        for (int i = 0; i < 3; i++)
            delete set[i];
    // Pause has no disabled picture, hence two entries instead of three.
    delete fPause[0];
    delete fPause[1];
    delete fEmblem;
    delete fSpeaker;
    for (YBitmap* d : fDigits)
        delete d;
}

void TCDView::MakeImages()
{
    for (int s = 0; s < 3; s++) {
        fStop[s] = face(kSquare, 40, s);
        fPlay[s] = face(kTriangle, 40, s);
        fPrevious[s] = face(kPreviousSymbol, 40, s);
        fNext[s] = face(kNextSymbol, 40, s);
        fEject[s] = face(kEjectSymbol, 80, s);
    }
    fPause[0] = face(kBars, 40, 0);
    fPause[1] = face(kBars, 40, 1);
    fEmblem = emblem();
    fSpeaker = speaker();
    for (int32 i = 0; i < 10; i++)
        fDigits[i] = digit(i);
}

void TCDView::AttachedToWindow()
{
    // Cleared during the first Pulse, so that it opens the drive and settles the state without
    // flushing, and PollStatus neither redraws the button row nor takes over the drive's track.
    fAttached = false;
    // Attaching again keeps the pictures made the first time; the first stop picture stands for
    // the whole set.
    if (fStop[0] == nullptr)
        MakeImages();
    SetViewColor(216, 216, 216);
    SetFont(yeb_plain_font);
    SetFontSize(9);
    fCurrentTrack = 1;
    fState = kNoDisc;
    Pulse();
    fAttached = true;
}

// `pauseFaces` matters only for button 2. A disabled button 2 falls back to the play picture,
// since fPause has no entry at index kDisabled.
YBitmap* TCDView::FaceOf(int32 button, Face f, bool pauseFaces) const
{
    switch (button) {
        case 1: return fStop[f];
        case 2: return pauseFaces && f != kDisabled ? fPause[f] : fPlay[f];
        case 3: return fPrevious[f];
        case 4: return fNext[f];
        default: return fEject[f];
    }
}

void TCDView::DrawFace(int32 button, YBitmap* image)
{
    if (image == nullptr || Window() == nullptr)
        return;
    // The source has the same extent as the button's area, so the picture is not scaled: 37 by 21
    // for the four small buttons, 74 by 21 for eject.
    const YRect source = button == 5 ? YRect(0, 0, 74, 21) : YRect(0, 0, 37, 21);
    DrawBitmap(image, source, kButtons[button - 1]);
}

void TCDView::DrawButtons()
{
    const bool none = fState == kNoDisc;
    const Face normal = none ? kDisabled : kNormal;
    DrawFace(1, FaceOf(1, normal, false));
    DrawFace(2, FaceOf(2, normal, fState == kPlaying));
    DrawFace(3, FaceOf(3, normal, false));
    // Next is also disabled on the last track, which matches MouseDown ignoring it there.
    DrawFace(4, FaceOf(4, none || fCurrentTrack >= fLastTrack ? kDisabled : kNormal, false));
    DrawFace(5, FaceOf(5, normal, false));
}

void TCDView::DrawDigits()
{
    if (fDigits[0] == nullptr || Window() == nullptr)
        return;
    // Tens, then ones: track 7 shows as 07. ShowTrack keeps the number within 0 to 99, so both
    // indexes stay within fDigits.
    DrawBitmap(fDigits[fCurrentTrack / 10 % 10], YPoint(46, 16));
    DrawBitmap(fDigits[fCurrentTrack % 10], YPoint(61, 16));
}

void TCDView::Draw(YRect)
{
    const YRect b = Bounds();
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left, b.bottom), YPoint(b.left, b.top));
    StrokeLine(YPoint(b.left, b.top), YPoint(b.right, b.top));
    SetHighColor(184, 184, 184);
    StrokeLine(YPoint(b.right, b.top + 1), YPoint(b.right, b.bottom));
    StrokeLine(YPoint(b.right, b.bottom), YPoint(b.left + 1, b.bottom));
    // The display's sunken bevel, three pixels wide, and its black inside.
    SetHighColor(255, 255, 255);
    // The order matters at the corners: the grey top and left bars are painted after the white
    // ones and cover them where they overlap.
    FillRect(YRect(12, 38, 85, 40));
    FillRect(YRect(83, 10, 85, 40));
    SetHighColor(128, 128, 128);
    FillRect(YRect(12, 10, 85, 12));
    FillRect(YRect(12, 10, 14, 40));
    SetHighColor(0, 0, 0);
    FillRect(YRect(15, 13, 82, 37));
    SetHighColor(0, 203, 0);
    SetDrawingMode(Y_OP_OVER);
    DrawString("track", YPoint(18, 23));
    // The mode stays set on the view, so it is put back before the bitmaps are drawn.
    SetDrawingMode(Y_OP_COPY);
    DrawDigits();
    DrawBitmap(fEmblem, YPoint(27, 125));
    DrawBitmap(fSpeaker, YPoint(44, 162));
    DrawButtons();
}

// Records the track even without a window and redraws only what depends on it. Set fState and
// fLastTrack beforehand, because they decide whether the previous and next buttons look enabled. A
// number outside 0 to 99 is stored as 0.
void TCDView::ShowTrack(int16 track)
{
    fCurrentTrack = track < 0 || track > 99 ? 0 : track;
    if (Window() == nullptr)
        return;
    const bool none = fState == kNoDisc;
    DrawFace(3, FaceOf(3, none ? kDisabled : kNormal, false));
    DrawFace(4, FaceOf(4, none || track >= fLastTrack ? kDisabled : kNormal, false));
    DrawDigits();
}

// Closes the drive but leaves fState and the track numbers alone; the Pulse that SetDevice makes
// next brings them up to date.
void TCDView::Forget()
{
    acquire_sem(cd_sem);
    if (fDevice > 0)
        sys_close(fDevice);
    fDevice = 0;
    release_sem(cd_sem);
}

void TCDView::Pulse()
{
    // With no drive open, another attempt is made on each pulse, which is how the player recovers
    // after an eject or a failed status call.
    if (fDevice == 0) {
        acquire_sem(cd_sem);
        // A negative index selects no drive. The message check below keeps an item that is not a
        // drive, such as a placeholder, from being opened by its label.
        YMenuItem* item = cd_device_menu != nullptr && fDriveIndex >= 0 ? cd_device_menu->ItemAt(fDriveIndex) : nullptr;
        if (item != nullptr && item->Message() != nullptr && item->Message()->what == kDeviceItem) {
            const int fd = sys_open(item->Label(), O_RDONLY);
            if (fd > 0) {
                fDevice = fd;
                // Zeroed first: a drive without a disc leaves it untouched.
                memset(fToc, 0, sizeof(fToc));
                sys_ioctl(fDevice, kCdReadToc, fToc, sizeof(fToc));
                // Bytes 2 and 3 of the table of contents are the first and last track. They are
                // stored before ShowTrack, which compares against fLastTrack.
                fFirstTrack = fToc[2];
                fLastTrack = fToc[3];
                ShowTrack(fFirstTrack);
            }
        }
        release_sem(cd_sem);
    }
    // This runs after cd_sem is released, because PollStatus acquires it itself when the status
    // call fails. A drive opened just above is polled in the same pulse.
    if (fDevice != 0) {
        PollStatus();
    } else if (fState != kNoDisc) {
        fState = kNoDisc;
        ShowTrack(1);
        DrawButtons();
    }
    // What was drawn outside an update reaches the screen now.
    if (fAttached)
        Flush();
}

void TCDView::PollStatus()
{
    if (fDevice == 0)
        return;
    uint8 record[16] = {};
    // A failed status call is treated as the disc being gone: the drive is closed, and the next
    // Pulse tries to open it again.
    if (sys_ioctl(fDevice, kCdPosition, record, sizeof(record)) != 0) {
        acquire_sem(cd_sem);
        sys_close(fDevice);
        fDevice = 0;
        fState = kNoDisc;
        release_sem(cd_sem);
        ShowTrack(1);
        DrawButtons();
        return;
    }
    const uint8 s = record[1], t = record[6];
    int16 state;
    // Maps the drive's status byte s and track byte t to a state. For example, 0x11 is playing,
    // 0x12 with track 4 is paused, and 0x12 with track 0 is stopped.
    if (s == 0 || s >= 0x13 || (s == 0x12 && t == 0)) {
        state = kStopped;
        // Goes back to the first track only on the change to stopped. If fState is already
        // kStopped, a track just shown by PlayTrack survives polls made before the drive starts.
        if (fState != kStopped && fCurrentTrack != fFirstTrack)
            ShowTrack(fFirstTrack);
    } else if (s == 0x11) {
        state = kPlaying;
    } else {
        state = kPaused;
    }
    // Follows the drive when it runs on into another track by itself.
    if (fAttached && state != kStopped && t != fCurrentTrack)
        ShowTrack(t);
    if (state != fState) {
        fState = state;
        if (fAttached)
            DrawButtons();
    }
}

void TCDView::PlayTrack(int16 track)
{
    // Only the low end is limited, so Previous may pass first track minus one. fState is left
    // alone; PollStatus changes it once the drive reports playing.
    if (track < fFirstTrack)
        track = fFirstTrack;
    uint8 record[4] = {uint8(track), 1, 99, 1};
    if (track != fCurrentTrack)
        ShowTrack(track);
    if (fState != kStopped)
        DrawFace(2, fPause[kNormal]);
    // If the drive refuses the request, it is sent once more with the last byte 0; the result of
    // that second try is not examined.
    if (fDevice != 0 && sys_ioctl(fDevice, kCdPlay, record, sizeof(record)) != 0) {
        record[3] = 0;
        sys_ioctl(fDevice, kCdPlay, record, sizeof(record));
    }
}

void TCDView::Stop()
{
    if (fState == kStopped)
        return;
    // When paused, button 2 already shows the play picture, so only the playing state needs it
    // restored.
    if (fState == kPlaying)
        DrawFace(2, fPlay[kNormal]);
    if (fDevice != 0)
        sys_ioctl(fDevice, kCdStop);
    // Set at once, so the next poll that reports stopped sees no change of state.
    fState = kStopped;
    ShowTrack(fFirstTrack);
}

void TCDView::PlayPause()
{
    // The new state is assumed without waiting for the drive; if the drive reports something else,
    // the next PollStatus corrects it and redraws the buttons.
    if (fState == kPaused) {
        DrawFace(2, fPause[kNormal]);
        if (fDevice != 0)
            sys_ioctl(fDevice, kCdResume);
        fState = kPlaying;
    } else if (fState == kPlaying) {
        DrawFace(2, fPlay[kNormal]);
        if (fDevice != 0)
            sys_ioctl(fDevice, kCdPause);
        fState = kPaused;
    } else if (fState == kStopped) {
        // Set before the call, because PlayTrack draws the pause picture only when the state is
        // not stopped.
        fState = kPlaying;
        PlayTrack(fCurrentTrack);
    }
}

void TCDView::Previous()
{
    if (fState == kStopped) {
        PlayTrack(int16(fCurrentTrack - 1));
        return;
    }
    uint8 record[16] = {};
    if (fDevice != 0)
        sys_ioctl(fDevice, kCdPosition, record, sizeof(record));
    // Restarts the current track once it has run past its opening, otherwise steps back. On track
    // 5, bytes 13 and 14 of 0 and 3 play track 4, while 0 and 4 restart track 5. With no drive
    // open the record stays zero and the step back is taken.
    if (record[13] != 0 || record[14] > 3)
        PlayTrack(fCurrentTrack);
    else
        PlayTrack(fCurrentTrack == fFirstTrack ? fCurrentTrack : int16(fCurrentTrack - 1));
}

// Call it only below the last track, since PlayTrack sets no upper limit; MouseDown ensures this
// for the button.
void TCDView::Next()
{
    PlayTrack(int16(fCurrentTrack + 1));
}

void TCDView::Eject()
{
    acquire_sem(cd_sem);
    if (fDevice != 0) {
        sys_ioctl(fDevice, kCdEject);
        sys_close(fDevice);
        fDevice = 0;
    }
    // The state changes before ShowTrack and DrawButtons, so both draw the buttons disabled.
    fState = kNoDisc;
    release_sem(cd_sem);
    ShowTrack(1);
    DrawButtons();
}

void TCDView::SetDevice(int32 driveIndex)
{
    if (driveIndex == fDriveIndex)
        return;
    // Pulse opens a drive only when fDevice is 0, so the old one has to be closed first or the new
    // index would have no effect.
    if (fDevice != 0)
        Forget();
    fDriveIndex = driveIndex;
    Pulse();
}

void TCDView::MouseDown(YPoint where)
{
    int32 buttons = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    // Any button value other than the first button alone opens the menu. This comes before the
    // disc check, so the menu also works without a disc. A missing message leaves the value 0 and
    // counts as a normal click.
    if (buttons > 1) {
        if (cd_popup_menu != nullptr)
            cd_popup_menu->Go(ConvertToScreen(where), true);
        return;
    }
    if (fState == kNoDisc)
        return;
    int32 button = 0;
    for (int32 i = 0; i < 5 && button == 0; i++)
        if (kButtons[i].Contains(where))
            button = i + 1;
    if (button == 0 || (button == 4 && fCurrentTrack == fLastTrack))
        return;
    // The picture pair is chosen once, before the loop, because PollStatus may change fState while
    // the button is held.
    const bool pauseFaces = button == 2 && fState == kPlaying;
    YBitmap* normal = FaceOf(button, kNormal, pauseFaces);
    YBitmap* pressed = FaceOf(button, kPressed, pauseFaces);
    const YRect area = kButtons[button - 1];
    DrawFace(button, pressed);
    Flush();
    bool inside = true;
    YPoint at = where;
    uint32 held = 1;
    for (;;) {
        GetMouse(&at, &held, false);
        if (held == 0)
            break;
        const bool now = area.Contains(at);
        if (now != inside)
            DrawFace(button, now ? pressed : normal);
        inside = now;
        snooze(10000);
        // The loop polls the drive itself, so the track display keeps moving during a long press;
        // the 10 ms pause above keeps it from spinning.
        PollStatus();
        Flush();
    }
    // The release point decides: letting go outside the button cancels the command.
    if (area.Contains(at)) {
        DrawFace(button, normal);
        switch (button) {
            case 1: Stop(); break;
            case 2: PlayPause(); break;
            case 3: Previous(); break;
            case 4: Next(); break;
            default: Eject(); break;
        }
    }
    Flush();
}

// ---- volume slider

TSliderView::TSliderView(YRect frame, const char* name, TCDView* player)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_FULL_UPDATE_ON_RESIZE | Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS),
      fPlayer(player)
{
}

TSliderView::~TSliderView()
{
    // fOffscreenView is not deleted here, because it was handed to fOffscreen with AddChild.
    delete fOffscreen;
    delete fThumb;
}

float TSliderView::ClickValue(float x)
{
    // Gives 0 up to about x = 6 and 1 from about x = 59; x = 53 gives about 0.885. The divisor is
    // the thumb's travel in pixels, as in Render.
    float v = x / 53 - 0.11486486486486487f;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void TSliderView::AttachedToWindow()
{
    fAttached = false;
    fVolume = 1.0f;
    if (fThumb == nullptr)
        fThumb = thumb();
    if (fOffscreen == nullptr) {
        fOffscreen = new YBitmap(Bounds().OffsetToCopy(0, 0), Y_CMAP8, true);
        fOffscreenView = new YView(fOffscreen->Bounds(), nullptr, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
        fOffscreen->AddChild(fOffscreenView);
    }
    // Replaces the assumed full volume with the drive's level if the player already has a drive
    // open; otherwise a later Pulse does so. fAttached is still false, so SetValue does not render
    // yet.
    Pulse();
    fAttached = true;
}

void TSliderView::Render()
{
    if (fOffscreen == nullptr || Window() == nullptr)
        return;
    fOffscreen->Lock();
    YView* v = fOffscreenView;
    const YRect b = fOffscreen->Bounds();
    v->SetHighColor(216, 216, 216);
    v->FillRect(b);
    v->SetHighColor(176, 176, 176);
    v->StrokeLine(YPoint(1, 6), YPoint(b.right - 1, 6));
    v->SetHighColor(144, 144, 144);
    v->StrokeLine(YPoint(1, 7), YPoint(b.right - 1, 7));
    v->SetHighColor(64, 64, 64);
    v->FillRect(YRect(2, 8, 72, 9));
    v->SetHighColor(255, 255, 255);
    v->StrokeLine(YPoint(1, 10), YPoint(b.right - 1, 10));
    v->SetHighColor(0, 0, 0);
    v->StrokeLine(YPoint(1, 11), YPoint(b.right - 1, 11));
    // Cut to a whole pixel: volume 0.5 gives 28. At volume 1 the thumb covers columns 55 to 72 and
    // ends level with the groove.
    const float left = float(int32(2 + 53 * fVolume));
    v->DrawBitmap(fThumb, YRect(0, 0, 17, 15), YRect(left, 0, left + 17, 15));
    // Waits until the drawing has reached the bitmap, which is then copied to the view in one
    // piece.
    v->Sync();
    fOffscreen->Unlock();
    DrawBitmap(fOffscreen, YPoint(0, 0));
    Flush();
}

void TSliderView::Draw(YRect)
{
    Render();
}

// `volume` must lie in 0 to 1, as nothing is clamped here; the callers see to that. The thumb
// moves even when no drive is open.
void TSliderView::SetValue(float volume)
{
    fVolume = volume;
    if (fAttached)
        Render();
    const int32 fd = fPlayer != nullptr ? fPlayer->Device() : 0;
    if (fd != 0) {
        // The fraction is dropped: 0.5 is sent as 127. The level goes into two bytes of the
        // record, and Pulse reads the first of them back.
        const uint8 level = uint8(volume * 255);
        uint8 record[9] = {0x0A, 0, level, 0, level, 0, 0, 0, 0};
        sys_ioctl(fd, kCdSetVolume, record, sizeof(record));
    }
}

void TSliderView::Pulse()
{
    const int32 fd = fPlayer != nullptr ? fPlayer->Device() : 0;
    if (fd == 0)
        return;
    uint8 record[9] = {};
    sys_ioctl(fd, kCdGetVolume, record, sizeof(record));
    const float volume = float(record[2] / 255.0);
    // Takes over a level that differs from the slider's, for example 51 becomes 0.2. SetValue also
    // sends it back to the drive.
    if (volume != fVolume)
        SetValue(volume);
}

void TSliderView::MouseDown(YPoint where)
{
    const float left = 2 + 53 * fVolume;
    // A press beside the thumb first jumps to that spot; a press on it leaves the volume alone, so
    // the thumb does not leap when grabbed.
    if (!(where.x >= left && where.x <= left + 17 && where.y >= 0 && where.y <= 15)) {
        const float v = ClickValue(where.x);
        if (v != fVolume)
            SetValue(v);
    }
    // Taken after the jump, so the drag is measured from the new value. From 0.5, moving 11 pixels
    // right gives 0.7.
    const float start = fVolume;
    YPoint at = where;
    uint32 held = 1;
    // Every reading counts, the one that finds the button released too: a
    // quick drag may end before the loop saw the pointer move.
    do {
        GetMouse(&at, &held, false);
        float v = start + (at.x - where.x) / 55;
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        if (v != fVolume)
            SetValue(v);
        if (fPlayer != nullptr && fPlayer->Device() != 0) {
            // Keeps the player's track and state display current while the slider is held.
            fPlayer->PollStatus();
            fPlayer->Flush();
        }
    } while (held != 0);
}
