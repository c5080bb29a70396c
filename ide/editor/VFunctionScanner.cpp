/*
 * Turns source text into a list of named ranges by moving a pointer through it with small skipping
 * helpers. Scan clears the last result and picks the walker for the file kind; the walkers build a
 * bounded name and hand pointers to AddEntry, which stores them as offsets and marks the entry
 * around the caret. In C and C++ a brace block met at the top level is skipped whole, so functions
 * inside a class or namespace body yield no entries. The text must stay unchanged while Scan runs,
 * and the entries last until the next Scan or the destructor.
 */
#include "VFunctionScanner.h"

#include "LiteralFind.h"
#include "TextRoutines.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Shared by all scanners and read afresh for each C candidate that has a parameter list, so a
// change during a scan applies to the rest of it.
std::atomic<bool> gRelaxed{false};

inline bool IsSpace(char c)
{
    // The library's character tests need an unsigned char value or EOF; without the cast a byte of
    // 0x80 or more could arrive negative, which is undefined.
    return std::isspace(uint8(c)) != 0;
}

// A character accepted here must also pass IsIdent. Otherwise CopyIdentifier would consume nothing
// and NextCFunction would try the same position for ever.
inline bool IsIdentStart(char c)
{
    return std::isalpha(uint8(c)) != 0 || c == '_';
}

inline bool IsIdent(char c)
{
    return IsIdentifierChar(uint8(c));
}

// The text routines below never read at or past end.
const char* SkipToLineEnd(const char* p, const char* end)
{
    // To just after the next line feed that no backslash escapes.
    while (p < end) {
        // A backslash takes the next byte with it, so a macro continued over several lines is
        // skipped as one. The step of two may overshoot end, which the final min corrects.
        if (*p == '\\') {
            p += 2;
            continue;
        }
        if (*p++ == '\n')
            break;
    }
    return std::min(p, end);
}

const char* SkipSpaceAndComments(const char* p, const char* end)
{
    while (p < end) {
        if (IsSpace(*p)) {
            ++p;
        } else if (p + 1 < end && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/'))
                ++p;
            // When the comment is unclosed, p + 2 would lie past the text, so it is cut back to
            // end.
            p = std::min(p + 2, end);
        } else if (p + 1 < end && p[0] == '/' && p[1] == '/') {
            p = SkipToLineEnd(p + 2, end);
        } else {
            break;
        }
    }
    return p;
}

// Expects p just after the opening quote. A line feed does not end the literal, so an unclosed
// quote takes the rest of the text.
const char* SkipLiteral(const char* p, const char* end, char quote)
{
    while (p < end) {
        if (*p == '\\') {
            p += 2;
            continue;
        }
        if (*p++ == quote)
            return p;
    }
    return end;
}

// After an opening bracket: to just after its partner. Only the same kind
// of bracket nests, so a depth count does (no recursion on deep input).
const char* SkipBracketed(const char* p, const char* end, char open, bool* closed = nullptr)
{
    char close = open == '(' ? ')' : open == '[' ? ']' : '}';
    int32 depth = 1;
    // A partner on the last byte and a missing partner both return end; closed is what tells them
    // apart.
    if (closed != nullptr)
        *closed = false;
    for (;;) {
        p = SkipSpaceAndComments(p, end);
        if (p >= end)
            return end;
        char c = *p++;
        if (c == '\'' || c == '"') {
            p = SkipLiteral(p, end, c);
        } else if (c == '#') {
            // Brackets on a preprocessor line are not counted, so a macro whose text opens a brace
            // leaves the depth alone.
            p = SkipToLineEnd(p, end);
        } else if (c == open) {
            ++depth;
        } else if (c == close) {
            if (--depth == 0) {
                if (closed != nullptr)
                    *closed = true;
                return p;
            }
        }
    }
}

const char* SkipPast(const char* p, const char* end, char c)
{
    while (p < end && *p != c)
        ++p;
    return std::min(p + 1, end);
}

