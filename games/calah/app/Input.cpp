/*
 * Feeds the program from standard input, where a read may block, so it has a thread of its own.
 * One request yields one message, which paces the reading.
 */
#include "Input.h"

#include "CalahDefs.h"

#include "YMessage.h"

#include <cstdio>
#include <cstring>

using namespace calah;

Input::Input(const RNode& node) : YLooper("Input"), fNode(node)
{
    Run();
    fNode.Bind(nullptr, this, "Input");
    PostMessage(kLine);
}

Input::~Input() = default;

void Input::MessageReceived(YMessage* message)
{
    if (message->what == kEndOfInput) {
        Quit();
        return;
    }
    // A line beyond 999 characters comes in pieces, one per request.
    char line[1000];
    if (fgets(line, sizeof line, stdin) == nullptr) {
        Quit();
        return;
    }
    if (char* newline = strchr(line, '\n'))
        *newline = '\0';
    auto* out = new YMessage(kLine);
    out->AddString(kField, line);
    fNode.PostMessage(out);
}
