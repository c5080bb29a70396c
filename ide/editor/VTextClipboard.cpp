/*
 * Provides two text boards behind one interface: one keeps its text in memory, the other passes
 * calls on to the system clipboard object. A writer locks, clears, sets the text, commits and
 * unlocks; a reader locks, gets the text and unlocks.
 */
#include "VTextClipboard.h"

#include "YClipboard.h"
#include "YMessage.h"

#include <ground/TypeCodes.h>

namespace {

class MemoryClipboard : public VTextClipboard {
public:
    bool Lock() override
    {
        // The mutex is recursive: the thread holding the board may lock it again, and each Lock
        // needs its own Unlock.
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
        // With "old" committed, SetText("new") leaves GetText at "old" until this point. Clear and
        // then Commit empties the board; Commit after neither call changes nothing.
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

class SystemClipboard : public VTextClipboard {
public:
    // Lock fails when there is no clipboard object. The other methods rely on that test, so call
    // them only after Lock returned true.
    bool Lock() override { return yeb_clipboard != nullptr && yeb_clipboard->Lock(); }
    void Unlock() override { yeb_clipboard->Unlock(); }
    void Clear() override { yeb_clipboard->Clear(); }
    bool GetText(std::string* text) const override
    {
        YMessage* data = yeb_clipboard->Data();
        const void* bytes = nullptr;
        ssize_t size = 0;
        if (data == nullptr || data->FindData("text/plain", Y_MIME_TYPE, &bytes, &size) != Y_OK)
            return false;
        text->assign(static_cast<const char*>(bytes), size_t(size));
        return true;
    }
    void SetText(const std::string& text) override
    {
        if (YMessage* data = yeb_clipboard->Data())
            data->AddData("text/plain", Y_MIME_TYPE, text.data(), ssize_t(text.size()));
    }
    void Commit() override { yeb_clipboard->Commit(); }
};

} // namespace

VTextClipboard* VTextClipboard::System()
{
    static SystemClipboard board;
    return &board;
}

VTextClipboard* VTextClipboard::Default()
{
    static MemoryClipboard board;
    return &board;
}
