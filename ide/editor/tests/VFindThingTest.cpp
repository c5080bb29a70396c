/*
 * Checks the literal search, the regular expression matcher and the find and replace class built
 * for the text view. The first tests use small fixed strings whose byte offsets can be counted by
 * hand. The last three take the offsets printed by grep -F as the expected result, on system
 * headers and on generated text. All offsets are in bytes, and a search that finds nothing gives
 * -1 or false. In the VFindThing tests a changed FindSettings takes effect only when it is handed
 * over again with SetSettings.
 */
#include "LiteralFind.h"
#include "VFindThing.h"
#include "VIDETextView.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A negative end stands for the whole text. LiteralFind takes the end before the start, the
// reverse of the order here, and the copy provides the writable pointer passed to it.
int32 Find(const std::string& pattern, const std::string& text, int32 start, bool forward = true,
    bool word = false, bool caseSensitive = true, int32 end = -1)
{
    std::string copy = pattern;
    if (end < 0)
        end = int32(text.size());
    return LiteralFind(copy.data(), int32(copy.size()), text.c_str(), end, start, forward, word,
        caseSensitive);
}

TEST(LiteralFind, ForwardBackwardAndBounds)
{
    EXPECT_EQ(Find("aa", "aaa", 0), 0);
    EXPECT_EQ(Find("aa", "aaa", 1), 1);
    // Occurrences may overlap, so start 1 still finds one, but from 2 only one byte is left for a
    // pattern of two.
    EXPECT_EQ(Find("aa", "aaa", 2), -1);
    EXPECT_EQ(Find("needle", "hay needle hay needle", 5), 15);
    // The occurrence at 4 ends at 10, beyond the limit of 9, so it does not count even though it
    // begins before the limit.
    EXPECT_EQ(Find("needle", "hay needle hay needle", 0, true, false, true, 9), -1);
    // Going backward, the start bounds the end of the match. The occurrence at 15 ends at 21: it
    // is found from 21, while from 20 the search falls back to the one at 4, which ends at 10.
    // From 9 neither fits.
    EXPECT_EQ(Find("needle", "hay needle hay needle", 21, false), 15);
    EXPECT_EQ(Find("needle", "hay needle hay needle", 20, false), 4);
    EXPECT_EQ(Find("needle", "hay needle hay needle", 9, false), -1);
    EXPECT_EQ(Find("x", "", 0), -1);
}

TEST(LiteralFind, CaseFolding)
{
    EXPECT_EQ(Find("STRASSE", "die strasse", 0, true, false, false), 4);
    EXPECT_EQ(Find("strasse", "DIE STRASSE", 11, false, false, false), 4);
    EXPECT_EQ(Find("Foo", "foo", 0), -1);
    // Latin-1 letters in UTF-8 fold with their capitals: é and É.
    EXPECT_EQ(Find("caf\xC3\xA9", "CAF\xC3\x89!", 0, true, false, false), 0);
    // Folding works on both sides at once: pattern and text each mix capital and small letters.
    // The result 2 is a byte offset after "x ".
    EXPECT_EQ(Find("\xC3\x89t\xC3\xA9", "x \xC3\xA9T\xC3\x89", 0, true, false, false), 2);
}

TEST(LiteralFind, FoldingNeverJoinsUnrelatedCharacters)
{
    // The old 8-bit map folded 0x8E to 0x83 and so on; in UTF-8 those are
    // continuation bytes of unrelated characters: "Ž" is C5 BD, "Ľ" C4 BD,
    // "ă" C4 83, "Ď" C4 8E.
    EXPECT_EQ(Find("\xC4\x8E", "\xC4\x83", 0, true, false, false), -1);
    EXPECT_EQ(Find("\xC4\x83", "\xC4\x8E", 0, true, false, false), -1);
    EXPECT_EQ(Find("\xC5\xBD", "\xC4\xBD", 0, true, false, false), -1);
    // A continuation byte is never matched on its own inside a character.
    EXPECT_EQ(Find("\xA9", "\xC3\x89", 0, true, false, false), -1);
    // Bytes other than a C3 lead's second byte stay as they are.
    EXPECT_EQ(FoldCaseAt("\xE2\x82\xAC", 2), 0xAC);
    EXPECT_EQ(FoldCaseAt("\xC3\xB7", 1), 0xB7);   // the division sign has no capital
}