// Holds at most 127 characters and a zero byte. The limits are tested against the length before
// adding, and what does not fit is dropped without a report.
struct Name {
    char text[128];
    int32 length = 0;
    Name() { text[0] = '\0'; }
    // Adds the whole string or nothing: at length 126 a "::" is left out, not halved.
    void Append(const char* s, int32 limit)
    {
        int32 n = int32(std::strlen(s));
        if (length < limit && length + n <= 127) {
            std::memcpy(text + length, s, size_t(n));
            length += n;
            text[length] = '\0';
        }
    }
    void AppendChar(char c, int32 limit)
    {
        if (length < limit && length < 127) {
            text[length++] = c;
            text[length] = '\0';
        }
    }
    // Copies an identifier (keeping at most 126 characters); returns its end.
    const char* CopyIdentifier(const char* p, const char* end)
    {
        while (p < end && IsIdent(*p)) {
            // p moves on even when the name is full, so the caller resumes after the identifier
            // and not in its middle.
            if (length < 126) {
                text[length++] = *p;
                text[length] = '\0';
            }
            ++p;
        }
        return p;
    }
    void Clear()
    {
        length = 0;
        text[0] = '\0';
    }
};

// The remaining length is compared first, so nothing past end is read. This is a prefix test: the
// byte after the word is not looked at.
bool StartsWith(const char* p, const char* end, const char* word)
{
    size_t n = std::strlen(word);
    return size_t(end - p) >= n && std::strncmp(p, word, n) == 0;
}

// Template arguments after a name: "<" identifiers, ", " between them, ">".
const char* TemplateArguments(Name& name, const char* p, const char* end, const char** nameEnd)
{
    if (p >= end || *p != '<')
        return p;
    // In "a < 3" no identifier follows the bracket, so nothing is consumed and the name stays as
    // it was.
    const char* q = SkipSpaceAndComments(p + 1, end);
    if (q >= end || !IsIdentStart(*q))
        return p;
    name.AppendChar('<', 126);
    p = q;
    while (p < end && IsIdentStart(*p)) {
        p = name.CopyIdentifier(p, end);
        p = SkipSpaceAndComments(p, end);
        if (p < end && *p == ',') {
            name.Append(", ", 125);
            p = SkipSpaceAndComments(p + 1, end);
        }
    }
    *nameEnd = p;
    // "Map<K,V>" is stored as "Map<K, V>". The name's end is taken before the white space after
    // ">" is skipped, so a selection leaves that space out.
    if (p < end && *p == '>') {
        name.AppendChar('>', 126);
        ++p;
        *nameEnd = p;
        p = SkipSpaceAndComments(p, end);
    }
    return p;
}

} // namespace

VFunctionScanner::VFunctionScanner() = default;

VFunctionScanner::VFunctionScanner(const char* text, int32 caret, int32 kind, bool keep)
{
    Scan(text, caret, kind, keep);
}

VFunctionScanner::~VFunctionScanner()
{
    delete[] fEntries;
}

void VFunctionScanner::SetRelaxedParsing(bool relaxed)
{
    gRelaxed = relaxed;
}

bool VFunctionScanner::RelaxedParsing()
{
    return gRelaxed;
}

// Capacity goes 10, 20, 40 and so on. The byte copy relies on FunctionEntry staying plain data; a
// member with its own constructor would break it.
void VFunctionScanner::Grow()
{
    int32 capacity = fCapacity == 0 ? 10 : fCapacity * 2;
    auto* entries = new FunctionEntry[size_t(capacity)];
    if (fCount > 0)
        std::memcpy(entries, fEntries, sizeof(FunctionEntry) * size_t(fCount));
    delete[] fEntries;
    fEntries = entries;
    fCapacity = capacity;
}

void VFunctionScanner::AddEntry(const char* name, const char* start, const char* end,
    const char* nameStart, const char* nameEnd, int16 flags, bool dumpSection)
{
    if (fCount >= fCapacity)
        Grow();
    FunctionEntry& entry = fEntries[fCount++];
    std::strncpy(entry.name, name, sizeof(entry.name) - 1);
    entry.name[sizeof(entry.name) - 1] = '\0';
    entry.start = int32(start - fText);
    entry.end = int32(end - fText);
    entry.nameStart = int32(nameStart - fText);
    entry.nameEnd = int32(nameEnd - fText);
    entry.flags = flags;
    // An ordinary entry covers its start but not its end: if one runs from 0 to 10 and the next
    // starts at 10, a caret at 10 marks only the second. A dump section counts its end too, so a
    // caret at the very end of the text still marks a section that reaches it.
    bool holds = dumpSection ? (entry.start <= fCaret && fCaret <= entry.end)
                             : (entry.start <= fCaret && fCaret < entry.end);
    if (holds)
        entry.flags |= FUNCTION_HOLDS_CARET;
}

