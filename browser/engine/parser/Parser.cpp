/*
 * Turns the bytes of a page, given to Write in chunks of any size, into tag and text calls on a
 * DocumentBuilder. Write copies plain runs itself and hands other bytes to TakeByte, which filters
 * control bytes, comments and white space before Dispatch handles entities, tags and text. Text
 * gathers in fText as raw page bytes and becomes UTF-8 only when it is flushed, so the encoding
 * may still change until then. Tag text gathers in fTagText until ProcessTag looks up the tag,
 * updates the parser's modes and sends it to the builder. The modes (preformatted depth, text
 * area, style, select) in turn steer how later bytes are read. Once the data is complete,
 * FinishDocument settles whatever comment, entity or tag is still open and flushes the last text.
 */
#include "parser/Parser.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

#include "YUTF8.h"
#include "base/Debug.h"
#include "builder/DocumentBuilder.h"
#include "parser/HTMLNames.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// Bytes that, outside tags, entities and comments, are simply stored as text.
struct PlainTextTable {
    bool entries[256];
    constexpr PlainTextTable() : entries()
    {
        // Bytes from 0x80 up count as plain too: they are stored raw here and given a meaning only
        // when the run is converted.
        for (int c = 0; c < 256; c++)
            entries[c] = c > ' ' && c != '<' && c != '>' && c != '&';
    }
    constexpr bool operator[](uint8_t c) const { return entries[c]; }
};
constexpr PlainTextTable kPlainText;

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Rewrites ISO-2022-JP bytes as Shift-JIS; `twoByte` carries the shift state.
std::string JISToShiftJIS(const char* bytes, int32_t count, bool& twoByte)
{
    std::string out;
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; i++) {
        auto c = uint8_t(bytes[i]);
        // An ESC with fewer than two bytes after it is not taken as a shift sequence and is copied
        // through like any other byte.
        if (c == kEsc && i + 2 < count) {
            uint8_t next = uint8_t(bytes[i + 1]);
            if (next == '$') {
                twoByte = true;
                // Together with the loop's own step this skips three bytes: ESC, "$" and the byte
                // that names the character set. ESC K below has no such third byte, so it skips
                // two.
                i += 2;
                continue;
            }
            if (next == '(') {
                twoByte = false;
                i += 2;
                continue;
            }
            if (next == 'K') {
                twoByte = true;
                i += 1;
                continue;
            }
        }
        // Both bytes must lie in 0x21 to 0x7E to form a pair. A lead byte at the very end, or one
        // with a bad partner, is copied unchanged.
        if (twoByte && c >= 0x21 && c <= 0x7E && i + 1 < count) {
            auto j2 = uint8_t(bytes[i + 1]);
            if (j2 >= 0x21 && j2 <= 0x7E) {
                int j1 = c;
                // Two JIS rows share one Shift-JIS lead byte, and the parity of the row picks the
                // half of the trail range. For 0x24 0x22, s1 = (37 >> 1) + 112 = 0x82 and, the row
                // being even, s2 = 34 + 126 = 0xA0. Rows above 94 add 176 instead, which jumps
                // over the leads 0xA0 to 0xDF.
                int s1 = ((j1 + 1) >> 1) + (j1 > 94 ? 176 : 112);
                // In odd rows the offset grows from 31 to 32 at 96, so that 0x7F is never produced
                // as a trail byte: 95 gives 0x7E and 96 gives 0x80.
                int s2 = j2 + ((j1 & 1) ? (j2 < 96 ? 31 : 32) : 126);
                out += char(s1);
                out += char(s2);
                i++;
                continue;
            }
        }
        out += char(c);
    }
    return out;
}

} // namespace

// Walks byte by byte and returns at the first byte or pair that tells the encodings apart. ASCII
// and pairs that fit both Shift-JIS and EUC-JP decide nothing, so a run of them alone leaves the
// answer open.
int32_t DetectJapaneseEncoding(const uint8_t* bytes, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        uint8_t b = bytes[i];
        bool hasNext = i + 1 < count;
        uint8_t n = hasNext ? bytes[i + 1] : 0;
        if (b == kEsc) {
            if (hasNext && (n == '$' || n == '('))
                return kEncodingJIS;
            continue;
        }
        // 0x8E is left out of this range because EUC-JP uses it to introduce half-width katakana;
        // the byte after it decides below.
        if ((b >= 0x81 && b <= 0x8D) || (b >= 0x8F && b <= 0x9F))
            return kEncodingShiftJIS;
        if (!hasNext)
            continue;
        if (b == 0x8E) {
            // Second bytes 0xA1 to 0xDF are missing here on purpose: after 0x8E they are possible
            // in both encodings.
            if ((n >= 0x40 && n <= 0x7E) || (n >= 0x80 && n <= 0xA0) || (n >= 0xE0 && n <= 0xFC))
                return kEncodingShiftJIS;
        } else if (b >= 0xA1 && b <= 0xDF) {
            if (n >= 0xF0 && n != 0xFF)
                return kEncodingEUCJP;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // These second bytes lie below 0xA1, where EUC-JP has no trail bytes. 0xFD and 0xFE
            // below lie above 0xFC, the last Shift-JIS trail byte.
            if ((n >= 0x40 && n <= 0x7E) || (n >= 0x80 && n <= 0xA0))
                return kEncodingShiftJIS;
            if (n == 0xFD || n == 0xFE)
                return kEncodingEUCJP;
        } else if (b >= 0xF0 && b <= 0xFE) {
            return kEncodingEUCJP;
        }
    }
    // Still undecided, so ConvertText keeps the automatic setting and tries again with the next
    // run.
    return kEncodingJapaneseAuto;
}

