// initialize_probe: asks a file-system add-on to initialise a device as the
// disk tool does, and writes the answer's "result" to a file; or, with
// --partition, initialises partition INDEX of the raw device's first
// session with "yfs" through the device list, as the installer does, and
// writes the call's status and the cancelled flag.
//
//   initialize_probe ADD-ON DEVICE RESULT-FILE [NAME]
//   initialize_probe --partition RAW INDEX RESULT-FILE

#include <DeviceList.h>
#include <DriveSetup.h>

#include <Window.h>
#include <YApplication.h>
#include <YMessage.h>

#include <ground/Image.h>
#include <ground/Kernel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32 kFsInitialize = 0x8b;

class ProbeWindow : public YWindow {
public:
    ProbeWindow(image_id image, const char* device, const char* resultFile, const char* name)
        : YWindow(YRect(20, 20, 219, 79), "Probe", Y_TITLED_WINDOW, 0), fResultFile(resultFile)
    {
        YMessage* request = new YMessage(kFsInitialize);
        request->AddInt32("session", 0);
        request->AddInt32("partition", 0);
        request->AddPointer("window", this);
        request->AddData("image", Y_ANY_TYPE, &image, sizeof image);
        request->AddPointer("item", nullptr);
        request->AddString("device", device);
        request->AddInt32("block_size", 512);
        if (name != nullptr)
            request->AddString("name", name);
        fRequest = request;
        fImage = image;
    }

    void Ask()
    {
        void* entry = nullptr;
        if (get_image_symbol(fImage, "ds_fs_initialize", Y_SYMBOL_TYPE_TEXT, &entry) != Y_OK) {
            Write("no ds_fs_initialize");
            return;
        }
        reinterpret_cast<void (*)(YMessage*)>(entry)(fRequest);
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what != kFsInitialize) {
            YWindow::MessageReceived(message);
            return;
        }
        bool result = false;
        message->FindBool("result", &result);
        // The add-on's window goes before its image does. It is looked for
        // among the team's windows, never locked through a pointer that may
        // be gone.
        YWindow* dialog = nullptr;
        if (message->FindPointer("part_window", reinterpret_cast<void**>(&dialog)) == Y_OK && dialog != nullptr) {
            for (;;) {
                bool there = false;
                for (int32 i = 0; YWindow* w = yeb_app->WindowAt(i); i++)
                    there = there || w == dialog;
                if (!there)
                    break;
                snooze(100000);
            }
        }
        unload_add_on(fImage);
        Write(result ? "result=1" : "result=0");
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
    }

private:
    void Write(const char* text)
    {
        FILE* f = fopen(fResultFile, "w");
        if (f != nullptr) {
            fputs(text, f);
            fclose(f);
        }
    }

    const char* fResultFile;
    YMessage* fRequest = nullptr;
    image_id fImage = -1;
};

// The installer's side: the window takes the answer (code 20), notes
// whether it was cancelled and releases the waiting caller.
constexpr uint32 kInitializeAnswer = 20;

class InstallWindow : public YWindow {
public:
    InstallWindow() : YWindow(YRect(20, 20, 219, 79), "Install probe", Y_TITLED_WINDOW, 0)
    {
        fBlock.window = this;
        fBlock.semaphore = create_sem(0, "waitForInitialize");
        fBlock.what = kInitializeAnswer;
    }
    ~InstallWindow() override { delete_sem(fBlock.semaphore); }
    void MessageReceived(YMessage* message) override
    {
        if (message->what != kInitializeAnswer) {
            YWindow::MessageReceived(message);
            return;
        }
        bool result = false;
        message->FindBool("result", &result);
        fBlock.cancelled = !result;
        release_sem(fBlock.semaphore);
    }
    InitializeControlBlock fBlock;
};

struct InstallJob {
    InstallWindow* window;
    std::string raw;
    int32 index;
    std::string resultFile;
};

status_t install_thread(void* data)
{
    InstallJob* job = static_cast<InstallJob*>(data);
    DeviceList list;
    list.RescanDevices(false);
    Device* device = list.DeviceNamed(job->raw);
    Partition* partition = device != nullptr && device->CountSessions() > 0
        ? device->SessionAt(0)->PartitionAt(job->index) : nullptr;
    status_t status = partition != nullptr ? partition->Initialize(&job->window->fBlock, "yfs") : Y_BAD_VALUE;
    FILE* f = fopen(job->resultFile.c_str(), "w");
    if (f != nullptr) {
        fprintf(f, "status=%d cancelled=%d", int(status), job->window->fBlock.cancelled ? 1 : 0);
        fclose(f);
    }
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return Y_OK;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "--partition") == 0) {
        YApplication app("application/x-vnd.Yeb-initialize-probe");
        InstallWindow* window = new InstallWindow;
        window->Show();
        InstallJob job {window, argv[2], int32(atoi(argv[3])), argv[4]};
        resume_thread(spawn_thread(install_thread, "install", Y_NORMAL_PRIORITY, &job));
        app.Run();
        return 0;
    }
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: initialize_probe ADD-ON DEVICE RESULT-FILE [NAME]\n");
        return 2;
    }
    YApplication app("application/x-vnd.Yeb-initialize-probe");
    image_id image = load_add_on(argv[1]);
    if (image < 0) {
        fprintf(stderr, "initialize_probe: cannot load %s\n", argv[1]);
        return 1;
    }
    ProbeWindow* window = new ProbeWindow(image, argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    window->Show();
    window->Lock();
    window->Ask();
    window->Unlock();
    app.Run();
    return 0;
}
