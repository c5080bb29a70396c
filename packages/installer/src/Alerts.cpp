#include "installer/Alerts.h"

#include <cstdio>
#include <mutex>

namespace installer {

namespace {

std::mutex gAlertLock;
AlertHandler gHandler;

int32 DefaultHandler(const std::string& text, const std::vector<std::string>& buttons)
{
    fprintf(stderr, "%s", text.c_str());
    if (!buttons.empty())
        fprintf(stderr, " [%s]", buttons[0].c_str());
    fprintf(stderr, "\n");
    return 0;
}

int32 Show(const std::string& text, std::vector<std::string> buttons)
{
    AlertHandler handler;
    {
        std::lock_guard<std::mutex> lock(gAlertLock);
        handler = gHandler;
    }
    return handler ? handler(text, buttons) : DefaultHandler(text, buttons);
}

}   // namespace

AlertHandler SetAlertHandler(AlertHandler handler)
{
    std::lock_guard<std::mutex> lock(gAlertLock);
    AlertHandler old = std::move(gHandler);
    gHandler = std::move(handler);
    return old;
}

std::string FormatAlertText(const char* format, const char* string)
{
    std::string out;
    bool filled = false;
    for (const char* p = format; *p != '\0'; p++) {
        if (!filled && p[0] == '%' && p[1] == 's') {
            out += string != nullptr ? string : "";
            filled = true;
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

int32 ShowAlert(const char* text)
{
    Show(text, {"OK"});
    return 0;
}

int32 ShowFormattedAlert(const char* format, const char* string)
{
    Show(FormatAlertText(format, string), {"OK"});
    return 0;
}

int32 ShowCancelAlert(const char* format, const char* string)
{
    Show(string != nullptr ? FormatAlertText(format, string) : format, {"Cancel"});
    return 0;
}

int32 RunAlert(const char* format, const char* string, const char* first,
    const char* second, const char* third)
{
    std::vector<std::string> buttons{first};
    if (second != nullptr)
        buttons.push_back(second);
    if (third != nullptr)
        buttons.push_back(third);
    int32 answer = Show(string != nullptr ? FormatAlertText(format, string) : format, buttons);
    if (answer < 0 || answer >= (int32)buttons.size())
        answer = 0;
    return answer;
}

}   // namespace installer