TEST(LiteralFind, EntireWord)
{
    EXPECT_EQ(Find("foo", "foobar", 0, true, true), -1);
    // The underscore counts as part of a word, unlike the parenthesis in the next check.
    EXPECT_EQ(Find("foo", "_foo", 0, true, true), -1);
    EXPECT_EQ(Find("foo", "foo(x)", 0, true, true), 0);
    // A pattern with delimiters at both ends is not held to the word rule, so the letters on
    // either side of "+=" do not matter.
    EXPECT_EQ(Find("+=", "a+=b", 0, true, true), 1);
    // The occurrences at 0 and 1 both touch another "a"; only the one at 4 stands alone.
    EXPECT_EQ(Find("aa", "aaa aa", 0, true, true), 4);
    EXPECT_EQ(Find("aa", "aa aaa", 6, false, true), 0);
    // The byte C3 after "caf" counts as a word character, so a word is not cut before an accented
    // letter.
    EXPECT_EQ(Find("caf", "caf\xC3\xA9", 0, true, true), -1);
}

TEST(LiteralFind, EntireWordFindsAnOccurrenceOverlappingARejectedOne)
{
    // "a.a" at 1 is rejected (after "x"); the one at 3 overlaps it.
    EXPECT_EQ(Find("a.a", "xa.a.a", 0, true, true), 3);
    EXPECT_EQ(Find("a.a", "xa.a.a.ax", 0, true, true), 3);
    // Backward: "a.a" at 2 is rejected (before "x"); the one at 0 overlaps it.
    EXPECT_EQ(Find("a.a", "a.a.ax", 6, false, true), 0);
    // Here the first candidate from the end is accepted: the one at 5 has a space before it and
    // the end of the text after it.
    EXPECT_EQ(Find("a a", "xa a a a", 8, false, true), 5);
}

TEST(LiteralFind, PatternsLongerThanTheLimitFindNothing)
{
    const std::string pattern(300, 'x');
    const std::string text(kLiteralFindMaxPattern, 'x');   // holds the first 255 bytes only
    // The text holds fewer than 300 "x", so a match could only come from searching for a shortened
    // pattern.
    EXPECT_EQ(Find(pattern, text + "y", 0), -1);
    // A pattern of exactly the limit is still accepted.
    EXPECT_EQ(Find(pattern.substr(0, size_t(kLiteralFindMaxPattern)), text + "y", 0), 0);
}

TEST(VFindThing, FindTextsLongerThanTheLimitAreRefusedWithAnError)
{
    // The text contains the first 255 bytes of the pattern but not the rest. A search that quietly
    // used the cut pattern would report a match, and Replace All would change text the user never
    // asked for.
    const std::string pattern = std::string(255, 'p') + "-and-more";
    const std::string text = "start " + std::string(255, 'p') + " end";
    for (bool regex : {false, true}) {
        SCOPED_TRACE(regex ? "regular expression" : "literal");
        VFindThing finder;
        std::vector<int16> errors;
        finder.SetErrorHook([&](int16 code) { errors.push_back(code); });
        FindSettings settings;
        settings.regularExpression = regex;
        settings.SetFindString(pattern.c_str());
        EXPECT_TRUE(settings.findStringTooLong);
        finder.SetSettings(settings);
        int32 r = -1, n = -1;
        EXPECT_FALSE(finder.FindInText(text.c_str(), int32(text.size()), 0, &r, &n, true));
        // Wrapping is on, yet the refusal is reported once and not once for each pass.
        EXPECT_EQ(errors, std::vector<int16>{REGEX_ERR_TOO_BIG});
        VIDETextView view;
        view.SetSyntaxStyling(false);
        view.SetText(text.data(), int32(text.size()));
        settings.SetReplaceString("!");
        // Only the replacement changed, so the find string is still marked as too long and Replace
        // All must leave the view as it was.
        finder.SetSettings(settings);
        finder.ReplaceAll(&view, false);
        EXPECT_EQ(std::string(view.Text()), text);
    }
    // The matcher refuses the same pattern when used directly, without the check made through
    // FindSettings.
    RegexMatcher matcher;
    EXPECT_FALSE(matcher.CompilePattern(true, pattern.c_str()));
    EXPECT_EQ(matcher.LastError(), REGEX_ERR_TOO_BIG);
}

