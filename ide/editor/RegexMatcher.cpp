/*
 * Compiles a pattern into a byte program and runs it over a text by backtracking. CompilePattern
 * prepares a copy of the pattern, lets Compiler emit nodes by recursive descent, then derives
 * hints from them: a first byte, a start set, prefixes and a text that must occur. RegexSearch
 * calls Execute, which uses the hints to choose the places where TryAt runs Match. fStarts and
 * fEnds carry the group places of the latest try. An accepted match is copied into the program,
 * where ExpandReplacement reads it, so the order of calls is compile, search, expand.
 */
#include "RegexMatcher.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// A node is an opcode, a two-byte offset to the next node (high byte first) and an operand.
// EXACTLY, ANYOF and ANYBUT carry bytes ended by a NUL; BRANCH, STAR and PLUS are followed
// directly by the node they govern. Group n uses OPEN + n and CLOSE + n, so group 3 is 23 and 33.
// The two bases are ten apart, so group numbers must stay below ten.
enum : uint8 {
    END = 0,
    BOL = 1,
    EOL = 2,
    ANY = 3,
    ANYOF = 4,
    ANYBUT = 5,
    BRANCH = 6,
    BACK = 7,
    EXACTLY = 8,
    NOTHING = 9,
    STAR = 10,
    PLUS = 11,
    OPEN = 20,
    CLOSE = 30,
};

// Stored as byte 0 of a program, so nodes begin at 1; RegexSearch tests it before it runs
// anything.
constexpr uint8 kMagic = 0x9C;
// Node offsets are 16 bits wide, so a program that reaches this size is refused.
constexpr int32 kMaxProgram = 32767;
// Choice points one start position may hold, and the matching steps it may
// take: patterns such as (a+)+b backtrack exponentially. A try that passes
// either reports the recursion error and gives up its line.
constexpr int32 kMaxDepth = 1'000'000;
constexpr int64 kMaxSteps = 1'000'000;
constexpr int32 kMaxPattern = 255;

// What a compiled part tells its caller. HASWIDTH: it cannot match empty text. SIMPLE: it is a
// single node that matches one byte, so STAR or PLUS may repeat it. SPSTART: it begins with a
// starred or optional piece.
enum : int { HASWIDTH = 1, SIMPLE = 2, SPSTART = 4, WORST = 0 };

// The characters that end a run of literal text. "]" is not among them, so outside brackets it
// stands for itself.
const char kMeta[] = "^$.[()|?+*\\";

inline bool IsRepeat(char c)
{
    return c == '*' || c == '+' || c == '?';
}

// Word bytes of the entire-word rule.
bool IsWordByte(uint8 c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
        return true;
    // Bytes from 0x80 up count as word bytes, except 0xC7, 0xC8 and 0xD2 to 0xD5.
    return (c >= 0x80 && c <= 0xC6) || (c >= 0xC9 && c <= 0xD1) || c >= 0xD6;
}

} // namespace

const char* RegexErrorMessage(int16 code)
{
    switch (code) {
    case 0:
        return "";
    case 11:
    case 16:
        return "Expression too complicated.";
    case 12:
        return "Out of memory.";
    case 13:
        return "Too many sub-expressions.";
    case 14:
        return "Unmatching parenthesis.";
    case 15:
        return "Cannot use *+.";
    case 17:
        return "Invalid [] range.";
    case 18:
        return "Unmatched bracket.";
    case 19:
        return "Cannot use ?+*.";
    case 20:
        return "Pattern ends with an extra .";
    case 21:
        return "We have passed our safe limit on recursion while trying to evaluate an expression.";
    default:
        return "Regular expression internal error.";
    }
}

