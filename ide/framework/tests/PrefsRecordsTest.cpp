#include "PrefsRecords.h"

#include <cstring>
#include <gtest/gtest.h>

template <typename Record>
static void Bytes(const Record& record, uint8* out)
{
    std::memcpy(out, &record, sizeof record);
}

TEST(PrefsRecords, TypeCodeSpellsZQPrInMemory)
{
    char bytes[4];
    std::memcpy(bytes, &kPrefsType, 4);
    EXPECT_EQ(std::memcmp(bytes, "ZQPr", 4), 0);
    std::memcpy(bytes, &kWindowPrefsType, 4);
    EXPECT_EQ(std::memcmp(bytes, "pref", 4), 0);
}

TEST(PrefsRecords, FontSizeTwelveIsStoredAs41400000)
{
    FontPrefs prefs;
    DefaultFontPrefs(&prefs);
    FontPrefs stored = prefs;
    stored.SwapHostToBig();
    uint8 bytes[sizeof stored];
    Bytes(stored, bytes);
    const uint8 expected[] = {0, 0, 0, 7, 0x41, 0x40, 0, 0, 0, 0, 0, 4, 1};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
    stored.SwapBigToHost();
    EXPECT_EQ(std::memcmp(&stored, &prefs, sizeof prefs), 0);
}

TEST(PrefsRecords, TargetRowFlagsAreSixteenBitBigEndian)
{
    TargetPrefs prefs;
    TargetRec rows[kFactoryTargetRowCount];
    DefaultTargetPrefs(&prefs, rows);
    TargetRec row = rows[25];   // "rsrc", postlink, has resources
    EXPECT_EQ(row.stage, kPostLinkStage);
    row.SwapHostToBig();
    uint8 bytes[sizeof row];
    Bytes(row, bytes);
    EXPECT_EQ(bytes[1], 4);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4), "rsrc");
}

TEST(PrefsRecords, ColoursAreStoredByteForByte)
{
    AppEditorPrefs prefs;
    DefaultAppEditorPrefs(&prefs);
    prefs.SwapHostToBig();
    uint8 bytes[sizeof prefs];
    Bytes(prefs, bytes);
    const uint8 white[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes + 4, white, 4), 0);
    EXPECT_EQ(bytes[8], 216);
    EXPECT_EQ(bytes[15], 10);   // flashing delay, big-endian
    SyntaxPrefs syntax;
    DefaultSyntaxPrefs(&syntax);
    EXPECT_EQ(syntax.styles[1].color.red, 255);
    EXPECT_EQ(syntax.styles[3].color.green, 144);
    syntax.SwapHostToBig();
    uint8 style[sizeof(SyntaxStyle)];
    Bytes(syntax.styles[2], style);
    EXPECT_EQ(style[0], 0x41);
    EXPECT_EQ(style[6], 255);   // keywords blue
}

TEST(PrefsRecords, FactoryTargetRowsBuildCAndCPlusPlus)
{
    TargetPrefs prefs;
    TargetRec rows[kFactoryTargetRowCount];
    DefaultTargetPrefs(&prefs, rows);
    EXPECT_EQ(prefs.rowCount, 26);
    EXPECT_STREQ(prefs.linkerName, "zqldx86");
    EXPECT_STREQ(rows[5].extension, "c");
    EXPECT_STREQ(rows[5].toolName, "zqccx86");
    EXPECT_EQ(rows[5].stage, kCompileStage);
    EXPECT_STREQ(rows[11].extension, "cpp");
    EXPECT_EQ(std::memcmp(&rows[7], &rows[9], sizeof rows[7]), 0);
    EXPECT_STREQ(rows[18].extension, "pch");
    EXPECT_EQ(rows[18].stage, kPrecompileStage);
}

TEST(PrefsRecords, UpgradeRenamesTheOldToolNames)
{
    TargetPrefs prefs;
    TargetRec rows[2] = {};
    DefaultTargetPrefs(&prefs);
    prefs.version = 6;
    prefs.rowCount = 2;
    std::strcpy(prefs.linkerName, "zqld");
    std::strcpy(rows[0].toolName, "zqcc");
    std::strcpy(rows[1].toolName, "zqccx86");
    UpgradeTargetPrefs(&prefs, rows);
    EXPECT_EQ(prefs.version, 7);
    EXPECT_STREQ(prefs.linkerName, "zqldppc");
    EXPECT_STREQ(rows[0].toolName, "zqccppc");
    EXPECT_STREQ(rows[1].toolName, "zqccx86");
}