TEST(RegexBudget, RunawayBacktrackingEndsWithTheRecursionError)
{
    // Exponential backtracking: without a budget this runs for minutes.
    struct Case {
        const char* pattern;
        std::string text;
        std::string later;   // a later line, with a match or none
        int32 start;         // of the match on the later line, -1 for none
    } cases[] = {
        {"(a+)+b", std::string(28, 'a'), "ab c y", 29},
        {"(a|aa)+c", std::string(40, 'a'), "aab c aac", 47},
        {"(x+x+)+y", std::string(30, 'x'), "xb c y", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.CompilePattern(true, c.pattern));
        // The line that passes the limit is given up; the later line is
        // still searched.
        const std::string text = c.text + "\n" + c.later;
        int32 s = -1, e = -1;
        EXPECT_EQ(matcher.RegexSearch(false, false, text.c_str(), 0, int32(text.size()), &s, &e), c.start >= 0);
        if (c.start >= 0)
            EXPECT_EQ(s, c.start);
        // The error stays recorded even when a later line matched, so a true result does not mean
        // that every line was searched to the end.
        EXPECT_EQ(matcher.LastError(), REGEX_ERR_RECURSION);
        // The same matcher searches normally afterwards.
        matcher.ClearError();
        // Each of the later lines contains "b c", so this search has to succeed for all cases.
        ASSERT_TRUE(matcher.CompilePattern(true, "b c"));
        EXPECT_TRUE(matcher.RegexSearch(false, false, text.c_str(), 0, int32(text.size()), &s, &e));
        EXPECT_EQ(matcher.LastError(), 0);
    }
}

