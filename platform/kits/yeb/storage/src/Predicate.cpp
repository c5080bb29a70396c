// Parser of the query language.

#include "Predicate.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace storage {

namespace {

// The length test in compile_predicate is >=, so the longest text taken has 65535 characters.
constexpr size_t kMaxPredicateLength = 64 * 1024;
// Depth grows by one for each open '!' or '(' and not along a chain of && or ||, which is read in
// a loop. This bounds the recursion: 64 nested parentheses pass, the 65th is refused with
// Y_BAD_VALUE.
constexpr int kMaxDepth = 64;

// One value in two readings, since which one is needed depends on the operator, seen in
// comparison_sql. The input a\*b* gives the text a*b*, the glob a[*]b* and wildcard true, because
// the second star was not escaped.
struct Value {
    std::string text;   // the value with escapes removed
    std::string glob;   // the same as a GLOB pattern
    bool wildcard = false;
    bool quoted = false;
    bool isNumber = false;
    bool isInteger = false;
    int64 integer = 0;
    double real = 0;
};

// A recursive descent parser with one method for each level of the grammar, so precedence follows
// from who calls whom. SQL text travels up through the sql arguments, which are set only on
// success, while names and values from the query go to fOut->args and appear in the SQL as
// numbered parameters. fPos only moves forward.
class Parser {
public:
    Parser(const char* text, CompiledPredicate* out) : fText(text), fPos(0), fOut(out) {}

    status_t Parse()
    {
        std::string sql;
        status_t status = parse_or(&sql, 0);
        if (status != Y_OK)
            return status;
        skip_space();
        if (fText[fPos] != '\0')
            return Y_BAD_VALUE;   // a stray ')' or trailing text
        fOut->where = sql;
        fOut->attributesOnly = fAttributesOnly;
        return Y_OK;
    }

private:
    void skip_space()
    {
        while (fText[fPos] == ' ' || fText[fPos] == '\t' || fText[fPos] == '\n' || fText[fPos] == '\r')
            fPos++;
    }

    // Skips white space even when the token does not match, so a failed match may still move fPos,
    // though not past anything that counts.
    bool match(const char* token)
    {
        skip_space();
        size_t n = strlen(token);
        if (strncmp(fText + fPos, token, n) != 0)
            return false;
        fPos += n;
        return true;
    }

    // The parameter number is the size of the list after the push, so the first value is ?1.
    // Numbers follow the order of the calls, and SQL text must be built with the number returned
    // here.
    std::string arg(const std::string& value)
    {
        fOut->args.push_back(value);
        return "?" + std::to_string(fOut->args.size());
    }

    status_t parse_or(std::string* sql, int depth)
    {
        if (depth > kMaxDepth)
            return Y_BAD_VALUE;
        std::string left;
        status_t status = parse_and(&left, depth);
        if (status != Y_OK)
            return status;
        while (match("||")) {
            std::string right;
            status = parse_and(&right, depth);
            if (status != Y_OK)
                return status;
            // Grouping is to the left and explicit: a || b || c becomes ((a OR b) OR c). As
            // operands come from parse_and, a || b && c becomes (a OR (b AND c)).
            left = "(" + left + " OR " + right + ")";
        }
        *sql = left;
        return Y_OK;
    }

    status_t parse_and(std::string* sql, int depth)
    {
        std::string left;
        status_t status = parse_unary(&left, depth);
        if (status != Y_OK)
            return status;
        while (match("&&")) {
            std::string right;
            status = parse_unary(&right, depth);
            if (status != Y_OK)
                return status;
            left = "(" + left + " AND " + right + ")";
        }
        *sql = left;
        return Y_OK;
    }

    status_t parse_unary(std::string* sql, int depth)
    {
        if (depth > kMaxDepth)
            return Y_BAD_VALUE;
        skip_space();
        // A '!' followed by '=' is not a negation. It falls through to parse_comparison, which
        // finds an empty attribute name and refuses it.
        if (fText[fPos] == '!' && fText[fPos + 1] != '=') {
            fPos++;
            // A negated condition can hold for a node without any attribute row, so the search may
            // no longer start from the attributes alone.
            fAttributesOnly = false;
            std::string inner;
            status_t status = parse_unary(&inner, depth + 1);
            if (status != Y_OK)
                return status;
            *sql = "(NOT " + inner + ")";
            return Y_OK;
        }
        if (fText[fPos] == '(') {
            fPos++;
            std::string inner;
            status_t status = parse_or(&inner, depth + 1);
            if (status != Y_OK)
                return status;
            if (!match(")"))
                return Y_BAD_VALUE;
            *sql = inner;
            return Y_OK;
        }
        return parse_comparison(sql);
    }

