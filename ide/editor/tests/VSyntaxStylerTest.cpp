/*
 * Checks the colouring of source text by reading back the style tag of single bytes after a full
 * restyle or after simulated keystrokes. A small wrapper loads a text into a view of a given file
 * kind and restyles it, and most tests then look up the kind at a piece of text. Other tests take
 * the full restyle as the reference: typing and deleting step by step must leave the same kinds.
 * The Pygments tests hold the styler against an independent lexer on real files, leaving out
 * preprocessor lines, which the two colour differently. The keyword tables are tested first
 * because the styler's results rest on them.
 */
#include "KeywordTable.h"
#include "TextRoutines.h"
#include "VIDETextView.h"
#include "VSyntaxStyler.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <glob.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<int32> Kinds(VIDETextView& view)
{
    std::vector<int32> kinds(size_t(view.TextLength()));
    for (int32 i = 0; i < view.TextLength(); ++i)
        kinds[size_t(i)] = view.StyleAt(i).tag;
    return kinds;
}

// The view is built for its file kind before the text goes in, and RestyleAll then makes a full
// pass, so a test can compare this state with what later keystrokes leave.
struct Styled {
    VIDETextView view;
    explicit Styled(const std::string& text, int32 kind = 2) : view(kind)
    {
        view.SetText(text.data(), int32(text.size()));
        view.RestyleAll();
    }
    // Looks at the first place the needle occurs, which must exist, and skip moves on from there.
    // A needle may carry extra characters to reach the right place: "if;" passes over the "if"
    // within "elif".
    int32 KindAt(const std::string& needle, size_t skip = 0)
    {
        std::string text = view.Text();
        size_t at = text.find(needle);
        return view.StyleAt(int32(at + skip)).tag;
    }
    // The runs as (start, kind) pairs.
    std::vector<std::pair<int32, int32>> Runs()
    {
        std::vector<std::pair<int32, int32>> runs;
        const STStyleBuffer& styles = view.StyleBuffer();
        for (int32 i = 0; i < styles.runs.CountItems(); ++i)
            runs.push_back({styles.runs[i].offset, styles.records[styles.runs[i].styleIndex].style.tag});
        return runs;
    }
};

TEST(KeywordTable, SortedWithoutDuplicates)
{
    EXPECT_EQ(CKeywords().CountItems(), 76);
    EXPECT_EQ(DirectiveKeywords().CountItems(), 12);
    EXPECT_EQ(PragmaKeywords().CountItems(), 83);
    EXPECT_EQ(PragmaKeywords().Capacity(), 91);
    EXPECT_EQ(JavaKeywords().CountItems(), 60);
    for (const KeywordTable* table : {&CKeywords(), &DirectiveKeywords(), &PragmaKeywords(), &JavaKeywords()}) {
        // Strictly less, so a repeated word fails as well as a misplaced one.
        for (int32 i = 1; i < table->CountItems(); ++i)
            EXPECT_LT(CompareText(table->ItemAt(i - 1).name, table->ItemAt(i).name), 0);
    }
    uint8 flags = 0;
    EXPECT_TRUE(DirectiveKeywords().Find("include", &flags));
    EXPECT_EQ(flags, KEYWORD_INCLUDE);
    EXPECT_TRUE(PragmaKeywords().Find("ignore_oldsytle", &flags));
    EXPECT_EQ(flags, KEYWORD_TAKES_ON_OFF);
    EXPECT_TRUE(PragmaKeywords().Find("lib_export", &flags));
    EXPECT_EQ(flags, KEYWORD_TAKES_LIST);
    EXPECT_FALSE(CKeywords().Find("If"));
    // A requested capacity of 0 still gives room for 10. Of the five words added, the second a and
    // the second b are dropped, which leaves three.
    KeywordTable small(0);
    EXPECT_EQ(small.Capacity(), 10);
    small.AddWords("b a c a b", 3);
    EXPECT_EQ(small.CountItems(), 3);
    EXPECT_STREQ(small.ItemAt(0).name, "a");
}