// Each match is judged against the text as it was before the first replacement. With "^x" on
// "xxxx" only the first "x" goes; if the shortened text were searched again, each following "x"
// would be at the line start in turn and nothing would remain. Inserted text is not searched
// either, so "aaaa" with "a" replaced by "aa" gives eight letters and ends.
TEST(VFindThing, ReplaceAllDecidesAnchorsOnTheOriginalText)
{
    struct Case {
        const char* text;
        const char* find;
        const char* replace;
        const char* expected;
    } cases[] = {
        {"   one\n  two\n three\nfour", "^ ", "", "  one\n two\nthree\nfour"},
        {"a  \nb \nc", " $", "", "a \nb\nc"},
        {"xxxx", "^x", "", "xxx"},
        {"ab\nab", "^ab", "abab", "abab\nabab"},
        {"aaaa", "a", "aa", "aaaaaaaa"},
        {"one two", "(o)", "\\1\\1", "oone twoo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " in " + c.text);
        VIDETextView view;
        view.SetSyntaxStyling(false);
        view.SetText(c.text, int32(std::strlen(c.text)));
        VFindThing finder;
        FindSettings settings;
        settings.regularExpression = true;
        settings.SetFindString(c.find);
        settings.SetReplaceString(c.replace);
        finder.SetSettings(settings);
        finder.ReplaceAll(&view, false);
        EXPECT_EQ(std::string(view.Text()), c.expected);
        // The selection ends after the last replacement.
        int32 s, e;
        view.GetSelection(&s, &e);
        EXPECT_EQ(s, e);
    }
}

TEST(VFindThing, WrappingPasses)
{
    VFindThing finder;
    FindSettings settings;
    settings.SetFindString("aa");
    finder.SetSettings(settings);
    int32 r, n;
    // From 2 only one byte is left, so the search fails without wrapping. The wrapped pass then
    // finds the occurrence at 0, and n receives its length.
    EXPECT_FALSE(finder.FindInText("aaa", 3, 2, &r, &n, false));
    ASSERT_TRUE(finder.FindInText("aaa", 3, 2, &r, &n, true));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(n, 2);
    // An occurrence spanning the start position is found by neither pass.
    settings.SetFindString("abcd");
    finder.SetSettings(settings);
    EXPECT_FALSE(finder.FindInText("xxabcdxx", 8, 4, &r, &n, true));
    // Backward wrap finds the last occurrence at or after the start.
    settings.forward = false;
    settings.SetFindString("ab");
    finder.SetSettings(settings);
    // Nothing ends at or before 1, so the search goes on from the end of the text and takes the
    // last of the occurrences at 2, 5 and 8.
    ASSERT_TRUE(finder.FindInText("x ab ab ab", 10, 1, &r, &n, true));
    EXPECT_EQ(r, 8);
    settings.regularExpression = true;
    // The brackets match the same text as "ab" but make it a real expression, so both kinds of
    // search must wrap to the same place.
    settings.SetFindString("a[b]");
    finder.SetSettings(settings);
    ASSERT_TRUE(finder.FindInText("x ab ab ab", 10, 1, &r, &n, true));
    EXPECT_EQ(r, 8);
}

TEST(VFindThing, SelectionMatches)
{
    VFindThing finder;
    FindSettings settings;
    settings.SetFindString("foo");
    finder.SetSettings(settings);
    EXPECT_FALSE(finder.SelectionMatches("Foo", 0, 3));
    settings.ignoreCase = true;
    finder.SetSettings(settings);
    EXPECT_TRUE(finder.SelectionMatches("Foo", 0, 3));
    settings.entireWord = true;
    finder.SetSettings(settings);
    // The word rule looks past the selection: "foo" is selected, but the "x" after it makes it
    // part of a longer word.
    EXPECT_FALSE(finder.SelectionMatches("foox", 0, 3));
    EXPECT_TRUE(finder.SelectionMatches("foo x", 0, 3));
    // Starting from fresh settings drops the ignoreCase and entireWord flags set above.
    settings = FindSettings();
    settings.regularExpression = true;
    settings.SetFindString("o+$");
    finder.SetSettings(settings);
    // The arguments are start and end, so this selects "oo". For an expression the selection's end
    // counts as the end for "$", although "x" follows. The next check fails because the match must
    // cover the whole selection, and "f" is not part of it.
    EXPECT_TRUE(finder.SelectionMatches("foox", 1, 3));
    EXPECT_FALSE(finder.SelectionMatches("foox", 0, 3));
}

TEST(VFindThing, ReplaceSelectionAndReadOnly)
{
    VIDETextView view;
    view.SetSyntaxStyling(false);
    view.SetText("say foo twice foo", 17);
    VFindThing finder;
    int beeps = 0;
    finder.SetBeepHook([&] { ++beeps; });
    FindSettings settings;
    settings.SetFindString("foo");
    settings.SetReplaceString("bar");
    finder.SetSettings(settings);
    // The selection is "say", which does not match, so nothing is replaced and the beep hook runs.
    view.Select(0, 3);
    EXPECT_FALSE(finder.ReplaceSelection(&view));
    EXPECT_EQ(beeps, 1);
    view.Select(4, 7);
    EXPECT_TRUE(finder.ReplaceAndFind(&view));
    EXPECT_STREQ(view.Text(), "say bar twice foo");
    int32 s, e;
    view.GetSelection(&s, &e);
    // "bar" is as long as "foo", so the second occurrence is still at 14 and is now selected.
    EXPECT_EQ(s, 14);
    EXPECT_EQ(e, 17);
    EXPECT_TRUE(view.Changed());
    view.MakeEditable(false);
    // The selection is a matching "foo" here, so the refusal can only come from the view being
    // read-only. This call and Replace All below each add one beep.
    EXPECT_FALSE(finder.ReplaceSelection(&view));
    finder.ReplaceAll(&view, true);
    EXPECT_STREQ(view.Text(), "say bar twice foo");
    EXPECT_EQ(beeps, 3);
}

TEST(VFindThing, ReplaceAllRegexWithGroupsAndEmptyMatches)
{
    VIDETextView view;
    view.SetSyntaxStyling(false);
    view.SetText("a=1, bb=22", 10);
    VFindThing finder;
    FindSettings settings;
    settings.regularExpression = true;
    settings.wrap = true;
    settings.SetFindString("([a-z]+)=([0-9]+)");
    settings.SetReplaceString("\\2:\\1");
    finder.SetSettings(settings);
    finder.ReplaceAll(&view, false);
    EXPECT_STREQ(view.Text(), "1:a, 22:bb");
    // Replace All must leave the caller's wrap setting in place.
    EXPECT_TRUE(finder.Settings().wrap);
    // An expression that matches empty still ends.
    settings.SetFindString("x*");
    settings.SetReplaceString("-");
    finder.SetSettings(settings);
    view.SetText("ab", 2);
    finder.ReplaceAll(&view, false);
    // An empty match occurs before "a", before "b" and at the end. After each one the search has
    // to step over a character, or it would find the same empty match for ever.
    EXPECT_STREQ(view.Text(), "-a-b-");
}

TEST(VFindThing, ReplaceAllIgnoringCaseKeepsUtf8Intact)
{
    VIDETextView view;
    view.SetSyntaxStyling(false);
    // Besides the word in small and capital letters, the text has two characters that differ only
    // in their second byte, 83 and 8E. They must not be taken for each other when case is ignored.
    const std::string text = "\xC4\x83 \xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89 \xC4\x8E";
    view.SetText(text.data(), int32(text.size()));
    VFindThing finder;
    FindSettings settings;
    settings.ignoreCase = true;
    settings.SetFindString("\xC3\xA9t\xC3\xA9");
    settings.SetReplaceString("summer");
    finder.SetSettings(settings);
    finder.ReplaceAll(&view, false);
    EXPECT_EQ(std::string(view.Text()), "\xC4\x83 summer summer \xC4\x8E");
    settings.SetFindString("\xC4\x8E");
    finder.SetSettings(settings);
    finder.ReplaceAll(&view, false);
    // Only the last character is replaced; the first one, C4 83, stays.
    EXPECT_EQ(std::string(view.Text()), "\xC4\x83 summer summer summer");
}

TEST(VFindThing, RegexErrorsReachTheHookOncePerOperation)
{
    VIDETextView view;
    view.SetSyntaxStyling(false);
    // The first line passes the limit of (a+)+b; the others match.
    std::string text = std::string(30, 'a') + "\nab aab\nb";
    view.SetText(text.data(), int32(text.size()));
    VFindThing finder;
    std::vector<int16> reported;
    finder.SetErrorHook([&](int16 code) { reported.push_back(code); });
    FindSettings settings;
    settings.regularExpression = true;
    settings.wrap = true;
    settings.SetFindString("(a+)+b");
    settings.SetReplaceString("X");
    finder.SetSettings(settings);
    // Replace All runs many searches; the first line passes the limit in
    // them, and the others are replaced.
    finder.ReplaceAll(&view, false);
    EXPECT_EQ(reported, std::vector<int16>{21});
    // The lone "b" stays because the expression needs at least one "a" before it. The first line
    // keeps its text, since its search was given up.
    EXPECT_EQ(std::string(view.Text()), std::string(30, 'a') + "\nX X\nb");
    // A malformed pattern in a new operation is reported again, once.
    settings.SetFindString("(a");
    finder.SetSettings(settings);
    int32 r, n;
    // The pattern is bad for both the first and the wrapped pass, yet it adds a single entry to
    // the list.
    EXPECT_FALSE(finder.FindInText("aaa", 3, 1, &r, &n, true));
    EXPECT_EQ(reported, (std::vector<int16>{21, 14}));
}

TEST(VFindThing, BatchFindPostsInTwenties)
{
    std::string text;
    for (int i = 0; i < 45; ++i)
        text += "line with hit " + std::to_string(i) + "\n";
    text += "hit\n";
    VFindThing finder;
    FindSettings settings;
    settings.SetFindString("hit");
    finder.SetSettings(settings);
    std::vector<size_t> sizes;
    std::vector<BatchFindRecord> all;
    finder.SetBatchSink([&](const std::vector<BatchFindRecord>& batch) {
        sizes.push_back(batch.size());
        all.insert(all.end(), batch.begin(), batch.end());
    });
    EXPECT_TRUE(finder.BatchFindInText(text.c_str(), int32(text.size()), "notes.txt"));
    // There are 45 numbered lines and a final "hit", 46 matches in all: two full batches and a
    // rest of 6, which must arrive before the call returns.
    ASSERT_EQ(sizes, (std::vector<size_t>{20, 20, 6}));
    EXPECT_EQ(all[0].line, 0);
    EXPECT_STREQ(all[0].lineText, "line with hit 0");
    EXPECT_STREQ(all[0].name, "notes.txt");
    // Line numbers count from 0, while offsets count from the start of the whole text and not of
    // the line.
    EXPECT_EQ(all[45].line, 45);
    EXPECT_EQ(all[3].offset, int32(text.find("hit 3")));
    EXPECT_STREQ(all[3].tokenText, "hit");
    // Long matches and lines are cut.
    std::string longLine(300, 'q');
    settings.SetFindString(std::string(40, 'q').c_str());
    finder.SetSettings(settings);
    all.clear();
    finder.BatchFindInText(longLine.c_str(), int32(longLine.size()), "x");
    ASSERT_FALSE(all.empty());
    // The line of 300 bytes is cut to 255 and the match of 40 to 31. The stored length is that of
    // the cut text, so it agrees with strlen.
    EXPECT_EQ(std::strlen(all[0].lineText), 255u);
    EXPECT_EQ(all[0].tokenTextLength, 31);
    EXPECT_EQ(std::strlen(all[0].tokenText), 31u);
    // A long line of letters is cut between them, never inside one.
    std::string letters = "x";
    for (int i = 0; i < 100; ++i)
        letters += "\xE6\x97\xA5";   // three bytes each
    letters += " hit\n";
    settings.SetFindString("hit");
    finder.SetSettings(settings);
    all.clear();
    finder.BatchFindInText(letters.c_str(), int32(letters.size()), "x");
    ASSERT_EQ(all.size(), 1u);
    // One byte for "x" and 84 letters of three bytes make 253. Another letter would end at 256,
    // past the limit of 255, so the cut falls before it. The match itself lies beyond the cut.
    EXPECT_EQ(std::string(all[0].lineText), letters.substr(0, 253));
}

// ---- Against grep -F -o -b on real source files ----

std::vector<int32> GrepOffsets(const std::string& path, const std::string& pattern, const char* flags)
{
    std::string patternPath = editortest::TempPath("grep-pattern");
    editortest::WriteFile(patternPath, pattern + "\n");
    std::string out = editortest::RunCommand(std::string("LC_ALL=C /usr/bin/grep -F -o -b ") + flags
        + " -f " + patternPath + " " + path);
    std::remove(patternPath.c_str());
    std::vector<int32> offsets;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The first colon ends the offset; later ones may belong to the matched text.
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            offsets.push_back(int32(std::stol(line.substr(0, colon))));
    }
    return offsets;
}