// Returns the number of entries, 0 when the rules found nothing, or -1 for a null text or a kind
// without rules; VFunctionPopup words its placeholder by that difference. The text must end in a
// zero byte, and its length must fit in int32 because entries keep such offsets.
int32 VFunctionScanner::Scan(const char* text, int32 caret, int32 kind, bool keep)
{
    fText = text;
    fEnd = text + (text != nullptr ? std::strlen(text) : 0);
    fCaret = caret;
    fKeepQualifiers = keep;
    fCount = 0;
    delete[] fEntries;
    fEntries = nullptr;
    fCapacity = 0;
    Grow();
    if (text == nullptr) {
        fCount = -1;
        return fCount;
    }
    switch (kind) {
    case kHeaderFileKind:
    case kCFileKind:
    case kCppFileKind:
        ScanC();
        break;
    case kJavaScanKind:
        ScanJava();
        break;
    case kDumpFileKind:
        ScanDump();
        break;
    default:
        fCount = -1;
        break;
    }
    return fCount;
}

void VFunctionScanner::Sort()
{
    if (fEntries == nullptr || fCount <= 0)
        return;
    // Byte order puts capitals before small letters and a "-" mark before both. The caret flag
    // moves with its entry, but entries with equal names, such as overloads, may come out in any
    // order.
    std::sort(fEntries, fEntries + fCount,
        [](const FunctionEntry& a, const FunctionEntry& b) { return std::strcmp(a.name, b.name) < 0; });
}

// ---- C and C++ ----

void VFunctionScanner::ScanC()
{
    const char* p = fText;
    // The result is the position after the entry just added, or null when the scan is over. It
    // must lie beyond the position passed in, or this loop would not end.
    while (p != nullptr && p < fEnd)
        p = NextCFunction(p);
}

