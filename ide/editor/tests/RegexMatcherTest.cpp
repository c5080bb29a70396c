/*
 * Runs RegexMatcher through its whole use: compile a pattern, search a byte range of a text, then
 * read the match offsets, the group offsets in Program() or an expanded replacement. Two tables
 * feed parameterized tests, one for matches and one for compile errors, and single tests cover
 * groups, backward and entire-word search, the recursion limit, read-only text and threads. The
 * order matters throughout, because a search finds nothing without a compiled program and a
 * replacement draws on the match before it. The last test generates random patterns in two
 * syntaxes at once and compares match and group offsets with Python's re.
 */
#include "RegexMatcher.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace {

// The offsets start at -1, which no match can have, so a result that was never filled in can't
// pass for a match at 0.
struct Found {
    bool found = false;
    int32 start = -1;
    int32 end = -1;
};

// Offsets passed in and returned count bytes from the start of the text, even when the search
// begins further in. The bound is the end of the text the matcher may look at, not the last
// allowed start.
Found Search(RegexMatcher& rx, const std::string& text, bool backward = false, bool word = false,
    int32 start = -1, int32 bound = -1)
{
    Found f;
    // A backward search starts from the end of the text and looks down, a forward one starts at 0.
    // Any negative start means this default, so a test can't pass a negative start through this
    // helper.
    if (start < 0)
        start = backward ? int32(text.size()) : 0;
    if (bound < 0)
        bound = int32(text.size());
    f.found = rx.RegexSearch(backward, word, text.c_str(), start, bound, &f.start, &f.end);
    return f;
}

// One row of the match table, with the match as a half-open byte range: "colou?r" in "the color"
// gives 4 and 9, five bytes. Rows that expect no match carry 0, 0 as filler.
struct MatchCase {
    const char* pattern;
    const char* text;
    bool caseSensitive;
    bool found;
    int32 start;
    int32 end;
};

// Alternatives are tried in order and the first that leads to a whole match wins, not the longest.
// For "(a|ab)(c|bcd)" on "abcd", a is taken first, c then fails on the b, bcd fits, and the match
// ends at 4; taking ab and c would have ended at 3. A dot stops at a line feed while a negated
// class such as [^x] accepts one, and a carriage return doesn't count as a line end for "$".
const MatchCase kMatchCases[] = {
    {"a.c", "a\nc", true, false, 0, 0},
    {"a[^x]c", "a\nc", true, true, 0, 3},
    {"^b", "ab\nb", true, true, 3, 4},
    {"^b", "bab", true, true, 0, 1},
    {"x$", "ax\nbx", true, true, 1, 2},
    {"x$", "ax\r", true, false, 0, 0},
    {"^a|b", "xb\nab", true, true, 3, 4},
    {"^a|b", "xxb", true, false, 0, 0},
    {"colou?r", "the color", true, true, 4, 9},
    {"colou?r", "the colour", true, true, 4, 10},
    {"(ab)+c", "xababc", true, true, 1, 6},
    {"[]a]+", "x]a]y", true, true, 1, 4},
    {"[-a]+", "x-a-y", true, true, 1, 4},
    {"[a-]+", "xa-y", true, true, 1, 3},
    {"[a\\]+", "x\\a", true, true, 1, 3},
    {"\\.", "a.b", true, true, 1, 2},
    {"a\\tb", "a\tb", true, true, 0, 3},
    {"A\\Tb", "a\tb", false, true, 0, 3},
    {"STRASSE", "strasse", false, true, 0, 7},
    {"Hello", "hello", true, false, 0, 0},
    {"x*", "abc", true, true, 0, 0},
    {"a*b", "aaab", true, true, 0, 4},
    {"(a|ab)(c|bcd)", "abcd", true, true, 0, 4},
    {"$", "ab", true, true, 2, 2},
    {"[A-Z]+", "abcDEF", false, true, 0, 6},
    {"b+$", "abb\nb", true, true, 1, 3},
    // Searches that try only where a literal prefix begins.
    {"(deflate|inflate)Init", "inflate(); deflateInit", true, true, 11, 22},
    {"(a|)b", "xxb", true, true, 2, 3},
    {"((ab|cd)|ef)g", "abcdefg", true, true, 4, 7},
    {"(a|b*)c", "xxc", true, true, 2, 3},
    {"^(#if|#define)", "x #define\n#if", true, true, 10, 13},
    {"^(#if|#define) X", "#if Y\n#define X", true, true, 6, 15},
    {"(Foo|bar)x", "FOOX barX foox", false, true, 0, 4},
    {"a|b|c|d|e|f|g|h|i|j", "zzj", true, true, 2, 3},
    {"re[a-z]+n", "re1n rex rean", true, true, 9, 13},
    {"(xy|zw)q", "...............zwzw............zwq", true, true, 31, 34},   // across 16-byte blocks
    {"(xy|zw)q", "....................................zw", true, false, 0, 0},
    {"(abc|x)y", "abcabcabcabcabcabcabcabcxy", true, true, 24, 26},
};

class RegexMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatchTest, FindsFirstMatch)
{
    const MatchCase& c = GetParam();
    RegexMatcher rx;
    // An assertion rather than an expectation, since a search after a failed compile would only
    // add a misleading second failure.
    ASSERT_TRUE(rx.CompilePattern(c.caseSensitive, c.pattern)) << rx.LastError();
    Found f = Search(rx, c.text);
    EXPECT_EQ(f.found, c.found);
    // The offsets count only when a match is expected, so the filler of the other rows is never
    // compared.
    if (c.found) {
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.end, c.end);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexMatchTest, ::testing::ValuesIn(kMatchCases));

// The case flag belongs to the row because it can decide whether a pattern is valid at all.
struct ErrorCase {
    const char* pattern;
    bool caseSensitive;
    int16 code;
};

// "[Z-a]" is a rising range as written (90 to 97), but ignoring case lower-cases it to "[z-a]",
// 122 down to 97, hence code 17. Code 16 is for an operator stacked on another, as in "a**", and
// 15 for repeating a group that can match nothing, as in "(a*)*".
const ErrorCase kErrorCases[] = {
    {"a**", true, 16},
    {"a+?", true, 16},
    {"a*?", true, 16},
    {"(a*)*", true, 15},
    {"(a?)+", true, 15},
    {"+a", true, 19},
    {"?", true, 19},
    {"a|*b", true, 19},
    {"[z-a]", true, 17},
    {"[Z-a]", false, 17},
    {"(a", true, 14},
    {"a)", true, 14},
    {"((a)", true, 14},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", true, 13},
    {"[abc", true, 18},
    {"[", true, 18},
    {"ab\\", true, 20},
};

class RegexErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RegexErrorTest, ReportsItsCodeOnce)
{
    const ErrorCase& c = GetParam();
    RegexMatcher rx;
    std::vector<int16> reported;
    // Collecting the codes in a vector shows how often the callback ran, which LastError alone
    // can't tell.
    rx.SetErrorCallback([&](int16 code) { reported.push_back(code); });
    EXPECT_FALSE(rx.CompilePattern(c.caseSensitive, c.pattern));
    EXPECT_EQ(rx.LastError(), c.code);
    // This has to stop the test on failure, as the next line indexes the first element.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], c.code);
    // A failed compile leaves no program, so code that reads groups through Program() must first
    // know that the compile succeeded.
    EXPECT_EQ(rx.Program(), nullptr);
    // Nothing is found without a program.
    int32 s, e;
    EXPECT_FALSE(rx.RegexSearch(false, false, "abc", 0, 3, &s, &e));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexErrorTest, ::testing::ValuesIn(kErrorCases));