// True when some beginning of the pattern is also its end, as with "aa" or "abab". Occurrences of
// such patterns can overlap, and then the two directions choose differently: in "aaa", "aa" is
// found at 0 going forward and at 1 going backward.
bool SelfOverlaps(const std::string& p)
{
    for (size_t k = 1; k < p.size(); ++k) {
        if (p.compare(0, p.size() - k, p, k, std::string::npos) == 0)
            return true;
    }
    return false;
}

// Accepts all ASCII characters except the newline, not just letters, so "(" and "->" pass. A
// newline would split the pattern file into two patterns.
bool IsAsciiLetterPattern(const std::string& p)
{
    for (unsigned char c : p) {
        if (c >= 0x80 || c == '\n')
            return false;
    }
    return true;
}

TEST(LiteralFindGrep, AgreesWithGrepOnRealSources)
{
    REQUIRE_PEER("/usr/bin/grep", "grep");
    auto files = editortest::RealCFiles();
    ASSERT_FALSE(files.empty()) << "no C headers found: install zlib1g-dev";
    // The fixed seed picks the same patterns on each run with the same files, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    int compared = 0;
    for (const std::string& path : files) {
        std::string text = editortest::ReadFile(path);
        if (text.size() > 2'000'000)
            continue;
        std::vector<std::string> patterns = {"return", "int", "(", "const char", "#define", "->"};
        for (int i = 0; i < 4; ++i) {
            // The position is at most size - 11 and the length 3 to 7, so the piece never runs
            // past the end of the text.
            size_t at = rng() % (text.size() - 10);
            patterns.push_back(text.substr(at, 3 + rng() % 5));
        }
        for (const std::string& pattern : patterns) {
            if (!IsAsciiLetterPattern(pattern) || SelfOverlaps(pattern) || pattern.find(' ') == 0)
                continue;
            SCOPED_TRACE(path + " «" + pattern + "»");
            for (int mode = 0; mode < 3; ++mode) {
                bool word = mode == 1;
                bool fold = mode == 2;
                // A pattern with delimiters at both ends drops the word rule.
                if (word && !IsLiteralWordChar(uint8(pattern.front()))
                    && !IsLiteralWordChar(uint8(pattern.back())))
                    continue;
                std::vector<int32> expected = GrepOffsets(path, pattern, word ? "-w" : fold ? "-i" : "");
                // Forward, each search from the end of the last occurrence.
                std::vector<int32> forward;
                for (int32 from = 0;;) {
                    int32 r = Find(pattern, text, from, true, word, !fold);
                    if (r < 0)
                        break;
                    forward.push_back(r);
                    // Going on after the whole occurrence gives the non-overlapping ones that grep
                    // -o prints.
                    from = r + int32(pattern.size());
                }
                if (word) {
                    // grep's words are ASCII letters, digits and "_"; ours also
                    // count bytes of multi-byte characters: keep ASCII contexts.
                    std::vector<int32> ascii;
                    for (int32 r : expected) {
                        unsigned char before = r > 0 ? text[size_t(r - 1)] : ' ';
                        // For an occurrence at the very end this reads the string's terminating
                        // zero, which passes as ASCII.
                        unsigned char after = text[size_t(r) + pattern.size()];
                        if (before < 0x80 && after < 0x80)
                            ascii.push_back(r);
                    }
                    expected = ascii;
                    std::vector<int32> ours;
                    for (int32 r : forward) {
                        unsigned char before = r > 0 ? text[size_t(r - 1)] : ' ';
                        unsigned char after = text[size_t(r) + pattern.size()];
                        if (before < 0x80 && after < 0x80)
                            ours.push_back(r);
                    }
                    forward = ours;
                }
                ASSERT_EQ(forward, expected) << "mode " << mode;
                // In word mode the expected list has been filtered, so the checks below, which
                // search without the word rule, do not apply. These rounds are not counted in
                // compared either.
                if (mode == 1)
                    continue;
                // Backward from the end gives the same occurrences reversed.
                std::vector<int32> backward;
                for (int32 from = int32(text.size());;) {
                    int32 r = Find(pattern, text, from, false, false, !fold);
                    if (r < 0)
                        break;
                    backward.push_back(r);
                    // The next occurrence must end at or before this one's start, so the backward
                    // list has no overlaps.
                    from = r;
                }
                std::reverse(backward.begin(), backward.end());
                ASSERT_EQ(backward, expected) << "backward, mode " << mode;
                // Wrapping from the middle finds the first one at or after
                // it, else the first one.
                if (!expected.empty()) {
                    VFindThing finder;
                    FindSettings settings;
                    settings.SetFindString(pattern.c_str());
                    settings.ignoreCase = fold;
                    finder.SetSettings(settings);
                    int32 middle = int32(text.size() / 2), r, n;
                    ASSERT_TRUE(finder.FindInText(text.c_str(), int32(text.size()), middle, &r, &n, true));
                    // The binary search relies on grep's offsets being in ascending order.
                    auto it = std::lower_bound(expected.begin(), expected.end(), middle);
                    EXPECT_EQ(r, it != expected.end() ? *it : expected.front());
                }
                ++compared;
            }
        }
    }
    // Guards against a run that passes because nearly all files or patterns were skipped.
    EXPECT_GT(compared, 20);
}

