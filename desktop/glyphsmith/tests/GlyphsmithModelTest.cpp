// Glyphsmith's icon document and its attributes, checked with attrtool: the
// file's own icon and its type icons read into records, unnamed records
// saved as "Untitled-N", long names cut, lost records removed, the standard
// icon never touched, records past the sixth slot kept and saved, the limit
// of the list, bad attributes reported, and the exchange formats (raw pixel
// message, archived bitmaps dropped on a slot).

#include "IconDocument.h"
#include "IconEditor.h"
#include "TestPalettes.h"

#include "File.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

using namespace verdan_test;
namespace fs = std::filesystem;

namespace {


// The folder is made on the first call and shared by all the tests, so each test takes file names
// of its own.
std::string Folder()
{
    static std::string folder = [] {
        std::string path = root_path() + "/icons";
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// The arguments go into one command line, so callers put quotes around paths and attribute names
// themselves.
std::string Attrtool(const std::string& arguments, int* status = nullptr)
{
    return run_command(bin_path("attrtool") + " " + arguments, status);
}

// Byte i is seed + 7 * i, cut to eight bits: seed 2 gives 2, 9, 16 and so on. Different seeds
// differ from the first byte on, so a picture stored under the wrong name or size shows up.
std::string Pixels(int size, uint8 seed)
{
    std::string bytes(size_t(size * size), '\0');
    for (int i = 0; i < size * size; i++)
        bytes[size_t(i)] = char(uint8(seed + i * 7));
    return bytes;
}

// Writes an attribute of raw bytes with attrtool.
void WriteAttr(const std::string& file, const std::string& name, const char* type, const std::string& bytes)
{
    std::string data = Folder() + "/bytes.bin";
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // attrtool reads it.
    std::ofstream(data, std::ios::binary) << bytes;
    // Starts as a failure, so the check below cannot pass unless the run reports 0.
    int status = -1;
    std::string out = Attrtool("write '" + file + "' '" + name + "' " + type + " --file '" + data + "'", &status);
    // A failure here leaves only this helper; the test is marked as failed but goes on.
    ASSERT_EQ(status, 0) << out;
}

// The exit status is not looked at, so a failed read appears only as a mismatch in the caller's
// comparison.
std::string ReadAttr(const std::string& file, const std::string& name)
{
    return Attrtool("read '" + file + "' '" + name + "' --raw");
}

std::vector<std::string> AttrNames(const std::string& file)
{
    std::vector<std::string> names;
    std::stringstream listing(Attrtool("list '" + file + "'"));
    for (std::string line; std::getline(listing, line);) {
        // The name is what stands between the first and the last tab, so a tab inside a name would
        // survive. Lines with fewer than two tabs are skipped.
        size_t tab = line.find('\t'), end = line.rfind('\t');
        if (tab != std::string::npos && end > tab)
            names.push_back(line.substr(tab + 1, end - tab - 1));
    }
    return names;
}

bool HasAttr(const std::string& file, const std::string& name)
{
    for (const std::string& found : AttrNames(file))
        if (found == name)
            return true;
    return false;
}

// The old file is removed rather than overwritten, so that attributes left by an earlier run go
// with it.
std::string NewFile(const std::string& name)
{
    std::string path = Folder() + "/" + name;
    fs::remove(path);
    std::ofstream(path) << "an application\n";
    return path;
}

entry_ref RefFor(const std::string& path)
{
    entry_ref ref;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    return ref;
}

// Copies the pixels with an explicit length, since zero bytes are ordinary pixels and must not end
// the string.
std::string Bits(IconRecord* record, int16 size)
{
    return std::string(reinterpret_cast<const char*>(record->Bits(size)), size_t(size * size));
}

// Keeps the document together with the file it was read from, so a test can save into that same
// open file.
struct Opened {
    IconDocument document;
    std::unique_ptr<YFile> file;
    std::string name;
    IconDocument::ReadResult result;
};

std::unique_ptr<Opened> Open(const std::string& path)
{
    auto opened = std::make_unique<Opened>();
    // The result is only stored, because some tests expect the reading to fail.
    opened->result = opened->document.Read(RefFor(path), &opened->file, &opened->name);
    return opened;
}

}   // namespace

TEST(GlyphsmithModel, AFileWithoutIconsGetsTheDefaultPictureSavedAsUntitled1)
{
    std::string path = NewFile("plain");
    auto opened = Open(path);
    ASSERT_EQ(opened->result, IconDocument::ReadResult::Read);
    EXPECT_EQ(opened->name, "plain");
    ASSERT_EQ(opened->document.CountRecords(), 1);
    IconRecord* record = opened->document.RecordAt(0);
    // Reading leaves the record unnamed; the name is given on saving.
    EXPECT_STREQ(record->name, "");
    uint8 picture[32 * 32];
    IconDocument::DefaultPicture(32, picture);
    EXPECT_EQ(memcmp(record->Bits(32), picture, sizeof picture), 0);

    opened->document.Write(opened->file.get());
    // Saving also puts the new name into the record in memory, not just into the attribute.
    EXPECT_STREQ(record->name, "Untitled-1");
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:Untitled-1"), Bits(record, 32));
    EXPECT_EQ(ReadAttr(path, "VERDAN:M:Untitled-1"), Bits(record, 16));
    // The default picture is saved as a type icon only; no standard icon appears in the file.
    EXPECT_FALSE(HasAttr(path, "VERDAN:L:STD_ICON"));
    EXPECT_FALSE(HasAttr(path, "VERDAN:M:STD_ICON"));
}

TEST(GlyphsmithModel, StandardAndTypeIconsBecomeRecordsAndSaveBack)
{
    std::string path = NewFile("app");
    // The string's terminating zero is added by hand, as it belongs to the stored attribute.
    WriteAttr(path, "VERDAN:APP_SIG", "MIMS", std::string("application/x-vnd.test-app") + '\0');
    WriteAttr(path, "VERDAN:L:STD_ICON", "ICON", Pixels(32, 1));
    WriteAttr(path, "VERDAN:M:STD_ICON", "MICN", Pixels(16, 2));
    WriteAttr(path, "VERDAN:L:text/x-one", "ICON", Pixels(32, 3));
    WriteAttr(path, "VERDAN:M:text/x-one", "MICN", Pixels(16, 4));
    WriteAttr(path, "VERDAN:L:text/x-two", "ICON", Pixels(32, 5));
    WriteAttr(path, "VERDAN:M:text/x-two", "MICN", Pixels(16, 6));

    auto opened = Open(path);
    ASSERT_EQ(opened->result, IconDocument::ReadResult::Read);
    ASSERT_EQ(opened->document.CountRecords(), 3);
    IconDocument& doc = opened->document;
    // The record made from the standard icon takes its name from the signature attribute and comes
    // first, with type index 0; the type icons follow from 1.
    EXPECT_STREQ(doc.RecordAt(0)->name, "application/x-vnd.test-app");
    EXPECT_EQ(doc.RecordAt(0)->typeIndex, 0);
    EXPECT_EQ(Bits(doc.RecordAt(0), 32), Pixels(32, 1));
    EXPECT_EQ(Bits(doc.RecordAt(0), 16), Pixels(16, 2));
    EXPECT_STREQ(doc.RecordAt(1)->name, "text/x-one");
    EXPECT_EQ(doc.RecordAt(1)->typeIndex, 1);
    EXPECT_EQ(Bits(doc.RecordAt(1), 32), Pixels(32, 3));
    EXPECT_STREQ(doc.RecordAt(2)->name, "text/x-two");
    EXPECT_EQ(Bits(doc.RecordAt(2), 16), Pixels(16, 6));

    // A record dropped from the list loses its attributes; the standard
    // icon stays as it was, though record 0 is written as its signature's
    // type icon.
    ASSERT_TRUE(doc.RemoveAt(1));
    // Record 0 gets new pixels, so the checks below can tell where they went: to the signature's
    // type icon, while the standard icon keeps seeds 1 and 2.
    memset(doc.RecordAt(0)->Bits(32), 9, 32 * 32);
    doc.Write(opened->file.get());
    EXPECT_FALSE(HasAttr(path, "VERDAN:L:text/x-one"));
    EXPECT_FALSE(HasAttr(path, "VERDAN:M:text/x-one"));
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:text/x-two"), Pixels(32, 5));
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:STD_ICON"), Pixels(32, 1));
    EXPECT_EQ(ReadAttr(path, "VERDAN:M:STD_ICON"), Pixels(16, 2));
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:application/x-vnd.test-app"), std::string(32 * 32, '\x09'));
}

TEST(GlyphsmithModel, TypeIconsWithoutAStandardIconLeaveNoSpareRecord)
{
    std::string path = NewFile("types-only");
    WriteAttr(path, "VERDAN:L:image/x-a", "ICON", Pixels(32, 10));
    WriteAttr(path, "VERDAN:M:image/x-a", "MICN", Pixels(16, 11));
    WriteAttr(path, "VERDAN:L:image/x-b", "ICON", Pixels(32, 12));
    WriteAttr(path, "VERDAN:M:image/x-b", "MICN", Pixels(16, 13));
    auto opened = Open(path);
    // Two and not three: the default record that a plain file gets must be gone once type icons
    // are found.
    ASSERT_EQ(opened->document.CountRecords(), 2);
    EXPECT_STREQ(opened->document.RecordAt(0)->name, "image/x-a");
    EXPECT_EQ(Bits(opened->document.RecordAt(0), 32), Pixels(32, 10));
    EXPECT_STREQ(opened->document.RecordAt(1)->name, "image/x-b");
    // Saved back as they were: no "Untitled-1" appears.
    opened->document.Write(opened->file.get());
    for (const std::string& name : AttrNames(path))
        EXPECT_EQ(name.find("Untitled"), std::string::npos) << name;
}

TEST(GlyphsmithModel, UnnamedRecordsAreNumberedAndLongNamesCut)
{
    std::string path = NewFile("names");
    auto opened = Open(path);
    IconDocument& doc = opened->document;
    // The plain file already gives one unnamed record, so this one has index 1 and the long-named
    // one index 2.
    ASSERT_NE(doc.AppendTransparent(), nullptr);
    IconRecord* named = doc.AppendTransparent();
    ASSERT_NE(named, nullptr);
    // 5 + 245 = 250 bytes; saving keeps 240 of them, "text/" and 235 letters, after the 9 bytes of
    // "VERDAN:L:" or "VERDAN:M:".
    std::string longName = "text/" + std::string(245, 'q');   // 250 bytes
    snprintf(named->name, sizeof named->name, "%s", longName.c_str());
    doc.Write(opened->file.get());
    EXPECT_STREQ(doc.RecordAt(0)->name, "Untitled-1");
    EXPECT_STREQ(doc.RecordAt(1)->name, "Untitled-2");
    EXPECT_TRUE(HasAttr(path, "VERDAN:L:Untitled-2"));
    // A transparent record is filled with 0xff in both sizes.
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:Untitled-2"), std::string(32 * 32, '\xff'));
    EXPECT_EQ(ReadAttr(path, "VERDAN:M:" + longName.substr(0, 240)), std::string(16 * 16, '\xff'));
    EXPECT_TRUE(HasAttr(path, "VERDAN:L:" + longName.substr(0, 240)));
}

// A record read back as "Untitled-1" keeps its icons when a new unnamed
// record is saved beside it: the new one is numbered past the names in use.
TEST(GlyphsmithModel, ANewUnnamedRecordPassesOverTheUntitledNamesInUse)
{
    // Names 1 and 3 are taken, so the two new records must get 2 and 4: the numbering fills the
    // gap and then steps over 3.
    std::string path = NewFile("again");
    WriteAttr(path, "VERDAN:L:Untitled-1", "ICON", Pixels(32, 42));
    WriteAttr(path, "VERDAN:M:Untitled-1", "MICN", Pixels(16, 43));
    WriteAttr(path, "VERDAN:L:Untitled-3", "ICON", Pixels(32, 44));
    WriteAttr(path, "VERDAN:M:Untitled-3", "MICN", Pixels(16, 45));
    auto opened = Open(path);
    IconDocument& doc = opened->document;
    ASSERT_EQ(doc.CountRecords(), 2);
    ASSERT_NE(doc.AppendTransparent(), nullptr);
    ASSERT_NE(doc.AppendTransparent(), nullptr);
    ASSERT_EQ(doc.Write(opened->file.get()), Y_OK);
    EXPECT_STREQ(doc.RecordAt(2)->name, "Untitled-2");
    EXPECT_STREQ(doc.RecordAt(3)->name, "Untitled-4");
    // The icons read from the file must keep their pixels; a reused number would have replaced
    // them with 0xff.
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:Untitled-1"), Pixels(32, 42));
    EXPECT_EQ(ReadAttr(path, "VERDAN:M:Untitled-1"), Pixels(16, 43));
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:Untitled-3"), Pixels(32, 44));
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:Untitled-2"), std::string(32 * 32, '\xff'));
    EXPECT_EQ(ReadAttr(path, "VERDAN:M:Untitled-4"), std::string(16 * 16, '\xff'));
}

TEST(GlyphsmithModel, RecordsPastTheSixthSlotAreKeptAndSaved)
{
    std::string path = NewFile("many");
    // Large icons use seeds 20 to 29 and mini icons 40 to 49, so no two pictures are alike and a
    // mix-up between records or sizes is caught.
    for (int i = 0; i < 10; i++) {
        std::string type = "application/x-kind" + std::to_string(i);
        WriteAttr(path, "VERDAN:L:" + type, "ICON", Pixels(32, uint8(20 + i)));
        WriteAttr(path, "VERDAN:M:" + type, "MICN", Pixels(16, uint8(40 + i)));
    }
    auto opened = Open(path);
    ASSERT_EQ(opened->document.CountRecords(), 10);
    opened->document.Write(opened->file.get());
    // Read again from the file, so the count comes from what was saved and not from the first
    // document's memory.
    auto again = Open(path);
    ASSERT_EQ(again->document.CountRecords(), 10);
    for (int i = 0; i < 10; i++) {
        std::string type = "application/x-kind" + std::to_string(i);
        EXPECT_EQ(ReadAttr(path, "VERDAN:L:" + type), Pixels(32, uint8(20 + i))) << type;
        EXPECT_EQ(ReadAttr(path, "VERDAN:M:" + type), Pixels(16, uint8(40 + i))) << type;
    }
}

TEST(GlyphsmithModel, ARecordTheFileRefusesIsReportedAndTheStandardIconKept)
{
    std::string path = NewFile("refusing");
    WriteAttr(path, "VERDAN:L:STD_ICON", "ICON", Pixels(32, 1));
    WriteAttr(path, "VERDAN:M:STD_ICON", "MICN", Pixels(16, 2));
    auto opened = Open(path);
    IconRecord* clash = opened->document.AppendTransparent();
    // With this name the record's attributes would be "VERDAN:L:STD_ICON" and "VERDAN:M:STD_ICON",
    // the standard icon's own, so the save must refuse it.
    snprintf(clash->name, sizeof clash->name, "STD_ICON");
    IconRecord* fine = opened->document.AppendTransparent();
    snprintf(fine->name, sizeof fine->name, "text/x-fine");
    // The refusal is reported through the result, although the remaining records are still
    // written.
    EXPECT_NE(opened->document.Write(opened->file.get()), Y_OK);
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:STD_ICON"), Pixels(32, 1));
    EXPECT_EQ(ReadAttr(path, "VERDAN:M:STD_ICON"), Pixels(16, 2));
    // The records after it are written all the same.
    EXPECT_TRUE(HasAttr(path, "VERDAN:L:text/x-fine"));
}

TEST(GlyphsmithModel, TheListHoldsRecordsUpToIndex255)
{
    FixedPalettes palettes;
    IconClipboard clipboard;
    IconEditor editor(&palettes, &clipboard);
    int created = 0;
    // The editor starts with one icon, so 255 more fill the list to 256, indices 0 to 255. The
    // call that finds it full returns false and ends the loop.
    while (editor.CreateIcon())
        created++;
    EXPECT_EQ(created, 255);
    EXPECT_EQ(editor.IconCount(), 256);
    // Each new icon becomes the current one, so the last index is current here.
    EXPECT_EQ(editor.CurrentIcon(), 255);
    EXPECT_FALSE(editor.CreateIcon());
    EXPECT_EQ(editor.IconCount(), 256);
}

TEST(GlyphsmithModel, BadIconAttributesAreReportedAndSkipped)
{
    std::string path = NewFile("corrupt");
    // Three kinds of bad attribute follow: a large icon of 1000 bytes instead of 1024, a large
    // icon without its mini one, and an icon under a name that lacks the "VERDAN:" prefix.
    WriteAttr(path, "VERDAN:L:text/x-short", "ICON", Pixels(32, 1).substr(0, 1000));
    WriteAttr(path, "VERDAN:M:text/x-short", "MICN", Pixels(16, 1));
    WriteAttr(path, "VERDAN:L:text/x-nomini", "ICON", Pixels(32, 2));
    WriteAttr(path, "VERDAN:L:text/x-good", "ICON", Pixels(32, 3));
    WriteAttr(path, "VERDAN:M:text/x-good", "MICN", Pixels(16, 3));
    WriteAttr(path, "Other:icon", "ICON", Pixels(32, 4));
    // The problems are printed while the file is read, so capturing has to begin before Open and
    // end right after it.
    testing::internal::CaptureStdout();
    auto opened = Open(path);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened->result, IconDocument::ReadResult::Read);
    // One good pair among the bad ones gives exactly one record, and no default record is added.
    ASSERT_EQ(opened->document.CountRecords(), 1);
    EXPECT_STREQ(opened->document.RecordAt(0)->name, "text/x-good");
    EXPECT_NE(out.find("! problem occurred getting icon - VERDAN:L:text/x-short\n"), std::string::npos) << out;
    EXPECT_NE(out.find("! problem occurred getting icon - VERDAN:L:text/x-nomini\n"), std::string::npos) << out;
    EXPECT_NE(out.find("! problem occurred getting icon - Other:icon\n"), std::string::npos) << out;
    // What could not be read is not the document's to drop: saving keeps it.
    ASSERT_EQ(opened->document.Write(opened->file.get()), Y_OK);
    for (const char* kept : {"VERDAN:L:text/x-short", "VERDAN:M:text/x-short", "VERDAN:L:text/x-nomini", "Other:icon"})
        EXPECT_TRUE(HasAttr(path, kept)) << kept;
    // The short icon must keep its 1000 bytes, neither padded nor cut.
    EXPECT_EQ(ReadAttr(path, "VERDAN:L:text/x-short"), Pixels(32, 1).substr(0, 1000));
    EXPECT_TRUE(HasAttr(path, "VERDAN:L:text/x-good"));
}

TEST(GlyphsmithModel, MissingAndUnopenableFilesAreRefused)
{
    auto missing = std::make_unique<Opened>();
    entry_ref ref;
    // No device has the number -1, so the reference leads nowhere and the result is NoEntry.
    ref.device = -1;
    ref.directory = 0;
    ref.set_name("nothing");
    missing->result = missing->document.Read(ref, &missing->file, &missing->name);
    EXPECT_EQ(missing->result, IconDocument::ReadResult::NoEntry);

    // A folder does exist, so its reference is good and the reading gets one step further: it
    // fails on opening, with the name already filled in.
    std::string folder = Folder() + "/a-folder";
    fs::create_directories(folder);
    auto opened = Open(folder);
    EXPECT_EQ(opened->result, IconDocument::ReadResult::NotOpened);
    EXPECT_EQ(opened->name, "a-folder");
}

TEST(GlyphsmithModel, RawPixelsChangeExactlyTheIconsBytes)
{
    FixedPalettes palettes;
    IconClipboard clipboard;
    IconEditor editor(&palettes, &clipboard);
    // One run of 2000 bytes for the large icon; the mini one's bytes one
    // value each.
    std::string big(2000, '\x2a');
    YMessage message(0x200);
    ASSERT_EQ(message.AddData("icon32", Y_UINT8_TYPE, big.data(), ssize_t(big.size())), Y_OK);
    std::string mini = Pixels(16, 3).substr(0, 100);
    // Adds 100 items of one byte under the same name, where the large icon has a single item of
    // 2000 bytes; both ways of packing must be understood.
    for (char byte : mini)
        ASSERT_EQ(message.AddData("icon16", Y_UINT8_TYPE, &byte, 1), Y_OK);
    EXPECT_EQ(editor.ApplyRawPixels(&message), 48);
    // The large icon takes the first 1024 of the 2000 bytes and the rest is ignored.
    EXPECT_EQ(Bits(editor.Current(), 32), std::string(1024, '\x2a'));
    uint8 picture[16 * 16];
    IconDocument::DefaultPicture(16, picture);
    // Only 100 of the 256 mini pixels were sent, so the other 156 must still show the default
    // picture.
    std::string expected = mini + std::string(reinterpret_cast<char*>(picture) + 100, 156);
    EXPECT_EQ(Bits(editor.Current(), 16), expected);
    EXPECT_TRUE(editor.Dirty());
    EXPECT_TRUE(editor.HasUndo(32));
    // One undo must bring the large icon back to the default picture it had before the message.
    EXPECT_TRUE(editor.UndoLast());
    uint8 large[32 * 32];
    IconDocument::DefaultPicture(32, large);
    EXPECT_EQ(memcmp(editor.Current()->Bits(32), large, 1024), 0);
}

TEST(GlyphsmithModel, DroppedBitmapsReplaceOnlyIconsOfTheirSize)
{
    FixedPalettes palettes;
    IconClipboard clipboard;
    IconEditor editor(&palettes, &clipboard);
    // Makes icon 1 current, so the check after the drop shows that dropping on slot 0 also selects
    // it.
    ASSERT_TRUE(editor.CreateIcon());
    auto large = make_icon_bitmap(32);
    memset(large->Bits(), 7, 1024);
    YMessage drop(0), archive;
    ASSERT_EQ(large->Archive(&archive), Y_OK);
    drop.AddMessage("icon/large", &archive);
    // A mini field holding a 32-bit bitmap is refused.
    YBitmap wrong(YRect(0, 0, 15, 15), Y_RGB32);
    YMessage wrongArchive;
    ASSERT_EQ(wrong.Archive(&wrongArchive), Y_OK);
    drop.AddMessage("icon/mini", &wrongArchive);
    // The drop succeeds as a whole although one of its two bitmaps is refused.
    ASSERT_TRUE(editor.DropIcons(0, &drop));
    EXPECT_EQ(editor.CurrentIcon(), 0);
    EXPECT_EQ(Bits(editor.Current(), 32), std::string(1024, '\x07'));
    uint8 picture[16 * 16];
    IconDocument::DefaultPicture(16, picture);
    // The refused bitmap leaves the mini icon with its default picture.
    EXPECT_EQ(memcmp(editor.Current()->Bits(16), picture, 256), 0);

    // An archive whose pixels do not fill its bounds gives no bitmap.
    YMessage broken;
    large->Archive(&broken);
    // The new frame is 64 by 64 and would need 4096 bytes, while the archive still carries the
    // 1024 of a 32 by 32 icon.
    broken.ReplaceRect("_frame", YRect(0, 0, 63, 63));
    EXPECT_EQ(YBitmap::Instantiate(&broken), nullptr);
}

TEST(GlyphsmithModel, TheSelectedLookDarkensToTwoThirds)
{
    FixedPalettes palettes;
    IconClipboard clipboard;
    IconEditor editor(&palettes, &clipboard);
    // Index 255 is the transparent pixel, so it has no colour to darken and stays as it is.
    EXPECT_EQ(editor.Darken(255), 255);
    // Two thirds of 255 is 170, so white must turn into the palette's nearest match for that grey.
    EXPECT_EQ(editor.Darken(63), index_for_color(make_color(170, 170, 170)));   // white
    EXPECT_EQ(editor.Darken(0), 0);
}
