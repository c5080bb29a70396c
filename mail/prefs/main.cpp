// E-mail: the preferences program for mail.

#include "EmailCommands.h"
#include "TEmailWindow.h"

#include "ground/FindDirectory.h"

#include "Alert.h"
#include "Screen.h"
#include "YApplication.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Owns the position file's descriptor. The window only borrows it for writing at quit, so it has
// to stay open until Run() has returned.
class TEmailApp : public YApplication {
public:
    TEmailApp() : YApplication(kEmailSignature)
    {
        YRect frame(6, 25, 421, 307);
        std::string folder;
        if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
            std::string path = folder + "/Email_data";
            fPositionFile = open(path.c_str(), O_RDWR | O_CLOEXEC);
            float where[2];
            if (fPositionFile >= 0) {
                // A short read, as from a newly made file, or a corner off the present screen
                // keeps the default place at 6, 25.
                if (pread(fPositionFile, where, sizeof where, 0) == (ssize_t)sizeof where
                    && YScreen().Frame().Contains(YPoint(where[0], where[1])))
                    frame.OffsetTo(where[0], where[1]);
            } else {
                // Reached when the first open fails, as on the first run; there is no position to
                // read yet.
                fPositionFile = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            }
        }
        (new TEmailWindow(frame, fPositionFile))->Show();
    }
    ~TEmailApp() override
    {
        if (fPositionFile >= 0)
            close(fPositionFile);
    }
    void AboutRequested() override { (new YAlert("", "E-mail", "Big Deal"))->Go(); }

private:
    int fPositionFile = -1;
};

}   // namespace

int main()
{
    TEmailApp* application = new TEmailApp;
    application->Run();
    // Closes the position file, after the window's last write.
    delete application;
    return 0;
}