TEST(VSyntaxStyler, TokenKinds)
{
    // The escaped quote must not end the string, so "ing" still belongs to it. Keywords match by
    // case, which leaves "If" plain, and elif, a directive word, is plain without a # before it.
    Styled s("int x = 1; // note\n/* block */ char* p = \"str\\\"ing\";\nIf elif if;\n");
    EXPECT_EQ(s.KindAt("int"), TOKEN_KEYWORD);
    EXPECT_EQ(s.KindAt("x ="), TOKEN_PLAIN);
    EXPECT_EQ(s.KindAt("// note"), TOKEN_LINE_COMMENT);
    EXPECT_EQ(s.KindAt("note"), TOKEN_LINE_COMMENT);
    EXPECT_EQ(s.KindAt("/* block */", 5), TOKEN_BLOCK_COMMENT);
    EXPECT_EQ(s.KindAt("char"), TOKEN_KEYWORD);
    EXPECT_EQ(s.KindAt("ing\""), TOKEN_STRING);
    EXPECT_EQ(s.KindAt("If"), TOKEN_PLAIN);
    EXPECT_EQ(s.KindAt("elif"), TOKEN_PLAIN);
    EXPECT_EQ(s.KindAt("if;"), TOKEN_KEYWORD);
    // Colours follow the kinds.
    EXPECT_EQ(s.view.StyleAt(int32(std::string(s.view.Text()).find("note"))).color.red, 255);
}

TEST(VSyntaxStyler, LongIdentifiersStayPlain)
{
    // Makes a 30-character word that begins with "if": the keyword at its start must not be
    // coloured on its own.
    std::string longName(30, 'i');
    longName.replace(0, 2, "if");
    Styled s(longName + " if");
    EXPECT_EQ(s.KindAt(longName), TOKEN_PLAIN);
    EXPECT_EQ(s.KindAt(" if", 1), TOKEN_KEYWORD);
}

TEST(VSyntaxStyler, Directives)
{
    Styled once("#pragma once\nint a;\n");
    auto runs = once.Runs();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(0, int32(TOKEN_DIRECTIVE)));
    EXPECT_NE(runs[1].first, 5);   // "pragma once" is one run, not cut after pragma
    EXPECT_EQ(once.KindAt("once"), TOKEN_DIRECTIVE);

    Styled off("#pragma warn_unusedvar off\n");
    EXPECT_EQ(off.KindAt("off"), TOKEN_DIRECTIVE);
    Styled mark("#pragma mark Title here\n");
    EXPECT_EQ(mark.KindAt("mark"), TOKEN_DIRECTIVE);
    EXPECT_NE(mark.KindAt("Title"), TOKEN_DIRECTIVE);

    Styled include("#include <stdio.h>\nint x;\n");
    EXPECT_EQ(include.KindAt("include"), TOKEN_DIRECTIVE);
    // The include-name kind starts with the blank after the directive word and runs through the
    // closing bracket. It stops there: the next line is code again.
    EXPECT_EQ(include.KindAt(" <stdio"), TOKEN_INCLUDE_NAME);
    EXPECT_EQ(include.KindAt("stdio.h>", 7), TOKEN_INCLUDE_NAME);
    EXPECT_EQ(include.KindAt("int"), TOKEN_KEYWORD);
    // Include names take the text style.
    EXPECT_EQ(include.view.StyleAt(10).color.blue, 0);
}

TEST(VSyntaxStyler, StringsAndQuotes)
{
    // A string runs on over a line end. The double quote between single quotes must not open
    // another one, or "d;" would be coloured as a string.
    Styled s("a = \"one\ntwo\"; c = '\"'; d;");
    EXPECT_EQ(s.KindAt("two"), TOKEN_STRING);
    EXPECT_EQ(s.KindAt("'\"'", 1), TOKEN_PLAIN);
    EXPECT_EQ(s.KindAt("d;"), TOKEN_PLAIN);
}

