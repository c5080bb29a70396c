#pragma once
// The clipboard the editor's cut, copy and paste use: plain text under
// "text/plain". The system's clipboard (served by the registrar) for the
// windows; a process-wide board in memory for views without a system to
// run in. Either is locked around each use.

#include <mutex>
#include <string>

class VTextClipboard {
public:
    virtual ~VTextClipboard() = default;
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Clear() = 0;
    // The "text/plain" data; false when the board holds none.
    virtual bool GetText(std::string* text) const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void Commit() = 0;

    // The board in memory views use unless given another.
    static VTextClipboard* Default();
    // The system's clipboard ("text/plain" of type 'MIME').
    static VTextClipboard* System();
};