// Tries each top-level identifier as a function name and returns after adding one entry. In
// "static int Foo(int a) {" the words static and int fail because no "(" follows them; each time
// the loop goes on from the next word, until Foo fits.
const char* VFunctionScanner::NextCFunction(const char* from)
{
    const char* end = fEnd;
    const char* p = from;
    for (;;) {
        p = SkipSpaceAndComments(p, end);
        if (p >= end)
            return nullptr;
        char c = *p;
        if (c == '\'' || c == '"') {
            p = SkipLiteral(p + 1, end, c);
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            p = SkipBracketed(p + 1, end, c);
            continue;
        }
        if (c == '#') {
            const char* entryStart = p;
            p = p + 1;
            while (p < end && IsSpace(*p))
                ++p;
            if (StartsWith(p, end, "pragma")) {
                p += 6;
                while (p < end && IsSpace(*p))
                    ++p;
                if (StartsWith(p, end, "mark")) {
                    p += 4;
                    while (p < end && IsSpace(*p))
                        ++p;
                    const char* nameStart = p;
                    Name name;
                    while (p < end && *p != '\n' && name.length < 127)
                        name.AppendChar(*p++, 127);
                    AddEntry(name.text, entryStart, p, nameStart, p);
                    return p;
                }
            }
            p = SkipToLineEnd(p, end);
            continue;
        }
        if (!IsIdentStart(c)) {
            ++p;
            continue;
        }

        // A candidate name.
        const char* entryStart = FindLineStart(p, from);
        // This stays at the first qualifier in both modes, so the name's range covers "YApp::Run"
        // even when only "Run" is stored.
        const char* nameStart = p;
        Name name;
        p = name.CopyIdentifier(p, end);
        const char* nameEnd = p;
        p = SkipSpaceAndComments(p, end);
        p = TemplateArguments(name, p, end, &nameEnd);
        bool destructor = false;
        int32 lastComponent = 0;
        while (p + 1 < end && p[0] == ':' && p[1] == ':') {
            name.Append("::", 125);
            p = SkipSpaceAndComments(p + 2, end);
            // With qualifiers kept, "YApp::Run" stays whole and lastComponent is 6, the offset of
            // "Run". Without them the name starts again, and "Run" lies at offset 0.
            if (fKeepQualifiers)
                lastComponent = name.length;
            else
                name.Clear();
            if (p < end && *p == '~') {
                name.AppendChar('~', 126);
                p = SkipSpaceAndComments(p + 1, end);
                destructor = true;
            }
            if (p < end && IsIdentStart(*p))
                p = name.CopyIdentifier(p, end);
            nameEnd = p;
            p = SkipSpaceAndComments(p, end);
            p = TemplateArguments(name, p, end, &nameEnd);
        }
        // Only the last component is compared, so "A::operator" is recognised as well. The symbols
        // up to the parameter list then join the name after a blank: "operator==" is stored as
        // "operator ==".
        if (!destructor && std::strcmp(name.text + lastComponent, "operator") == 0) {
            name.AppendChar(' ', 124);
            // This bracket belongs to the call operator's own name, stored as "operator ()"; the
            // parameter list starts at the next one.
            if (p < end && *p == '(') {
                name.AppendChar('(', 127);
                ++p;
            }
            p = SkipSpaceAndComments(p, end);
            while (p < end && *p != '(' && name.length < 127) {
                if (IsIdentStart(*p)) {
                    while (p < end && IsIdent(*p))
                        name.AppendChar(*p++, 127);
                } else {
                    while (p < end && !IsSpace(*p) && !IsIdentStart(*p) && *p != '('
                        && !StartsWith(p, end, "/*") && !StartsWith(p, end, "//"))
                        name.AppendChar(*p++, 127);
                }
                p = SkipSpaceAndComments(p, end);
                if (p < end && *p != '(')
                    name.AppendChar(' ', 127);
            }
            nameEnd = p;
            p = SkipSpaceAndComments(p, end);
        }
        if (p >= end || *p != '(')
            continue;
        p = SkipBracketed(p + 1, end, '(');
        p = SkipSpaceAndComments(p, end);

        if (gRelaxed) {
            if (p < end && *p == ':') {
                while (p < end && *p != '{' && *p != ';')
                    ++p;
                if (p < end && *p == '{') {
                    bool closed;
                    p = SkipBracketed(p + 1, end, '{', &closed);
                    if (!closed)
                        return nullptr;
                } else if (p < end) {
                    ++p;
                }
            } else if (p < end && (IsIdentStart(*p) || *p == '{')) {
                // Relaxed parsing lets any text that begins with a word stand before the brace, so
                // the old-style "int f(a) int a; {" gives an entry for f. Strict parsing turns the
                // same line down.
                p = SkipPast(p, end, '{');
                bool closed;
                p = SkipBracketed(p, end, '{', &closed);
                if (!closed)
                    return nullptr;
            } else {
                // A prototype ends up here, since a semicolon follows its list.
                continue;
            }
        } else {
            // Strict parsing allows only const, a throw clause, an initialiser list and
            // preprocessor lines between the parameter list and the brace, in that order.
            if (StartsWith(p, end, "const"))
                p = SkipSpaceAndComments(p + 5, end);
            // Ignoring case also admits an upper-case THROW macro, with or without a bracketed
            // list.
            if (end - p >= 5 && strncasecmp(p, "throw", 5) == 0) {
                p = SkipSpaceAndComments(p + 5, end);
                if (p < end && *p == '(')
                    p = SkipSpaceAndComments(SkipBracketed(p + 1, end, '('), end);
            }
            if (p < end && *p == ':') {
                ++p;
                // Each round takes one member name and its bracketed arguments: ": a(1), b(2) {"
                // takes two rounds and stops at the brace.
                for (;;) {
                    p = SkipSpaceAndComments(p, end);
                    while (p < end && IsIdent(*p))
                        ++p;
                    p = SkipSpaceAndComments(p, end);
                    if (p < end && *p == '(')
                        p = SkipSpaceAndComments(SkipBracketed(p + 1, end, '('), end);
                    if (p < end && *p == ',') {
                        ++p;
                        continue;
                    }
                    break;
                }
            }
            // Directives may stand between the header and the body, so these lines are passed over
            // to reach the brace.
            while (p < end && *p == '#')
                p = SkipSpaceAndComments(SkipToLineEnd(p, end), end);
            if (p < end && *p == '{') {
                bool closed;
                p = SkipBracketed(p + 1, end, '{', &closed);
                // An unclosed body runs to the end: the scan ends without it.
                if (!closed)
                    return nullptr;
            } else {
                // Going back to just after the name gives the text behind the list another try. In
                // "MACRO(x) int Foo() {" MACRO fails, "(x)" is then skipped as a bracket, and Foo
                // is still found.
                p = nameEnd;
                continue;
            }
        }
        // The line feed after the body joins the entry, so a caret right behind the closing brace
        // still counts as inside.
        if (p < end && *p == '\n')
            ++p;
        AddEntry(name.text, entryStart, p, nameStart, nameEnd);
        return p;
    }
}

