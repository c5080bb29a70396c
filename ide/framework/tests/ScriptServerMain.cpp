// ide_script_server: serves ScriptServer.h's loopers to other teams; writes
// "PORT" of the application looper into the file named by its argument.

#include "ScriptServer.h"

#include "ground/Kernel.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    ScriptWindow* window = new ScriptWindow;
    window->Run();
    ScriptApp* app = new ScriptApp(window);
    app->Run();
    const std::string temp = std::string(argv[1]) + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "w");
    if (file == nullptr)
        return 1;
    std::fprintf(file, "%d\n", int(app->Port()));
    std::fclose(file);
    std::rename(temp.c_str(), argv[1]);
    for (;;)
        snooze(1000000);
}