// Works in place because the output is never longer than the input. A doubled backslash is copied
// as a pair: Atom and ExpandReplacement later read it as one quoted backslash, and a "t" after the
// pair stays a letter instead of making a tab.
void ConvertEscapes(char* text)
{
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (in[0] == '\\' && in[1] == '\\') {
            *out++ = *in++;
            *out++ = *in;
        } else if (in[0] == '\\' && (in[1] == 't' || in[1] == 'r' || in[1] == 'n')) {
            ++in;
            *out++ = *in == 't' ? '\t' : *in == 'r' ? '\r' : '\n';
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

// ---- Compiler ----

struct RegexMatcher::Compiler {
    // Points into the NUL-terminated copy on CompilePattern's stack, so a Compiler must not
    // outlive that call.
    const char* parse;
    // The number the next group gets; it starts at 1 because 0 stands for the whole match.
    int groups = 1;
    int16 error = 0;
    std::vector<uint8> code;

    // Keeps the first error. Callers write "return Fail(code), -1": the comma records the code and
    // still yields the -1 that unwinds the descent.
    bool Fail(int16 e)
    {
        if (error == 0)
            error = e;
        return false;
    }

    // The offset starts as 0, which means no next node until Tail fills it in. Positions are
    // passed as indexes, not pointers, because the vector may move as it grows.
    int32 Node(uint8 op)
    {
        int32 at = int32(code.size());
        code.push_back(op);
        code.push_back(0);
        code.push_back(0);
        return at;
    }
    void Byte(uint8 b) { code.push_back(b); }
    // Puts a node in front of an operand already emitted, which moves up by 3. Offsets inside the
    // operand are relative and stay right, and nothing before it is linked to it yet: Branch calls
    // Tail only after Piece has returned.
    void Insert(uint8 op, int32 operand)
    {
        uint8 node[3] = {op, 0, 0};
        code.insert(code.begin() + operand, node, node + 3);
    }
    // Offsets are stored without a sign, so the opcode gives the direction: a BACK at 22 with
    // offset 18 leads to 4, any other node leads forward.
    int32 NextOf(int32 p) const
    {
        int32 offset = (code[size_t(p) + 1] << 8) | code[size_t(p) + 2];
        if (offset == 0)
            return -1;
        return code[size_t(p)] == BACK ? p - offset : p + offset;
    }
    // Follows the chain from p to the node that has no next yet and links that one to value, so
    // repeated calls with the same p append to its chain.
    void Tail(int32 p, int32 value)
    {
        int32 scan = p;
        for (int32 next; (next = NextOf(scan)) >= 0;)
            scan = next;
        int32 offset = code[size_t(scan)] == BACK ? scan - value : value - scan;
        code[size_t(scan) + 1] = uint8((offset >> 8) & 0xff);
        code[size_t(scan) + 2] = uint8(offset & 0xff);
    }
    // Links the end of a BRANCH's own alternative, which starts 3 bytes on, rather than the chain
    // of alternatives. Other nodes are passed over, so Expression can call it for each node it
    // walks.
    void OperandTail(int32 p, int32 value)
    {
        if (p < 0 || code[size_t(p)] != BRANCH)
            return;
        Tail(p + 3, value);
    }

    int32 Expression(bool paren, int* flags);
    int32 Branch(int* flags);
    int32 Piece(int* flags);
    int32 Atom(int* flags);
};

// Compiles alternatives separated by "|", up to ")" for a group or the NUL for the whole pattern.
// The result has width only if each alternative has, so HASWIDTH starts set and is cleared by the
// first one that lacks it. Answers the index of the first node, or -1 after an error.
int32 RegexMatcher::Compiler::Expression(bool paren, int* flags)
{
    *flags = HASWIDTH;
    int32 ret = -1;
    int number = 0;
    if (paren) {
        // This bound also limits how deep Expression and Atom can call each other, as each "("
        // uses up a number.
        if (groups >= RegexProgram::kGroups)
            return Fail(REGEX_ERR_TOO_MANY_GROUPS), -1;
        number = groups++;
        ret = Node(uint8(OPEN + number));
    }
    int branchFlags;
    int32 branch = Branch(&branchFlags);
    if (branch < 0)
        return -1;
    if (ret >= 0)
        Tail(ret, branch);
    else
        ret = branch;
    if (!(branchFlags & HASWIDTH))
        *flags &= ~HASWIDTH;
    *flags |= branchFlags & SPSTART;
    while (*parse == '|') {
        ++parse;
        branch = Branch(&branchFlags);
        if (branch < 0)
            return -1;
        Tail(ret, branch);
        if (!(branchFlags & HASWIDTH))
            *flags &= ~HASWIDTH;
        *flags |= branchFlags & SPSTART;
    }
    int32 ender = Node(paren ? uint8(CLOSE + number) : uint8(END));
    Tail(ret, ender);
    // The chain of alternatives and the end of each alternative both lead to the closing node, so
    // whichever alternative matches, the match goes on behind the group.
    for (int32 b = ret; b >= 0; b = NextOf(b))
        OperandTail(b, ender);
    if (paren) {
        if (*parse++ != ')')
            return Fail(REGEX_ERR_UNMATCHED_PAREN), -1;
    } else if (*parse != '\0') {
        return Fail(*parse == ')' ? REGEX_ERR_UNMATCHED_PAREN : REGEX_ERR_TRAILING), -1;
    }
    return ret;
}

// Compiles one alternative as a BRANCH node followed by its pieces, each linked to the one before.
// SPSTART is taken from the first piece only, while HASWIDTH of any piece is enough.
int32 RegexMatcher::Compiler::Branch(int* flags)
{
    *flags = WORST;
    int32 ret = Node(BRANCH);
    int32 chain = -1;
    while (*parse != '\0' && *parse != '|' && *parse != ')') {
        int pieceFlags;
        int32 latest = Piece(&pieceFlags);
        if (latest < 0)
            return -1;
        *flags |= pieceFlags & HASWIDTH;
        if (chain < 0)
            *flags |= pieceFlags & SPSTART;
        else
            Tail(chain, latest);
        chain = latest;
    }
    // An empty alternative, as after the bar in "a|", still needs an operand behind its BRANCH.
    if (chain < 0)
        Node(NOTHING);
    return ret;
}

// Compiles an atom and the repeat sign after it. The atom is emitted before the sign is seen, so
// the forms for "*" and "?" insert their node in front of it.
int32 RegexMatcher::Compiler::Piece(int* flags)
{
    int atomFlags;
    int32 ret = Atom(&atomFlags);
    if (ret < 0)
        return -1;
    char op = *parse;
    if (!IsRepeat(op)) {
        *flags = atomFlags;
        return ret;
    }
    // A repeated atom has to consume something: an iteration over empty text would lead back to
    // the same place without end. "?" makes no loop and so is let through.
    if (!(atomFlags & HASWIDTH) && op != '?')
        return Fail(REGEX_ERR_EMPTY_REPEAT), -1;
    *flags = op != '+' ? (WORST | SPSTART) : (WORST | HASWIDTH);
    if (op == '*' && (atomFlags & SIMPLE)) {
        Insert(STAR, ret);
    } else if (op == '*') {
        // x* becomes (x&|), where & is a jump back to the branch.
        Insert(BRANCH, ret);
        // For "(ab)*" at the start of a pattern: BRANCH 4, OPEN 7, the inner BRANCH 10, the
        // literal 13, CLOSE 19, BACK 22, BRANCH 25, NOTHING 28. The first call links CLOSE to
        // BACK, the second BACK to 4. The last two hang 25 and 28 on the chain of 4, which makes
        // NOTHING the way out of the loop.
        OperandTail(ret, Node(BACK));
        OperandTail(ret, ret);
        Tail(ret, Node(BRANCH));
        Tail(ret, Node(NOTHING));
    } else if (op == '+' && (atomFlags & SIMPLE)) {
        Insert(PLUS, ret);
    } else if (op == '+') {
        // x+ becomes x(&|).
        int32 next = Node(BRANCH);
        // The atom runs once, then meets a BRANCH whose first alternative is the BACK to the atom
        // and whose second is the NOTHING that leaves. The loop alternative comes first, so the
        // repeat is greedy.
        Tail(ret, next);
        Tail(Node(BACK), ret);
        Tail(next, Node(BRANCH));
        Tail(ret, Node(NOTHING));
    } else {
        // x? becomes (x|).
        Insert(BRANCH, ret);
        Tail(ret, Node(BRANCH));
        int32 next = Node(NOTHING);
        Tail(ret, next);
        // The atom's end must skip the empty alternative as well; both ways meet at the NOTHING
        // node.
        OperandTail(ret, next);
    }
    ++parse;
    // A second repeat sign, as in "a**", is an error rather than a repeat of the repeat.
    if (IsRepeat(*parse))
        return Fail(REGEX_ERR_NESTED_REPEAT), -1;
    return ret;
}

// Compiles the smallest unit: an anchor, a dot, a bracket class, a group, a quoted character or a
// run of literal text. It steps past its first character at once, so the default case has to step
// back before it measures the run.
int32 RegexMatcher::Compiler::Atom(int* flags)
{
    *flags = WORST;
    int32 ret;
    char c = *parse++;
    switch (c) {
    case '^':
        return Node(BOL);
    case '$':
        return Node(EOL);
    case '.':
        *flags |= HASWIDTH | SIMPLE;
        return Node(ANY);
    case '[': {
        if (*parse == '^') {
            ret = Node(ANYBUT);
            ++parse;
        } else {
            ret = Node(ANYOF);
        }
        // Directly after "[" or "[^" these two are members: "]" does not close the class and "-"
        // makes no range.
        if (*parse == ']' || *parse == '-')
            Byte(uint8(*parse++));
        while (*parse != '\0' && *parse != ']') {
            if (*parse == '-') {
                ++parse;
                if (*parse == ']' || *parse == '\0') {
                    Byte('-');
                } else {
                    // The range's lower end, two characters back, is already in the class, so
                    // filling starts one above it: "a-e" adds b, c, d and e. "a-a" adds nothing
                    // and "b-a" is refused. The ints let a range that ends at 255 stop, where a
                    // uint8 would wrap.
                    int from = uint8(parse[-2]) + 1;
                    int to = uint8(*parse);
                    if (from > to + 1)
                        return Fail(REGEX_ERR_BAD_RANGE), -1;
                    for (; from <= to; ++from)
                        Byte(uint8(from));
                    ++parse;
                }
            } else {
                Byte(uint8(*parse++));
            }
        }
        // The class is a NUL-ended list of bytes, like a literal; CompilePattern turns it into a
        // bit set later.
        Byte(0);
        if (*parse != ']')
            return Fail(REGEX_ERR_UNMATCHED_BRACKET), -1;
        ++parse;
        *flags |= HASWIDTH | SIMPLE;
        return ret;
    }
    case '(': {
        int groupFlags;
        ret = Expression(true, &groupFlags);
        if (ret < 0)
            return -1;
        *flags |= groupFlags & (HASWIDTH | SPSTART);
        return ret;
    }
    case '\0':
    case '|':
    case ')':
        return Fail(REGEX_ERR_BAD_ATOM), -1;
    case '?':
    case '+':
    case '*':
        return Fail(REGEX_ERR_NOTHING_TO_REPEAT), -1;
    case '\\':
        if (*parse == '\0')
            return Fail(REGEX_ERR_TRAILING_BACKSLASH), -1;
        ret = Node(EXACTLY);
        Byte(uint8(*parse++));
        Byte(0);
        *flags |= HASWIDTH | SIMPLE;
        return ret;
    default: {
        --parse;
        size_t length = std::strcspn(parse, kMeta);
        if (length == 0)
            return Fail(REGEX_ERR_EMPTY_RUN), -1;
        char ender = parse[length];
        // A repeat sign applies to the last character only, so that one is left for the next
        // piece: "abc*" gives the literal "ab" and then a starred "c".
        if (length > 1 && IsRepeat(ender))
            --length;
        *flags |= HASWIDTH;
        if (length == 1)
            *flags |= SIMPLE;
        ret = Node(EXACTLY);
        for (size_t i = 0; i < length; ++i)
            Byte(uint8(*parse++));
        Byte(0);
        return ret;
    }
    }
}

// ---- Matcher ----

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;

// Remembers the code for the caller and passes it to the callback if one is set; code 0 is stored
// without a call.
void RegexMatcher::Report(int16 code)
{
    fLastError = code;
    if (fCallback && code != 0)
        fCallback(code);
}

// Only bytes of the text go through this. The pattern was lowered when it was compiled, so
// operands, prefixes and byte sets are compared as they stand.
uint8 RegexMatcher::Fold(uint8 c) const
{
    return fIgnoreCase ? uint8(std::tolower(c)) : c;
}

// The finished program's counterpart of Compiler::NextOf: 0 means the end of the chain, and BACK
// leads backwards.
int32 RegexMatcher::Next(int32 node) const
{
    const auto& code = fProgram->program;
    int32 offset = (code[size_t(node) + 1] << 8) | code[size_t(node) + 2];
    if (offset == 0)
        return -1;
    return code[size_t(node)] == BACK ? node - offset : node + offset;
}

// Adds the bytes a match of the chain at node can begin with; false when it
// can begin with anything or with nothing at all.
bool RegexMatcher::AddStartBytes(int32 node, uint8* set, int32 depth) const
{
    const auto& code = fProgram->program;
    // Giving up is harmless, since without a start set Execute tries more places and finds the
    // same matches.
    if (node < 0 || depth > 20)
        return false;
    uint8 op = code[size_t(node)];
    const uint8* operand = &code[size_t(node) + 3];
    auto add = [set](uint8 c) { set[c >> 3] |= uint8(1 << (c & 7)); };
    switch (op) {
    case EXACTLY:
        add(operand[0]);
        return true;
    case ANYOF:
        for (const uint8* c = operand; *c != 0; ++c)
            add(*c);
        return true;
    case PLUS:
        return AddStartBytes(node + 3, set, depth + 1);
    case BRANCH:
        // Each alternative must yield a known first byte. One that can be empty, such as the
        // NOTHING of a starred group, makes the whole set useless.
        for (int32 alt = node; alt >= 0 && code[size_t(alt)] == BRANCH; alt = Next(alt)) {
            if (!AddStartBytes(alt + 3, set, depth + 1))
                return false;
        }
        return true;
    default:
        if (op > OPEN && op < OPEN + RegexProgram::kGroups)
            return AddStartBytes(Next(node), set, depth + 1);
        return false;
    }
}

// Adds the literal texts that every match of the alternatives of a BRANCH
// chain begins with: each alternative's first node that consumes input,
// passing over groups and empty nodes, must be a literal or a group of
// alternatives that all begin with literals. False when some alternative
// can begin otherwise.
bool RegexMatcher::AddPrefixes(int32 branch, std::vector<std::string>* prefixes, int32 depth) const
{
    const auto& code = fProgram->program;
    if (depth > 10)
        return false;
    for (int32 alt = branch; alt >= 0 && code[size_t(alt)] == BRANCH; alt = Next(alt)) {
        int32 node = alt + 3;
        bool done = false;
        for (int32 steps = 0; !done; ++steps) {
            // The step count bounds the walk along one alternative; reaching it merely costs the
            // prefix hint.
            if (node < 0 || steps > 64)
                return false;
            const uint8 op = code[size_t(node)];
            if (op == EXACTLY) {
                prefixes->push_back(reinterpret_cast<const char*>(&code[size_t(node) + 3]));
                done = true;
            } else if (op == BRANCH) {
                // For "(ab)?cd" this call adds "ab" from the group, then passes over the NOTHING
                // of the empty alternative and adds "cd", so a match begins with one of the two.
                if (!AddPrefixes(node, prefixes, depth + 1))
                    return false;
                done = true;
            } else if (op == NOTHING || op == BOL || (op > OPEN && op < OPEN + RegexProgram::kGroups)
                || (op > CLOSE && op < CLOSE + RegexProgram::kGroups)) {
                node = Next(node);
            } else {
                return false;
            }
        }
        // FindWithPrefixes keeps its places and vectors in arrays of eight, so a longer list must
        // not get through.
        if (prefixes->size() > 8)
            return false;
    }
    return !prefixes->empty();
}

// Tells whether one of the prefixes stands at position. A prefix that would run past fEnd does not
// count, as a literal node would fail there too.
bool RegexMatcher::PrefixAt(int32 position) const
{
    for (const std::string& prefix : fProgram->prefixes) {
        if (position + int32(prefix.size()) > fEnd)
            continue;
        size_t i = 0;
        while (i < prefix.size() && Fold(fText[position + int32(i)]) == uint8(prefix[i]))
            ++i;
        if (i == prefix.size())
            return true;
    }
    return false;
}

namespace {

// How rare a byte pair is in program text: the bytes' places in a list of
// the commonest ones (a byte not listed counts as rarest).
int PairRarity(char a, char b)
{
    static const char kCommon[] = " etaoinsrlcdhu\npmf_(),;tgbyx*=.\"0v1kw-2";
    auto rank = [](char c) {
        const char* at = std::strchr(kCommon, c);
        return c != '\0' && at != nullptr ? int(at - kCommon) : int(sizeof kCommon);
    };
    // The commoner byte weighs most, since a pair with one common byte still needs a rarer partner
    // to filter well: "et" scores 1 * 64 + 1 + 2 = 67, "uc" 10 * 64 + 13 + 10 = 663.
    return std::min(rank(a), rank(b)) * 64 + rank(a) + rank(b);
}

}  // namespace

// A forward search that tries only where one of the prefixes begins: each
// prefix's next place is found with memmem, the nearest is tried.
bool RegexMatcher::FindWithPrefixes(int32 from, int32* matchStart, int32* matchEnd)
{
    const std::vector<std::string>& prefixes = fProgram->prefixes;
    int32 next[8];
    const int32 count = int32(prefixes.size());
    auto locate = [&](int32 i, int32 at) {
        const std::string& prefix = prefixes[size_t(i)];
        next[i] = -1;
        if (prefix.size() >= 3) {
            const void* hit = at < fEnd ? memmem(fText + at, size_t(fEnd - at), prefix.data(), prefix.size()) : nullptr;
            if (hit != nullptr)
                next[i] = int32(static_cast<const uint8*>(hit) - fText);
            return;
        }
        // Short ones: memchr's first byte, then the rest.
        while (at < fEnd) {
            const void* hit = std::memchr(fText + at, uint8(prefix[0]), size_t(fEnd - at));
            if (hit == nullptr)
                return;
            at = int32(static_cast<const uint8*>(hit) - fText);
            if (prefix.size() == 1 || (at + 1 < fEnd && fText[at + 1] == uint8(prefix[1]))) {
                next[i] = at;
                return;
            }
            ++at;
        }
    };
    const int32 start = std::max(from, 0);
    // A pattern that begins with ^ is tried at line starts only, in every
    // alternative.
    // True when the search ends at p with a match.
    auto endsAt = [&](int32 p) {
        // Looking at the byte before p is cheaper than starting Match, whose BOL node would refuse
        // the place for the alternative that has it.
        if (fProgram->anchored && p != 0 && fText[p - 1] != '\n')
            return false;
        if (TryAt(p)) {
            *matchStart = fStarts[0];
            *matchEnd = fEnds[0];
            return true;
        }
        return false;
    };
#if defined(__SSE2__)
    // (One prefix of three bytes or more is left to memmem.)
    bool pairs = count > 1 || prefixes[0].size() < 3;
    // The pass below compares two neighbouring bytes, so a single one-byte prefix rules it out.
    for (const std::string& prefix : prefixes)
        pairs = pairs && prefix.size() >= 2;
    if (pairs) {
        // One pass that compares 16 places at a time with two bytes of each
        // prefix; the places found are tried in order.
        // Each prefix is looked for by its two neighbouring bytes that are
        // rarest in source text, at their offset in it.
        __m128i first[8], second[8];
        int32 at[8];
        int32 reach = 0;
        for (int32 i = 0; i < count; ++i) {
            const std::string& prefix = prefixes[size_t(i)];
            int32 best = 0;
            // For "struct" the pair "uc" wins with 663, ahead of "ru" with 533, so the comparison
            // looks 3 bytes into the prefix.
            for (int32 k = 1; k + 1 < int32(prefix.size()); ++k) {
                if (PairRarity(prefix[size_t(k)], prefix[size_t(k) + 1])
                    > PairRarity(prefix[size_t(best)], prefix[size_t(best) + 1]))
                    best = k;
            }
            at[i] = best;
            reach = std::max(reach, best);
            first[i] = _mm_set1_epi8(prefix[size_t(best)]);
            second[i] = _mm_set1_epi8(prefix[size_t(best) + 1]);
        }
        int32 p = start;
        // The second load ends at p + at[i] + 16, so with the largest offset reach, reach + 17
        // bytes must be left. With reach 3 the last pass needs 20 bytes from p.
        for (; p + reach + 17 <= fEnd; p += 16) {
            uint32 mask = 0;
            for (int32 i = 0; i < count; ++i) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fText + p + at[i]));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fText + p + at[i] + 1));
                mask |= uint32(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first[i]), _mm_cmpeq_epi8(b, second[i]))));
            }
            while (mask != 0) {
                // Bits are taken from the lowest up, so places are tried in text order and the
                // first match is the leftmost, whichever prefix it begins with. The pair only
                // suggests a place; PrefixAt compares the whole prefix.
                const int32 q = p + __builtin_ctz(mask);
                mask &= mask - 1;
                if (PrefixAt(q) && endsAt(q))
                    return true;
            }
        }
        // The places too near the end for a full load are tried one by one.
        for (; p < fEnd; ++p) {
            if (PrefixAt(p) && endsAt(p))
                return true;
        }
        return false;
    }