    static bool is_operator_char(char c)
    {
        return c == '=' || c == '!' || c == '<' || c == '>';
    }

    // Ends an attribute name, and is also refused as the first character of a bare value. Inside a
    // bare value the rule is looser, see parse_value.
    static bool ends_word(char c)
    {
        return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(' || c == ')'
            || c == '&' || c == '|';
    }

    // Either quote character may open the text, and the other kind is then an ordinary character.
    // The return comes before the number test of parse_value, so a quoted value is never a number:
    // size == "100" is refused, while an attribute compares it as text.
    status_t parse_quoted(Value* v)
    {
        char quote = fText[fPos++];
        v->quoted = true;
        while (true) {
            char c = fText[fPos];
            if (c == '\0')
                return Y_BAD_VALUE;   // unterminated
            fPos++;
            if (c == quote)
                return Y_OK;
            if (c == '\\') {
                char e = fText[fPos];
                if (e == '\0')
                    return Y_BAD_VALUE;
                fPos++;
                add_plain(v, e);
                continue;
            }
            add_char(v, c);
        }
    }

    // In a GLOB pattern a special character loses its meaning inside brackets, so an escaped * is
    // stored as [*]. The wildcard flag stays as it was.
    static void add_plain(Value* v, char c)
    {
        v->text += c;
        if (c == '*' || c == '?' || c == '[') {
            v->glob += '[';
            v->glob += c;
            v->glob += ']';
        } else {
            v->glob += c;
        }
    }

    static void add_char(Value* v, char c)
    {
        v->text += c;
        v->glob += c;
        if (c == '*' || c == '?' || c == '[')
            v->wildcard = true;
    }

    status_t parse_value(Value* v)
    {
        skip_space();
        char c = fText[fPos];
        if (c == '"' || c == '\'')
            return parse_quoted(v);
        if (ends_word(c) || is_operator_char(c))
            return Y_BAD_VALUE;
        // A single & or | and an opening parenthesis belong to the value once it has begun: a==b&c
        // has the value b&c. Only the doubled operators, white space, a closing parenthesis or the
        // end stop it.
        while (!(fText[fPos] == '\0' || fText[fPos] == ' ' || fText[fPos] == '\t'
                   || fText[fPos] == '\n' || fText[fPos] == '\r' || fText[fPos] == ')'
                   || (fText[fPos] == '&' && fText[fPos + 1] == '&')
                   || (fText[fPos] == '|' && fText[fPos + 1] == '|'))) {
            char ch = fText[fPos++];
            if (ch == '\\' && fText[fPos] != '\0') {
                add_plain(v, fText[fPos++]);
                continue;
            }
            add_char(v, ch);
        }
        // A bare number is a number (also for string attributes, as text).
        const char* s = v->text.c_str();
        char* end = nullptr;
        // strtoll and strtod report a range error through errno and leave it alone on success, so
        // it has to be cleared before each call.
        errno = 0;
        // Base 0 accepts the C prefixes: 0x10 is 16 and 010 is 8. The end test refuses partial
        // numbers, so 12ab stays text.
        long long i = strtoll(s, &end, 0);
        if (*s != '\0' && *end == '\0' && errno == 0) {
            v->isNumber = v->isInteger = true;
            v->integer = i;
            v->real = (double)i;
        } else {
            // Reached for fractions, exponents and integers too large for 64 bits. The isfinite
            // test keeps words such as inf and nan as text.
            errno = 0;
            double d = strtod(s, &end);
            if (*s != '\0' && *end == '\0' && errno == 0 && std::isfinite(d)) {
                v->isNumber = true;
                v->real = d;
            }
        }
        return Y_OK;
    }

    status_t parse_comparison(std::string* sql)
    {
        skip_space();
        std::string attr;
        if (fText[fPos] == '"' || fText[fPos] == '\'') {
            Value name;
            status_t status = parse_quoted(&name);
            if (status != Y_OK)
                return status;
            attr = name.text;
        } else {
            while (!ends_word(fText[fPos]) && !is_operator_char(fText[fPos]))
                attr += fText[fPos++];
        }
        if (attr.empty() || attr.size() >= Y_ATTR_NAME_LENGTH)
            return Y_BAD_VALUE;
        skip_space();
        std::string op;
        // The two-character operators come first. With "<" ahead of "<=", the input size<=5 would
        // leave "=5" as the value, which parse_value refuses.
        static const char* const kOps[] = {"==", "!=", "<=", ">=", "=", "<", ">"};
        for (const char* candidate : kOps) {
            if (strncmp(fText + fPos, candidate, strlen(candidate)) == 0) {
                op = candidate;
                fPos += strlen(candidate);
                break;
            }
        }
        if (op.empty())
            return Y_BAD_VALUE;   // unknown or missing operator
        if (op == "==")
            op = "=";
        Value v;
        status_t status = parse_value(&v);
        if (status != Y_OK)
            return status;
        return comparison_sql(attr, op, v, sql);
    }

