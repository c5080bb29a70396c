// Quillpad: the styled text editor.

#include "CQuillpadApp.h"

int main()
{
    auto* app = new CQuillpadApp;
    app->Run();
    delete app;
    return 0;
}
