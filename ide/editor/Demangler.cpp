/*
 * Turns mangled C++ symbols into readable declarations, so that "Draw__5MyBoxF5YRect" becomes
 * "MyBox::Draw(YRect)". DemangleSymbol strips a leading mark and passes the rest to Decode, which
 * separates the function name from what follows the "__" and lets a Decoder read the class and the
 * signature. The Decoder is a cursor that moves through the text once, calling itself for nested
 * types. Whatever does not fit the grammar throws, and the symbol is then shown undecoded.
 * DemangleOutput finally cuts the result to the caller's buffer.
 */
#include "Demangler.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// Characters beyond the room left are dropped without a sign, so a long result is cut short.
// Terminate sets free to 0, after which this does nothing.
void DemangleOutput::Put(char c)
{
    if (free <= 0)
        return;
    *write++ = c;
    --free;
}

void DemangleOutput::Put(const char* text)
{
    while (*text != '\0' && free > 0)
        Put(*text++);
}

// Writes the zero without looking at free, so its place must lie outside the room that free
// counts. A second call does nothing.
void DemangleOutput::Terminate()
{
    if (!fValid)
        return;
    *write = '\0';
    free = 0;
    fValid = false;
}

namespace {

// Thrown when the decoding meets what it does not expect; caught by
// DemangleSymbol for this call alone.
struct DemangleAbort {};

// Being noreturn, it lets functions with a result, such as DecodeType, end in a call to it without
// a return.
[[noreturn]] void Abort()
{
    throw DemangleAbort();
}

// A decoded type: the text before the declarator, the declarator of
// pointers to arrays and functions, and the text after it.
struct Type {
    std::string head;       // the type, or the element or return type
    std::string pointers;   // "*", "&" or "Foo::*" parts, with their qualifiers
    std::string tail;       // "[10]" or "(int)" of an array or function type
    bool compound = false;  // an array or function type

    // Puts the declarator between head and tail. With head "int", pointers "*" and tail "[10]" the
    // text is "int (*)[10]"; without pointers it is "int[10]". A simple type is in head alone.
    std::string Text() const
    {
        if (!compound)
            return head;
        if (pointers.empty())
            return head + tail;
        return head + " (" + pointers + ")" + tail;
    }
};

// Reads the range from p up to end. Template arguments and conversion operators get a Decoder of
// their own over a part of the text, which keeps them from reading past it.
struct Decoder {
    const char* p;
    const char* end;

    // At the end this gives a zero, which matches no code letter, so callers can look ahead
    // without checking; Take aborts there instead.
    char Peek() const { return p < end ? *p : '\0'; }
    char Take()
    {
        if (p >= end)
            Abort();
        return *p++;
    }

    // At least one digit is required. The limit is tested after every digit, so the 64-bit n
    // cannot overflow however many digits follow.
    int32 Number()
    {
        if (!std::isdigit(uint8(Peek())))
            Abort();
        int64 n = 0;
        while (std::isdigit(uint8(Peek()))) {
            n = n * 10 + (*p++ - '0');
            if (n > 0x7fffffff)
                Abort();
        }
        return int32(n);
    }

    // Collects the qualifier letters in front of a type in the order they stand: "CUc" is read as
    // "const unsigned" here, and DecodeType adds "char". The result is empty when there are none.
    std::string Qualifiers()
    {
        std::string out;
        for (;;) {
            const char* word = nullptr;
            switch (Peek()) {
            case 'U':
                word = "unsigned";
                break;
            case 'C':
                word = "const";
                break;
            case 'V':
                word = "volatile";
                break;
            case 'S':
                word = "signed";
                break;
            default:
                return out;
            }
            ++p;
            if (!out.empty())
                out += ' ';
            out += word;
        }
    }

