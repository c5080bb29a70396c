#include "VTextClipboard.h"

namespace {

class MemoryClipboard : public VTextClipboard {
public:
    bool Lock() override
    {
        fLock.lock();
        return true;
    }
    void Unlock() override { fLock.unlock(); }
    void Clear() override
    {
        fPending.clear();
        fHasPending = false;
        fCleared = true;
    }
    bool GetText(std::string* text) const override
    {
        if (!fHasText)
            return false;
        *text = fText;
        return true;
    }
    void SetText(const std::string& text) override
    {
        fPending = text;
        fHasPending = true;
    }
    void Commit() override
    {
        if (fCleared || fHasPending) {
            fText = fPending;
            fHasText = fHasPending;
        }
        fCleared = false;
        fHasPending = false;
    }

private:
    std::recursive_mutex fLock;
    std::string fText;
    bool fHasText = false;
    std::string fPending;
    bool fHasPending = false;
    bool fCleared = false;
};

} // namespace

VTextClipboard* VTextClipboard::Default()
{
    static MemoryClipboard board;
    return &board;
}
