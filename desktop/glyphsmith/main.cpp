// Glyphsmith: the icon editor.

#include "TIconApp.h"

int main()
{
    auto* app = new TIconApp;
    app->Run();
    delete app;
    return 0;
}