// Whole-word search of patterns whose occurrences overlap, in generated
// texts: forward against grep -F -w -o -b, and from every start position in
// both directions against the plain definition.
TEST(LiteralFindGrep, EntireWordOverlapsAgreeWithGrep)
{
    REQUIRE_PEER("/usr/bin/grep", "grep");
    std::mt19937 rng(24);
    // Three of the eight characters are "a", which makes overlapping occurrences common. The
    // underscore joins words, while the space, the dot and the newline separate them.
    const char alphabet[] = "aaab_ .\n";
    auto word = [](char c) { return IsLiteralWordChar(uint8(c)); };
    int withOccurrences = 0;
    for (int round = 0; round < 40; ++round) {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        const std::string path = editortest::TempPath("words");
        editortest::WriteFile(path, text);
        // Each pattern begins and ends with a word character, so the word rule is never dropped.
        for (const std::string pattern : {"a.a", "a a", "ab.ab", "a.a.a", "aa", "a_a"}) {
            SCOPED_TRACE("round " + std::to_string(round) + " «" + pattern + "»");
            const int32 m = int32(pattern.size());
            // Built by testing each position on its own, without the search under test. In "a.a.a"
            // the pattern "a.a" is listed at 0 and 2, whereas grep and the forward loop below give
            // only 0.
            std::vector<int32> all;   // every whole-word occurrence, overlapping ones too
            for (int32 r = 0; r + m <= int32(text.size()); ++r) {
                if (text.compare(size_t(r), size_t(m), pattern) == 0 && (r == 0 || !word(text[size_t(r - 1)]))
                    && !word(text[size_t(r + m)]))
                    all.push_back(r);
            }
            const std::vector<int32> expected = GrepOffsets(path, pattern, "-w");
            std::vector<int32> forward;
            for (int32 from = 0;;) {
                int32 r = Find(pattern, text, from, true, true);
                if (r < 0)
                    break;
                forward.push_back(r);
                from = r + m;
            }
            ASSERT_EQ(forward, expected);
            // Each start is tried, including the end of the text, because a start inside a
            // rejected occurrence must not hide the next one.
            for (int32 start = 0; start <= int32(text.size()); ++start) {
                auto next = std::lower_bound(all.begin(), all.end(), start);
                ASSERT_EQ(Find(pattern, text, start, true, true), next == all.end() ? -1 : *next) << "from " << start;
                // Backward: the last one that ends at or before start.
                int32 last = -1;
                // The list is ascending, so the last assignment leaves the greatest offset that
                // fits.
                for (int32 r : all)
                    if (r + m <= start)
                        last = r;
                ASSERT_EQ(Find(pattern, text, start, false, true), last) << "back from " << start;
            }
            withOccurrences += !expected.empty();
        }
        std::remove(path.c_str());
    }
    // There are 240 pairs of round and pattern; more than 40 must have real occurrences for the
    // comparison to mean something.
    EXPECT_GT(withOccurrences, 40);
}

