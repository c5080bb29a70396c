// A program for the text view tests driven from outside: one window
// "Text Views" at (50, 50), 400 x 200, with a text view "text" (frame
// (10, 10)-(389, 109), text rect inset by 2) and a text control "field"
// (frame (10, 130)-(389, 150), label "Field:"). After every input it
// writes the state to LOGFILE, one line each:
//
//   text=[TEXT] sel=START,END      the text view (line breaks as \n)
//   field=[TEXT]                   the control's text, when it changed
//   modified=[TEXT]                the control's modification message
//   invoked=[TEXT]                 the control's message
//
//   text_view_app LOGFILE

#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

FILE* sLog = nullptr;
std::mutex sLogLock;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> guard(sLogLock);
    fprintf(sLog, "%s\n", line.c_str());
    fflush(sLog);
}

std::string Escaped(const char* text)
{
    std::string out;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c == '\n')
            out += "\\n";
        else
            out += *c;
    }
    return out;
}

class LoggingTextView : public YTextView {
public:
    using YTextView::YTextView;

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        YTextView::KeyDown(bytes, numBytes);
        LogState();
    }
    void MouseDown(YPoint where) override
    {
        YTextView::MouseDown(where);
        LogState();
    }
    void MouseMoved(YPoint where, uint32 transit, const YMessage* drag) override
    {
        YTextView::MouseMoved(where, transit, drag);
        LogState();
    }
    void MouseUp(YPoint where) override
    {
        YTextView::MouseUp(where);
        LogState();
    }
    void MessageReceived(YMessage* message) override
    {
        YTextView::MessageReceived(message);
        LogState();
    }

private:
    void LogState()
    {
        int32 start, end;
        GetSelection(&start, &end);
        std::string line = "text=[" + Escaped(Text()) + "] sel=" + std::to_string(start) + ","
            + std::to_string(end);
        if (line != fLast)
            Log(line);
        fLast = line;
    }

    std::string fLast;
};

class TextWindow : public YWindow {
public:
    TextWindow()
        : YWindow(YRect(50, 50, 449, 249), "Text Views", Y_TITLED_WINDOW, Y_QUIT_ON_WINDOW_CLOSE)
    {
        auto* text = new LoggingTextView(YRect(10, 10, 389, 109), "text", YRect(2, 2, 377, 97),
            Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE);
        AddChild(text);
        fField = new YTextControl(YRect(10, 130, 389, 150), "field", "Field:", "",
            new YMessage('FLDI'));
        fField->SetModificationMessage(new YMessage('FLDM'));
        AddChild(fField);
        fField->SetTarget(this);
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case 'FLDI':
            Log("invoked=[" + Escaped(fField->Text()) + "]");
            return;
        case 'FLDM':
            Log("modified=[" + Escaped(fField->Text()) + "]");
            return;
        default:
            YWindow::MessageReceived(message);
        }
    }

    void DispatchMessage(YMessage* message, YHandler* handler) override
    {
        YWindow::DispatchMessage(message, handler);
        std::string field = fField->Text();
        if (field != fLastField)
            Log("field=[" + Escaped(field.c_str()) + "]");
        fLastField = field;
    }

private:
    YTextControl* fField;
    std::string fLastField;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: text_view_app LOGFILE\n");
        return 2;
    }
    sLog = fopen(argv[1], "w");
    if (sLog == nullptr) {
        perror(argv[1]);
        return 1;
    }
    auto* window = new TextWindow;
    window->Show();
    Log("Shown");
    thread_id thread = window->Thread();
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
    fclose(sLog);
    return 0;
}
