/*
 * Splits a view's text into tokens of C or Java and gives them fonts and colours as style runs.
 * StyleAll scans the whole text; StyleEdit looks at the run an edit fell in and has Restyle scan
 * from that line until the styles stop changing. Scan finds the tokens, SetTokenRun compares them
 * with the view's runs and queues them, and FlushBatch hands the queue to the view. Each run's tag
 * keeps its token kind, which lets a later scan resume inside a comment or string. The text is
 * read through a cached span, which has to be forgotten after each edit.
 */
#include "VSyntaxStyler.h"

#include "KeywordTable.h"
#include "STEngine.h"
#include "TextRoutines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Made on first use, not while the library loads: a style's font is
// resolved through the font settings of the system root, which a program
// (or a test) may only choose in main.
const STStyle* DefaultStyles()
{
    // Built by the first call and kept for the rest of the program; later calls return the same
    // five styles.
    static const STStyle* styles = [] {
        const rgb_color colors[5] = {
            {0, 0, 0, 255}, {255, 0, 0, 255}, {144, 144, 144, 255}, {0, 0, 255, 255}, {0, 0, 0, 255}};
        STStyle* made = new STStyle[5];
        for (int i = 0; i < 5; ++i) {
            made[i].font = STFont::Fixed(12.0f);
            made[i].font.spacing = 2;
            made[i].color = colors[i];
            made[i].tag = 0;
        }
        return made;
    }();
    return styles;
}

// Longest word read at once. Only words of up to 29 characters are looked up; a result of 30 means
// "this long or longer" and is never a keyword.
constexpr int32 kMaxWord = 30;