namespace {

void ConvertPiece(int32_t encoding, const char* bytes, int32_t count, CString& out)
{
    // Carries the converter's state from one bufferful to the next within this call; each call
    // starts afresh.
    int32_t state = 0;
    while (count > 0) {
        char buffer[256];
        int32_t sourceLength = count;
        int32_t destLength = sizeof(buffer);
        // Both lengths work in two directions: they go in as the bytes available and the room in
        // the buffer, and come back as the bytes consumed and written.
        status_t status = convert_to_utf8(uint32(encoding), bytes, &sourceLength, buffer, &destLength, &state, '?');
        if (destLength > 0)
            out.Append(buffer, destLength);
        // Without progress the loop would never end, so it stops here and the rest of the piece is
        // not appended.
        if (status != Y_OK || sourceLength <= 0)
            break;
        bytes += sourceLength;
        count -= sourceLength;
    }
}

// The length of the well-formed UTF-8 character at `bytes` (at most `count`
// bytes long), or 0 when the bytes there are not one.
int32_t WellFormedLength(const uint8_t* bytes, int32_t count)
{
    // Reads the first byte without looking at the count, so callers must pass at least one byte.
    uint8_t b = bytes[0];
    int32_t n;
    uint8_t low = 0x80, high = 0xBF; // the second byte's range
    if (b < 0x80)
        return 1;
    // 0xC0 and 0xC1 fall through to the failure case, since they could only begin overlong forms
    // of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            low = 0xA0; // overlong
        else if (b == 0xED)
            high = 0x9F; // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    // The count is tested first, so the second byte is read only when it exists. A character cut
    // off by the end of the bytes counts as malformed.
    if (count < n || bytes[1] < low || bytes[1] > high)
        return 0;
    for (int32_t i = 2; i < n; i++) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
    }
    return n;
}

// UTF-8 text taken as it is; a byte that does not belong to a well-formed
// character becomes "?", as the converter substitutes for other encodings.
void CopyUTF8(const char* text, int32_t count, CString& out)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int32_t at = 0;
    while (at < count) {
        int32_t start = at;
        int32_t n;
        while (at < count && (n = WellFormedLength(bytes + at, count - at)) > 0)
            at += n;
        out.Append(text + start, at - start);
        if (at < count) {
            out.Append("?", 1);
            at++;
        }
    }
}

// The five bytes Windows-1252 leaves without a character.
bool UnassignedIn(int32_t encoding, uint8_t byte)
{
    return encoding == kEncodingWindows1252
        && (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D);
}

} // namespace

