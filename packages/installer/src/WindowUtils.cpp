/*
 * Places windows on the screen, shows alerts as windows, copies file data, and turns folder paths
 * into entries or system paths. PlaceWindowAt keeps a requested position if KeepsPosition accepts
 * it and otherwise falls back to PlaceWindow, which leaves the arithmetic to PlacedOrigin. The
 * handler set by UseWindowAlerts places its alert the same way before showing it. The functions
 * share no state of their own; results come back as return values or through out parameters.
 */
#include "installer/WindowUtils.h"

#include <cstring>
#include <vector>

#include "Alert.h"
#include "File.h"
#include "Screen.h"
#include "Window.h"
#include "installer/Alerts.h"

namespace installer {

YPoint PlacedOrigin(YRect screen, YRect window, float horizontal, float vertical)
{
    YRect s = screen;
    s.InsetBy(6, 6);
    float w = window.right - window.left;
    float h = window.bottom - window.top;
    float x = (s.right - w) * horizontal;
    if (x < s.left)
        x = s.left;
    if (x + w > s.right)
        x = s.right - w;
    float y = (s.bottom - h) * vertical;
    if (y < s.top)
        y = s.top;
    if (y + h > s.bottom)
        y = s.bottom - h;
    // A window wider or taller than the screen keeps its left or top edge
    // on the screen.
    if (x < s.left)
        x = s.left;
    if (y < s.top)
        y = s.top;
    return YPoint(x, y);
}

void PlaceWindow(YWindow* window, float horizontal, float vertical)
{
    if (window == nullptr)
        return;
    YScreen screen(window);
    window->MoveTo(PlacedOrigin(screen.Frame(), window->Frame(), horizontal, vertical));
}

// On a screen from (0, 0) to (1023, 767), (100, 100) is kept, while (4, 100) is refused because 4
// lies inside the 8 unit side margin.
bool KeepsPosition(YRect screen, YPoint where)
{
    YRect s = screen;
    s.InsetBy(8, 26);
    return s.Contains(where);
}

void PlaceWindowAt(YWindow* window, YPoint where, float horizontal, float vertical)
{
    if (window == nullptr)
        return;
    YScreen screen(window);
    if (KeepsPosition(screen.Frame(), where))
        window->MoveTo(where);
    else
        PlaceWindow(window, horizontal, vertical);
}

void UseWindowAlerts(std::function<void(YAlert*)> opened)
{
    SetAlertHandler([opened](const std::string& text, const std::vector<std::string>& buttons) {
        const char* labels[3] = {nullptr, nullptr, nullptr};
        for (size_t i = 0; i < buttons.size() && i < 3; i++)
            labels[i] = buttons[i].c_str();
        YAlert* alert = new YAlert("", text.c_str(), labels[0] != nullptr ? labels[0] : "OK",
            labels[1], labels[2], Y_WIDTH_FROM_WIDEST, Y_WARNING_ALERT);
        // If the lock fails, the alert is still shown, but unplaced and without the callback. The
        // lock is given back before Go() waits for the answer.
        if (alert->Lock()) {
            PlaceWindow(alert, 0.5f, 0.25f);
            if (opened)
                opened(alert);
            alert->Unlock();
        }
        int32 answer = alert->Go();
        // A negative answer counts as the first button, so callers get a usable index.
        return answer < 0 ? (int32)0 : answer;
    });
}

status_t CopyFileData(const YEntry* target, const YEntry* source)
{
    YFile in(source, Y_READ_ONLY);
    status_t status = in.InitCheck();
    if (status != Y_OK)
        return status;
    YFile out(target, Y_READ_WRITE);
    status = out.InitCheck();
    if (status != Y_OK)
        return status;
    std::vector<char> buffer(16384);
    off_t written = 0;
    status_t error = Y_OK;
    for (;;) {
        ssize_t n = in.Read(buffer.data(), buffer.size());
        if (n < 0) {
            error = (status_t)n;
            break;
        }
        if (n == 0)
            break;
        ssize_t w = out.WriteAt(written, buffer.data(), (size_t)n);
        if (w < 0 || w != n) {
            error = w < 0 ? (status_t)w : Y_IO_ERROR;
            if (w > 0)
                written += w;
            break;
        }
        written += w;
    }
    // Cuts off what a longer target held beyond the copied bytes. This also runs after a failed
    // read or write, whose error then takes precedence over the result of SetSize.
    status = out.SetSize(written);
    if (error != Y_OK)
        return error;
    return status;
}

// Walks the path one component at a time, opening what exists and creating the rest. If a step
// fails, the folders made so far remain and entry names the last one reached.
status_t CreateDirectoryPath(const YDirectory* folder, const char* path, YEntry* entry)
{
    if (folder == nullptr || path == nullptr || entry == nullptr)
        return Y_BAD_VALUE;
    entry->Unset();
    YDirectory current(*folder);
    if (current.InitCheck() != Y_OK)
        return current.InitCheck();
    bool any = false;
    const char* p = path;
    while (*p != '\0') {
        while (*p == '/')
            p++;
        if (*p == '\0')
            break;
        size_t length = strcspn(p, "/");
        if (length > Y_FILE_NAME_LENGTH - 1)
            length = Y_FILE_NAME_LENGTH - 1;
        std::string name(p, length);
        p += length;
        // The walk stays below the folder it started at.
        if (name == ".")
            continue;
        if (name == "..")
            return Y_BAD_VALUE;
        YEntry next;
        status_t status = current.FindEntry(name.c_str(), &next);
        YDirectory child;
        if (status == Y_OK) {
            status = child.SetTo(&next);
        } else {
            status = current.CreateDirectory(name.c_str(), &child);
            if (status == Y_OK)
                status = current.FindEntry(name.c_str(), &next);
        }
        if (status != Y_OK)
            return status;
        current = child;
        *entry = next;
        any = true;
    }
    // Paths such as "", "/" or "." have no component: the result is Y_OK with an unset entry, so
    // callers must check the entry too.
    if (!any)
        entry->Unset();
    return Y_OK;
}

// The result points into *path and holds only while that string is unchanged. "/boot/home/config"
// gives "home/config"; "/boot" gives an empty string, not null.
const char* FindDirectoryPath(directory_which which, std::string* path)
{
    if (path == nullptr)
        return nullptr;
    *path = find_directory_system_path(which);
    if (path->empty() || (*path)[0] != '/')
        return nullptr;
    size_t slash = path->find('/', 1);
    if (slash == std::string::npos)
        return path->c_str() + path->size();
    return path->c_str() + slash + 1;
}

}   // namespace installer