TEST(RegexErrorMessages, EveryCodeHasItsMessage)
{
    for (int16 code = 1; code <= 10; ++code)
        EXPECT_STREQ(RegexErrorMessage(code), "Regular expression internal error.") << code;
    // Codes 11 and 16 share one text, so the message alone doesn't identify the error; callers
    // that need to tell them apart must keep the code.
    const struct {
        int16 code;
        const char* message;
    } table[] = {
        {11, "Expression too complicated."},
        {12, "Out of memory."},
        {13, "Too many sub-expressions."},
        {14, "Unmatching parenthesis."},
        {15, "Cannot use *+."},
        {16, "Expression too complicated."},
        {17, "Invalid [] range."},
        {18, "Unmatched bracket."},
        {19, "Cannot use ?+*."},
        {20, "Pattern ends with an extra ."},
        {21, "We have passed our safe limit on recursion while trying to evaluate an expression."},
    };
    for (const auto& row : table)
        EXPECT_STREQ(RegexErrorMessage(row.code), row.message) << row.code;
}

TEST(RegexErrors, NullPatternIsCodeOne)
{
    RegexMatcher rx;
    EXPECT_FALSE(rx.CompilePattern(true, nullptr));
    EXPECT_EQ(rx.LastError(), 1);
}

// Nine is the highest count that compiles: the same pattern with a tenth group is in the error
// table with code 13.
TEST(RegexErrors, NineGroupsAreAllowed)
{
    RegexMatcher rx;
    ASSERT_TRUE(rx.CompilePattern(true, "(a)(b)(c)(d)(e)(f)(g)(h)(i)"));
    Found f = Search(rx, "xabcdefghi");
    ASSERT_TRUE(f.found);
    // Group offsets are relative to the start of the match, not of the text. The match begins at 1
    // and the i stands at 9, so group 9 starts at 8.
    EXPECT_EQ(rx.Program()->groupStart[9], 8);
}

TEST(RegexGroups, RepeatedGroupKeepsLastRepetition)
{
    RegexMatcher rx;
    ASSERT_TRUE(rx.CompilePattern(true, "(a|b)+"));
    Found f = Search(rx, "ab");
    ASSERT_TRUE(f.found);
    // The first pass puts the a (0 to 1) in the group and the second overwrites it with the b (1
    // to 2). Only the last pass stays visible.
    EXPECT_EQ(rx.Program()->groupStart[1], 1);
    EXPECT_EQ(rx.Program()->groupEnd[1], 2);
}

TEST(RegexReplacement, ExpandsMatchGroupsAndEscapes)
{
    RegexMatcher rx;
    ASSERT_TRUE(rx.CompilePattern(true, "f(o+)"));
    // The replacement is built from the last match, so this search has to succeed first. It leaves
    // "foo" as the whole match and "oo" as group 1.
    ASSERT_TRUE(Search(rx, "a foo b").found);
    // With group 1 holding "oo", "\1\1" gives "oooo". A group that took no part expands to
    // nothing, an unknown escape keeps only its letter, and a backslash at the very end stays as
    // it is.
    const struct {
        const char* replace;
        const char* expected;
    } table[] = {
        {"<&>", "<foo>"},
        {"\\1\\1", "oooo"},
        {"\\&", "&"},
        {"a\\tb", "a\tb"},
        {"\\\\", "\\"},
        {"x\\0y", "xfooy"},
        {"\\5", ""},
        {"end\\", "end\\"},
        {"\\q", "q"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.replace);
        // The result is a heap block that belongs to the caller and must go back through
        // std::free, not delete.
        char* out = rx.ExpandReplacement(row.replace);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, row.expected);
        std::free(out);
    }
}

TEST(RegexBackward, FindsMatchStartingBeforeStart)
{
    RegexMatcher rx;
    ASSERT_TRUE(rx.CompilePattern(true, "ab"));
    // The start itself is excluded: "ab" stands at 0, 3 and 6, and a search from 6 returns 3. From
    // 0 there is no position left to try.
    Found f = Search(rx, "ab ab ab", true, false, 6);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.start, 3);
    f = Search(rx, "ab ab ab", true, false, 0);
    EXPECT_FALSE(f.found);
    // The entire-word rule accepts the nearest whole word first.
    f = Search(rx, "xab ab", true, true, 6);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.start, 4);
    // The only "ab" begins at 1, right after the x, so it is part of a longer word and is refused.
    f = Search(rx, "xab", true, true, 3);
    EXPECT_FALSE(f.found);
}

