#pragma once
// VFindThing: the find window's search object. It keeps a copy of the find
// settings and runs every single-text search and replacement: find next or
// previous (wrapping or not), test the selection, replace, replace and find,
// replace all, and the batch find that lists every occurrence of a text.
// Its regular-expression matcher is its own, so searches in two find objects
// never share state. It runs on the thread of the window that asked.

#include "RegexMatcher.h"

#include <ground/Types.h>

#include <functional>
#include <string>
#include <vector>

class VIDETextView;

struct FindSettings {
    bool batch = false;
    bool wrap = false;
    bool ignoreCase = false;
    bool entireWord = false;
    bool regularExpression = false;
    bool multiFile = false;
    bool stopAtEndOfFile = false;
    bool freshStart = false;
    bool stopInEffect = false;
    bool forward = true;
    bool replaceAll = false;
    char findString[256] = {};
    char replaceString[256] = {};
    // Set when the find text given was longer than findString holds: such a
    // search is refused with the engine's size error rather than cut.
    bool findStringTooLong = false;

    void SetFindString(const char* text);
    void SetReplaceString(const char* text);
};

// One occurrence a batch find lists: the fields of a message-window record.
struct BatchFindRecord {
    int32 line = 0;            // 0-based line of the occurrence
    char name[256] = {};       // the text's name (the window title)
    char lineText[256] = {};   // its line, up to the line end, at most 255 bytes
    int32 offset = 0;          // token: where the occurrence lies
    int32 length = 0;
    int32 tokenTextLength = 0; // min(length, 31)
    char tokenText[32] = {};
};

class VFindThing {
public:
    VFindThing();
    virtual ~VFindThing();

    void SetSettings(const FindSettings& settings) { fSettings = settings; }
    const FindSettings& Settings() const { return fSettings; }

    bool FindInText(const char* text, int32 length, int32 startPosition, int32* matchStart,
        int32* matchLength, bool wrap);
    bool FindInView(VIDETextView* view, bool beepWhenNotFound);
    bool SelectionMatches(const char* text, int32 selectionStart, int32 selectionEnd);
    bool ReplaceSelection(VIDETextView* view);
    bool ReplaceAndFind(VIDETextView* view);
    void ReplaceAll(VIDETextView* view, bool beepWhenReadOnly);
    // Lists every occurrence; each batch of at most 20 records goes to the
    // sink (the message window's 'AddI' posting). Answers whether any was found.
    bool BatchFindInText(const char* text, int32 length, const char* name);

    // Where regular-expression errors go (the find window's alert): at most
    // one report per find, replace, replace-all or batch operation.
    void SetErrorHook(std::function<void(int16 code)> hook) { fErrorHook = std::move(hook); }
    // Where beeps and record batches go.
    void SetBeepHook(std::function<void()> beep) { fBeep = std::move(beep); }
    void SetBatchSink(std::function<void(const std::vector<BatchFindRecord>&)> sink)
    {
        fBatchSink = std::move(sink);
    }
    RegexMatcher& Matcher() { return fMatcher; }

private:
    // Marks one user operation; nested calls belong to the outermost one.
    class Operation {
    public:
        explicit Operation(VFindThing& owner) : fOwner(owner)
        {
            if (fOwner.fDepth++ == 0)
                fOwner.fErrorReported = false;
        }
        ~Operation() { --fOwner.fDepth; }

    private:
        VFindThing& fOwner;
    };

    bool SearchOnce(const char* text, int32 end, int32 start, bool forward, int32 lowerShift,
        int32* matchStart, int32* matchLength);
    bool RefuseTooLong();
    void ReportError(int16 code);
    void Beep();

    FindSettings fSettings;
    RegexMatcher fMatcher;
    std::function<void()> fBeep;
    std::function<void(int16 code)> fErrorHook;
    int32 fDepth = 0;
    bool fErrorReported = false;
    std::function<void(const std::vector<BatchFindRecord>&)> fBatchSink;
};