#endif
    for (int32 i = 0; i < count; ++i)
        locate(i, start);
    for (;;) {
        int32 p = -1;
        for (int32 i = 0; i < count; ++i) {
            if (next[i] >= 0 && (p < 0 || next[i] < p))
                p = next[i];
        }
        if (p < 0)
            return false;
        if (endsAt(p))
            return true;
        // Only prefixes found at p need a new search; the others still point to places further on.
        // Several can share p, as "ab" and "abc" do.
        for (int32 i = 0; i < count; ++i) {
            if (next[i] == p)
                locate(i, p + 1);
        }
    }
}

// Drops the old program first, so after a failure there is none and RegexSearch refuses to run.
// The steps have an order: the copy is lowered, its escapes are converted, the nodes are emitted,
// and the hints are then read from the finished nodes.
bool RegexMatcher::CompilePattern(bool caseSensitive, const char* pattern)
{
    fProgram.reset();
    if (pattern == nullptr) {
        Report(REGEX_ERR_NULL_ARGUMENT);
        return false;
    }
    if (std::strlen(pattern) > size_t(kMaxPattern)) {
        Report(REGEX_ERR_TOO_BIG);   // refused, never cut: a cut pattern finds false matches
        return false;
    }
    char copy[kMaxPattern + 1];
    std::strncpy(copy, pattern, kMaxPattern);
    copy[kMaxPattern] = '\0';
    // Kept for the searches to come, where Fold lowers the text to meet the lowered pattern.
    fIgnoreCase = !caseSensitive;
    if (fIgnoreCase) {
        for (char* p = copy; *p != '\0'; ++p)
            *p = char(std::tolower(uint8(*p)));
    }
    ConvertEscapes(copy);

    Compiler compiler;
    compiler.parse = copy;
    compiler.code.push_back(kMagic);
    int flags;
    int32 first = compiler.Expression(false, &flags);
    if (first < 0) {
        Report(compiler.error != 0 ? compiler.error : int16(REGEX_ERR_BAD_CHAIN));
        return false;
    }
    if (compiler.code.size() >= size_t(kMaxProgram)) {
        Report(REGEX_ERR_TOO_BIG);
        return false;
    }

    auto program = std::make_unique<RegexProgram>();
    program->program = std::move(compiler.code);
    // Goes by the first character alone, so in "^a|b" the second alternative is held to line
    // starts as well.
    program->anchored = copy[0] == '^';
    fProgram = std::move(program);
    auto& code = fProgram->program;
    int32 scan = 1;   // the first BRANCH
    // The first BRANCH leading straight to END means there is no second alternative. Only then do
    // the nodes on its chain belong to every match.
    if (Next(scan) >= 0 && code[size_t(Next(scan))] == END) {
        // One top-level alternative.
        scan += 3;
        if (code[size_t(scan)] == EXACTLY)
            fProgram->firstByte = code[size_t(scan) + 3];
        // Such a pattern begins with a repeat and has no first byte, so a literal it cannot do
        // without is looked for instead. For "a*bc.*def" the walk meets "bc" and "def" and keeps
        // the longer. Literals under STAR or inside alternatives are operands, not on this chain,
        // and are passed by.
        if (flags & SPSTART) {
            int32 longest = -1;
            int32 length = 0;
            for (; scan >= 0; scan = Next(scan)) {
                if (code[size_t(scan)] == EXACTLY) {
                    int32 n = int32(std::strlen(reinterpret_cast<const char*>(&code[size_t(scan) + 3])));
                    if (n >= length) {
                        longest = scan + 3;
                        length = n;
                    }
                }
            }
            fProgram->mustOffset = longest;
            fProgram->mustLength = length;
        }
    }
    // The class nodes' byte sets, by walking the program node by node (an
    // operand follows the 3-byte header of EXACTLY, ANYOF and ANYBUT nodes).
    fProgram->classIndex.assign(code.size(), -1);
    // Nodes lie one behind another, so the operands of STAR, PLUS and BRANCH are reached too, as
    // nodes of their own. A wrong size here would make operand bytes read as opcodes.
    for (size_t node = 1; node + 3 <= code.size();) {
        const uint8 op = code[node];
        size_t size = 3;
        if (op == EXACTLY || op == ANYOF || op == ANYBUT) {
            const uint8* operand = &code[node + 3];
            // Bounded by the end of the program, so the operand's NUL is not relied on.
            const size_t length = strnlen(reinterpret_cast<const char*>(operand), code.size() - node - 3);
            if (op != EXACTLY) {
                std::array<uint8, 32> set{};
                for (size_t i = 0; i < length; ++i)
                    set[operand[i] >> 3] |= uint8(1 << (operand[i] & 7));
                // Entries of other nodes stay -1; the index leads from a class node to its 256-bit
                // set.
                fProgram->classIndex[node] = int32(fProgram->classSets.size());
                fProgram->classSets.push_back(set);
            }
            size += length + 1;
        }
        node += size;
    }
    std::vector<std::string> prefixes;
    if (AddPrefixes(1, &prefixes, 0)) {
        std::sort(prefixes.begin(), prefixes.end());
        prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
        fProgram->prefixes = std::move(prefixes);
    }
    // The set serves patterns that have neither a first byte nor an anchor, since Execute looks at
    // those two before it.
    if (fProgram->firstByte == 0 && !fProgram->anchored) {
        uint8 set[32] = {};
        if (AddStartBytes(1, set, 0)) {
            fProgram->hasStartSet = true;
            std::memcpy(fProgram->startSet, set, sizeof set);
        }
    }
    return true;
}

