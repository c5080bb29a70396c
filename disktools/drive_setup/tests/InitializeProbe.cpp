// initialize_probe: asks a file-system add-on to initialise a device as the
// disk tool does, and writes the answer's "result" to a file.
//
//   initialize_probe ADD-ON DEVICE RESULT-FILE [NAME]

#include <DriveSetup.h>

#include <Window.h>
#include <YApplication.h>
#include <YMessage.h>

#include <ground/Image.h>

#include <cstdio>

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

}   // namespace

int main(int argc, char** argv)
{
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
