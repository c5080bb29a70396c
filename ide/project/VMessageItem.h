#pragma once
// VMessageItem: one line of the message window. An item is made from a
// record (a tool's ErrorRec, a plug-in's parsed message, an information
// record), composes its display text once (the message, the file and line,
// the quoted source line with the token underlined), remembers where the
// message points, draws itself with its kind's icon and opens its place.
//
// Items belong to the message view, in the message window's thread. The
// quoted source lines come from a VMessageSourceCache that the view keeps,
// so a batch of messages about one file reads that file once.

#include "MessageRecords.h"
#include "VString.h"

#include "Entry.h"
#include "Rect.h"

#include <map>
#include <memory>
#include <string>

class YBitmap;
class YView;
class YWindow;
struct font_height;

// The bytes of the files that messages quote, read once while they stay the
// same file (same inode, size and modification time). Within a batch of
// messages (those waiting together in the window's queue) a file is looked
// at once; the next batch checks it again.
class VMessageSourceCache {
public:
    struct File {
        dev_t device;
        ino_t inode;
        off_t size;
        int64 modified;
        entry_ref ref;
        std::string bytes;
        int32 lineEnds;   // the kind of its first line end (0 LF, 1 CR, 2 CR LF)
        bool checked;     // in this batch
    };

    // The file, or nullptr when it cannot be read.
    const File* Contents(const char* path);
    void EndBatch();
    void Clear() { fFiles.clear(); }

private:
    std::map<std::string, File> fFiles;
};

class VMessageItem {
public:
    enum class Kind { Error, Warning, Info };

    // What the record said, as it came (for the headless drivers and the
    // tests that read what a build reported).
    struct Record {
        int32 kind = 0;           // kErrorMessages, kWarningMessages or kInfoMessages
        bool hasLocation = false;
        std::string path;
        int32 line = 0;           // from 1; 0 without a place
        std::string text;         // the message alone
        entry_ref ref;            // information records
        InfoStruct info{};        // information records
        bool multipleDefinition = false;
    };

    virtual ~VMessageItem();

    // An error or warning from a tool's record (with or without its place).
    static std::unique_ptr<VMessageItem> FromErrorRec(const ErrorRec& record, VMessageSourceCache* sources);
    // A message with no place, as a plug-in reports it.
    static std::unique_ptr<VMessageItem> TextOnly(bool warning, const char* text);
    // The ErrorRec a plug-in's located message stands for.
    static void ErrorRecFromPlugIn(const PlugInErrorRec& plugIn, ErrorRec* record);
    // An information record ('AddI'), or a "Multiple Definitions" record
    // ('AddD'); `ref` is the record's file, when it has one.
    static std::unique_ptr<VMessageItem> FromInfo(const InfoStruct& record, const entry_ref* ref,
        bool multipleDefinition);

    Kind GetKind() const { return fKind; }
    const VString& Text() const { return fText; }
    const VString& Title() const { return fTitle; }
    int32 LineCount() const { return fLineCount; }
    int32 Line() const { return fLine; }
    bool HasFile() const { return fHasFile; }
    const entry_ref& File() const { return fFile; }
    bool HasToken() const { return fHasToken; }
    const TokenRec& Token() const { return fToken; }
    bool Underlined() const { return fUnderlined; }
    int32 UnderlineLine() const { return fUnderlineLine; }
    int32 UnderlineColumn() const { return fUnderlineColumn; }
    const Record& GetRecord() const { return fRecord; }

    // The line's height in a font of these metrics.
    float Height(const font_height& metrics) const;

    // Draws the text from x = 20 in the view's font and colours; the kinds
    // draw their icon first.
    virtual void Draw(YRect frame, YView* view);
    // Opens the message's place: its file at the token or line through the
    // application, or the open window titled as the item.
    virtual void Open();

protected:
    explicit VMessageItem(Kind kind);

private:
    void SetText(const std::string& text);
    void QuoteSource(const ErrorRec& record, const std::string& path, VMessageSourceCache* sources,
        std::string* text);

    Kind fKind;
    int32 fLineCount = 1;
    entry_ref fFile;
    int32 fLine = 0;
    VString fText;
    VString fTitle;
    TokenRec fToken{};
    bool fHasToken = false;
    bool fHasFile = false;
    bool fUnderlined = false;
    int32 fUnderlineLine = 0;
    int32 fUnderlineColumn = 0;
    Record fRecord;
};

class VErrorMessage : public VMessageItem {
public:
    VErrorMessage() : VMessageItem(Kind::Error) {}
    ~VErrorMessage() override;
    void Draw(YRect frame, YView* view) override;
};

class VWarningMessage : public VMessageItem {
public:
    VWarningMessage() : VMessageItem(Kind::Warning) {}
    ~VWarningMessage() override;
    void Draw(YRect frame, YView* view) override;
};

class VInfoMessage : public VMessageItem {
public:
    VInfoMessage() : VMessageItem(Kind::Info) {}
    ~VInfoMessage() override;
    void Draw(YRect frame, YView* view) override;
};

// The kinds' 16 x 16 icons, 8-bit colour-indexed, made once and shared by
// the items and the message window's picture buttons.
const YBitmap* MessageIcon(VMessageItem::Kind kind);
