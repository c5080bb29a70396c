// The message window's items and list without a display: the texts the
// records compose (quoted source lines, underlines, CR LF offsets), their
// heights, and the list's filters, clears and copies.

#include "VMessageItem.h"
#include "VMessageView.h"

#include "Font.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// A folder of this process's own (made when a test first asks, inside the
// test's root).
std::string TempFolder()
{
    // The static's initialiser runs once per process, so every test here shares one folder. File
    // names are therefore shared too: a second write to "main.c" replaces the first.
    static const std::string folder = [] {
        std::string pattern = verdan_test::root_path() + "/message-items-XXXXXX";
        // mkdtemp fills in the X's inside pattern's own buffer and returns a pointer to it, so the
        // name has to be copied into a new string before pattern goes away.
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

std::string WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = TempFolder() + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the path is handed out. Binary mode keeps the CR LF pairs as given, and trunc lets a
    // test rewrite a file under the same name.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// Builds a located record. The line is counted from 1 and the offset from 0, from the start of the
// file. Callers that want a text-only record clear hasLocation afterwards.
ErrorRec Record(const std::string& path, int32 line, int32 offset, int16 length, const char* text,
    bool warning = false, const char* tokenText = "")
{
    ErrorRec record;
    // The copies below rely on this zeroing: strncpy is held one byte short of each array, and the
    // zero left in the last byte ends a text that fills it.
    std::memset(&record, 0, sizeof record);
    record.pathLength = uint8(path.size());
    // The path is kept as counted bytes, with its length in pathLength, so readers should go by
    // the length and not look for a terminator.
    std::memcpy(record.path, path.data(), path.size());
    record.line = line;
    record.tokenOffset = offset;
    record.tokenLength = length;
    std::strncpy(record.tokenText, tokenText, sizeof record.tokenText - 1);
    record.tokenTextLength = int16(std::strlen(tokenText));
    record.hasLocation = 1;
    record.warning = warning ? 1 : 0;
    std::strncpy(record.text, text, sizeof record.text - 1);
    return record;
}

const char kSource[] = "int main()\n{\n\treturn missing;\n}\n";

// One record and what its item should give. The fields up to text, and warning, are the input; the
// rest is expected. The record's line counts from 1, while underlineLine and underlineColumn count
// from 0 within the composed text.
struct TextCase {
    const char* name;
    const char* file;      // "lf", "crlf", "missing", or "" for a text-only record
    int32 line;
    int32 offset;
    int16 length;
    const char* text;
    bool warning;
    std::string expected;
    int32 lineCount;
    bool hasFile;
    int32 underlineLine;   // -1: no underline
    int32 underlineColumn;
    // The offset the item's token should hold, which differs from the input offset only where CR
    // LF pairs come before it.
    int32 tokenOffset;
};

class MessageItemTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(MessageItemTextTest, ComposesTheDisplayText)
{
    const TextCase& c = GetParam();
    const std::string name = c.file;
    std::string path;
    if (name == "lf")
        path = WriteFile("main.c", kSource);
    else if (name == "crlf")
        path = WriteFile("dos.c", "int a;\r\nint b;\r\nint c = a_long_undefined_name_here;\r\n");
    else if (name == "missing")
        path = TempFolder() + "/gone/absent.c";
    // A new cache for each case, so no source text read for an earlier case can be quoted in this
    // one.
    VMessageSourceCache sources;
    ErrorRec record = Record(path, c.line, c.offset, c.length, c.text, c.warning);
    // Record() marks each record as located; an empty path stands for a text-only one, so the mark
    // is taken back here.
    if (path.empty())
        record.hasLocation = 0;
    auto item = VMessageItem::FromErrorRec(record, &sources);
    EXPECT_EQ(std::string(item->Text().String()), c.expected);
    EXPECT_EQ(item->LineCount(), c.lineCount);
    EXPECT_EQ(item->HasFile(), c.hasFile);
    EXPECT_EQ(item->Underlined(), c.underlineLine >= 0);
    // Cases without an underline carry 0 as a filler column, which is not compared.
    if (c.underlineLine >= 0) {
        EXPECT_EQ(item->UnderlineLine(), c.underlineLine);
        EXPECT_EQ(item->UnderlineColumn(), c.underlineColumn);
    }
    if (!path.empty()) {
        EXPECT_EQ(item->Token().offset, c.tokenOffset);
    }
    EXPECT_EQ(item->GetKind(), c.warning ? VMessageItem::Kind::Warning : VMessageItem::Kind::Error);
}

std::vector<TextCase> TextCases()
{
    const char* lf = "lf";
    const char* crlf = "crlf";
    const char* missing = "missing";
    // "missing" starts at 21 in the LF file, on line 3 after a tab.
    return {
        {"LocatedError", lf, 3, 21, 7, "'missing' undeclared", false,
            "Error   : 'missing' undeclared\nmain.c line 3    return missing;", 2, true, 1, 24, 21},
        {"LocatedWarning", lf, 3, 21, 7, "unused value", true,
            "Warning : unused value\nmain.c line 3    return missing;", 2, true, 1, 24, 21},
        // The tool counts each CR LF as two bytes: line 3, offset 40 opens at 38.
        {"CrLfOffsetIsLowered", crlf, 3, 40, 14, "undeclared", false,
            "Error   : undeclared\ndos.c line 3   int c = a_long_undefined_name_here;", 2, true, 1, 15 + 24, 38},
        {"TrailingLineFeedsAreDropped", lf, 1, 0, 3, "first\nsecond\n\n", false,
            "Error   : first\nsecond\nmain.c line 1   int main()", 3, true, 2, 16, 0},
        {"AnOffsetOnALineEndQuotesThatLine", lf, 1, 10, 1, "at the end", false,
            "Error   : at the end\nmain.c line 1   int main()", 2, true, 1, 16 + 9, 10},
        {"AnOffsetBeyondTheFileQuotesNothing", lf, 9, 5000, 1, "far", false,
            "Error   : far\nmain.c line 9", 2, true, -1, 0, 5000},
        {"AnUnknownFileKeepsItsName", missing, 4, 2, 1, "lost", false, "Error   : lost\nabsent.c line 4", 2, false,
            -1, 0, 2},
        {"CarriageReturnsAndTabsInTheText", lf, 2, 11, 1, "a\rb\tc", false,
            "Error   : a\nb c\nmain.c line 2   {", 3, true, 2, 16, 11},
        {"TextOnlyError", "", 0, 0, 0, "no place\n", false, "Error   : no place", 1, false, -1, 0, 0},
        {"TextOnlyWarning", "", 0, 0, 0, "two\nlines", true, "Warning   : two\nlines", 2, false, -1, 0, 0},
    };
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Records, MessageItemTextTest, testing::ValuesIn(TextCases()),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(MessageItem, AnEmptyTokenTextIsTakenFromTheFile)
{
    const std::string path = WriteFile("token.c", kSource);
    VMessageSourceCache sources;
    auto item = VMessageItem::FromErrorRec(Record(path, 3, 21, 7, "x"), &sources);
    EXPECT_STREQ(item->Token().text, "missing");
    EXPECT_EQ(item->Token().shortLength, 7);
    EXPECT_EQ(item->Token().textOffset, 0);
    EXPECT_EQ(item->Token().line, 2);
    EXPECT_EQ(item->Line(), 2);

    // A given token text stays.
    auto given = VMessageItem::FromErrorRec(Record(path, 3, 21, 7, "x", false, "miss"), &sources);
    EXPECT_STREQ(given->Token().text, "miss");
}

// All three items share one cache, and the order matters: the file is rewritten after the first
// item has caused it to be read, and EndBatch comes only after the second has shown that the old
// text is still quoted.
TEST(MessageItem, TheCacheRereadsAChangedFile)
{
    const std::string path = WriteFile("changing.c", "old line\n");
    VMessageSourceCache sources;
    auto first = VMessageItem::FromErrorRec(Record(path, 1, 0, 3, "m"), &sources);
    EXPECT_EQ(std::string(first->Text().String()), "Error   : m\nchanging.c line 1   old line");
    WriteFile("changing.c", "a new first line\n");
    // Within a batch the file is looked at once; the next batch sees it anew.
    auto same = VMessageItem::FromErrorRec(Record(path, 1, 0, 1, "m"), &sources);
    EXPECT_EQ(std::string(same->Text().String()), "Error   : m\nchanging.c line 1   old line");
    sources.EndBatch();
    auto second = VMessageItem::FromErrorRec(Record(path, 1, 0, 1, "m"), &sources);
    EXPECT_EQ(std::string(second->Text().String()), "Error   : m\nchanging.c line 1   a new first line");
}

TEST(MessageItem, PlugInRecordsBecomeToolRecords)
{
    PlugInErrorRec plugIn{};
    plugIn.line = 7;
    plugIn.tokenOffset = 12;
    plugIn.tokenLength = 3;
    std::strcpy(plugIn.tokenText, "abc");
    plugIn.tokenTextLength = 3;
    plugIn.carried[0] = 5;
    plugIn.carried[1] = -6;
    plugIn.warning = 1;
    std::strcpy(plugIn.path, "/src/x.c");
    std::strcpy(plugIn.text, "from the builder");
    ErrorRec record;
    // Nothing is put in record beforehand, so the values checked below come from the conversion,
    // including hasLocation, which this test does not set on the plug-in record.
    VMessageItem::ErrorRecFromPlugIn(plugIn, &record);
    EXPECT_EQ(record.hasLocation, 1);
    EXPECT_EQ(record.warning, 1);
    EXPECT_EQ(record.line, 7);
    EXPECT_EQ(record.tokenOffset, 12);
    EXPECT_EQ(record.tokenLength, 3);
    EXPECT_EQ(record.tokenTextLength, 3);
    EXPECT_EQ(record.carried[0], 5);
    EXPECT_EQ(record.carried[1], -6);
    EXPECT_EQ(std::string(record.path, record.pathLength), "/src/x.c");
    EXPECT_STREQ(record.text, "from the builder");
}

// Information records count lines from 0, so 41 is shown as 42. The same info is changed and used
// again for all three items, so what one step sets is still there in the next.
TEST(MessageItem, InformationAndDefinitionTexts)
{
    InfoStruct info{};
    info.line = 41;
    std::strcpy(info.title, "list.c");
    std::strcpy(info.text, "\tfound here");
    info.token.offset = 99;
    auto item = VMessageItem::FromInfo(info, nullptr, false);
    // Four spaces: three of indent, and one for the tab that opens the text.
    EXPECT_EQ(std::string(item->Text().String()), "list.c line 42\n    found here");
    EXPECT_EQ(item->LineCount(), 2);
    EXPECT_FALSE(item->HasFile());
    EXPECT_EQ(std::string(item->Title().String()), "list.c");
    EXPECT_TRUE(item->HasToken());
    EXPECT_EQ(item->Token().offset, 99);

    // The file is created first so that a ref to it can be had. Passing that ref is what makes
    // HasFile true; the item before, with the same title but no ref, has none.
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(WriteFile("list.c", "x\n").c_str(), &ref), Y_OK);
    std::strcpy(info.text, "Foo::Bar");
    auto definition = VMessageItem::FromInfo(info, &ref, true);
    EXPECT_EQ(std::string(definition->Text().String()), "Multiple Definitions in Foo::Bar\n   list.c line 42\n   ");
    // The text ends with a line feed and three spaces, but that blank tail does not count as a
    // line.
    EXPECT_EQ(definition->LineCount(), 2);
    EXPECT_TRUE(definition->HasFile());

    info.textOnly = 1;
    std::strcpy(info.text, "plain note");
    auto note = VMessageItem::FromInfo(info, nullptr, false);
    EXPECT_EQ(std::string(note->Text().String()), "plain note");
    EXPECT_EQ(note->Line(), -1);
    EXPECT_FALSE(note->HasToken());
}

struct HeightCase {
    int32 lines;
    font_height metrics;
    float height;
};

// The height is the lines times the sum of the three metrics, plus 3: two lines of 9 + 2 + 1 give
// 24 + 3 = 27. A result below 16 becomes 19, so one line of 12 gives 19 and not 15, while one line
// of 14 stays at 17.
TEST(MessageItem, HeightsFollowTheFontAndNeverGoBelowTheIcon)
{
    const HeightCase cases[] = {
        {1, {9, 2, 1}, 19},     // 12 + 3 is below 16
        {1, {10, 3, 1}, 17},
        {2, {9, 2, 1}, 27},
        {3, {11, 3, 0}, 45},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.lines);
        // Line feeds go only between the lines, as trailing ones are dropped from an item's text
        // and would not add to its line count.
        std::string text = "x";
        for (int32 i = 1; i < c.lines; i++)
            text += "\nx";
        auto item = VMessageItem::TextOnly(false, text.c_str());
        ASSERT_EQ(item->LineCount(), c.lines);
        EXPECT_EQ(item->Height(c.metrics), c.height);
    }
}

// The list's kinds, counts, clears and copies.
class MessageViewTest : public testing::Test {
protected:
    // The kinds are interleaved, with the two errors at the ends, so the filter tests also show
    // that the remaining items keep their order.
    void SetUp() override
    {
        fView = std::make_unique<VMessageView>(YRect(0, 0, 300, 200));
        fView->AddItem(VMessageItem::TextOnly(false, "e1"));
        fView->AddItem(VMessageItem::TextOnly(true, "w1"));
        InfoStruct info{};
        info.textOnly = 1;
        std::strcpy(info.text, "i1");
        fView->AddItem(VMessageItem::FromInfo(info, nullptr, false));
        fView->AddItem(VMessageItem::TextOnly(false, "e2"));
    }
    // CopyText gives the shown items only, joined by line feeds with none at the end, so it serves
    // as a view of what the filter lets through.
    std::string Shown() const { return fView->CopyText(); }

    std::unique_ptr<VMessageView> fView;
};

TEST_F(MessageViewTest, NewItemsShowWhateverTheKind)
{
    EXPECT_EQ(Shown(), "Error   : e1\nWarning   : w1\ni1\nError   : e2");
    EXPECT_EQ(fView->CountErrors(), 2);
    EXPECT_EQ(fView->CountWarnings(), 1);
    EXPECT_EQ(fView->CountInfos(), 1);
}

// Each ShowKind replaces the filter before it and does not add to it: after errors and warnings,
// asking for errors alone drops w1. The last call brings all three back in their first order.
TEST_F(MessageViewTest, ShowingAKindFiltersAndKeepsTheCounts)
{
    fView->ShowKind(kErrorsAndWarnings);
    EXPECT_EQ(Shown(), "Error   : e1\nWarning   : w1\nError   : e2");
    fView->ShowKind(kErrorMessages);
    EXPECT_EQ(Shown(), "Error   : e1\nError   : e2");
    EXPECT_EQ(fView->CountWarnings(), 1);
    fView->ShowKind(kWarningMessages);
    EXPECT_EQ(Shown(), "Warning   : w1");
    fView->ShowKind(kInfoMessages);
    EXPECT_EQ(Shown(), "i1");
    fView->ShowKind(kErrorsAndWarnings);
    EXPECT_EQ(Shown(), "Error   : e1\nWarning   : w1\nError   : e2");
}

TEST_F(MessageViewTest, ClearsAndHidesTakeTheirKindsOnly)
{
    fView->HideKind(kInfoMessages);
    EXPECT_EQ(Shown(), "Error   : e1\nWarning   : w1\nError   : e2");
    EXPECT_EQ(fView->CountInfos(), 1);
    fView->ShowKind(kInfoMessages);
    EXPECT_EQ(Shown(), "i1");   // hidden, not deleted

    // Only i1 is shown at this point, so this also checks that DeleteKind reaches items the filter
    // hides.
    fView->DeleteKind(kErrorsAndWarnings);
    EXPECT_EQ(fView->CountErrors(), 0);
    EXPECT_EQ(fView->CountWarnings(), 0);
    EXPECT_EQ(fView->CountInfos(), 1);
    EXPECT_EQ(fView->Items().size(), 1u);
    fView->ShowKind(kErrorsAndWarnings);
    EXPECT_EQ(Shown(), "");

    // The filter now hides i1, the one item left, and it is deleted all the same.
    fView->DeleteKind(kAllMessages);
    EXPECT_EQ(fView->CountInfos(), 0);
    EXPECT_TRUE(fView->Items().empty());
}

}  // namespace
