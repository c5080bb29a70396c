#pragma once
// The HTML tokenizer. It turns the bytes of a page, handed in as they arrive
// in chunks of any size, into calls on a DocumentBuilder: start and end tags
// with attribute chains and runs of UTF-8 text. One forward pass, no look-back
// beyond the current chunk; all state survives between chunks. It is
// forgiving: unknown tags are dropped, broken comments and entities become
// text. It also tells the encoding of Japanese pages from their bytes.
//
// Owned by one document and used only by that document's thread.

#include <cstdint>

#include "base/CString.h"
#include "parser/Tag.h"
#include "resource/Consumer.h"

class DocumentBuilder;

enum PageEncoding : int32_t {
    kEncodingISOLatin1 = 0,
    kEncodingMacRoman = 10,
    kEncodingShiftJIS = 11,
    kEncodingEUCJP = 12,
    // A page that says it is in Windows-1252 (the platform converter's
    // code): ISO 8859-1 with signs such as the euro and curly quotes where
    // ISO 8859-1 has control codes.
    kEncodingWindows1252 = 14,
    kEncodingJapaneseAuto = 256,
    kEncodingJIS = 257,
    // A page that says it is in UTF-8 (its reply's Content-Type or a META
    // charset): its bytes are the engine's own text already.
    kEncodingUTF8 = 258,
};

class Parser : public Consumer {
public:
    Parser();
    ~Parser() override;

    int32_t Write(const uint8_t* data, int32_t count) override;
    bool IsComplete() override;
    virtual bool ProcessTag();
    virtual void FlushText();

    // The parser owns the builder and deletes it.
    void SetBuilder(DocumentBuilder* builder);
    void SetEncoding(int32_t encoding);
    int32_t Encoding() const { return fEncoding; }
    void SetPlainText();

    CString ConvertText(const char* bytes, int32_t count);

private:
    void TakeByte(uint8_t ch);
    void Dispatch(uint8_t ch);
    void StoreText(uint8_t ch);
    void FlushFullText();
    int32_t IncompleteTail() const;
    void StoreEntityChar(uint8_t ch);
    void StoreEntityResult(int32_t code);
    void TakeMetaCharset(const char* text);
    void AddTextToBuilder(const char* bytes, int32_t count);
    int32_t GetTagNumber(const char* text);
    void SetTextState(int32_t tag);
    Tag* BuildTag(int32_t tag, char* text);
    void FinishDocument();

    int32_t fEncoding = 0;
    bool fTwoByteMode = false;
    DocumentBuilder* fBuilder = nullptr;
    bool fInOption = false;
    bool fTextRunStarted = false;
    bool fInTag = false;
    bool fLastWasSpace = false;
    bool fPlainText = false;
    bool fInSingleQuote = false;
    bool fInDoubleQuote = false;
    int32_t fPreviousChar = 0;
    int32_t fLastByte = 0;
    bool fLastFlushEndedNonSpace = false;
    int32_t fPreDepth = 0;
    bool fInTextArea = false;
    bool fInStyle = false;
    bool fInSelect = false;
    bool fInHiddenText = false;          // inside SCRIPT or STYLE
    bool fRunStartedBeforeHidden = false; // textRunStarted at its start tag
    bool fInEntity = false;
    bool fEntityJustEnded = false;
    int16_t fEntityLength = 0;
    char fEntity[16];
    BigStr fTagText;
    static constexpr int32_t kTextSize = 8192;
    char fText[kTextSize];
    int16_t fTextLength = 0;
    int32_t fCommentState = 0;
    CString fCommentText;
    bool fConvertTwoByte = false; // JIS shift state of the text being converted
    bool fFinished = false;
    bool fEscapePending = false;
    int32_t fCommentCheck = 0; // 1 after "<!", 2 after "<!-"
};

// Decides the Japanese encoding from the bytes: 257, 11, 12, or 256 when undecided.
int32_t DetectJapaneseEncoding(const uint8_t* bytes, int32_t count);
// Whether the bytes are all well-formed UTF-8 characters.
bool IsWellFormedUTF8(const char* bytes, int32_t count);
// Appends the UTF-8 form of `count` bytes in `encoding` to `out`.
void ConvertToUTF8(int32_t encoding, const char* bytes, int32_t count, CString& out);
// The encoding a Content-Type value or a META tag's text declares in its
// charset parameter: kEncodingUTF8 for UTF-8, kEncodingWindows1252 for
// Windows-1252, otherwise -1 (no declaration the engine acts on; the view's
// own encoding stays).
int32_t DeclaredEncoding(const char* text);
// The encoding a page is read in when it is opened in `current` and
// declares `declared` (DeclaredEncoding): UTF-8 always wins, since no other
// encoding reads it right; Windows-1252 replaces ISO 8859-1 only, of which
// it is a superset, and leaves an encoding the user chose otherwise.
int32_t EncodingForDeclaration(int32_t current, int32_t declared);
// 0xRRGGBB; -1 for a bad "#" value, 0 (black) for an unknown name.
int32_t ParseColor(const char* text);
bool ParseNumber(const char* text, int32_t* value, bool* relative);
// Entity decoding of the characters after "&": a byte (1-255), 0 while
// undecided, -1 on failure.
int32_t ParseEntity(const char* text, int32_t encoding);