// ---- Java ----

namespace {

// The name points into the scanned text and has no zero byte after it, hence the separate length.
struct JavaClass {
    const char* name;
    int32 nameLength;
    const char* body;   // just after the opening brace
    bool interface;
};

// For "class A extends B {" the name is A, and everything from there to the brace is passed over.
// The result is false when the text ends before a brace is found.
bool FindJavaClass(const char* from, const char* end, JavaClass* found)
{
    const char* p = SkipSpaceAndComments(from, end);
    while (p < end) {
        if (!IsIdent(*p)) {
            p = SkipSpaceAndComments(p, end);
            if (p >= end)
                return false;
        }
        bool boundary = p != from && (p == from || !IsIdent(p[-1]));
        int32 keyword = 0;
        // MatchWord is given no end pointer, so the remaining length is tested before it is
        // called.
        if (boundary && size_t(end - p) >= 5 && MatchWord("class", p))
            keyword = 5;
        else if (boundary && size_t(end - p) >= 9 && MatchWord("interface", p))
            keyword = 9;
        if (keyword == 0) {
            ++p;
            continue;
        }
        found->interface = keyword == 9;
        p = SkipSpaceAndComments(p + keyword, end);
        while (p < end && !IsIdentStart(*p))
            ++p;
        found->name = p;
        while (p < end && IsIdent(*p))
            ++p;
        found->nameLength = int32(p - found->name);
        while (p < end && *p != '{')
            ++p;
        if (p >= end)
            return false;
        found->body = p + 1;
        return true;
    }
    return false;
}

// The nearest ";", "{" or "}" before position, looking back over white space
// and block comments; the text start when there is none.
const char* FindStatementStart(const char* p, const char* start)
{
    while (p >= start) {
        if (IsSpace(*p)) {
            --p;
        } else if (p > start && p[0] == '/' && p[-1] == '*') {
            p -= 2;
            while (p > start && !(p[0] == '*' && p[-1] == '/'))
                --p;
            p -= 2;
        } else if (*p == ';' || *p == '{' || *p == '}') {
            return p;
        } else {
            --p;
        }
    }
    // One before the start, so that the caller's statement + 1 is the first byte of the text.
    return start - 1;
}

} // namespace