TEST(RegexBackward, AnchoredTriesLineStartsDownward)
{
    RegexMatcher rx;
    ASSERT_TRUE(rx.CompilePattern(true, "^a"));
    // Line starts are at 0, 3 and 6. The one at 6 holds an x and fails, the a at 7 isn't at a line
    // start and is passed over, and 3 matches.
    Found f = Search(rx, "ab\nab\nxa", true, false, 8);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.start, 3);
}

TEST(RegexEntireWord, RejectsPartsOfWords)
{
    RegexMatcher rx;
    ASSERT_TRUE(rx.CompilePattern(true, "foo"));
    EXPECT_FALSE(Search(rx, "foobar", false, true).found);
    // The "foo" at 0 is refused because a letter follows it, and the search goes on to the one at
    // 7 instead of giving up.
    Found f = Search(rx, "foobar foo", false, true);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.start, 7);
    // An upper bound ends a word.
    f = Search(rx, "foobar", false, true, 0, 3);
    EXPECT_TRUE(f.found);
}

// A repeated group must not use up the recursion allowance as it repeats. Otherwise long but
// simple texts, such as the 50000 repetitions here, would end in error 21.
TEST(RegexRecursion, RepeatedGroupsCostNoDepthPerIteration)
{
    struct Case {
        const char* pattern;
        std::string text;
        // The end follows from the text: 600 times "ab" plus the c is 1201 bytes. In the last row
        // the match skips the two dashes and runs to the end, 3 + 3000 + 5 = 3008.
        int32 start, end;
    } cases[] = {
        {"(ab)*c", [] { std::string t; for (int i = 0; i < 600; ++i) t += "ab"; return t + "c"; }(), 0, 1201},
        {"(a|b)*c", std::string(150, 'a') + std::string(150, 'b') + "c", 0, 301},
        {"(a|b)*c", [] { std::string t; for (int i = 0; i < 50000; ++i) t += "ab"; return t + "c"; }(), 0, 100001},
        {"x(a|bc)+d", "--x" + std::string(3000, 'a') + "bcbcd", 2, 3008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + std::to_string(c.text.size()) + " bytes");
        RegexMatcher rx;
        std::vector<int16> reported;
        rx.SetErrorCallback([&](int16 code) { reported.push_back(code); });
        ASSERT_TRUE(rx.CompilePattern(true, c.pattern));
        Found f = Search(rx, c.text);
        ASSERT_TRUE(f.found);
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.end, c.end);
        // A match alone wouldn't do, since a search can report the limit on one line and still
        // match on a later one.
        EXPECT_TRUE(reported.empty());
    }
}

TEST(RegexRecursion, ALineOverTheLimitIsGivenUpAndLaterLinesSearched)
{
    RegexMatcher rx;
    std::vector<int16> reported;
    rx.SetErrorCallback([&](int16 code) { reported.push_back(code); });
    // (a+)+b backtracks exponentially on a run of a's without a b.
    ASSERT_TRUE(rx.CompilePattern(true, "(a+)+b"));
    // Forty a's and a line feed make 41 bytes, so the second line starts at 41 and its "aab" ends
    // at 44.
    const std::string hopeless = std::string(40, 'a') + "\n";
    Found f = Search(rx, hopeless + "aab\n");
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.start, 41);
    EXPECT_EQ(f.end, 44);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], 21);
    // The error stays readable although the search succeeded, so a found match doesn't mean that
    // every line was fully tried.
    EXPECT_EQ(rx.LastError(), 21);
    // Two hopeless lines: still reported once a search, and no match.
    Found none = Search(rx, hopeless + hopeless);
    EXPECT_FALSE(none.found);
    // The vector still holds the report of the first search, so two in total means that this
    // search added just one for its two lines.
    EXPECT_EQ(reported.size(), 2u);
    // Backward, the line before the given-up one is searched too.
    rx.ClearError();
    const std::string text = "aab\n" + hopeless;
    int32 s = -1, e = -1;
    // Going down from the end, the search gives up the line of forty a's and reaches "aab". It
    // tries 1 before 0, so the match is "ab" from 1 to 3 and not the longer one from 0.
    EXPECT_TRUE(rx.RegexSearch(true, false, text.c_str(), int32(text.size()), int32(text.size()), &s, &e));
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 3);
}