TEST(VSyntaxStyler, OpenCommentColoursTheRestAndClosingRestyles)
{
    Styled s("int a; /* open\nint b;\nint c;\n");
    EXPECT_EQ(s.KindAt("int c"), TOKEN_BLOCK_COMMENT);
    std::string text = s.view.Text();
    // Adding 6 puts the caret right after "int b;". The slash completes the closing mark, and the
    // kinds then change far beyond the typed byte, down to the last line.
    int32 at = int32(text.find("int b;") + 6);
    s.view.Select(at, at);
    s.view.KeyDown("*", 1);
    s.view.KeyDown("/", 1);
    EXPECT_EQ(s.KindAt("int c"), TOKEN_KEYWORD);
    EXPECT_EQ(s.KindAt("int b"), TOKEN_BLOCK_COMMENT);
}

TEST(VSyntaxStyler, TypingInsideClosedCommentRedrawsOnlyThatLetter)
{
    Styled s("/* a long comment */ int x;\n");
    s.view.Select(5, 5);
    s.view.KeyDown("z", 1);
    EXPECT_EQ(s.KindAt("z"), TOKEN_BLOCK_COMMENT);
    EXPECT_EQ(s.KindAt("int"), TOKEN_KEYWORD);
}

// Typed key by key into an empty text, as into a new window: every token
// ends up as a full restyle makes it, the code after a closed comment too.
TEST(VSyntaxStyler, TypingIntoAnEmptyTextStylesAsAFullRestyle)
{
    const char* const texts[] = {
        "/* comment */\nint main(void)\n",
        "/* a */ int b;",
        "/* a */x = 1;",
        "// line\nint c;\n",
        "\"text\" int d;",
        "#include <stdio.h>\nint e;",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Styled typed("");
        for (const char* c = text; *c != '\0'; ++c)
            typed.view.KeyDown(c, 1);
        // Offsets can be compared only while both views hold the same text, so a key that inserted
        // anything extra ends the test here.
        ASSERT_EQ(typed.view.Text(), std::string(text));
        Styled full(text);
        for (int32 i = 0; i < full.view.TextLength(); ++i) {
            if (text[i] == ' ' || text[i] == '\n')
                continue;
            int32 a = typed.view.StyleAt(i).tag, b = full.view.StyleAt(i).tag;
            EXPECT_EQ(a == 0 ? 1 : a, b == 0 ? 1 : b) << "offset " << i;
        }
    }
}

// A keystroke in a long text without a token scans the lines about it,
// not the rest of the text; what it types is still styled (a keyword made
// at the top, a comment opened that runs to the end).
TEST(VSyntaxStyler, TypingInALongPlainTextScansItsLineOnly)
{
    // 20000 lines of 27 bytes make 540000 bytes, so a limit of 1000 scanned bytes tells a local
    // scan from one of the whole text.
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += "lorem ipsum dolor sit amet\n";
    Styled s(text);
    s.view.Select(0, 0);
    s.view.KeyDown("x", 1);
    EXPECT_LT(s.view.Styler().ScannedLength(), 1000);
    s.view.Select(100, 100);
    s.view.KeyDown("\n", 1);
    EXPECT_LT(s.view.Styler().ScannedLength(), 1000);
    s.view.Select(0, 0);
    s.view.KeyDown("int ", 4);
    EXPECT_EQ(s.KindAt("int"), TOKEN_KEYWORD);
    EXPECT_LT(s.view.Styler().ScannedLength(), 1000);
    s.view.Select(40, 40);
    s.view.KeyDown("/", 1);
    s.view.KeyDown("*", 1);
    // Third byte from the end: an opened comment has to colour everything after it, so this step
    // sets no limit on the scanned length.
    EXPECT_EQ(s.view.StyleAt(s.view.TextLength() - 3).tag, TOKEN_BLOCK_COMMENT);
}

TEST(VSyntaxStyler, JavaUsesItsOwnKeywords)
{
    Styled s("public class A extends B { boolean f; int sizeof; }\n", kJavaFileKind);
    EXPECT_EQ(s.KindAt("extends"), TOKEN_KEYWORD);
    EXPECT_EQ(s.KindAt("boolean"), TOKEN_KEYWORD);
    EXPECT_EQ(s.KindAt("sizeof"), TOKEN_PLAIN);
    Styled hash("#define X 1\nint y;\n", kJavaFileKind);
    EXPECT_NE(hash.KindAt("define"), TOKEN_DIRECTIVE);
}