// For each class found, reads methods up to its closing brace and looks for the next class from
// there. The body of a nested class is skipped as a bracket, so its methods are not listed.
void VFunctionScanner::ScanJava()
{
    const char* end = fEnd;
    const char* p = fText;
    JavaClass cls;
    while (FindJavaClass(p, end, &cls)) {
        p = cls.body;
        for (;;) {
            // One method, or the end of the class body.
            const char* entryStart = nullptr;
            bool classEnded = false;
            bool method = false;
            const char* nameStart = nullptr;
            const char* nameEnd = nullptr;
            Name methodName;
            const char* from = p;
            while (!method && !classEnded) {
                p = SkipSpaceAndComments(p, end);
                if (p >= end)
                    break;
                char c = *p;
                if (c == '\'' || c == '"') {
                    p = SkipLiteral(p + 1, end, c);
                    continue;
                }
                if (c == '(' || c == '[' || c == '{') {
                    p = SkipBracketed(p + 1, end, c);
                    continue;
                }
                if (c == '}') {
                    ++p;
                    classEnded = true;
                    break;
                }
                if (!IsIdentStart(c)) {
                    ++p;
                    continue;
                }
                // A candidate that fails sets this back to null, so the entry starts from the line
                // of the name that finally fits and not from an earlier field.
                if (entryStart == nullptr)
                    entryStart = FindLineStart(p, from);
                methodName.Clear();
                nameStart = p;
                p = methodName.CopyIdentifier(p, end);
                nameEnd = p;
                p = SkipSpaceAndComments(p, end);
                if (p >= end || *p != '(') {
                    entryStart = nullptr;
                    continue;
                }
                p = SkipSpaceAndComments(SkipBracketed(p + 1, end, '('), end);
                // In "int a = f(1), b;" the comma after the list shows that f is called here, not
                // declared.
                if (p < end && (*p == ',' || *p == '=' || *p == '(')) {
                    entryStart = nullptr;
                    continue;
                }
                // This passes over a throws clause to reach the body or the semicolon.
                while (p < end && *p != ';' && *p != '{')
                    p = SkipSpaceAndComments(p + 1, end);
                if (p >= end)
                    break;
                if (*p == '{') {
                    bool closed;
                    p = SkipBracketed(p + 1, end, '{', &closed);
                    // An unclosed body leaves method false and p at the end of the text, which
                    // ends both outer loops without an entry.
                    method = closed;
                    break;
                }
                ++p;   // the ";" of a method without a body
                // Looks back to where the statement begins to tell a declaration from a field. In
                // "int n = f(1) + 2;" an "=" stands before f, so f is dropped.
                const char* statement = FindStatementStart(nameStart - 2, fText);
                const char* q = SkipSpaceAndComments(statement + 1, nameStart);
                bool initialiser = false;
                for (; q < nameStart; ++q)
                    initialiser = initialiser || *q == '=';
                if (initialiser) {
                    entryStart = nullptr;
                    continue;
                }
                // In an interface a method without a body needs no modifier. In a class, abstract
                // or native must stand between the start of the statement and the name.
                if (cls.interface) {
                    method = true;
                    break;
                }
                bool modifier = false;
                for (const char* w = nameStart - 1; w > statement && !modifier; --w) {
                    if (IsIdent(*w) && !IsIdent(w[-1]))
                        modifier = MatchWord("abstract", w) || MatchWord("native", w);
                }
                if (modifier) {
                    method = true;
                    break;
                }
                entryStart = nullptr;
            }
            if (!method)
                break;
            if (p < end && *p == '\n')
                ++p;
            Name name;
            if (fKeepQualifiers) {
                // The class name is cut at 126 characters so that the dot still fits. Timer and
                // run give "Timer.run"; without qualifiers the dot stays and the name is ".run".
                int32 n = std::min(cls.nameLength, 126);
                for (int32 i = 0; i < n; ++i)
                    name.AppendChar(cls.name[i], 127);
            }
            name.AppendChar('.', 127);
            // What is left of the 127 characters: after "Timer." that is 121.
            int32 room = 126 - name.length + 1;
            for (int32 i = 0; i < methodName.length && i < room; ++i)
                name.AppendChar(methodName.text[i], 127);
            AddEntry(name.text, entryStart, p, nameStart, nameEnd);
            if (classEnded)
                break;
        }
        if (p >= end)
            break;
    }
}

// ---- Compiler dumps ----

void VFunctionScanner::ScanDump()
{
    const char* end = fEnd;
    int32 length = int32(end - fText);
    int32 p = 0;
    // Each round adds one section: the line with the keyword, the quoted name after it, and the
    // text up to the next blank line.
    for (;;) {
        char keyword[] = "AL_CODE";
        int32 r = LiteralFind(keyword, 7, fText, length, p, true, false, true);
        if (r < 0)
            return;
        // The keyword is the tail of longer words, and the letter before it decides the flag:
        // LOCAL_CODE has a C there and gets it, GLOBAL_CODE has a B and does not. At offset 0
        // there is no letter before, hence the first test.
        int16 flags = r > 0 && fText[r - 1] == 'C' ? int16(FUNCTION_DUMP_CODE) : int16(0);
        const char* entryStart = FindLineStart(fText + r, fText);
        const char* q = fText + r;
        while (q < end && *q != '"')
            ++q;
        if (q < end)
            ++q;
        const char* nameStart = q;
        Name name;
        // A line feed ends the name too, so an unclosed quote does not pull in the following
        // lines.
        while (q < end && *q != '"' && *q != '\n' && name.length < 126)
            name.AppendChar(*q++, 127);
        const char* nameEnd = q;
        char blank[] = "\n\n";
        int32 b = LiteralFind(blank, 2, fText, length, int32(nameEnd - fText), true, false, true);
        // The section keeps the first of the two line feeds: a blank line found at 300 gives an
        // end of 301. With none left, the section runs to the end of the text and is the last.
        const char* entryEnd = b >= 0 ? fText + b + 1 : end;
        AddEntry(name.text, entryStart, entryEnd, nameStart, nameEnd, flags, true);
        if (b < 0)
            return;
        // The blank line lies behind this section's keyword, so the next search does not meet the
        // same keyword again.
        p = b;
    }
}
