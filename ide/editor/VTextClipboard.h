#pragma once
// The clipboard the editor's cut and paste records use: plain text under
// "text/plain". A process-wide in-memory board stands in until the platform
// clipboard (served by the registrar) exists; it is locked around each use,
// like the platform's.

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

    // The board records use unless a view is given another.
    static VTextClipboard* Default();
};