// An empty run counts as well formed.
bool IsWellFormedUTF8(const char* bytes, int32_t count)
{
    const auto* at = reinterpret_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < count;) {
        int32_t n = WellFormedLength(at + i, count - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Appends to what `out` already holds, by one of three ways: a checked copy for UTF-8, the
// converter for the whole run, or a split into ASCII and other stretches.
void ConvertToUTF8(int32_t encoding, const char* bytes, int32_t count, CString& out)
{
    if (encoding == kEncodingUTF8) {
        CopyUTF8(bytes, count, out);
        return;
    }
    // Undecided Japanese text is read as Shift-JIS; IncompleteTail makes the same choice, and the
    // two have to agree on where characters end.
    if (encoding == kEncodingJapaneseAuto)
        encoding = kEncodingShiftJIS;
    // In Latin-1, Windows-1252, Mac Roman and EUC-JP every byte below 0x80
    // is the ASCII character and never part of another one: such runs are
    // copied as they are, and only the rest goes through the converter.
    bool asciiSafe = encoding == kEncodingISOLatin1 || encoding == kEncodingWindows1252
        || encoding == kEncodingMacRoman || encoding == kEncodingEUCJP;
    // Shift-JIS ends up here because its second bytes reach down to 0x40, so an ASCII-looking byte
    // may be half of a character.
    if (!asciiSafe) {
        ConvertPiece(encoding, bytes, count, out);
        return;
    }
    int32_t at = 0;
    while (at < count) {
        int32_t start = at;
        while (at < count && uint8_t(bytes[at]) < 0x80)
            at++;
        out.Append(bytes + start, at - start);
        start = at;
        // The stretch of high bytes goes to the converter whole, so an EUC-JP character, whose
        // bytes are all 0x80 or above, is not split.
        while (at < count && uint8_t(bytes[at]) >= 0x80 && !UnassignedIn(encoding, uint8_t(bytes[at])))
            at++;
        if (at > start)
            ConvertPiece(encoding, bytes + start, at - start, out);
        // A byte the encoding gives no character would stop the converter
        // and lose the rest of the run: it is marked as the converter marks
        // what it cannot write.
        if (at < count && UnassignedIn(encoding, uint8_t(bytes[at]))) {
            out.Append("?", 1);
            at++;
        }
    }
}

// The contents of fText are left unset: fTextLength starts at 0 and tells how much of the buffer
// is valid.
Parser::Parser()
{
    fChunkSize = 4096;
    fEntity[0] = 0;
}

Parser::~Parser()
{
    delete fBuilder;
}

// Replacing the builder deletes the old one. Passing the current builder again must change
// nothing, or the parser would go on with a deleted object.
void Parser::SetBuilder(DocumentBuilder* builder)
{
    if (builder == fBuilder)
        return;
    delete fBuilder;
    fBuilder = builder;
}

// Bytes still waiting in fText are converted at the flush, so they too are read in the encoding
// set here.
void Parser::SetEncoding(int32_t encoding)
{
    fEncoding = encoding;
    if (fBuilder)
        fBuilder->SetEncoding(encoding);
}

// Needs the builder to be set already, since the opening PRE goes only to a builder that exists.
// The depth of 1 makes TakeByte and Dispatch keep blanks and line ends, and fPlainText makes "<"
// ordinary text.
void Parser::SetPlainText()
{
    fPlainText = true;
    fPreDepth = 1;
    if (fBuilder) {
        fBuilder->AddTag(T_PRE, nullptr);
        fBuilder->ChangeStyle(0x410, 0, true);
    }
}

CString Parser::ConvertText(const char* bytes, int32_t count)
{
    CString out;
    if (count <= 0)
        return out;
    // The first run that decides fixes the encoding for the rest of the page, and SetEncoding
    // passes the result on to the builder.
    if (fEncoding == kEncodingJapaneseAuto) {
        int32_t detected = DetectJapaneseEncoding(reinterpret_cast<const uint8_t*>(bytes), count);
        if (detected != kEncodingJapaneseAuto)
            SetEncoding(detected);
    }
    // JIS takes a detour through Shift-JIS. fConvertTwoByte keeps the shift state between runs; it
    // is separate from fTwoByteMode, which follows the bytes as they arrive, well before they are
    // converted.
    if (fEncoding == kEncodingJIS) {
        std::string shiftJIS = JISToShiftJIS(bytes, count, fConvertTwoByte);
        ConvertToUTF8(kEncodingShiftJIS, shiftJIS.data(), int32_t(shiftJIS.size()), out);
        return out;
    }
    ConvertToUTF8(fEncoding, bytes, count, out);
    return out;
}

void Parser::AddTextToBuilder(const char* bytes, int32_t count)
{
    if (!fBuilder || count <= 0)
        return;
    CString text = ConvertText(bytes, count);
    if (text.Length() > 0)
        fBuilder->AddText(text.mStr, text.Length());
}

// An empty buffer returns at once and leaves fLastFlushEndedNonSpace and fInOption as they were,
// so both still describe the last text that really went out.
void Parser::FlushText()
{
    if (fTextLength <= 0)
        return;
    AddTextToBuilder(fText, fTextLength);
    // Must be read before the length is reset. Dispatch uses it at a line end to learn whether the
    // text before a tag already ended in a blank.
    fLastFlushEndedNonSpace = fText[fTextLength - 1] != ' ';
    fTextLength = 0;
    fInOption = false;
}

// Returns how many bytes at the end of fText begin a character whose remaining bytes have not
// arrived, or 0 when the buffer ends cleanly or the encoding is not one handled here.
int32_t Parser::IncompleteTail() const
{
    int32_t encoding = fEncoding == kEncodingJapaneseAuto ? kEncodingShiftJIS : fEncoding;
    if (encoding == kEncodingUTF8)
        return utf8_incomplete_tail(fText, fTextLength);
    if (encoding != kEncodingShiftJIS && encoding != kEncodingEUCJP)
        return 0;
    int32_t i = 0;
    // The scan has to start at the front: in Shift-JIS a trail byte can look like a lead byte, so
    // the last byte alone tells nothing. With 41 82, the 82 at index 1 needs two bytes, 1 + 2 > 2,
    // and the result is 1.
    while (i < fTextLength) {
        auto b = uint8_t(fText[i]);
        int32_t n = 1;
        if (encoding == kEncodingShiftJIS)
            n = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        else
            n = b == 0x8F ? 3 : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 2 : 1;
        if (i + n > fTextLength)
            return fTextLength - i;
        i += n;
    }
    return 0;
}

void Parser::FlushFullText()
{
    // A full buffer may end inside a two-byte character: that character
    // waits for the next run instead of being cut in two.
    int32_t keep = IncompleteTail();
    // If the incomplete character were the whole buffer, keeping it would free no room for
    // StoreText, so everything is flushed then.
    if (keep <= 0 || keep >= fTextLength) {
        FlushText();
        return;
    }
    char tail[4];
    // The tail is set aside and the length lowered before the flush, so FlushText converts whole
    // characters only. Afterwards the tail moves to the front as the start of the next run.
    memcpy(tail, fText + fTextLength - keep, size_t(keep));
    fTextLength = int16_t(fTextLength - keep);
    FlushText();
    memcpy(fText, tail, size_t(keep));
    fTextLength = int16_t(keep);
}

void Parser::StoreText(uint8_t ch)
{
    // Making room before the write keeps the index inside fText, whatever the caller stored
    // before.
    if (fTextLength >= kTextSize)
        FlushFullText();
    // From here on a blank belongs to the text and is kept; until a run has started, Dispatch
    // drops blanks outside preformatted text.
    fText[fTextLength++] = char(ch);
    fTextRunStarted = true;
}

// A decoded entity is a character of ISO 8859-1 (or Mac Roman); in a UTF-8
// page it goes into the text as that character's UTF-8 bytes.
void Parser::StoreEntityResult(int32_t code)
{
    // Two bytes are enough because codes end at 255. 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29
    // = 0xA9.
    if (fEncoding == kEncodingUTF8 && code >= 0x80) {
        StoreEntityChar(uint8_t(0xC0 | (code >> 6)));
        StoreEntityChar(uint8_t(0x80 | (code & 0x3F)));
        return;
    }
    StoreEntityChar(uint8_t(code));
}

// Stores without going through Dispatch, so a decoded "<" or "&" is a plain character and opens no
// tag or entity. Inside a tag it joins the tag text, which is how attribute values get their
// entities decoded.
void Parser::StoreEntityChar(uint8_t ch)
{
    if (fInTag)
        fTagText.Append(char(ch));
    else
        StoreText(ch);
}

// Takes all of the data or, for a null pointer or a negative count, nothing. FinishDocument also
// calls it to read the text of an open comment again.
int32_t Parser::Write(const uint8_t* data, int32_t count)
{
    if (count < 0 || !data)
        return 0;
    int32_t i = 0;
    while (i < count) {
        // Runs of plain text characters between tags take the short way; it
        // does what the full steps do for them.
        if (!fInTag && !fInEntity && fCommentState == 0 && !fEntityJustEnded && !fEscapePending) {
            // The run is limited to the room left in fText. With a full buffer nothing is copied
            // here, and the byte goes through TakeByte to StoreText, which flushes.
            int32_t end = i + (kTextSize - fTextLength);
            if (end > count)
                end = count;
            char* out = fText + fTextLength;
            int32_t j = i;
            while (j < end && kPlainText[data[j]])
                *out++ = char(data[j++]);
            if (j > i) {
                fTextLength = int16_t(fTextLength + (j - i));
                // Leaves the two-byte history as TakeByte would. After "abc" it is "b" and "c";
                // after a single byte, the previous one is the byte seen before the run.
                fPreviousChar = j - i >= 2 ? data[j - 2] : fLastByte;
                fLastByte = data[j - 1];
                fLastWasSpace = false;
                fTextRunStarted = true;
                i = j;
                continue;
            }
        }
        TakeByte(data[i++]);
    }
    return count;
}

// The order of the steps matters: control bytes go first, then comments swallow their content, and
// only then is white space folded, so that Dispatch sees bytes already cleaned up.
void Parser::TakeByte(uint8_t ch)
{
    fPreviousChar = fLastByte;
    fLastByte = ch;

    // 1. Control bytes. An ESC starts a JIS shift sequence; the byte after it
    // (which may come in the next chunk) sets or clears the two-byte mode.
    if (fEscapePending) {
        fEscapePending = false;
        if (ch == '$' || ch == 'K')
            fTwoByteMode = true;
        else if (ch == '(')
            fTwoByteMode = false;
    }
    // Dropping these here also keeps zero bytes out of fTagText and fCommentText, which are later
    // read as C strings.
    if (ch < 0x20 && !IsSpace(ch)) {
        if (ch != kEsc)
            return;
        // The ESC is not dropped but goes on into the text, because JISToShiftJIS needs to see the
        // shift sequences when the run is converted.
        fEscapePending = true;
    }

    // 2. Comments and declarations. Whether "<!" opens a comment is decided
    // by the next two bytes, wherever the chunks end.
    if (fCommentState != 0) {
        // fCommentState is 1 in a declaration and 2 in a comment. "<!" starts as a declaration,
        // and two dashes directly after it turn it into a comment; any other byte settles it as a
        // declaration.
        if (fCommentCheck > 0) {
            if (ch == '-') {
                if (++fCommentCheck == 3) {
                    fCommentCheck = 0;
                    fCommentState = 2;
                    fCommentText = "";
                }
                return;
            }
            fCommentCheck = 0;
        }
        if (ch == '>') {
            // A declaration ends at its first ">" and leaves nothing behind.
            if (fCommentState == 1) {
                fCommentState = 0;
                return;
            }
            int32_t n = fCommentText.Length();
            // The dashes must come after the opening "<!--". "<!-- a -->" ends here because the
            // text so far is " a --", while in "<!-->" the text is still empty and the comment
            // stays open.
            if (n > 1 && fCommentText.mStr[n - 1] == '-' && fCommentText.mStr[n - 2] == '-') {
                fCommentState = 0;
                fCommentText = "";
                return;
            }
        }
        // The comment's text is kept only because FinishDocument may have to read it again as
        // document text.
        if (fCommentState == 2) {
            char c = char(ch);
            fCommentText.Append(&c, 1);
        }
        return;
    }

    // 3. Swallowing.
    if (fEntityJustEnded) {
        // Only a ";" directly after a decoded entity is swallowed; any other byte clears the flag
        // and goes on as usual.
        fEntityJustEnded = false;
        if (ch == ';')
            return;
    }
    // fLastWasSpace is set only outside tags and preformatted text, so only there does a run of
    // white space shrink to one blank.
    if (fLastWasSpace && IsSpace(ch))
        return;
    fLastWasSpace = false;

    // 4. White space.
    bool preformatted = fPreDepth > 0 && !fInSelect;
    if (preformatted) {
        if (ch == '\t' && !fInTag) {
            // After this check fTextLength is at most 8184, so even eight blanks end at 8192, the
            // buffer's size, and no flush comes between them.
            if (fTextLength + 7 > kTextSize - 1)
                FlushFullText();
            // Fills up to the next multiple of 8, counted from the start of the buffer: at length
            // 10 it stores 6 blanks and reaches 16.
            int32_t blanks = 8 - fTextLength % 8;
            for (int32_t i = 0; i < blanks; i++)
                StoreText(' ');
            return;
        }
    } else if (IsSpace(ch) && !fInTag) {
        ch = ' ';
        fLastWasSpace = true;
    }
    Dispatch(ch);
}

void Parser::Dispatch(uint8_t ch)
{
    // 5. Entities.
    if (fInEntity) {
        // fEntity holds 15 characters and the closing zero. A longer name cannot be an entity, so
        // "&" and the characters are stored as typed and this byte is handled afresh.
        if (fEntityLength >= 15) {
            fInEntity = false;
            StoreEntityChar('&');
            for (int32_t i = 0; i < fEntityLength; i++)
                StoreEntityChar(uint8_t(fEntity[i]));
            Dispatch(ch);
            return;
        }
        fEntity[fEntityLength++] = char(ch);
        fEntity[fEntityLength] = 0;
        // Tried again after every byte, so an entity is recognized as soon as ParseEntity can
        // decide, without waiting for a ";".
        int32_t result = ParseEntity(fEntity, fEncoding);
        if (result > 0) {
            StoreEntityResult(result);
            fInEntity = false;
            fEntityJustEnded = true;
            // In "&#65 " the blank ends the number but is not part of it, so it is dispatched
            // again. The flag is cleared first, or a ";" coming after the blank would be
            // swallowed.
            if (fEntity[0] == '#' && !isdigit(ch) && ch != ';') {
                fEntityJustEnded = false;
                Dispatch(ch);
            }
            return;
        }
        if (result < 0) {
            fInEntity = false;
            StoreEntityChar('&');
            // One character less than stored, because the last one is `ch` itself, which is
            // dispatched again and may, for example, open a tag.
            for (int32_t i = 0; i < fEntityLength - 1; i++)
                StoreEntityChar(uint8_t(fEntity[i]));
            Dispatch(ch);
        }
        return;
    }

    // 6. Start of a tag.
    if (ch == '<' && !fTwoByteMode) {
        // Text before a tag has to reach the builder before the tag does.
        FlushText();
        if (fPlainText) {
            StoreText(ch);
            return;
        }
        if (!fInTag || (!fInSingleQuote && !fInDoubleQuote)) {
            // A "<" outside quotes ends an unclosed tag. If its name is unknown, the stretch was
            // probably text: in "1 <2 <B>", with "2" no tag name, "<2 " is handed on as text.
            // ProcessTag gives up on unknown names before anything is cut up, so the text can
            // still be read.
            if (fInTag) {
                int32_t length = fTagText.Length();
                if (!ProcessTag() && fBuilder) {
                    std::string text = "<";
                    text.append(fTagText.Data() ? fTagText.Data() : "", size_t(length));
                    AddTextToBuilder(text.data(), int32_t(text.size()));
                }
            }
            fInTag = true;
            fInSingleQuote = fInDoubleQuote = false;
            return;
        }
        fTagText.Append(char(ch));
        return;
    }

    // 7. End of a tag.
    if (ch == '>' && !fTwoByteMode) {
        if (!fInTag) {
            StoreText(ch);
            return;
        }
        if (fInSingleQuote || fInDoubleQuote) {
            fTagText.Append(char(ch));
            return;
        }
        // The result is ignored: an unknown tag that was properly closed is dropped, unlike one
        // interrupted by another "<".
        ProcessTag();
        fInTag = false;
        return;
    }

    // 8. Entity start.
    if (ch == '&') {
        fInEntity = true;
        fEntityLength = 0;
        fEntity[0] = 0;
        return;
    }

    bool preformatted = fPreDepth > 0 && !fInSelect;

    // 9. Line ends in preformatted text.
    if ((ch == '\r' || ch == '\n') && preformatted) {
        // CR LF ends one line of a text area, not two.
        if (fInTextArea && ch == '\n' && fPreviousChar == '\r')
            return;
        // A text area's text is the field's value: its line ends stay as
        // typed, without the blank that keeps preformatted lines apart.
        if (fInTextArea) {
            StoreText(ch);
            return;
        }
        // The second condition covers text that was already flushed by a tag, as in "a</B>" before
        // the line end: the buffer is empty, yet the line still lacks its closing blank.
        if ((fTextLength > 0 && fText[fTextLength - 1] != ' ') || (fTextLength == 0 && fLastFlushEndedNonSpace))
            StoreText(' ');
        FlushText();
        if (!fInOption) {
            if (!(ch == '\n' && fPreviousChar == '\r') && fBuilder)
                fBuilder->AddTag(T_BR, nullptr);
        } else {
            fTextRunStarted = false;
        }
        return;
    }

    // 10. Any other byte.
    if (!fInTag) {
        // Leading white space of a run is dropped: after "<P>" the blank in " Hi" is not stored,
        // and "H" starts the run.
        if (preformatted || fTextRunStarted || !IsSpace(ch))
            StoreText(ch);
        return;
    }
    // Only a "!" directly after "<" counts. Inside a text area or style sheet it is content and
    // stays in the tag text.
    if (fTagText.Length() == 0 && ch == '!' && !fInTextArea && !fInStyle) {
        fCommentState = 1;
        fCommentCheck = 1;
        fInTag = false;
        return;
    }
    // A quote opens a value only when the last non-blank character before it is "=". In
    // TITLE=don't the apostrophe is an ordinary character, so the next ">" still ends the tag. The
    // quotes themselves are kept in the tag text, where ParseAttribute needs them as delimiters.
    if (ch == '\'' && !fInDoubleQuote) {
        if (fInSingleQuote) {
            fInSingleQuote = false;
        } else {
            int32_t i = fTagText.Length() - 1;
            while (i >= 0 && IsSpace(fTagText.CharAt(i)))
                i--;
            if (fTagText.CharAt(i) == '=')
                fInSingleQuote = true;
        }
    } else if (ch == '"' && !fInSingleQuote) {
        if (fInDoubleQuote) {
            fInDoubleQuote = false;
        } else {
            int32_t i = fTagText.Length() - 1;
            while (i >= 0 && IsSpace(fTagText.CharAt(i)))
                i--;
            if (fTagText.CharAt(i) == '=')
                fInDoubleQuote = true;
        }
    }
    fTagText.Append(char(ch));
}

// An end tag gives the negative of its start tag's number, the form that SetTextState, ProcessTag
// and the builder work with. The name runs to the first white space.
int32_t Parser::GetTagNumber(const char* text)
{
    bool end = *text == '/';
    if (end)
        text++;
    size_t length = 0;
    while (text[length] && !IsSpace(text[length]))
        length++;
    // Leaves room for the closing zero in the 128-byte buffer below.
    if (length > 127)
        return T_UNKNOWN;
    char name[128];
    memcpy(name, text, length);
    name[length] = 0;
    int32_t number = TagNumber(name);
    if (number == 0)
        return T_UNKNOWN;
    return end ? -number : number;
}

void Parser::SetTextState(int32_t tag)
{
    // A script's or style sheet's text never reaches the page: it starts no
    // text run, so the line end after one in a page's head is no leading
    // blank of the first line (it indented the first line of such pages).
    if (tag == T_SCRIPT || tag == T_STYLE) {
        // A second start tag inside hidden text must not overwrite the saved value, which belongs
        // to the page text before the first one.
        if (!fInHiddenText)
            fRunStartedBeforeHidden = fTextRunStarted;
        fInHiddenText = true;
        return;
    }
    if (tag == -T_SCRIPT || tag == -T_STYLE) {
        if (fInHiddenText)
            fTextRunStarted = fRunStartedBeforeHidden;
        fInHiddenText = false;
        return;
    }
    switch (tag < 0 ? -tag : tag) {
    case T_LISTING:
    case T_PRE:
    case T_XMP:
        // The start tag opens a run at once, so leading blanks count as text; the end tag closes
        // it, so blanks after the block are dropped.
        fTextRunStarted = tag > 0;
        break;
    case T_TEXTAREA:
        fTextRunStarted = true;
        break;
    case T_OPTION:
        fInOption = true;
        fTextRunStarted = false;
        break;
    case T_AREA: case T_BASE: case T_BGSOUND: case T_BLOCKQUOTE: case T_BODY: case T_BR: case T_DD:
    case T_DIR: case T_DIV: case T_DL: case T_DT: case T_EMBED: case T_FORM: case T_H1: case T_H2:
    case T_H3: case T_H4: case T_H5: case T_H6: case T_HEAD: case T_HR: case T_HTML: case T_IMG: case T_L:
    case T_LI: case T_MAP: case T_MENU: case T_OL: case T_P: case T_SELECT: case T_TABLE: case T_TD:
    case T_TH: case T_TITLE: case T_TR: case T_UL:
        // These tags break the text flow, so the next run drops its leading white space. Tags not
        // listed, such as inline ones, change nothing, which keeps the blank between words on
        // either side of them.
        fTextRunStarted = false;
        break;
    default:
        break;
    }
}

int32_t DeclaredEncoding(const char* text)
{
    if (!text)
        return -1;
    // Looks at every position, ignoring case, and passes over a "charset" that no "=" follows. The
    // first one with "=" decides: charset="UTF-8" yields the name "utf-8".
    for (const char* p = text; *p; p++) {
        if (strncasecmp(p, "charset", 7) != 0)
            continue;
        const char* q = p + 7;
        while (IsSpace(uint8_t(*q)))
            q++;
        if (*q != '=')
            continue;
        q++;
        while (IsSpace(uint8_t(*q)) || *q == '"' || *q == '\'')
            q++;
        std::string name;
        while (isalnum(uint8_t(*q)) || *q == '-' || *q == '_')
            name += char(tolower(uint8_t(*q++)));
        if (name == "utf-8" || name == "utf8")
            return kEncodingUTF8;
        if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252")
            return kEncodingWindows1252;
        // A name not acted on ends the search; later declarations in the same text are not looked
        // at.
        return -1;
    }
    return -1;
}

int32_t EncodingForDeclaration(int32_t current, int32_t declared)
{
    if (declared == kEncodingUTF8)
        return kEncodingUTF8;
    if (declared == kEncodingWindows1252 && current == kEncodingISOLatin1)
        return kEncodingWindows1252;
    // An undeclared encoding (-1) also ends here and changes nothing.
    return current;
}

// <META CHARSET="utf-8">, or an HTTP-EQUIV Content-Type whose CONTENT names
// a charset: the text from here on is read in it (EncodingForDeclaration).
void Parser::TakeMetaCharset(const char* text)
{
    int32_t encoding = EncodingForDeclaration(fEncoding, DeclaredEncoding(text));
    if (encoding != fEncoding)
        SetEncoding(encoding);
}

// Returns false only for an unknown tag name, before any mode has changed. Dispatch uses this to
// turn an interrupted unknown tag back into text.
bool Parser::ProcessTag()
{
    int32_t length = fTagText.Terminate();
    char* text = fTagText.Data();
    if (!text) {
        static char empty[1] = {0};
        text = empty;
    }
    int32_t tag = GetTagNumber(text);

    // Within a text area or style sheet only its own end tag counts. Anything else that looks like
    // a tag is put back together with its brackets and sent as text, and true tells Dispatch that
    // it has been dealt with.
    if ((fInTextArea && tag != -T_TEXTAREA) || (fInStyle && tag != -T_STYLE)) {
        std::string literal = "<";
        literal.append(text, size_t(length));
        literal += '>';
        AddTextToBuilder(literal.data(), int32_t(literal.size()));
        return true;
    }
    if (tag == T_UNKNOWN)
        return false;
    if (tag == T_META)
        TakeMetaCharset(text); // before the attributes are cut up in place
    SetTextState(tag);
    if (tag > 0) {
        switch (tag) {
        case T_LISTING:
        case T_PRE:
        case T_XMP:
            // A depth rather than a flag, so that an inner end tag does not end the outer
            // preformatted block.
            fPreDepth++;
            break;
        case T_TEXTAREA:
            if (!fInTextArea) {
                fInTextArea = true;
                fPreDepth++;
            }
            break;
        case T_STYLE:
            fInStyle = true;
            break;
        case T_SELECT:
            fInSelect = true;
            break;
        default:
            break;
        }
        Tag* attributes = BuildTag(tag, text);
        if (fBuilder)
            fBuilder->AddTag(tag, attributes);
        // The chain belongs to the parser and is deleted right after AddTag, so the builder must
        // take what it needs during the call.
        if (attributes)
            attributes->DeleteAll();
        return true;
    }
    switch (-tag) {
    case T_LISTING:
    case T_PRE:
    case T_XMP:
        // A surplus end tag must not push the depth below zero, or a later PRE would not turn
        // preformatted mode on.
        if (fPreDepth > 0)
            fPreDepth--;
        break;
    case T_TEXTAREA:
        if (fInTextArea) {
            fInTextArea = false;
            if (fPreDepth > 0)
                fPreDepth--;
        }
        break;
    case T_STYLE:
        fInStyle = false;
        break;
    case T_SELECT:
        // A SELECT closed without an end tag for its last OPTION must also end that option.
        fInOption = false;
        fInSelect = false;
        break;
    default:
        break;
    }
    if (fBuilder)
        fBuilder->AddTag(tag, nullptr);
    return true;
}

namespace {

// Parses one attribute in place; returns the position after it, or null at the end.
char* ParseAttribute(char* p, char** name, char** value)
{
    while (*p && IsSpace(*p))
        p++;
    if (!*p)
        return nullptr;
    *name = p;
    *value = nullptr;
    while (*p && !IsSpace(*p) && *p != '=')
        p++;
    // Saved before the zero is written over it, because the code below still has to know whether
    // "=" ended the name.
    char delimiter = *p;
    if (*p)
        *p++ = 0;
    // Blanks are allowed before "=", as in "WIDTH = 5". If something else follows, the attribute
    // has no value and `value` stays null, with the next name starting at the returned position.
    if (delimiter != '=') {
        while (*p && IsSpace(*p))
            p++;
        if (*p != '=')
            return p;
        p++;
    }
    while (*p && IsSpace(*p))
        p++;
    char open = *p;
    if (open == '"' || open == '\'' || open == '[') {
        char close = open == '[' ? ']' : open;
        p++;
        if (*p == '\'' && open != '\'') {
            p++;
            close = '\'';
        }
        *value = p;
        // Line ends inside a quoted value are removed by copying it over itself; `out` never gets
        // ahead of `p`, so no unread byte is overwritten.
        char* out = p;
        while (*p && *p != close) {
            if (*p != '\r' && *p != '\n')
                *out++ = *p;
            p++;
        }
        // Must be found out before the closing zero is written: when no line end was removed,
        // `out` equals `p` and the zero replaces the closing quote itself.
        bool closed = *p == close;
        *out = 0;
        if (closed)
            p++;
        return p;
    }
    *value = p;
    while (*p && !IsSpace(*p))
        p++;
    if (*p)
        *p++ = 0;
    return p;
}

} // namespace

// Builds a chain with one record for each attribute, in source order, and returns null when there
// are none. It writes zeros into `text`, so the tag text cannot be read whole afterwards. The
// caller owns the chain.
Tag* Parser::BuildTag(int32_t tag, char* text)
{
    char* p = text + strlen(TagName(tag));
    // The table's name for the tag could be longer than what was typed, so the position is held at
    // the end of the text.
    if (p > text + strlen(text))
        p = text + strlen(text);
    while (*p && !IsSpace(*p))
        p++;
    Tag* first = nullptr;
    Tag* last = nullptr;
    char* name = nullptr;
    char* value = nullptr;
    while ((p = ParseAttribute(p, &name, &value)) != nullptr) {
        int32_t attribute = AttributeNumber(name);
        if (attribute == A_BAD)
            DebugWarning("Unrecognized '%s' atttribue in '%s'", name, TagName(tag));
        Tag* record = new Tag;
        switch (attribute) {
        case A_ALIGN: case A_CLEAR: case A_METHOD: case A_SCROLLING: case A_SHAPE: case A_VALIGN:
        case A_VALUETYPE: case A_WRAP:
            record->SetNumber(attribute, value ? AttributeValueNumber(value) : 0, false);
            break;
        case A_ALINK: case A_BGCOLOR: case A_COLOR: case A_LINK: case A_TEXT: case A_VLINK:
            if (value)
                record->SetNumber(attribute, ParseColor(value), false);
            break;
        default:
            // On a FRAMESET these are lists of sizes, which one number could not hold, so they
            // stay strings.
            if ((attribute == A_COLS || attribute == A_ROWS) && tag == T_FRAMESET) {
                record->SetString(attribute, value ? value : "");
            } else if (attribute == A_TYPE) {
                // On list tags TYPE stays a string, so that "a" and "A", which number a list
                // differently, remain distinct.
                if (tag == T_DL || tag == T_LI || tag == T_OL || tag == T_UL)
                    record->SetString(attribute, value ? value : "");
                else
                    record->SetNumber(attribute, value ? AttributeValueNumber(value) : 0, false);
            } else if (IsNumericAttribute(attribute)) {
                if (value) {
                    int32_t number = 0;
                    bool relative = false;
                    if (!ParseNumber(value, &number, &relative)) {
                        DebugWarning("HTMLParser::BuildTag: Bad value for '%s'", AttributeName(attribute));
                        // -1 stands for both an unreadable and a missing number, so the record
                        // exists either way.
                        number = -1;
                    }
                    record->SetNumber(attribute, number, relative);
                } else {
                    DebugWarning("HTMLParser::BuildTag: Missing value for '%s'", AttributeName(attribute));
                    record->SetNumber(attribute, -1, false);
                }
            } else {
                // The tag text is still in the page's encoding and is converted here. With
                // automatic detection, an attribute value can thus be what decides the encoding.
                CString converted = ConvertText(value ? value : "", value ? int32_t(strlen(value)) : 0);
                record->SetString(attribute, converted.mStr ? converted.mStr : "");
            }
            break;
        }
        if (last)
            last->InsertAfter(record);
        else
            first = record;
        last = record;
    }
    return first;
}

bool Parser::IsComplete()
{
    bool complete = Consumer::IsComplete();
    if (complete && !fFinished) {
        // Set before the work starts, so that repeated calls finish the document only once.
        fFinished = true;
        FinishDocument();
    }
    return complete;
}

void Parser::FinishDocument()
{
    // A comment left open is taken to have ended at its first ">"; what
    // follows is read again as document text.
    while (fCommentState == 2 && fCommentText.Length() > 0) {
        // A copy is needed because Write, called below, may open another comment and fill
        // fCommentText again. Each round starts behind a ">", so its text is shorter and the loop
        // ends.
        CString comment(fCommentText);
        fCommentState = 0;
        fCommentText = "";
        const char* close = strchr(comment.mStr, '>');
        // Without any ">" the open comment's text is dropped.
        if (!close)
            break;
        const char* after = close + 1;
        Write(reinterpret_cast<const uint8_t*>(after), int32_t(strlen(after)));
    }
    fCommentState = 0;
    fCommentText = "";
    // Entity, tag and text are closed in this order: an entity's characters may belong to the open
    // tag, and the tag may still send text or change modes before the last flush.
    if (fInEntity) {
        // An entity cut off by the end of the data stays as typed.
        fInEntity = false;
        StoreEntityChar('&');
        for (int32_t i = 0; i < fEntityLength; i++)
            StoreEntityChar(uint8_t(fEntity[i]));
    }
    if (fInTag) {
        ProcessTag();
        fInTag = false;
    }
    FlushText();
}