bool IsBlank(uint8 c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// Lets the program choose the moment at which the default fonts are resolved, instead of leaving
// it to the first styler.
void InitSyntaxStyleFonts()
{
    DefaultStyles();
}

VSyntaxStyler::VSyntaxStyler(int32 fileKind, STEngine* view) : fView(view), fLanguage(fileKind)
{
    InitKeywordTables();
    const STStyle* defaults = DefaultStyles();
    // Each styler has its own copy, so SetStyle changes the look of one view only.
    for (int i = 0; i < 5; ++i)
        fStyles[i] = defaults[i];
    fBatch = STRunArray::Allocate(kBatchSize + 1);
}

VSyntaxStyler::~VSyntaxStyler()
{
    std::free(fBatch);
}

// Only records the language. True tells the caller that it changed and that the text still carries
// the old styles.
bool VSyntaxStyler::SetLanguage(int32 fileKind)
{
    if (fileKind == fLanguage)
        return false;
    fLanguage = fileKind;
    return true;
}

void VSyntaxStyler::SetStyle(int32 index, const STStyle& style)
{
    // Only the first four styles can be set; other indexes are ignored.
    if (index >= 0 && index < 4)
        fStyles[index] = style;
}

// Several kinds share a look: 5 to 8 are drawn alike, yet stay distinct as tags. Other kinds have
// no style and give null, which SetTokenRun checks for.
const STStyle* VSyntaxStyler::StyleOfKind(int32 kind) const
{
    switch (kind) {
    case 0:
    case 1:
    case 9:
        return &fStyles[0];
    case 2:
    case 3:
        return &fStyles[1];
    case 4:
        return &fStyles[2];
    case 5:
    case 6:
    case 7:
    case 8:
        return &fStyles[3];
    default:
        return nullptr;
    }
}

// Fetches the stretch of text that begins at the offset and remembers it for the following reads.
// Where there is no text it answers 0, which the scans take as the end, and leaves the cached span
// alone.
uint8 VSyntaxStyler::ByteOutsideSpan(int32 offset) const
{
    int32 length = 0;
    const char* span = fView->TextBuffer().Span(offset, &length);
    if (length <= 0)
        return 0;
    fSpan = span;
    fSpanStart = offset;
    fSpanLength = length;
    return uint8(*span);
}

// True only for the whole word: "on" matches with length 2, but neither "o" nor "one" does, as the
// word has to end exactly at length.
bool VSyntaxStyler::SameWord(int32 position, int32 length, const char* word) const
{
    for (int32 i = 0; i < length; ++i) {
        if (word[i] == '\0' || Byte(position + i) != uint8(word[i]))
            return false;
    }
    return word[length] == '\0';
}

int32 VSyntaxStyler::ReadWord(int32 position, int32 limit) const
{
    int32 n = 0;
    while (n < kMaxWord && position + n < limit && IsIdentifierChar(Byte(position + n)))
        ++n;
    return n;
}

int32 VSyntaxStyler::SkipBlanks(int32 position, int32 limit) const
{
    while (position < limit && IsBlank(Byte(position)))
        ++position;
    return position;
}

// Drops queued runs without applying them, so a new pass does not inherit any from before.
void VSyntaxStyler::ResetBatch()
{
    fBatchCount = 0;
    fBatchBase = 0;
    fBatchEnd = -1;
}

// Applies the queued runs to the view in one call, over the range from fBatchBase to fBatchEnd. It
// must also run at the end of a pass, or the last partly filled batch would be lost.
void VSyntaxStyler::FlushBatch()
{
    if (fBatchCount == 0)
        return;
    fBatch->count = fBatchCount;
    fView->SetRunArray(fBatchBase, fBatchEnd, fBatch, false);
    fBatchBase = fBatchEnd;
    fBatchCount = 0;
}

// Queues a run and answers whether it differs from what the view shows; Restyle uses the answer to
// decide when to stop. An empty range queues nothing, so callers may pass one.
bool VSyntaxStyler::SetTokenRun(int32 start, int32 end, int32 kind)
{
    if (end <= start)
        return false;
    const STStyleBuffer& styles = fView->StyleBuffer();
    bool changed = true;
    if (styles.runs.CountItems() > 0) {
        int32 i = styles.RunIndexAt(start);
        int32 runEnd = i + 1 < styles.runs.CountItems() ? styles.runs[i + 1].offset : fView->TextLength();
        const STStyle& current = styles.records[styles.runs[i].styleIndex].style;
        const STStyle* wanted = StyleOfKind(kind);
        bool sameLook = wanted == nullptr || (current.color == wanted->color && current.font == wanted->font);
        // The old run may reach further than the new one, for instance over a line feed, and still
        // count as unchanged. The look is compared too, so that changed fonts or colours take
        // effect although the kinds are the same.
        if (current.tag == kind && runEnd >= end && sameLook)
            changed = false;
    }
    if (fBatchCount == 0)
        fBatchBase = start;
    STRunArrayEntry& entry = fBatch->runs[fBatchCount++];
    if (const STStyle* style = StyleOfKind(kind)) {
        entry.font = style->font;
        entry.color = style->color;
    }
    // Offsets in the batch count from its first run: a run at 120 in a batch begun at 100 gets 20.
    entry.offset = start - fBatchBase;
    entry.tag = kind;
    fBatchEnd = end;
    if (fBatchCount >= kBatchSize)
        FlushBatch();
    // Ends up as the end of the last changed run, which is how far Restyle has to redraw.
    if (changed)
        fRedrawEnd = end;
    return changed;
}

int32 VSyntaxStyler::MatchDirective(int32 wordStart, int32 wordLength, bool* include)
{
    *include = false;
    char word[kMaxWord + 1];
    for (int32 i = 0; i < wordLength; ++i)
        word[i] = char(Byte(wordStart + i));
    word[wordLength] = '\0';
    uint8 flags = 0;
    if (wordLength == 0 || !DirectiveKeywords().Find(word, &flags))
        return 0;
    if (flags & KEYWORD_INCLUDE) {
        *include = true;
        return wordLength;
    }
    if (!(flags & KEYWORD_PRAGMA))
        return wordLength;
    int32 length = wordLength;
    int32 limit = fView->TextLength();
    int32 nameStart = SkipBlanks(wordStart + wordLength, limit);
    int32 nameLength = ReadWord(nameStart, limit);
    for (int32 i = 0; i < nameLength; ++i)
        word[i] = char(Byte(nameStart + i));
    word[nameLength] = '\0';
    uint8 pragmaFlags = 0;
    if (nameLength == 0 || nameLength >= kMaxWord || !PragmaKeywords().Find(word, &pragmaFlags))
        return length;
    length = nameStart + nameLength - wordStart;
    if (pragmaFlags & (KEYWORD_TAKES_ON_OFF | KEYWORD_TAKES_LIST)) {
        int32 argStart = SkipBlanks(nameStart + nameLength, limit);
        int32 argLength = ReadWord(argStart, limit);
        if (SameWord(argStart, argLength, "on") || SameWord(argStart, argLength, "off")
            || SameWord(argStart, argLength, "reset")
            || ((pragmaFlags & KEYWORD_TAKES_LIST) && SameWord(argStart, argLength, "list")))
            length = argStart + argLength - wordStart;
    }
    return length;
}

// Reads the text from a line's start up to `to`, beginning in the given state, and returns the
// state at the end, from which the next chunk goes on. Text before runStart has been dealt with,
// and the text from there to pos waits for its kind. The changed flag is only ever set, so the
// caller clears it.
int32 VSyntaxStyler::Scan(int32 from, int32 to, int32 state, bool* changed)
{
    // Every kind other than Java is read as C, with directives.
    const KeywordTable& keywords = fLanguage == kJavaFileKind ? JavaKeywords() : CKeywords();
    bool directives = fLanguage != kJavaFileKind;
    int32 pos = from;
    int32 runStart = from;
    // Both callers begin at the start of a line, so a # may follow at once.
    bool lineStart = true;
    auto emit = [&](int32 end, int32 kind) {
        if (SetTokenRun(runStart, end, kind))
            *changed = true;
        runStart = end;
    };
    // Resuming on the first character of a directive or string steps over its # or quote, as the
    // cases below expect. The opening quote would otherwise be read as the closing one.
    if (state == TOKEN_DIRECTIVE && Byte(pos) == '#')
        ++pos;
    else if (state == TOKEN_STRING && Byte(pos) == '"')
        ++pos;

    while (pos < to) {
        uint8 c = Byte(pos);
        if (c == 0)
            break;
        switch (state) {
        case TOKEN_START:
        case TOKEN_PLAIN:
        case TOKEN_INCLUDE_NAME:
        default: {
            // Blanks leave lineStart alone, so an indented # still begins a directive.
            if (IsBlank(c)) {
                ++pos;
                break;
            }
            if (c == '#' && lineStart && directives) {
                if (pos > runStart)
                    emit(pos, TOKEN_PLAIN);
                runStart = pos;
                state = TOKEN_DIRECTIVE;
                ++pos;
                break;
            }
            lineStart = false;
            uint8 next = Byte(pos + 1);
            if (c == '\n') {
                if (pos > runStart)
                    emit(pos, TOKEN_PLAIN);
                // The line feed gets no run of its own. A run lasts until the next one begins, so
                // the line feed falls to the token before it.
                runStart = pos + 1;
                ++pos;
                lineStart = true;
                break;
            }
            if (c == '/' && next == '/') {
                emit(pos, TOKEN_PLAIN);
                runStart = pos;
                state = TOKEN_LINE_COMMENT;
                pos += 2;
                break;
            }
            if (c == '/' && next == '*') {
                emit(pos, TOKEN_PLAIN);
                runStart = pos;
                state = TOKEN_BLOCK_COMMENT;
                pos += 2;
                if (Byte(pos) == '/')
                    ++pos;
                break;
            }
            if (c == '"') {
                uint8 before = pos > 0 ? Byte(pos - 1) : 0;
                uint8 before2 = pos > 1 ? Byte(pos - 2) : 0;
                // A quote inside a character constant, plain or escaped, or after a backslash
                // opens no string.
                bool quoted = (before == '\'' && next == '\'')
                    || (before == '\\' && before2 == '\'' && next == '\'') || before == '\\';
                if (quoted) {
                    ++pos;
                    break;
                }
                emit(pos, TOKEN_PLAIN);
                runStart = pos;
                state = TOKEN_STRING;
                ++pos;
                break;
            }
            if (IsIdentifierChar(c)) {
                int32 n = ReadWord(pos, to);
                // Too long for a keyword: the rest is skipped in one go, so its tail is not looked
                // up as a word of its own.
                if (n >= kMaxWord) {
                    int32 end = pos + n;
                    while (end < to && IsIdentifierChar(Byte(end)))
                        ++end;
                    pos = end;
                    break;
                }
                char word[kMaxWord + 1];
                for (int32 i = 0; i < n; ++i)
                    word[i] = char(Byte(pos + i));
                word[n] = '\0';
                if (keywords.Find(word)) {
                    emit(pos, TOKEN_PLAIN);
                    runStart = pos;
                    emit(pos + n, TOKEN_KEYWORD);
                    state = TOKEN_PLAIN;
                }
                pos += n;
                break;
            }
            ++pos;
            break;
        }
        case TOKEN_BLOCK_COMMENT: {
            int32 q = pos;
            bool found = false;
            for (; q + 1 < to; ++q) {
                uint8 b = Byte(q);
                if (b == 0)
                    break;
                if (b == '*' && Byte(q + 1) == '/' && (q > runStart + 1 || (q > 0 && Byte(q - 1) == '\n'))) {
                    found = true;
                    break;
                }
            }
            if (found) {
                emit(q + 2, TOKEN_BLOCK_COMMENT);
                pos = q + 2;
                state = TOKEN_PLAIN;
                lineStart = false;
            } else {
                // No end in this chunk: the comment takes everything up to `to`, and the unchanged
                // state carries it into the next chunk.
                emit(to, TOKEN_BLOCK_COMMENT);
                pos = to;
            }
            break;
        }
        case TOKEN_LINE_COMMENT: {
            int32 e = pos;
            while (e < to && Byte(e) != '\n' && Byte(e) != 0)
                ++e;
            emit(e, TOKEN_LINE_COMMENT);
            // Stops on the line feed, so that the plain case sees it and sets lineStart again.
            pos = e;
            state = TOKEN_PLAIN;
            break;
        }
        case TOKEN_STRING: {
            bool closed = false;
            while (pos < to) {
                uint8 b = Byte(pos);
                if (b == 0)
                    break;
                if (b == '\\') {
                    // The escaped character is skipped with its backslash, so \" does not close
                    // the string. This can step past `to`, which the min below corrects.
                    pos += 2;
                    continue;
                }
                ++pos;
                if (b == '"') {
                    closed = true;
                    break;
                }
            }
            pos = std::min(pos, to);
            // An unclosed string keeps its state and goes on over the line end; its text gets its
            // run after the loop.
            if (closed) {
                emit(pos, TOKEN_STRING);
                state = TOKEN_PLAIN;
                lineStart = false;
            }
            break;
        }
        // Reached only when a scan resumes on a keyword: the word is looked up again, since an
        // edit may have made it another one.
        case TOKEN_KEYWORD: {
            int32 n = ReadWord(pos, to);
            if (n > 0 && n < kMaxWord) {
                char word[kMaxWord + 1];
                for (int32 i = 0; i < n; ++i)
                    word[i] = char(Byte(pos + i));
                word[n] = '\0';
                if (keywords.Find(word))
                    emit(pos + n, TOKEN_KEYWORD);
            }
            pos += n;
            state = TOKEN_PLAIN;
            lineStart = false;
            break;
        }
        case TOKEN_DIRECTIVE: {
            // Tags left from a C scan can still say directive after a switch to Java.
            if (!directives) {
                state = TOKEN_PLAIN;
                break;
            }
            int32 wordStart = SkipBlanks(pos, to);
            int32 n = ReadWord(wordStart, to);
            bool include = false;
            int32 length = n > 0 && n < kMaxWord ? MatchDirective(wordStart, n, &include) : 0;
            state = TOKEN_PLAIN;
            lineStart = false;
            // With an unknown word runStart still lies on the #, so both become part of the plain
            // run.
            if (length == 0) {
                pos = wordStart + n;
                break;
            }
            // MatchDirective reads up to the end of the text, so its answer is cut to this chunk.
            int32 directiveEnd = std::min(wordStart + length, to);
            emit(directiveEnd, TOKEN_DIRECTIVE);
            pos = directiveEnd;
            if (include) {
                int32 q = SkipBlanks(pos, to);
                uint8 open = Byte(q);
                if (open == '"' || open == '<') {
                    uint8 close = open == '"' ? '"' : '>';
                    int32 e = q + 1;
                    // A name without its closing sign ends at the line feed and does not spill
                    // into the next line.
                    while (e < to && Byte(e) != close && Byte(e) != '\n' && Byte(e) != 0)
                        ++e;
                    if (e < to && Byte(e) == close)
                        ++e;
                    emit(e, TOKEN_INCLUDE_NAME);
                    pos = e;
                }
            }
            break;
        }
        }
    }
    // The token still open at the end gets its run here, with the state as its kind.
    if (runStart < to && runStart < pos) {
        if (SetTokenRun(runStart, std::min(pos, to), state))
            *changed = true;
    }
    return state;
}

// Scans from the start of the line that holds `from`, until a chunk past minimumEnd changes
// nothing. With keepState the caller's state is used; without it the tag at the line's start tells
// which token the line begins in.
void VSyntaxStyler::Restyle(int32 from, int32 minimumEnd, int32 state, bool keepState)
{
    ForgetSpan();
    ResetBatch();
    fRedrawEnd = 0;
    const STLineBuffer& lines = fView->LineBuffer();
    int32 length = fView->TextLength();
    int32 line = fView->LineAt(from);
    int32 lineCount = lines.CountItems() - 1;   // real lines, without the sentinel
    if (!keepState) {
        STStyle style = fView->StyleAt(lines.OffsetAt(line));
        state = fView->StyleBuffer().runs.CountItems() > 0 ? style.tag : 0;
    }
    int32 chunk = 1;
    fScanned = 0;
    while (line < lineCount) {
        int32 start = lines.OffsetAt(line);
        int32 nextLine = std::min(line + chunk, lineCount);
        int32 end = nextLine >= lineCount ? length : lines.OffsetAt(nextLine);
        bool changed = false;
        state = Scan(start, end, state, &changed);
        fScanned += end - start;
        line = nextLine;
        chunk *= 2;
        // Unchanged styles mean that the text behind them would also come out as before. Ahead of
        // minimumEnd this does not count, as the edited run has to be read through.
        if (!changed && end >= minimumEnd)
            break;
    }
    // The queued runs have to be in the view before it redraws.
    FlushBatch();
    // At least the character at `from` is redrawn, as the text can change without its styles
    // changing.
    if (fRedrawEnd < from + 1)
        fRedrawEnd = from + 1;
    fView->Refresh(from, std::min(fRedrawEnd, length), true, false);
}

// Scans the whole text in one go and redraws it all, for a text that has no styles to build on.
void VSyntaxStyler::StyleAll()
{
    ForgetSpan();
    ResetBatch();
    fRedrawEnd = 0;
    bool changed = false;
    Scan(0, fView->TextLength(), TOKEN_START, &changed);
    FlushBatch();
    fView->Refresh(0, fView->TextLength(), true, false);
}

// Called after the text has changed: o is where, n how many bytes came or went. The view's run at
// o tells what the edit touched, and the cases below choose the shortest scan that can still be
// right, or just a redraw.
void VSyntaxStyler::StyleEdit(int32 o, int32 n, bool inserted)
{
    ForgetSpan();
    int32 length = fView->TextLength();
    const STStyleBuffer& styles = fView->StyleBuffer();
    if (styles.runs.CountItems() == 0 || length == 0) {
        StyleAll();
        return;
    }
    // An edit at the very end belongs to the last run.
    int32 i = styles.RunIndexAt(std::min(o, length - 1));
    int32 kind = styles.records[styles.runs[i].styleIndex].style.tag;
    int32 rs = styles.runs[i].offset;
    int32 re = i + 1 < styles.runs.CountItems() ? styles.runs[i + 1].offset : length;
    // The run's end without trailing blanks and line feeds, which runs take in after their token.
    // The tests for a closing sign need the token's real last character.
    int32 e = re;
    while (e > rs && (Byte(e - 1) == ' ' || Byte(e - 1) == '\t' || Byte(e - 1) == '\n'))
        --e;
    auto redrawOnly = [&]() { fView->Refresh(o, std::min(o + std::max(n, 1), length), true, false); };

    switch (kind) {
    case TOKEN_START:
    case TOKEN_PLAIN: {
        // A plain run can be the rest of a long text (a file without a
        // keyword): past the line the edit ends on, the scan goes on only
        // while it changes styles.
        int32 line = fView->LineAt(std::min(o + (inserted ? n : 0), length));
        Restyle(o, std::min(re, fView->LineBuffer().OffsetAt(line + 1)), 0, false);
        return;
    }
    case TOKEN_KEYWORD:
    case TOKEN_DIRECTIVE:
        // One letter can make or break the word, so the run is read again from its first
        // character.
        Restyle(rs, re, 0, false);
        return;
    case TOKEN_INCLUDE_NAME: {
        int32 line = fView->LineAt(o);
        Restyle(o, fView->LineBuffer().OffsetAt(line + 1) - 1, 0, false);
        return;
    }
    case TOKEN_BLOCK_COMMENT: {
        bool opens = Byte(rs) == '/' && Byte(rs + 1) == '*';
        // The shortest closed comment has four characters; fewer would let the star of the opening
        // serve for the end as well.
        bool closes = re - rs >= 4 && Byte(e - 2) == '*' && Byte(e - 1) == '/';
        if (opens && !closes) {
            // The comment's run also holds the line feed after its end, so
            // what is typed after the end joins the run: it is code again.
            for (int32 q = rs + 2; q + 1 < o; ++q) {
                if (Byte(q) == '*' && Byte(q + 1) == '/') {
                    Restyle(q + 2, re, 0, false);
                    return;
                }
            }
        }
        if (re - rs > 3 && o > rs + 1 && opens && o < e && (closes || re == length)) {
            // A single character inside an intact comment leaves the colours as they are, unless
            // it now forms an end sign with its neighbour.
            if (n == 1) {
                bool madeEnd = (o > 0 && Byte(o - 1) == '*' && Byte(o) == '/')
                    || (Byte(o) == '*' && Byte(o + 1) == '/');
                if (madeEnd) {
                    Restyle(std::max(o - 2, 0), re, 0, false);
                    return;
                }
                if (o > 0 && Byte(o - 1) == '/' && Byte(o) == '*' && Byte(o + 1) == '*' && Byte(o + 2) == '/') {
                    Restyle(o, re, TOKEN_START, true);
                    return;
                }
                redrawOnly();
                return;
            }
            Restyle(o, re, 0, false);
            return;
        }
        if (re - rs > 3 && opens) {
            // A change at the closing sign is read from the sign's first character: with e at 20
            // the pair lies at 18 and 19, so an edit at 19 starts at 18.
            Restyle(o >= e - 1 ? e - 2 : o, re + 1, 0, false);
            return;
        }
        // The opening is gone, so what was a comment is read as code.
        Restyle(o, re, TOKEN_START, true);
        return;
    }
    case TOKEN_LINE_COMMENT: {
        bool intact = Byte(rs) == '/' && Byte(rs + 1) == '/';
        if (intact) {
            if (!inserted) {
                // After a deletion the line feed normally still follows. If it was deleted, the
                // next line has joined the comment and needs its colour.
                uint8 after = Byte(e);
                if (after == '\n' || after == 0)
                    redrawOnly();
                else
                    Restyle(o, re, 0, false);
                return;
            }
            // Longer insertions may hold line feeds, so they are always scanned.
            if (n > 1) {
                Restyle(o, re, 0, false);
                return;
            }
            // The typed line feed ends the comment, and what stood behind it becomes code.
            if (Byte(o) == '\n') {
                Restyle(o, re, TOKEN_START, true);
                return;
            }
            redrawOnly();
            return;
        }
        int32 line = fView->LineAt(o);
        // The two slashes are no longer intact, so the rest of the line is read as plain code.
        Restyle(rs, fView->LineBuffer().OffsetAt(line + 1), TOKEN_PLAIN, true);
        return;
    }
    case TOKEN_STRING: {
        // Without its opening quote the former string is read as code.
        if (Byte(rs) != '"') {
            Restyle(rs, re, TOKEN_START, true);
            return;
        }
        bool closed = e - rs > 1 && o < e && Byte(e - 1) == '"' && Byte(e - 2) != '\\';
        if (closed && n == 1) {
            // Within a closed string a single character matters only if it is a quote or stands
            // next to one; otherwise a redraw is enough.
            bool special = (Byte(o) == '"' && (o == 0 || Byte(o - 1) != '\\')) || Byte(o + 1) == '"'
                || (Byte(o) == '\'' && o > 1 && Byte(o - 1) == '"' && Byte(o - 2) == '\'');
            if (!special) {
                redrawOnly();
                return;
            }
        }
        if (!closed && o > e - 1) {
            Restyle(std::max(e - 1, 0), re, 0, false);
            return;
        }
        // Starts one character early, because a backslash there decides how the first changed
        // character is read.
        Restyle(std::max(o - 1, 0), re, 0, false);
        return;
    }
    default:
        redrawOnly();
        return;
    }
}
