#pragma once
// Quillpad's find and replace: the find state every window shares, the
// find and replace dialog, and the texts' cutting to their limits.

#include "Window.h"

#include <atomic>
#include <mutex>
#include <string>

class YCheckBox;
class YTextView;

inline constexpr uint32 kDialogCancel = 'cCAN';
inline constexpr uint32 kDialogAccept = 'cOK ';
inline constexpr uint32 kDialogReplaceAll = 'cRAL';
inline constexpr uint32 kReplaceAllWindows = 'FOO!';

struct FindState {
    std::mutex lock;
    char find[41] = "";
    char replace[41] = "";
    bool forward = true;
    bool wrap = false;
    bool caseSensitive = false;
    bool replaceAll = false;
};
FindState& find_state();

// The first bytes of `text`, at most `limit`, never half a UTF-8 character.
std::string cut_utf8(const char* text, size_t length, size_t limit);

// TMessageDialog: a dialog whose buttons end it with their code.
class TMessageDialog : public YWindow {
public:
    TMessageDialog(YRect frame, const char* title);
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    uint32 Result() const { return fResult.load(); }

protected:
    std::atomic<uint32> fResult{0};
};

// TEntryDialog: a dialog with one or two text fields, "te1" and "te2".
class TEntryDialog : public TMessageDialog {
public:
    TEntryDialog(YRect frame, const char* title);
    YTextView* Field(int which) const { return which == 1 ? fField1 : fField2; }

protected:
    YTextView* AddField(int which, YRect frame, const char* label, const char* text);
    YTextView* fField1 = nullptr;
    YTextView* fField2 = nullptr;
};

class TFindReplaceDialog : public TEntryDialog {
public:
    TFindReplaceDialog(YPoint where, const char* find, const char* replace);   // replace: nullptr to find
    void MessageReceived(YMessage* message) override;
    bool Backwards() const;
    bool Wrap() const;
    bool CaseSensitive() const;
    bool AllWindows() const;
    // The boxes' values before "Replace in All Windows" was turned on.
    bool PreviousBackwards() const;
    bool PreviousWrap() const;

private:
    YCheckBox* fBackwards;
    YCheckBox* fWrap;
    YCheckBox* fSensitive;
    YCheckBox* fAllWindows = nullptr;
};

// Runs the dialog for the window (whose thread waits) and takes over what
// it says into the find state; true when the window is to act now.
bool run_find_dialog(bool replace, YWindow* window);
