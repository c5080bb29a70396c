#pragma once
// Small helpers shared by the installer's tests.

#include <cstdlib>
#include <string>
#include <vector>

#include "installer/Alerts.h"

namespace installer_test {

// Records every alert shown while it lives; answers the first button.
class AlertRecorder {
public:
    AlertRecorder()
    {
        fOld = installer::SetAlertHandler(
            [this](const std::string& text, const std::vector<std::string>&) {
                texts.push_back(text);
                return 0;
            });
    }
    ~AlertRecorder() { installer::SetAlertHandler(fOld); }

    std::vector<std::string> texts;

private:
    installer::AlertHandler fOld;
};

inline std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    int rc = pclose(pipe);
    if (status != nullptr)
        *status = rc;
    return out;
}

inline bool HaveProgram(const std::string& name)
{
    int status = 0;
    Shell("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

}   // namespace installer_test