// Counts how many bytes in a row the single node at node accepts from position on, without
// changing the position. Match takes this as the longest repeat and then gives bytes back.
int32 RegexMatcher::Repeat(int32 node, int32 position)
{
    const auto& code = fProgram->program;
    const char* operand = reinterpret_cast<const char*>(&code[size_t(node) + 3]);
    int32 p = position;
    switch (code[size_t(node)]) {
    case ANY:
        while (Byte(p) != 0 && Byte(p) != '\n')
            ++p;
        break;
    case EXACTLY:
        // Only the first byte of the literal counts, as a literal under STAR or PLUS is one
        // character long.
        while (p < fEnd && Fold(Byte(p)) == uint8(operand[0]))
            ++p;
        break;
    case ANYOF:
        while (p < fEnd && Byte(p) != 0 && InClass(node, Fold(Byte(p))))
            ++p;
        break;
    case ANYBUT:
        while (p < fEnd && Byte(p) != 0 && !InClass(node, Fold(Byte(p))))
            ++p;
        break;
    default:
        Report(REGEX_ERR_BAD_OPCODE);
        fAbandon = true;
        return 0;
    }
    return p - position;
}

// The backtracking machine, with its choice points on a stack of its own
// rather than the call stack: a repeated group costs one choice point an
// iteration, not a nesting of calls, so long lines match.
bool RegexMatcher::Match(int32 node, int32& position)
{
    // The kinds share the fields of Choice. kAlternative holds the BRANCH to try and the place to
    // try it at; kRepetition the STAR or PLUS, the place its repeat began and the largest count
    // still untried. The two group kinds hold a group number and the place that group had before,
    // to be put back.
    enum : int32 { kAlternative, kRepetition, kGroupStart, kGroupEnd };
    std::vector<Choice>& stack = fChoices;
    // Cleared, not rebuilt, so the storage is used again by the next try.
    stack.clear();
    const auto& code = fProgram->program;
    auto limit = [&] {
        if (!fRecursionReported) {
            // One report for each search, though several lines may be given up in it.
            fRecursionReported = true;
            Report(REGEX_ERR_RECURSION);
        }
        fAbandon = true;
        return false;
    };
    // A choice point, counted as a step.
    auto push = [&](int32 kind, int32 at, int32 where, int32 count) {
        if (++fSteps > kMaxSteps || stack.size() >= size_t(kMaxDepth))
            return limit();
        stack.push_back({kind, at, where, count});
        return true;
    };
    // The largest repeat count from `count` down to the minimum after which
    // the next node's first byte (when it is known) follows; -1 for none.
    auto fitting = [&](int32 repeat, int32 from, int32 count) {
        // The byte a following literal begins with filters the counts. For "a*ab" on "aaab",
        // Repeat gives 3, but a "b" follows there; at 2 an "a" follows, so 2 is answered and the
        // literal then matches.
        const int32 next = Next(repeat);
        const uint8 nextByte = next >= 0 && code[size_t(next)] == EXACTLY ? code[size_t(next) + 3] : 0;
        const int32 minimum = code[size_t(repeat)] == STAR ? 0 : 1;
        for (; count >= minimum; --count) {
            // Each count looked at is a step, so long repeats without a fit also run into the
            // limit.
            if (++fSteps > kMaxSteps) {
                limit();
                return -1;
            }
            if (nextByte == 0 || Fold(Byte(from + count)) == nextByte)
                return count;
        }
        return -1;
    };

    int32 scan = node;
    int32 at = position;
    for (;;) {
        // The inner loop goes forward until a node fails; the code after it then takes up the
        // latest choice point. A match returns from within, and an empty stack means there is none
        // from this start.
        bool failed = false;
        while (!failed) {
            if (fAbandon)
                return false;
            if (scan < 0) {
                Report(REGEX_ERR_BAD_CHAIN);
                fAbandon = true;
                return false;
            }
            const uint8 op = code[size_t(scan)];
            const int32 next = Next(scan);
            const char* operand = reinterpret_cast<const char*>(&code[size_t(scan) + 3]);
            switch (op) {
            case BOL:
                failed = !(at == 0 || Byte(at - 1) == '\n');
                break;
            case EOL:
                failed = !(at >= fEnd || Byte(at) == 0 || Byte(at) == '\n');
                break;
            case ANY:
                failed = Byte(at) == 0 || Byte(at) == '\n';
                // The place moves on even after a failure; that does no harm, because a resumed
                // choice point brings its own.
                ++at;
                break;
            case EXACTLY:
                for (const char* o = operand; *o != '\0' && !failed; ++o, ++at)
                    failed = at >= fEnd || Fold(Byte(at)) != uint8(*o);
                break;
            case ANYOF:
                failed = at >= fEnd || Byte(at) == 0 || !InClass(scan, Fold(Byte(at)));
                ++at;
                break;
            case ANYBUT:
                failed = at >= fEnd || Byte(at) == 0 || InClass(scan, Fold(Byte(at)));
                ++at;
                break;
            case NOTHING:
            case BACK:
                break;
            case BRANCH:
                // The first alternative now, the next one when this fails.
                if (next >= 0 && code[size_t(next)] == BRANCH && !push(kAlternative, next, at, 0))
                    return false;
                // Enters the alternative itself. The BRANCH's next is the following alternative,
                // so the usual step to next would be wrong here.
                scan += 3;
                continue;
            case STAR:
            case PLUS: {
                const int32 count = fitting(scan, at, Repeat(scan + 3, at));
                // fitting answers -1 both when no count fits and when the limit is passed, so
                // fAbandon has to be looked at first.
                if (fAbandon)
                    return false;
                if (count < 0) {
                    failed = true;
                    break;
                }
                // Leaves the next shorter count as the way back. When that falls below the
                // minimum, fitting answers -1 on return and the choice point is used up.
                if (!push(kRepetition, scan, at, count - 1))
                    return false;
                at += count;
                if (next < 0) {
                    position = at;
                    return true;
                }
                break;
            }
            case END:
                position = at;
                return true;
            default:
                if (op > OPEN && op < OPEN + RegexProgram::kGroups && next >= 0) {
                    // The group's place on the way that matches is its last.
                    if (!push(kGroupStart, op - OPEN, fStarts[op - OPEN], 0))
                        return false;
                    // The old place was pushed first, so backing out of this iteration restores
                    // what the iteration before had set.
                    fStarts[op - OPEN] = at;
                    break;
                }
                if (op > CLOSE && op < CLOSE + RegexProgram::kGroups && next >= 0) {
                    if (!push(kGroupEnd, op - CLOSE, fEnds[op - CLOSE], 0))
                        return false;
                    fEnds[op - CLOSE] = at;
                    break;
                }
                if ((op > OPEN && op < OPEN + RegexProgram::kGroups)
                    || (op > CLOSE && op < CLOSE + RegexProgram::kGroups)) {
                    failed = true;
                    break;
                }
                Report(REGEX_ERR_BAD_OPCODE);
                fAbandon = true;
                return false;
            }
            if (!failed)
                scan = next;
        }

        // Back to the latest choice point that has a way left.
        for (bool resumed = false; !resumed;) {
            if (stack.empty())
                return false;
            // A copy, because the pushes below may use the same slot or move the stack.
            const Choice choice = stack.back();
            stack.pop_back();
            switch (choice.kind) {
            case kGroupStart:
                // Puts the place back and goes on popping: undoing a group is no new way to try.
                fStarts[choice.node] = choice.position;
                break;
            case kGroupEnd:
                fEnds[choice.node] = choice.position;
                break;
            case kAlternative: {
                if (++fSteps > kMaxSteps)
                    return limit();
                // The alternative after this one is pushed before this one runs, so the
                // alternatives are tried in pattern order with one choice point at a time.
                const int32 following = Next(choice.node);
                if (following >= 0 && code[size_t(following)] == BRANCH
                    && !push(kAlternative, following, choice.position, 0))
                    return false;
                scan = choice.node + 3;
                at = choice.position;
                resumed = true;
                break;
            }
            case kRepetition: {
                const int32 count = fitting(choice.node, choice.position, choice.count);
                if (fAbandon)
                    return false;
                if (count < 0)
                    break;
                if (!push(kRepetition, choice.node, choice.position, count - 1))
                    return false;
                at = choice.position + count;
                scan = Next(choice.node);
                if (scan < 0) {
                    position = at;
                    return true;
                }
                resumed = true;
                break;
            }
            }
        }
    }
}

