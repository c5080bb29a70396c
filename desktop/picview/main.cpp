// Picview: shows the files named on its command line, or an empty window.

#include "ShowApp.h"

#include "Entry.h"
#include "YMessage.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Made before the loop, because the refs are posted to it; they wait in its queue until Run.
    auto* app = new ShowApp;
    bool any = false, failed = false;
    for (int i = 1; i < argc; i++) {
        YEntry entry(argv[i]);
        entry_ref ref;
        if (entry.Exists() && entry.GetRef(&ref) == Y_OK) {
            YMessage refs(Y_REFS_RECEIVED);
            refs.AddRef("refs", &ref);
            app->PostMessage(&refs);
            any = true;
        } else {
            printf("Picview: there is no '%s'\n", argv[i]);
            fflush(stdout);
            failed = true;
        }
    }
    // Run is skipped only when paths were named and none exists. No arguments, or one good path
    // among bad ones, still start it.
    if (!(failed && !any))
        app->Run();
    delete app;
    return 0;
}