    // One component of exactly n characters, with its template arguments.
    std::string Component(std::string* bare)
    {
        // The length counts the template arguments too: "9Pair<i,l>" has nine characters after the
        // 9 and becomes "Pair<int, long>". A length of 0 or one beyond the remaining text aborts.
        int32 n = Number();
        if (n < 1 || end - p < n)
            Abort();
        const char* componentEnd = p + n;
        const char* open = static_cast<const char*>(std::memchr(p, '<', size_t(n)));
        if (open == nullptr) {
            std::string text(p, size_t(n));
            p = componentEnd;
            if (bare != nullptr)
                *bare = text;
            return text;
        }
        std::string text(p, size_t(open - p));
        // The name without its arguments, which Decode needs for constructors:
        // "__ct__9Pair<i,l>Fv" is "Pair<int, long>::Pair()".
        if (bare != nullptr)
            *bare = text;
        Decoder args{open + 1, componentEnd};
        text += '<';
        for (bool first = true;; first = false) {
            if (!first)
                text += ", ";
            // An argument beginning with "&" or "=" is a value, not a type, and is copied as it
            // stands up to the next "," or ">". The "&" is kept and the "=" dropped, so "=5" gives
            // "5".
            if (args.Peek() == '&' || args.Peek() == '=') {
                bool address = args.Take() == '&';
                const char* start = args.p;
                while (args.p < args.end && *args.p != ',' && *args.p != '>')
                    ++args.p;
                if (address)
                    text += '&';
                text.append(start, size_t(args.p - start));
            } else {
                text += args.DecodeType().Text();
            }
            char c = args.Take();
            if (c == '>')
                break;
            if (c != ',')
                Abort();
        }
        // The arguments must end exactly at the component's last character.
        if (args.p != componentEnd)
            Abort();
        p = componentEnd;
        text += '>';
        return text;
    }

    // Reads one component, or "Q", a count and that many: "Q23Foo3Bar" is "Foo::Bar". The count is
    // a single digit because the digits after it already belong to the first length. Each
    // component overwrites *lastBare, so it ends up with the innermost name.
    std::string QualifiedName(std::string* lastBare)
    {
        if (Peek() != 'Q')
            return Component(lastBare);
        ++p;
        char count = Take();
        if (count < '1' || count > '9')
            Abort();
        std::string out;
        for (int i = 0; i < count - '0'; ++i) {
            if (i > 0)
                out += "::";
            out += Component(lastBare);
        }
        return out;
    }

    // Stops in front of the stop character and leaves it for the caller. Arrays and functions
    // inside the list consume their own "_", so only the one closing this list ends it.
    std::string TypeList(const char* separator, char stop)
    {
        std::string out;
        bool first = true;
        while (Peek() != stop) {
            if (p >= end)
                Abort();
            if (!first)
                out += separator;
            out += DecodeType().Text();
            first = false;
        }
        return out;
    }

    // Codes run from the outside in, with qualifiers ahead of what they qualify, so the inner type
    // is decoded first and the mark is added to it. "PCc" gives "const char*", while "CPc" gives
    // "char*const".
    Type DecodeType()
    {
        std::string qualifiers = Qualifiers();
        char c = Take();
        Type t;
        const char* builtin = nullptr;
        switch (c) {
        case 'b': builtin = "bool"; break;
        case 'c': builtin = "char"; break;
        case 'd': builtin = "double"; break;
        case 'f': builtin = "float"; break;
        case 'i': builtin = "int"; break;
        case 'l': builtin = "long"; break;
        case 'r': builtin = "long double"; break;
        case 's': builtin = "short"; break;
        case 'v': builtin = "void"; break;
        case 'x': builtin = "long long"; break;
        case 'D': builtin = "short double"; break;
        default: break;
        }
        if (builtin != nullptr) {
            t.head = qualifiers.empty() ? builtin : qualifiers + " " + builtin;
            return t;
        }
        if (std::isdigit(uint8(c)) || c == 'Q') {
            // The character taken is part of the name, so it is given back before QualifiedName
            // reads it.
            --p;
            std::string name = QualifiedName(nullptr);
            t.head = qualifiers.empty() ? name : qualifiers + " " + name;
            return t;
        }
        switch (c) {
        case 'P':
        case 'R': {
            Type inner = DecodeType();
            std::string mark = c == 'P' ? "*" : "&";
            // A pointer to an array or function goes into the declarator, not after the head:
            // "PA10_i" is "int (*)[10]".
            if (inner.compound) {
                inner.pointers = mark + qualifiers + inner.pointers;
                return inner;
            }
            inner.head += mark + qualifiers;
            return inner;
        }
        // A pointer to a member: the class comes first, then the member's type. "M3Fooi" is "int
        // Foo::*" and "M3FooFi_v" is "void (Foo::*)(int)".
        case 'M': {
            std::string cls = QualifiedName(nullptr);
            Type inner = DecodeType();
            if (inner.compound) {
                inner.pointers = cls + "::*" + qualifiers + inner.pointers;
                return inner;
            }
            inner.head += " " + cls + "::*" + qualifiers;
            return inner;
        }
        case 'A': {
            if (!qualifiers.empty())
                Abort();
            std::string dims = "[" + std::to_string(Number()) + "]";
            // Further dimensions are gathered here, so "A2_A3_i" is "int[2][3]". Left to
            // DecodeType, the inner array would be a compound element and be refused below.
            while (Peek() == '_' && p + 1 < end && p[1] == 'A') {
                p += 2;
                dims += "[" + std::to_string(Number()) + "]";
            }
            if (Take() != '_')
                Abort();
            Type element = DecodeType();
            // A Type has room for one tail only, so an array whose element is an array, a function
            // or a pointer to one is not decoded.
            if (element.compound)
                Abort();
            t.head = element.head;
            t.tail = dims;
            t.compound = true;
            return t;
        }
        // Parameters up to "_", then the return type. A lone "v" is printed as "void" here, so
        // "PFv_i" is "int (*)(void)", whereas Signature prints "()".
        case 'F': {
            if (!qualifiers.empty())
                Abort();
            std::string params = TypeList(", ", '_');
            ++p;   // the "_" before the return type
            Type result = DecodeType();
            if (result.compound)
                Abort();
            t.head = result.head;
            t.tail = "(" + params + ")";
            t.compound = true;
            return t;
        }
        default:
            Abort();
        }
    }