TEST(PrefsRecords, FactoryValuesFillEveryByte)
{
    ProjectNamePrefs name;
    std::memset(&name, 0xAA, sizeof name);
    DefaultProjectNamePrefs(&name);
    EXPECT_STREQ(name.applicationName, "Application");
    EXPECT_EQ(name.creator, uint32('????'));
    EXPECT_EQ(name.reserved[0], 0);
    EXPECT_EQ(name.mimeType[63], 0);
    ProcessorPrefs processor;
    std::memset(&processor, 0xAA, sizeof processor);
    DefaultProcessorPrefs(&processor);
    const uint8 expected[28] = {7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&processor, expected, 28), 0);
    LinkerPrefs linker;
    DefaultLinkerPrefs(&linker);
    EXPECT_STREQ(linker.mainEntry, "__start");
    processor.SwapBigToHost();
    EXPECT_EQ(processor.version, 7 << 24);
    BuildExtrasPrefs extras;
    DefaultBuildExtrasPrefs(&extras);
    EXPECT_EQ(extras.concurrentCompiles, 1);
    AccessPathsPrefs paths;
    DefaultAccessPathsPrefs(&paths);
    EXPECT_EQ(paths.version, 6);
}

#include "PrefsMessages.h"

TEST(PrefsRecords, StoredTargetOfVersionFourGivesTheFactoryRows)
{
    TargetPrefs prefs;
    DefaultTargetPrefs(&prefs);
    prefs.version = 4;
    prefs.rowCount = 1;
    TargetRec row{};
    std::strcpy(row.extension, "zz");
    YMessage message;
    WriteTargetRecord(&message, prefs, {row});
    std::vector<TargetRec> rows;
    TargetPrefs read;
    ReadTargetRecord(message, &read, &rows);
    EXPECT_EQ(rows.size(), 26u);
    EXPECT_EQ(read.rowCount, 26);
    EXPECT_EQ(read.version, 7);
}

TEST(PrefsRecords, StoredTargetRoundTripsAndUpgradesVersionSix)
{
    TargetPrefs prefs;
    std::vector<TargetRec> rows;
    FactoryTargetRows(&prefs, &rows);
    prefs.version = 6;
    std::strcpy(rows[5].toolName, "zqcc");
    YMessage message;
    WriteTargetRecord(&message, prefs, rows);
    const void* data;
    ssize_t size;
    ASSERT_EQ(message.FindData("TargetBlock", kPrefsType, &data, &size), Y_OK);
    EXPECT_EQ(size, 26 * 140);
    ASSERT_EQ(message.FindData("Target", kPrefsType, &data, &size), Y_OK);
    EXPECT_EQ(static_cast<const uint8*>(data)[7], 26);   // big-endian row count
    std::vector<TargetRec> read;
    TargetPrefs head;
    ReadTargetRecord(message, &head, &read);
    ASSERT_EQ(read.size(), 26u);
    EXPECT_STREQ(read[5].toolName, "zqccppc");
    EXPECT_STREQ(read[11].toolName, "zqccx86");
    EXPECT_EQ(read[25].flags, 1);
}

TEST(PrefsRecords, TargetWithNoRowsKeepsNoneAndAnOverlongCountIsRefused)
{
    TargetPrefs prefs;
    DefaultTargetPrefs(&prefs);
    YMessage message;
    WriteTargetRecord(&message, prefs, {});
    EXPECT_FALSE(message.HasData("TargetBlock"));
    std::vector<TargetRec> rows;
    TargetPrefs read;
    ReadTargetRecord(message, &read, &rows);
    EXPECT_TRUE(rows.empty());
    // A count larger than the rows stored does not read past them.
    TargetPrefs big = prefs;
    big.rowCount = 1000;
    big.SwapHostToBig();
    TargetRec one{};
    ReadTargetBytes(&big, sizeof big, &one, sizeof one, &read, &rows);
    EXPECT_EQ(rows.size(), 26u);
}

TEST(PrefsRecords, MissingOrMisSizedRecordsGiveFactoryValues)
{
    YMessage message;
    FontPrefs font;
    ReadPrefsRecord(message, "FontPrefs", &font, DefaultFontPrefs);
    EXPECT_EQ(font.fontSize, 12.0f);
    FontPrefs changed = font;
    changed.fontSize = 9.0f;
    changed.version = 3;
    WritePrefsRecord(&message, "FontPrefs", changed);
    ReadPrefsRecord(message, "FontPrefs", &font, DefaultFontPrefs);
    EXPECT_EQ(font.fontSize, 9.0f);
    EXPECT_EQ(font.version, 7);
    message.AddData("EditorPrefs", kPrefsType, "abc", 3, true);
    EditorPrefs editor;
    ReadPrefsRecord(message, "EditorPrefs", &editor, DefaultEditorPrefs);
    EXPECT_TRUE(editor.useDocumentFont);
}