// Runs the program from one place, with fresh groups and a fresh step count. On success group 0
// holds the whole match; on failure the caller may go on to another place.
bool RegexMatcher::TryAt(int32 position)
{
    // The line of a try that passed a limit is given up; later lines are
    // still searched.
    if (position >= fGivenUpStart && position < fGivenUpEnd)
        return false;
    for (int i = 0; i < RegexProgram::kGroups; ++i)
        fStarts[i] = fEnds[i] = -1;
    fSteps = 0;
    fAbandon = false;
    int32 end = position;
    if (!Match(1, end)) {
        if (fAbandon) {
            // The given-up range runs from the line's start up to, but not including, its line
            // feed. Without it each further start in that line could cost a million steps again.
            int32 lineStart = std::min(position, fEnd);
            while (lineStart > 0 && fText[lineStart - 1] != '\n')
                --lineStart;
            int32 lineEnd = position;
            while (lineEnd < fEnd && fText[lineEnd] != '\n')
                ++lineEnd;
            fGivenUpStart = lineStart;
            fGivenUpEnd = lineEnd;
        }
        fAbandon = false;
        return false;
    }
    fStarts[0] = position;
    fEnds[0] = end;
    return true;
}

// Picks the cheapest way to go through the start places, by the hints of the program. Forward it
// takes the first place from "from" on that matches, backward the last one at or before it. Each
// way must visit every place where a match could begin, in order, or a nearer match would be
// missed.
bool RegexMatcher::Execute(int32 from, bool backward, int32* matchStart, int32* matchEnd)
{
    const RegexProgram& prog = *fProgram;
    const bool hasPrefixes = !prog.prefixes.empty();
    auto found = [&](int32 p) {
        if (hasPrefixes && !PrefixAt(p))
            return false;
        if (!TryAt(p))
            return false;
        *matchStart = fStarts[0];
        *matchEnd = fEnds[0];
        return true;
    };

    // A match must contain this text, so one scan that does not find it saves all the tries.
    if (!backward && prog.mustOffset >= 0) {
        const uint8* must = &prog.program[size_t(prog.mustOffset)];
        bool present = false;
        for (int32 p = from; p + prog.mustLength <= fEnd && !present; ++p) {
            int32 i = 0;
            while (i < prog.mustLength && Fold(fText[p + i]) == must[i])
                ++i;
            present = i == prog.mustLength;
        }
        if (!present)
            return false;
    }

    // Forward, case-sensitive, with known prefixes: only where they begin.
    if (hasPrefixes && !backward && !fIgnoreCase)
        return FindWithPrefixes(from, matchStart, matchEnd);

    if (prog.anchored) {
        if (!backward) {
            if (from < 0)
                from = 0;
            if (from > fEnd)
                return false;
            // The search may begin in the middle of a line, so the first place counts only if it
            // is a line start; after that each line feed leads to the next one.
            if ((from == 0 || Byte(from - 1) == '\n') && found(from))
                return true;
            for (int32 p = from; p < fEnd;) {
                const void* hit = std::memchr(fText + p, '\n', size_t(fEnd - p));
                if (hit == nullptr)
                    return false;
                p = int32(static_cast<const uint8*>(hit) - fText);
                if (found(p + 1))
                    return true;
                ++p;
            }
            return false;
        }
        int32 p = std::min(from, fEnd);
        if (p < 0)
            return false;
        for (;;) {
            // Goes back to the start of the line that holds p. In "ab" and "cd" on two lines, from
            // 4 this tries 3, steps onto the line feed at 2 and then tries 0.
            while (p > 0 && fText[p - 1] != '\n')
                --p;
            if (found(p))
                return true;
            if (p == 0)
                return false;
            --p;   // onto the line feed that ends the line before
        }
    }

    if (prog.firstByte != 0) {
        if (!backward) {
            if (!fIgnoreCase) {
                // The first byte of every match: let memchr find it.
                for (int32 p = std::max(from, 0); p < fEnd;) {
                    const void* hit = std::memchr(fText + p, prog.firstByte, size_t(fEnd - p));
                    if (hit == nullptr)
                        return false;
                    p = int32(static_cast<const uint8*>(hit) - fText);
                    if (found(p))
                        return true;
                    ++p;
                }
                return false;
            }
            // When case is ignored the byte may stand in either case, so each text byte is folded
            // and compared instead of using memchr.
            for (int32 p = std::max(from, 0); p < fEnd; ++p) {
                if (Fold(fText[p]) == prog.firstByte && found(p))
                    return true;
            }
            return false;
        }
        // A match begins with a real byte here, so the end of the text is no place to start.
        for (int32 p = std::min(from, fEnd - 1); p >= 0; --p) {
            if (Fold(fText[p]) == prog.firstByte && found(p))
                return true;
        }
        return false;
    }

    if (prog.hasStartSet) {
        // Every match begins with a byte of the set (and so is never empty).
        auto starts = [&](int32 p) {
            uint8 c = Fold(fText[p]);
            return (prog.startSet[c >> 3] & (1 << (c & 7))) != 0;
        };
        if (!backward) {
            for (int32 p = std::max(from, 0); p < fEnd; ++p) {
                if (starts(p) && found(p))
                    return true;
            }
            return false;
        }
        for (int32 p = std::min(from, fEnd - 1); p >= 0; --p) {
            if (starts(p) && found(p))
                return true;
        }
        return false;
    }

    if (!backward) {
        // Includes fEnd itself, where a pattern such as "$" matches empty text.
        for (int32 p = std::max(from, 0); p <= fEnd; ++p) {
            if (found(p))
                return true;
        }
        return false;
    }
    for (int32 p = std::min(from, fEnd); p >= 0; --p) {
        if (found(p))
            return true;
    }
    return false;
}