TEST(RegexText, SearchNeverWritesIntoTheText)
{
    // The text sits in a read-only page, and its upper bound is the page's
    // end: a write (or a read past it) would fault.
    long page = sysconf(_SC_PAGESIZE);
    // Two pages in one mapping guarantee that the page after the text is ours to close off,
    // whatever else lies in memory.
    void* mem = mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    char* text = static_cast<char*>(mem);
    std::memset(text, 'a', size_t(page));
    std::memcpy(text + page - 3, "xyz", 3);
    // The protection comes after the fill, because from here on a write to the first page faults,
    // and so does any access to the second.
    ASSERT_EQ(mprotect(text, size_t(page), PROT_READ), 0);
    ASSERT_EQ(mprotect(text + page, size_t(page), PROT_NONE), 0);
    RegexMatcher rx;
    // The "$" has to accept the upper bound as a line end without looking at the byte there, which
    // lies in the closed page.
    ASSERT_TRUE(rx.CompilePattern(true, "xyz$"));
    int32 s, e;
    ASSERT_TRUE(rx.RegexSearch(false, false, text, 0, int32(page), &s, &e));
    EXPECT_EQ(s, page - 3);
    EXPECT_EQ(e, page);
    ASSERT_TRUE(rx.CompilePattern(true, "a*z$"));
    ASSERT_TRUE(rx.RegexSearch(true, false, text, int32(page), int32(page), &s, &e));
    // The nearest start below the bound is the z itself, with a* matching nothing, so the match is
    // one byte long.
    EXPECT_EQ(s, page - 1);
    munmap(mem, size_t(page) * 2);
}

TEST(RegexThreads, TwoMatchersSearchAtOnce)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += (i % 7 == 0) ? "needle " : "hay ";
    // Each thread compiles and searches with a matcher of its own. They share only the text, which
    // neither changes, and each writes its own counter.
    auto worker = [&](const char* pattern, int* count) {
        RegexMatcher rx;
        if (!rx.CompilePattern(true, pattern))
            return;
        int32 from = 0, s, e;
        while (rx.RegexSearch(false, false, text.c_str(), from, int32(text.size()), &s, &e)) {
            ++*count;
            // The next search begins where the match ended. An empty match moves on by one byte,
            // or the loop would find it again forever.
            from = e > s ? e : s + 1;
        }
    };
    int needles = 0, hays = 0;
    std::thread a(worker, "ne+dle", &needles);
    std::thread b(worker, "h[a-z]y", &hays);
    a.join();
    b.join();
    // A needle stands at each multiple of 7 from 0 to 1995, which makes 286 of the 2000 words. The
    // counters are read only after both joins.
    EXPECT_EQ(needles, 286);
    EXPECT_EQ(hays, 2000 - 286);
}

// ---- Differential test against Python's re ----
//
// Documented differences, which the generator and the translation respect:
// - Our syntax has no escape classes: \x is the byte x (translated to an
//   escaped literal); inside a class a backslash is an ordinary member.
// - "^" and "$" always work per line (Python's MULTILINE).
// - A pattern that begins with "^" is tried only at line starts, for every
//   alternative (translated as "^(?:pattern)").
// - "*" or "+" on something that can match empty, and "??", "*?", "+?" are
//   errors here (never generated).
// - With ignore case, the pattern is lower-cased before compiling, so class
//   ranges change with it (only letter-to-letter ranges are generated).
// - Backward search has no Python equivalent: the oracle tries match() at
//   each position from start - 1 down to 0 and takes the first.

