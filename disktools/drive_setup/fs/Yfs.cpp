// The "yfs" drive-setup add-on: knows yfs volumes (ext2 file systems that
// keep the machine's attribute store at their top) and initialises a
// partition as a new yfs volume with the name its dialog asks for.

#include "FsAddOn.h"

#include <Alert.h>
#include <Button.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>
#include <YMessage.h>
#include <YMessenger.h>

#include <ground/FileCalls.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

constexpr uint32 kInitialize = 'init';
constexpr uint32 kCancel = 'cncl';

// The dialog: the volume's name, Cancel and Initialize. It owns the
// request until it sends it back as the answer.
class TInitializeWindow : public YWindow {
public:
    // Takes over the request, which must not be null. The device name read here only words the
    // question; Initialize looks it up again.
    explicit TInitializeWindow(YMessage* request)
        : YWindow(YRect(0, 0, 339, 109), "Initialize", Y_TITLED_WINDOW,
            Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_ASYNCHRONOUS_CONTROLS),
          fRequest(request)
    {
        YView* back = new YView(Bounds(), "back", Y_FOLLOW_ALL, Y_WILL_DRAW);
        back->SetViewColor(216, 216, 216);
        AddChild(back);
        const char* device = nullptr;
        request->FindString("device", &device);
        std::string text = std::string("Initialize ") + (device != nullptr ? device : "the volume")
            + " with the yfs file system?";
        back->AddChild(new YStringView(YRect(12, 10, 327, 26), "question", text.c_str()));
        const char* name = nullptr;
        // A missing or empty name is replaced, so the field starts with something to accept.
        if (request->FindString("name", &name) != Y_OK || name == nullptr || name[0] == '\0')
            name = "untitled";
        fName = new YTextControl(YRect(12, 38, 327, 58), "name", "Volume name:", name, nullptr);
        fName->SetDivider(90);
        back->AddChild(fName);
        back->AddChild(new YButton(YRect(166, 74, 240, 98), "cancel", "Cancel", new YMessage(kCancel)));
        YButton* initialize = new YButton(YRect(252, 74, 327, 98), "initialize", "Initialize",
            new YMessage(kInitialize));
        back->AddChild(initialize);
        SetDefaultButton(initialize);
        fName->MakeFocus(true);
        // Typing replaces the offered name.
        fName->TextView()->SelectAll();
        // Centred across the screen and a third of the way down the free height. A screen width of
        // 1023 and a window width of 339 give a left edge of 342.
        YRect screen = YScreen(this).Frame();
        MoveTo((screen.Width() - Bounds().Width()) / 2, (screen.Height() - Bounds().Height()) / 3);
    }

    // Null once an answer has gone out, so this frees only a request that was never answered.
    ~TInitializeWindow() override { delete fRequest; }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case kInitialize:
            // The volume is made inside this message, so the window handles nothing else until it
            // is done. A failure also answers, with false, and closes the dialog.
            Answer(Initialize(fName->Text()));
            break;
        case kCancel:
            Answer(false);
            break;
        default:
            YWindow::MessageReceived(message);
        }
    }

    bool QuitRequested() override
    {
        // Closing the window is a cancel.
        if (fRequest != nullptr)
            SendAnswer(false);
        return true;
    }

private:
    bool Initialize(const char* name)
    {
        const char* device = nullptr;
        if (fRequest->FindString("device", &device) != Y_OK || device == nullptr)
            return false;
        // The device is opened by path, and the range below keeps its default offset of 0. The
        // path must therefore stand for the volume itself: everything from its first byte to its
        // end is formatted.
        int fd = sys_open(device, O_RDWR);
        if (fd < 0) {
            Fail(device, strerror(errno));
            return false;
        }
        DeviceRange range;
        range.fd = fd;
        off_t size = sys_lseek(fd, 0, SEEK_END);
        // A failed seek becomes a size of 0, which make_yfs turns down.
        range.size = size > 0 ? uint64(size) : 0;
        errcode_t error = make_yfs(range, name);
        // make_yfs has released its libext2fs handle by now, and that leaves fd open, so it is
        // closed here on success and failure alike.
        sys_close(fd);
        if (error != 0) {
            Fail(device, error_message(error));
            return false;
        }
        return true;
    }

    void Fail(const char* device, const char* why)
    {
        char text[600];
        snprintf(text, sizeof text, "Could not initialize %s (%s).", device, why);
        (new YAlert("", text, "Sorry", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT))->Go();
    }

    void SendAnswer(bool result)
    {
        // Clearing the field first marks the request as answered for QuitRequested and the
        // destructor. The same message goes back with its own fields, plus the result and this
        // window's pointer.
        YMessage* answer = fRequest;
        fRequest = nullptr;
        answer->AddBool("result", result);
        answer->AddPointer("part_window", this);
        YWindow* window = nullptr;
        // The request itself names the window to answer. Without one the answer is dropped.
        if (answer->FindPointer("window", reinterpret_cast<void**>(&window)) == Y_OK && window != nullptr)
            YMessenger(window).SendMessage(answer);
        delete answer;
    }

    // The answer goes before Quit, since it still needs the window's request and pointer.
    void Answer(bool result)
    {
        SendAnswer(result);
        Quit();
    }

    YMessage* fRequest;
    YTextControl* fName;
};

}   // namespace

extern "C" {

// The "ext2" add-on makes the same two tests but wants no store, so of the two only one claims a
// given volume. The label reader runs first, so libext2fs opens only ranges that already look like
// ext2.
__attribute__((visibility("default"))) bool ds_fs_id(PartitionRecord* record, int32 fd, uint64 sessionOffset,
    int32 blockSize)
{
    DeviceRange range = partition_range(record, fd, sessionOffset, blockSize);
    std::string label;
    if (!ext2_volume(range_reader(range), &label) || !holds_yfs_store(range))
        return false;
    name_partition(record, "yfs", "YFS", label);
    return true;
}

// The window owns the request from here on and answers it later, after this call has returned. A
// null request opens no window.
__attribute__((visibility("default"))) void ds_fs_initialize(YMessage* request)
{
    if (request == nullptr)
        return;
    (new TInitializeWindow(request))->Show();
}

}