// Finds the next match in the bytes before upperBound. Backward it looks for a match that begins
// before start, though the match may run on past it. The answer and the groups are stored in the
// program for ExpandReplacement; a search that finds nothing leaves the earlier match there.
bool RegexMatcher::RegexSearch(bool backward, bool entireWord, const char* text, int32 start,
    int32 upperBound, int32* matchStart, int32* matchEnd)
{
    if (!fProgram || text == nullptr || fProgram->program.empty() || fProgram->program[0] != kMagic) {
        Report(fProgram && !fProgram->program.empty() ? REGEX_ERR_CORRUPT_PROGRAM : REGEX_ERR_NULL_ARGUMENT);
        return false;
    }
    fText = reinterpret_cast<const uint8*>(text);
    fEnd = upperBound < 0 ? 0 : upperBound;
    fRecursionReported = false;
    // An empty range, so no line of an earlier text is taken as given up.
    fGivenUpStart = fGivenUpEnd = -1;
    int32 from = backward ? start - 1 : start;
    if (!backward && from > fEnd)
        return false;
    for (;;) {
        int32 r, q;
        if (!Execute(from, backward, &r, &q))
            return false;
        bool accept = true;
        if (entireWord) {
            // A side is fine when the match's own edge byte is no word byte, when the text ends
            // there, or when the neighbour is no word byte. Looking for "cat" in "concat cat", the
            // place 3 is refused because of the "n" before it, and 7 is taken.
            bool startOk = !IsWordByte(Byte(r)) || r == 0 || !IsWordByte(Byte(r - 1));
            bool endOk = q == fEnd || !IsWordByte(Byte(q)) || (q > 0 && !IsWordByte(Byte(q - 1)));
            accept = startOk && endOk;
        }
        if (!accept) {
            // Goes on from the neighbouring start, so matches that overlap a refused one are still
            // seen.
            from = backward ? r - 1 : r + 1;
            if (backward && from < 0)
                return false;
            continue;
        }
        RegexProgram& prog = *fProgram;
        // The text is copied and the groups are made relative to it, so a replacement can be built
        // after the text has changed. For a match at 10, a group at 14 to 17 is stored as 4 to 7.
        prog.matchCopy.assign(text + r, size_t(q - r));
        for (int i = 0; i < RegexProgram::kGroups; ++i) {
            bool set = fStarts[i] >= 0 && fEnds[i] >= 0;
            prog.groupStart[i] = set ? fStarts[i] - r : -1;
            prog.groupEnd[i] = set ? fEnds[i] - r : -1;
        }
        *matchStart = r;
        *matchEnd = q;
        return true;
    }
}