struct Gen {
    // The standard fixes the output of mt19937 for a given seed, and Pick takes a plain remainder
    // instead of a library distribution, whose results may differ between implementations.
    std::mt19937 rng;
    // Groups opened so far in the current pattern. The caller sets it back to 0 for each new one,
    // or later patterns would soon get no groups.
    int groups = 0;
    explicit Gen(unsigned seed) : rng(seed) {}
    int Pick(int n) { return int(rng() % unsigned(n)); }

    // Returns the atom in our syntax and its Python form through py. The width flag says whether
    // the atom always takes at least one byte; the callers need it to avoid repeating something
    // that can match empty.
    std::string Atom(int depth, bool* width, std::string* py)
    {
        // The ninth kind is a group. It drops out at depth 2 and after nine groups, which ends the
        // recursion and keeps clear of the error for a tenth.
        int kind = Pick(depth < 2 && groups < 9 ? 9 : 8);
        const char lits[] = "abc";
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            char c = lits[Pick(3)];
            *width = true;
            *py = std::string(1, c);
            return std::string(1, c);
        }
        case 3:
            *width = true;
            *py = ".";
            return ".";
        case 4: {
            const char* classes[][2] = {{"[ab]", "[ab]"}, {"[^a]", "[^a]"}, {"[a-b]", "[a-b]"},
                {"[^\n]", "[^\n]"}, {"[.c]", "[\\.c]"}};
            int i = Pick(5);
            *width = true;
            *py = classes[i][1];
            return classes[i][0];
        }
        case 5:
            *width = true;
            *py = "\\.";
            return "\\.";
        case 6:
            *width = false;
            *py = "$";
            return "$";
        case 7:
            *width = true;
            *py = "\\n";
            return "\\n";
        default: {
            // Counted before the inner expression is built, so that groups nested inside see the
            // right total.
            ++groups;
            std::string inner_py;
            bool w;
            std::string inner = Expr(depth + 1, &w, &inner_py);
            *width = w;
            *py = "(" + inner_py + ")";
            return "(" + inner + ")";
        }
        }
    }

    std::string Piece(int depth, bool* width, std::string* py)
    {
        bool w;
        std::string apy;
        std::string atom = Atom(depth, &w, &apy);
        // Half of the draws name no operator. A draw that isn't allowed for this atom also falls
        // through to the plain atom.
        int op = Pick(6);
        if (op == 0 && w) {
            *width = false;
            *py = apy + "*";
            return atom + "*";
        }
        if (op == 1 && w) {
            *width = true;
            *py = apy + "+";
            return atom + "+";
        }
        if (op == 2 && atom != "$") {
            *width = false;
            *py = apy + "?";
            return atom + "?";
        }
        *width = w;
        *py = apy;
        return atom;
    }

    // Pieces follow one another, so a single one that takes a byte makes the whole branch take
    // one.
    std::string Branch(int depth, bool* width, std::string* py)
    {
        int n = 1 + Pick(3);
        std::string out;
        *width = false;
        py->clear();
        for (int i = 0; i < n; ++i) {
            bool w;
            std::string ppy;
            out += Piece(depth, &w, &ppy);
            *py += ppy;
            *width = *width || w;
        }
        return out;
    }

    // Any alternative may be the one that matches, so all must take a byte. In "a|b*" the second
    // can be empty, the flag turns false, and a group around it gets no star or plus.
    std::string Expr(int depth, bool* width, std::string* py)
    {
        int n = Pick(4) == 0 ? 2 : 1;
        std::string out;
        *width = true;
        py->clear();
        for (int i = 0; i < n; ++i) {
            bool w;
            std::string bpy;
            if (i > 0) {
                out += "|";
                *py += "|";
            }
            out += Branch(depth, &w, &bpy);
            *py += bpy;
            *width = *width && w;
        }
        return out;
    }
};

