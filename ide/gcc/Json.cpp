/*
 * Turns a text holding any number of JSON values, one after another, into a list of JsonValue
 * trees. ParseJsonValues runs one Parser over the text and asks it for values until the text ends
 * or a value fails. Value picks the kind from the first character and calls itself for array items
 * and object members, with StringValue reading both names and texts. All of them share one
 * position that only moves forward, so a failure is final: nothing is retried, and false passes up
 * through every level.
 */
#include "Json.h"

#include <cstdlib>

namespace gcctool {

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : fText(text) {}

    // Skips blanks first, so a trailing newline is not taken for the start of another value.
    bool AtEnd()
    {
        Skip();
        return fAt >= fText.size();
    }
    // On false, out may be partly filled; the callers drop it.
    bool Value(JsonValue* out, int depth)
    {
        Skip();
        // Bounds the recursion. The outermost value has depth 0, so 65 nested levels pass and the
        // next one fails.
        if (depth > 64 || fAt >= fText.size())
            return false;
        const char c = fText[fAt];
        if (c == '[') {
            fAt++;
            out->kind = JsonValue::Array;
            Skip();
            // The empty array is handled here because the loop insists on a value after each step,
            // which also makes "[1,]" fail.
            if (Peek(']'))
                return ++fAt, true;
            for (;;) {
                JsonValue item;
                if (!Value(&item, depth + 1))
                    return false;
                out->items.push_back(std::move(item));
                Skip();
                if (Peek(','))
                    fAt++;
                else if (Peek(']'))
                    return ++fAt, true;
                else
                    return false;
            }
        }
        if (c == '{') {
            fAt++;
            out->kind = JsonValue::Object;
            Skip();
            if (Peek('}'))
                return ++fAt, true;
            for (;;) {
                Skip();
                std::string name;
                if (!StringValue(&name))
                    return false;
                Skip();
                if (!Peek(':'))
                    return false;
                fAt++;
                JsonValue member;
                if (!Value(&member, depth + 1))
                    return false;
                // Appended without looking for an earlier member of that name, so duplicates all
                // stay, in text order.
                out->members.emplace_back(std::move(name), std::move(member));
                Skip();
                if (Peek(','))
                    fAt++;
                else if (Peek('}'))
                    return ++fAt, true;
                else
                    return false;
            }
        }
        if (c == '"') {
            out->kind = JsonValue::String;
            return StringValue(&out->text);
        }
        // compare stops at the end of the text, so a cut-off "tru" simply does not match.
        if (fText.compare(fAt, 4, "true") == 0) {
            out->kind = JsonValue::Bool;
            out->boolean = true;
            fAt += 4;
            return true;
        }
        if (fText.compare(fAt, 5, "false") == 0) {
            out->kind = JsonValue::Bool;
            fAt += 5;
            return true;
        }
        // Leaves kind as it was, so a null looks like a newly made JsonValue.
        if (fText.compare(fAt, 4, "null") == 0) {
            fAt += 4;
            return true;
        }
        char* end = nullptr;
        out->number = std::strtod(fText.c_str() + fAt, &end);
        // strtod consumed nothing, so the character starts no known value, such as a stray ']'.
        if (end == fText.c_str() + fAt)
            return false;
        out->kind = JsonValue::Number;
        fAt = size_t(end - fText.c_str());
        return true;
    }

private:
    void Skip()
    {
        while (fAt < fText.size() && (fText[fAt] == ' ' || fText[fAt] == '\n' || fText[fAt] == '\r'
                   || fText[fAt] == '\t'))
            fAt++;
    }
    bool Peek(char c) const { return fAt < fText.size() && fText[fAt] == c; }
    // Expects the position on the opening quote and leaves it after the closing one. Text that
    // ends before the closing quote gives false.
    bool StringValue(std::string* out)
    {
        if (!Peek('"'))
            return false;
        fAt++;
        while (fAt < fText.size()) {
            const char c = fText[fAt++];
            if (c == '"')
                return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (fAt >= fText.size())
                return false;
            const char e = fText[fAt++];
            switch (e) {
            case 'n': *out += '\n'; break;
            case 't': *out += '\t'; break;
            case 'r': *out += '\r'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'u': {
                if (fAt + 4 > fText.size())
                    return false;
                const unsigned code = unsigned(std::strtoul(fText.substr(fAt, 4).c_str(), nullptr, 16));
                fAt += 4;
                // Writes the code as one to three bytes of UTF-8: 00E9 becomes C3 A9, and 20AC
                // becomes E2 82 AC.
                if (code < 0x80) {
                    *out += char(code);
                } else if (code < 0x800) {
                    *out += char(0xC0 | (code >> 6));
                    *out += char(0x80 | (code & 0x3F));
                } else {
                    *out += char(0xE0 | (code >> 12));
                    *out += char(0x80 | ((code >> 6) & 0x3F));
                    *out += char(0x80 | (code & 0x3F));
                }
                break;
            }
            // Covers the escaped quote, backslash and slash, which stand for themselves.
            default: *out += e; break;
            }
        }
        return false;
    }

    // A reference, not a copy, so the text must outlive the parser.
    const std::string& fText;
    size_t fAt = 0;
};

}  // namespace

std::vector<JsonValue> ParseJsonValues(const std::string& text)
{
    std::vector<JsonValue> values;
    Parser parser(text);
    // Values need no separator but may have blanks between them: "{}{}" gives two. Each success
    // consumes at least one character, so the loop ends.
    while (!parser.AtEnd()) {
        JsonValue value;
        // Values read before the failure are still returned. An empty result can mean blank text
        // or a bad first value.
        if (!parser.Value(&value, 0))
            break;
        values.push_back(std::move(value));
    }
    return values;
}

}  // namespace gcctool
