// Porterly: a personal web server with a status window.
//
//   Porterly [-d FOLDER]
//
// "-d" names the web folder for this run (used as it stands); otherwise the
// folder of the settings, or /boot/home/public_html.

#include "PTApplication.h"
#include "PTStartup.h"

int main(int argc, char** argv)
{
    porterly::Options options = porterly::scan_options(argc, argv);
    auto* application = new PTApplication(options.haveFolder ? options.folder.c_str() : nullptr);
    application->Run();
    application->QuitWindow();
    delete application;
    return 0;
}