// ---- Against Pygments on real files ----

struct Span {
    int32 offset, length;
    std::string cls;
};

std::vector<Span> PygmentsSpans(const std::string& lexer, const std::string& path)
{
    // Error output is merged in: a message that does not start with two numbers stops the reading
    // loop below, and with no spans read the caller fails.
    std::string out = editortest::RunCommand(
        "/usr/bin/python3 " TEST_DATA_DIR "/pygments_spans.py " + lexer + " " + path + " 2>&1");
    std::vector<Span> spans;
    std::istringstream lines(out);
    Span s;
    while (lines >> s.offset >> s.length >> s.cls)
        spans.push_back(s);
    return spans;
}

// Bytes on preprocessor lines (with their continuations) are left out: the
// styler colours only the directive word, Pygments the whole line. So are
// the lines between "#if 0" and its "#endif", which Pygments shows as a
// comment and the styler as code.
std::vector<bool> PreprocessorBytes(const std::string& text)
{
    std::vector<bool> skip(text.size(), false);
    size_t i = 0;
    while (i < text.size()) {
        size_t lineEnd = text.find('\n', i);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        size_t first = text.find_first_not_of(" \t", i);
        bool directive = first < lineEnd && text[first] == '#';
        // Marks everything up to the "#endif" and resumes there, so the next round marks that line
        // as an ordinary directive. If none follows, the "#if 0" line is handled like any other
        // directive.
        if (directive && text.compare(first, 5, "#if 0") == 0) {
            size_t close = text.find("#endif", lineEnd);
            if (close != std::string::npos) {
                for (size_t k = i; k < close; ++k)
                    skip[k] = true;
                i = close;
                continue;
            }
        }
        while (directive) {
            for (size_t k = i; k < lineEnd; ++k)
                skip[k] = true;
            // A trailing backslash carries the directive on. For "#define A \" followed by a line
            // "1", the first round marks the first line and moves i to the second; the next round
            // marks that one and, finding no backslash, leaves the loop.
            if (lineEnd > i && text[lineEnd - 1] == '\\' && lineEnd < text.size()) {
                i = lineEnd + 1;
                lineEnd = text.find('\n', i);
                if (lineEnd == std::string::npos)
                    lineEnd = text.size();
                continue;
            }
            break;
        }
        i = lineEnd + 1;
    }
    return skip;
}