    status_t comparison_sql(const std::string& attr, const std::string& op, const Value& v,
        std::string* sql)
    {
        // A lone unescaped star asks whether there is a value at all. An escaped one has the glob
        // [*] and wildcard false, so it is compared as an ordinary star.
        bool everything = v.wildcard && v.glob == "*";
        if (attr == "name" || attr == "size" || attr == "last_modified")
            fAttributesOnly = false;
        if (attr == "name") {
            if (everything)
                *sql = op == "!=" ? "0" : "(n.name IS NOT NULL)";
            else if (v.wildcard && (op == "=" || op == "!="))
                *sql = std::string("(n.name ") + (op == "=" ? "GLOB " : "NOT GLOB ") + arg(v.glob) + ")";
            else
                *sql = "(n.name " + op + " " + arg(v.text) + ")";
            return Y_OK;
        }
        if (attr == "size" || attr == "last_modified") {
            // Tells run_query to have sizes and times refreshed in the index before the SELECT.
            fOut->usesStat = true;
            const char* column = attr == "size" ? "n.size" : "n.mtime";
            if (everything) {
                *sql = op == "!=" ? "0" : std::string("(n.isdir = 0 AND ") + column + " IS NOT NULL)";
                return Y_OK;
            }
            if (!v.isNumber)
                return Y_BAD_VALUE;
            // Arguments are strings, so the SQL casts the parameter back to a number; otherwise
            // the column would be compared with text. The query size > 100 becomes (n.isdir = 0
            // AND n.size > CAST(?1 AS INTEGER)), and folders do not match.
            std::string number = v.isInteger ? std::to_string(v.integer) : std::to_string(v.real);
            *sql = std::string("(n.isdir = 0 AND ") + column + " " + op + " CAST(" + arg(number)
                + " AS " + (v.isInteger ? "INTEGER" : "REAL") + "))";
            return Y_OK;
        }
        // The row must exist before its value is compared. So MAIL:flags != 3 matches nodes that
        // have the attribute with another value, not nodes without it, which is why != leaves
        // fAttributesOnly alone.
        std::string base = "EXISTS (SELECT 1 FROM attrs a WHERE a.node = n.id AND a.name = " + arg(attr);
        if (everything) {
            *sql = op == "!=" ? "0" : base + ")";
            return Y_OK;
        }
        if (v.wildcard && (op == "=" || op == "!=")) {
            *sql = base + " AND a.str " + (op == "=" ? "GLOB " : "NOT GLOB ") + arg(v.glob) + ")";
            return Y_OK;
        }
        // Taken before the number, which fixes the order of the parameters. For MAIL:flags == 3
        // the name is ?1, the text ?2 and the number ?3; a row matches through its numeric column
        // against ?3 or its string column against ?2.
        std::string text = arg(v.text);
        if (v.isNumber) {
            std::string number = v.isInteger ? std::to_string(v.integer) : std::to_string(v.real);
            *sql = base + " AND ((a.num IS NOT NULL AND a.num " + op + " CAST(" + arg(number) + " AS "
                + (v.isInteger ? "INTEGER" : "REAL") + ")) OR (a.str IS NOT NULL AND a.str " + op + " "
                + text + ")))";
            return Y_OK;
        }
        *sql = base + " AND a.str " + op + " " + text + ")";
        return Y_OK;
    }

    const char* fText;
    size_t fPos;
    CompiledPredicate* fOut;
    bool fAttributesOnly = true;
};

} // namespace

status_t compile_predicate(const char* text, CompiledPredicate* out)
{
    if (text == nullptr || out == nullptr)
        return Y_BAD_VALUE;
    if (strnlen(text, kMaxPredicateLength) >= kMaxPredicateLength)
        return Y_BAD_VALUE;
    // The result is reset first, so one object can be used again. After a failure, where is empty
    // but args may hold values from the part already parsed; callers must go by the status.
    out->where.clear();
    out->args.clear();
    out->usesStat = false;
    out->attributesOnly = false;
    Parser parser(text, out);
    return parser.Parse();
}

} // namespace storage