// Builds the replacement for the latest match: "&" and a backslash with 0 give the whole match, a
// backslash with another digit that group, and a backslash with any other character that
// character. Answers a malloc'ed, NUL-terminated string that the caller has to free, or nullptr.
char* RegexMatcher::ExpandReplacement(const char* replace)
{
    if (!fProgram || replace == nullptr) {
        Report(REGEX_ERR_NULL_ARGUMENT);
        return nullptr;
    }
    char copy[256];
    // Only the first 255 bytes of the replacement are used.
    std::strncpy(copy, replace, 255);
    copy[255] = '\0';
    ConvertEscapes(copy);
    const RegexProgram& prog = *fProgram;
    std::string out;
    for (const char* p = copy; *p != '\0'; ++p) {
        if (*p == '&') {
            out += prog.matchCopy;
        } else if (*p == '\\' && p[1] >= '0' && p[1] <= '9') {
            int n = *++p - '0';
            int32 s = prog.groupStart[n];
            int32 e = prog.groupEnd[n];
            // A group that took no part in the match has -1 here and adds nothing.
            if (s >= 0 && e >= s && size_t(e) <= prog.matchCopy.size())
                out.append(prog.matchCopy, size_t(s), size_t(e - s));
        } else if (*p == '\\' && p[1] != '\0') {
            out += *++p;
        } else {
            // A lone backslash at the end stands for itself.
            out += *p;
        }
    }
    char* result = static_cast<char*>(std::malloc(out.size() + 1));
    if (result == nullptr)
        return nullptr;
    std::memcpy(result, out.data(), out.size());
    result[out.size()] = '\0';
    return result;
}