// All cases are generated first and handed to one Python process, whose output lines are then
// matched up with the cases by position.
TEST(RegexDifferential, AgreesWithPythonRe)
{
    REQUIRE_PEER("/usr/bin/python3", "python3");
    struct Case {
        std::string pattern, text;
        bool icase, backward;
        int32 start, bound;
    };
    std::vector<Case> cases;
    std::string input;
    Gen gen(20261221);
    const char alphabet[] = "abcAB\n.";
    for (int i = 0; i < 3000; ++i) {
        gen.groups = 0;
        bool width;
        std::string py;
        Case c;
        c.pattern = gen.Expr(0, &width, &py);
        // "a|b" becomes "^a|b" for us and "^(?:^a|b)" for Python, where the outer anchor holds the
        // b to line starts as well.
        if (gen.Pick(6) == 0) {
            c.pattern = "^" + c.pattern;
            py = "^(?:^" + py + ")";
        }
        int length = gen.Pick(24);
        for (int k = 0; k < length; ++k)
            c.text += alphabet[gen.Pick(7)];
        c.icase = gen.Pick(3) == 0;
        c.backward = gen.Pick(3) == 0;
        // Up to a third of the text is cut off behind the bound: with 9 bytes the bound lies
        // between 6 and 9. This checks that "$" and matches respect a bound inside the text.
        c.bound = length - (length > 0 ? gen.Pick(1 + length / 3) : 0);
        c.start = c.backward ? c.bound - gen.Pick(c.bound + 1) + (gen.Pick(2) ? 0 : 0)
                             : gen.Pick(c.bound + 1);
        if (c.backward && gen.Pick(2) == 0)
            c.start = c.bound;
        cases.push_back(c);
        // Patterns and texts can contain line feeds, so both go over as hex to keep one case on
        // one line.
        input += editortest::Hex(py) + " " + editortest::Hex(c.text) + " " + (c.icase ? "1" : "0")
            + " " + (c.backward ? "1" : "0") + " " + std::to_string(c.start) + " "
            + std::to_string(c.bound) + "\n";
    }
    std::string inPath = editortest::TempPath("regex-cases.txt");
    editortest::WriteFile(inPath, input);
    std::string output = editortest::RunCommand(
        "/usr/bin/python3 " TEST_DATA_DIR "/regex_oracle.py " + inPath);
    std::remove(inPath.c_str());
    std::istringstream lines(output);
    int mismatches = 0;
    for (const Case& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << "the oracle stopped early";
        RegexMatcher rx;
        ASSERT_TRUE(rx.CompilePattern(!c.icase, c.pattern.c_str())) << c.pattern;
        int32 s = -1, e = -1;
        bool found = rx.RegexSearch(c.backward, false, c.text.c_str(), c.start, c.bound, &s, &e);
        std::string ours = "none";
        if (found) {
            ours = std::to_string(s) + " " + std::to_string(e);
            for (int g = 1; g < 10; ++g) {
                // The oracle prints offsets in the text, so the match start is added. An unset
                // group must stay -1: adding a start of 4 to it would look like offset 3.
                int32 gs = rx.Program()->groupStart[g];
                int32 ge = rx.Program()->groupEnd[g];
                ours += " " + std::to_string(gs < 0 ? -1 : gs + s) + " "
                    + std::to_string(ge < 0 ? -1 : ge + s);
            }
        }
        // The counter moves only on a difference. The first ten are printed in full and the rest
        // only counted, so one broken rule doesn't flood the log.
        if (ours != line && mismatches++ < 10) {
            ADD_FAILURE() << "pattern «" << c.pattern << "» text «" << c.text << "» icase "
                          << c.icase << " backward " << c.backward << " start " << c.start
                          << " bound " << c.bound << "\n ours:   " << ours << "\n python: " << line;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