    // ["C"] ["V"] "F" then "v" alone, or types with an optional final "e".
    std::string Signature()
    {
        // Qualifiers in front of the "F" belong to the member function and are printed last: "CFv"
        // is "() const".
        bool isConst = false, isVolatile = false;
        if (Peek() == 'C') {
            isConst = true;
            ++p;
        }
        if (Peek() == 'V') {
            isVolatile = true;
            ++p;
        }
        if (Take() != 'F')
            Abort();
        std::string out = "(";
        if (Peek() == 'v' && p + 1 == end) {
            ++p;
        } else {
            bool first = true;
            while (p < end) {
                if (!first)
                    out += ",";
                first = false;
                // "e" stands for "..." only as the last character, as in "Fie", which gives
                // "(int,...)"; anywhere else DecodeType aborts on it.
                if (*p == 'e' && p + 1 == end) {
                    ++p;
                    out += "...";
                    break;
                }
                out += DecodeType().Text();
            }
            // An "F" with nothing after it is refused; an empty parameter list has to be written
            // "v".
            if (first)
                Abort();
        }
        out += ")";
        if (isConst)
            out += " const";
        if (isVolatile)
            out += " volatile";
        if (p != end)
            Abort();
        return out;
    }
};

struct OperatorCode {
    const char* code;
    const char* name;
};

// A code counts only when "__" or the end follows it, so "ad" does not match the start of "adv"
// and the order of the table does not matter. The last two names are marks, not operators: Decode
// recognises constructors and destructors by "!" and "~".
const OperatorCode kOperators[] = {
    {"aad", "operator &="}, {"adv", "operator /="}, {"aer", "operator ^="}, {"als", "operator <<="},
    {"amd", "operator %="}, {"ami", "operator -="}, {"amu", "operator *="}, {"aor", "operator |="},
    {"apl", "operator +="}, {"ars", "operator >>="}, {"aa", "operator &&"}, {"ad", "operator &"},
    {"as", "operator ="}, {"cl", "operator ()"}, {"cm", "operator ,"}, {"co", "operator ~"},
    {"dl", "operator delete"}, {"dv", "operator /"}, {"eq", "operator =="}, {"er", "operator ^"},
    {"ge", "operator >="}, {"gt", "operator >"}, {"le", "operator <="}, {"ls", "operator <<"},
    {"lt", "operator <"}, {"md", "operator %"}, {"mi", "operator -"}, {"ml", "operator *"},
    {"mm", "operator --"}, {"ne", "operator !="}, {"nt", "operator !"}, {"nw", "operator new"},
    {"oo", "operator ||"}, {"or", "operator |"}, {"pl", "operator +"}, {"pp", "operator ++"},
    {"rf", "operator ->"}, {"rm", "operator ->*"}, {"rs", "operator >>"}, {"vc", "operator []"},
    {"ct", "!"}, {"dt", "~"},
};

// Decodes the operator code at text (after the leading "__"). On success
// sets *name and *rest (after the code's "__", or the end).
bool OperatorName(const char* text, const char* end, std::string* name, const char** rest)
{
    auto followed = [&](const char* q) {
        if (q == end) {
            *rest = end;
            return true;
        }
        if (end - q >= 2 && q[0] == '_' && q[1] == '_') {
            *rest = q + 2;
            return true;
        }
        return false;
    };
    // For example "__opi__3FooFv" is "Foo::operator int()". The type must fill the whole stretch
    // up to the "__".
    if (end - text >= 2 && text[0] == 'o' && text[1] == 'p') {
        // A conversion operator: "op" and a type, up to the next "__".
        const char* stop = text + 2;
        while (stop + 1 < end && !(stop[0] == '_' && stop[1] == '_'))
            ++stop;
        if (stop + 1 >= end)
            stop = end;
        // A failure here only means that this is no conversion operator. "__open__Fi" also starts
        // with "op", but "en" is no type, so Decode goes on to treat it as the ordinary name
        // "__open".
        try {
            Decoder d{text + 2, stop};
            std::string type = d.DecodeType().Text();
            if (d.p == stop && followed(stop)) {
                *name = "operator " + type;
                return true;
            }
        } catch (const DemangleAbort&) {
        }
        return false;
    }
    for (const OperatorCode& op : kOperators) {
        size_t n = std::strlen(op.code);
        if (size_t(end - text) >= n && std::strncmp(text, op.code, n) == 0 && followed(text + n)) {
            *name = op.name;
            return true;
        }
    }
    return false;
}

std::string Decode(const char* r, const char* end)
{
    std::string name;
    const char* rest = nullptr;
    bool isOperator = false;
    if (end - r >= 2 && r[0] == '_' && r[1] == '_')
        isOperator = OperatorName(r + 2, end, &name, &rest);
    if (!isOperator) {
        // Leading underscores are part of the name and must not be taken for the separator.
        const char* q = r;
        while (q < end && *q == '_')
            ++q;
        const char* split = nullptr;
        for (const char* s = q; s + 1 < end; ++s) {
            if (s[0] == '_' && s[1] == '_') {
                split = s;
                break;
            }
        }
        // Without a separator nothing is encoded, and the text is returned as it is.
        if (split == nullptr)
            return std::string(r, size_t(end - r));
        const char* after = split;
        while (after < end && *after == '_')
            ++after;
        // Of a run of underscores, the last two separate: the others belong
        // to the name.
        name.assign(r, size_t(split - r));
        // "foo___Fv" has a run of three, so one underscore goes back to the name and the result is
        // "foo_()".
        name.append(size_t(after - split - 2), '_');
        rest = after;
    }
    // Only the function's own name is limited, before the class and the signature are added.
    if (name.size() > 255)
        name.resize(255);
    bool ctor = name == "!";
    bool dtor = name == "~";
    Decoder d{rest, end};
    std::string out;
    char first = d.Peek();
    if (std::isdigit(uint8(first)) || first == 'Q') {
        std::string last;
        std::string cls = d.QualifiedName(&last);
        if (ctor || dtor) {
            out = cls + (ctor ? "::" : "::~") + last;
        } else {
            out = cls + "::" + name;
            // A member without a signature is data: "count__3Foo" is "Foo::count". Constructors
            // and destructors do not leave here, so for them a missing signature aborts.
            if (d.p == end)
                return out;
        }
    } else if (first == 'F' && !ctor && !dtor) {
        out = name;
    } else if (d.p == end && isOperator && !ctor && !dtor) {
        // A bare operator such as "__nw" needs neither class nor signature. Everything else, such
        // as "a__b", aborts and is shown undecoded.
        return name;
    } else {
        Abort();
    }
    return out + d.Signature();
}

} // namespace

void DemangleSymbol(const char* symbol, char* buffer, int32 bufferLength)
{
    // With no room even for the terminating zero, nothing is written. A null symbol gets past this
    // and receives only the terminator.
    if (buffer == nullptr || bufferLength <= 0)
        return;
    DemangleOutput output(buffer, bufferLength);
    if (symbol == nullptr) {
        output.Terminate();
        return;
    }
    const char* r = symbol;
    if (r[0] == '.')
        r += 1;
    else if (r[0] == '_' && (r[1] == '#' || r[1] == '%' || r[1] == '@'))
        r += 2;
    const char* end = r + std::strlen(r);
    std::string text;
    try {
        text = Decode(r, end);
    } catch (const DemangleAbort&) {
        // The undecoded text is shown without the leading mark that was skipped above.
        text.assign(r, size_t(end - r));
    }
    output.Put(text.c_str());
    output.Terminate();
}