TEST(LiteralFindGrep, ReplaceAllMatchesGrepOccurrences)
{
    REQUIRE_PEER("/usr/bin/grep", "grep");
    auto files = editortest::RealCFiles();
    ASSERT_FALSE(files.empty());
    std::string path = files[0];
    std::string text = editortest::ReadFile(path);
    for (const char* pattern : {"return", "const", "(", "Z_"}) {
        SCOPED_TRACE(pattern);
        std::vector<int32> offsets = GrepOffsets(path, pattern, "");
        std::string expected;
        size_t last = 0;
        // Builds the expected text from grep's offsets: the stretch since the last occurrence,
        // then the replacement. For "a(b(" with offsets 1 and 3 that gives "a<@>b<@>".
        for (int32 r : offsets) {
            expected += text.substr(last, size_t(r) - last) + "<@>";
            last = size_t(r) + std::strlen(pattern);
        }
        // The rest after the last occurrence, or the whole text when there was none.
        expected += text.substr(last);
        VIDETextView view;
        view.SetSyntaxStyling(false);
        view.SetText(text.data(), int32(text.size()));
        VFindThing finder;
        FindSettings settings;
        settings.SetFindString(pattern);
        settings.SetReplaceString("<@>");
        finder.SetSettings(settings);
        finder.ReplaceAll(&view, false);
        // "<@>" is longer than "(" and shorter than "return", so later occurrences move in both
        // directions as the text is replaced; an offset not adjusted for that would show up here.
        ASSERT_EQ(std::string(view.Text()), expected);
    }
}

} // namespace