// Checks byte by byte that the styler's kinds fit the class Pygments gives each span. It returns
// void because fatal assertions need that; such a failure ends only this call, so a caller's loop
// goes on to its next file.
void CompareWithPygments(const std::string& path, const std::string& lexer, int32 fileKind)
{
    SCOPED_TRACE(path);
    std::string text = editortest::ReadFile(path);
    ASSERT_FALSE(text.empty());
    std::vector<Span> spans = PygmentsSpans(lexer, path);
    ASSERT_FALSE(spans.empty()) << "pygments gave nothing: install python3-pygments";
    Styled styled(text, fileKind);
    std::vector<int32> kinds = Kinds(styled.view);
    std::vector<bool> skip = PreprocessorBytes(text);
    const KeywordTable& keywords = fileKind == kJavaFileKind ? JavaKeywords() : CKeywords();
    int mismatches = 0;
    int checked = 0;
    for (const Span& span : spans) {
        bool skipped = false;
        // One marked byte is enough to leave out the whole span.
        for (int32 k = span.offset; k < span.offset + span.length; ++k)
            skipped = skipped || skip[size_t(k)];
        if (skipped || span.cls == "preproc" || span.cls == "other")
            continue;
        for (int32 k = span.offset; k < span.offset + span.length; ++k) {
            unsigned char c = text[size_t(k)];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                continue;
            int32 ours = kinds[size_t(k)];
            bool ok;
            if (span.cls == "comment") {
                ok = ours == TOKEN_BLOCK_COMMENT || ours == TOKEN_LINE_COMMENT;
            } else if (span.cls == "string") {
                ok = ours == TOKEN_STRING;
            } else {
                // For code, the expected kind comes from the styler's own table and not from the
                // Pygments class: the whole span must be a listed word shorter than 30 characters
                // to count as a keyword. Anything else must be plain.
                std::string word = text.substr(size_t(span.offset), size_t(span.length));
                bool keyword = word.size() < 30 && keywords.Find(word.c_str());
                ok = keyword ? ours == TOKEN_KEYWORD : (ours == TOKEN_PLAIN || ours == TOKEN_START);
            }
            ++checked;
            // Each mismatching byte is counted, but only the first five are reported, so one
            // wrongly coloured comment cannot flood the output.
            if (!ok && mismatches++ < 5) {
                ADD_FAILURE() << "offset " << k << " class " << span.cls << " ours " << ours << " near «"
                              << text.substr(size_t(std::max(0, k - 20)), 40) << "»";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 100);
}

// Paths are copied into strings before globfree releases them. No match gives an empty list, which
// the callers turn into a failure.
std::vector<std::string> Glob(const char* pattern)
{
    std::vector<std::string> paths;
    glob_t g;
    if (glob(pattern, 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i)
            paths.push_back(g.gl_pathv[i]);
    }
    globfree(&g);
    return paths;
}

TEST(VSyntaxStylerPygments, RealCFiles)
{
    REQUIRE_PEER("/usr/bin/python3", "python3-pygments");
    auto files = Glob("/usr/share/doc/zlib1g-dev/examples/*.c");
    ASSERT_FALSE(files.empty()) << "zlib's examples are missing: install zlib1g-dev";
    for (const std::string& path : files)
        CompareWithPygments(path, "c", 2);
    CompareWithPygments("/usr/include/zlib.h", "c", 1);
}

TEST(VSyntaxStylerPygments, RealCppFiles)
{
    REQUIRE_PEER("/usr/bin/python3", "python3-pygments");
    auto files = Glob("/usr/include/gtest/gtest-*.h");
    ASSERT_FALSE(files.empty()) << "GoogleTest's headers are missing: install libgtest-dev";
    for (const std::string& path : files)
        CompareWithPygments(path, "cpp", 3);
}

TEST(VSyntaxStylerPygments, JavaFile)
{
    REQUIRE_PEER("/usr/bin/python3", "python3-pygments");
    CompareWithPygments(TEST_DATA_DIR "/Sample.java", "java", kJavaFileKind);
}

TEST(VSyntaxStylerEdits, TypingGivesTheSameKindsAsAFullRestyle)
{
    std::string text = editortest::ReadFile("/usr/include/zlib.h");
    ASSERT_FALSE(text.empty()) << "install zlib1g-dev";
    text = text.substr(0, 20000);
    Styled styled(text, 2);
    // A fixed seed repeats the same edits on each run, so a failure can be reproduced.
    std::mt19937 rng(99);
    const char* pieces[] = {"a", " ", "\n", "/", "*", "\"", "x", "if", "int "};
    for (int step = 0; step < 300; ++step) {
        // The modulus needs a non-empty text: 300 steps that each remove at most one character
        // cannot use up 20000 bytes.
        int32 at = int32(rng() % uint32(styled.view.TextLength()));
        styled.view.Select(at, at);
        if (rng() % 3 == 0) {
            styled.view.DeleteCharacterLeft();
        } else {
            // The 9 is the number of pieces and must change with the array.
            const char* piece = pieces[rng() % 9];
            styled.view.KeyDown(piece, int32(strlen(piece)));
        }
    }
    std::vector<int32> incremental = Kinds(styled.view);
    std::string now = styled.view.Text();
    Styled fresh(now, 2);
    std::vector<int32> full = Kinds(fresh.view);
    int mismatches = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        // Blanks between tokens show no colour and may keep either style.
        if (now[i] == ' ' || now[i] == '\t' || now[i] == '\n')
            continue;
        // Kinds 0 and 1 are both plain text.
        int32 a = incremental[i] == 0 ? 1 : incremental[i];
        int32 b = full[i] == 0 ? 1 : full[i];
        if (a != b && mismatches++ < 5)
            ADD_FAILURE() << "offset " << i << " incremental " << a << " full " << b << " near «"
                          << now.substr(i > 20 ? i - 20 : 0, 40) << "»";
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
