/*
 * Drives a text view through typing, deleting, clipboard, drag, indent and add-on edits and checks
 * that Undo and Redo restore both text and selection. The fixture gives each test a new view with
 * syntax styling off and "hello world" loaded. The tests compare whole texts after each step, and
 * read the menu labels to see what kind of record is on top. Several of them depend on which edits
 * merge into one record, and so on how many Undo calls lead back to the start.
 */
#include "VIDETextView.h"
#include "VTextClipboard.h"
#include "VTextUndoer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.SetSyntaxStyling(false);
        Set("hello world");
    }
    // ClearUndo keeps the loading of the text from being a step itself, so a test starts with
    // nothing to undo.
    void Set(const std::string& text)
    {
        view.SetText(text.data(), int32(text.size()));
        view.ClearUndo();
    }
    // Sends one KeyDown per byte, so the merging of keystrokes is really exercised. It suits ASCII
    // only, as a multi-byte character would be split.
    void Type(const std::string& text)
    {
        for (char c : text)
            view.KeyDown(&c, 1);
    }
    std::string Text() { return view.Text(); }
    std::pair<int32, int32> Selection()
    {
        int32 s, e;
        view.GetSelection(&s, &e);
        return {s, e};
    }
    std::string UndoLabel()
    {
        VUndoItem undo, redo;
        view.UpdateUndoItems(&undo, &redo);
        return undo.label;
    }
    std::string RedoLabel()
    {
        VUndoItem undo, redo;
        view.UpdateUndoItems(&undo, &redo);
        return redo.label;
    }

    VIDETextView view;
};

TEST_F(UndoTest, TypingIsOneStepWithLabels)
{
    EXPECT_EQ(UndoLabel(), "Can't Undo");
    EXPECT_EQ(RedoLabel(), "Can't Redo");
    view.Select(5, 5);
    Type("abc");
    EXPECT_EQ(Text(), "helloabc world");
    EXPECT_EQ(UndoLabel(), "Undo Typing");
    view.Undo();
    EXPECT_EQ(Text(), "hello world");
    EXPECT_EQ(RedoLabel(), "Redo Typing");
    EXPECT_EQ(UndoLabel(), "Can't Undo");
    view.Redo();
    EXPECT_EQ(Text(), "helloabc world");
}

TEST_F(UndoTest, MovingTheCaretStartsANewRecord)
{
    view.Select(0, 0);
    Type("abc");
    // Offset 8 is the end of "hello" behind the three new letters. The caret move closes the
    // typing record, so d gets its own and needs its own Undo.
    view.Select(8, 8);
    Type("d");
    EXPECT_EQ(Text(), "abchellod world");
    view.Undo();
    EXPECT_EQ(Text(), "abchello world");
    view.Undo();
    EXPECT_EQ(Text(), "hello world");
}

TEST_F(UndoTest, TypingOverSelectionThenBackspacing)
{
    Set("abxyzcd");
    // The steps give abacd, abcd and acd: the second backspace removes b, which lay before the
    // selection. The single Undo must bring back b as well as xyz.
    view.Select(2, 5);
    Type("a");
    view.DeleteCharacterLeft();
    view.DeleteCharacterLeft();
    EXPECT_EQ(Text(), "acd");
    view.Undo();
    EXPECT_EQ(Text(), "abxyzcd");
    EXPECT_EQ(Selection(), std::make_pair(2, 5));
}

TEST_F(UndoTest, BackspaceAndDeleteOverUntouchedText)
{
    view.Select(5, 5);
    view.DeleteCharacterLeft();
    view.DeleteCharacterLeft();
    view.DeleteCharacterLeft();
    EXPECT_EQ(Text(), "he world");
    view.Undo();
    EXPECT_EQ(Text(), "hello world");
    view.Select(0, 0);
    view.DeleteCharacterRight();
    view.DeleteCharacterRight();
    EXPECT_EQ(Text(), "llo world");
    view.Undo();
    EXPECT_EQ(Text(), "hello world");
}

TEST_F(UndoTest, BackspaceOverMultiByteCharacter)
{
    Set("caf\xC3\xA9!");
    // Offset 5 is behind the two bytes of the accented letter, at 3 and 4; one backspace takes
    // both.
    view.Select(5, 5);
    view.DeleteCharacterLeft();
    EXPECT_EQ(Text(), "caf!");
    view.Undo();
    EXPECT_EQ(Text(), "caf\xC3\xA9!");
}

TEST_F(UndoTest, CutPasteClear)
{
    VTextClipboard* board = view.Clipboard();
    view.Select(0, 6);
    view.Cut();
    EXPECT_EQ(Text(), "world");
    EXPECT_EQ(UndoLabel(), "Undo Cut");
    view.Undo();
    EXPECT_EQ(Text(), "hello world");
    EXPECT_EQ(Selection(), std::make_pair(0, 6));
    view.Redo();
    EXPECT_EQ(Text(), "world");
    std::string clip;
    ASSERT_TRUE(board->GetText(&clip));
    EXPECT_EQ(clip, "hello ");

    view.Select(5, 5);
    view.Paste();
    EXPECT_EQ(Text(), "worldhello ");
    EXPECT_EQ(UndoLabel(), "Undo Paste");
    view.Undo();
    EXPECT_EQ(Text(), "world");
    view.Redo();
    EXPECT_EQ(Text(), "worldhello ");

    view.Select(0, 5);
    view.Clear();
    EXPECT_EQ(Text(), "hello ");
    EXPECT_EQ(UndoLabel(), "Undo Clear");
    view.Undo();
    EXPECT_EQ(Text(), "worldhello ");
    EXPECT_EQ(Selection(), std::make_pair(0, 5));
}

// A CR LF pair is one line end; a lone CR is one too.
TEST_F(UndoTest, PasteTurnsCarriageReturnsIntoLineFeeds)
{
    VTextClipboard* board = view.Clipboard();
    ASSERT_TRUE(board->Lock());
    board->Clear();
    board->SetText("a\r\nb\rc");
    board->Commit();
    board->Unlock();
    view.Select(0, 0);
    view.Paste();
    EXPECT_EQ(Text(), "a\nb\nchello world");
    std::string clip;
    // Paste also writes the converted text back to the clipboard.
    board->GetText(&clip);
    EXPECT_EQ(clip, "a\nb\nc");
}

TEST_F(UndoTest, DragMovesAWordAndBack)
{
    Set("one two three");
    view.Select(0, 4);   // "one "
    // The drop offset 13 counts in the text before the move. Taking out the 4 dragged bytes ahead
    // of it shifts the insertion to 9, hence the selection 9 to 13 after Redo.
    view.DropText("one ", 4, 13, true);
    EXPECT_EQ(Text(), "two threeone ");
    EXPECT_EQ(UndoLabel(), "Undo Drag");
    view.Undo();
    EXPECT_EQ(Text(), "one two three");
    EXPECT_EQ(Selection(), std::make_pair(0, 4));
    view.Redo();
    EXPECT_EQ(Text(), "two threeone ");
    EXPECT_EQ(Selection(), std::make_pair(9, 13));
}

TEST_F(UndoTest, ShiftRightWholeLines)
{
    Set("aa\nbb\ncc\ndd\n");
    // The selection widens to whole lines, 3 to 9, and two tabs stretch it to 11. Undo goes back
    // to 3 to 9, not to the 4 to 7 set here.
    view.Select(4, 7);   // inside "bb" to inside "cc"
    view.ShiftRight();
    EXPECT_EQ(Text(), "aa\n\tbb\n\tcc\ndd\n");
    EXPECT_EQ(Selection(), std::make_pair(3, 11));
    EXPECT_EQ(UndoLabel(), "Undo Indent");
    view.Undo();
    EXPECT_EQ(Text(), "aa\nbb\ncc\ndd\n");
    EXPECT_EQ(Selection(), std::make_pair(3, 9));
    view.Redo();
    EXPECT_EQ(Text(), "aa\n\tbb\n\tcc\ndd\n");
    view.Select(0, 12);
    view.ShiftLeft();
    EXPECT_EQ(Text(), "aa\nbb\ncc\ndd\n");
    view.Select(0, 12);
    view.ShiftLeft();   // nothing to shift: the text stays
    EXPECT_EQ(Text(), "aa\nbb\ncc\ndd\n");
}

TEST_F(UndoTest, AddOnGroupUndoesNewestFirst)
{
    view.BeginAddOnUndo();
    view.Select(0, 0);
    view.InsertWithUndo(">>", 2);
    view.Select(13, 13);
    view.InsertWithUndo("<<", 2);
    // Each offset counts in the text left by the step before: 2 to 7 is "hello" only while ">>"
    // stands in front. Undoing therefore has to run backwards.
    view.Select(2, 7);
    view.DeleteWithUndo();
    view.EndAddOnUndo();
    EXPECT_EQ(Text(), ">> world<<");
    EXPECT_EQ(UndoLabel(), "Undo Addon Action");
    view.Undo();
    EXPECT_EQ(Text(), "hello world");
    view.Redo();
    EXPECT_EQ(Text(), ">> world<<");
}

TEST_F(UndoTest, TypingAfterUndoDropsRedo)
{
    view.Select(0, 0);
    Type("x");
    view.Undo();
    EXPECT_EQ(RedoLabel(), "Redo Typing");
    view.Select(11, 11);
    Type("y");
    EXPECT_EQ(RedoLabel(), "Can't Redo");
    EXPECT_EQ(Text(), "hello worldy");
}

TEST_F(UndoTest, SingleLevelUndoToggles)
{
    // With a single level the undo item serves both ways: after Undo it offers Redo under another
    // command number, while the redo item only says why it is not available.
    view.SetMultipleUndo(false);
    VUndoItem undo, redo;
    view.UpdateUndoItems(&undo, &redo);
    EXPECT_EQ(undo.label, "Can't Undo");
    EXPECT_EQ(redo.label, "Multiple Undo not enabled");
    EXPECT_FALSE(undo.enabled);
    view.Select(0, 0);
    Type("ab");
    view.UpdateUndoItems(&undo, &redo);
    EXPECT_EQ(undo.label, "Undo Typing");
    EXPECT_EQ(undo.command, 11u);
    view.Undo();
    view.UpdateUndoItems(&undo, &redo);
    EXPECT_EQ(undo.label, "Redo Typing");
    EXPECT_EQ(undo.command, 1105u);
    view.Redo();
    EXPECT_EQ(Text(), "abhello world");
}

TEST_F(UndoTest, RecordsIgnoreRepeatedUndo)
{
    // The test owns this record and deletes it itself. A new record counts as in effect, so it can
    // be undone but not redone.
    VInsertUndoer* record = new VInsertUndoer(&view, "", 0);
    EXPECT_TRUE(record->CanUndo());
    EXPECT_FALSE(record->CanRedo());
    record->Redo();   // in effect: nothing happens
    EXPECT_EQ(Text(), "hello world");
    delete record;
}

TEST_F(UndoTest, ReplaceSelectionIsUndoable)
{
    view.Select(0, 5);
    view.ReplaceSelection("howdy there");
    EXPECT_EQ(Text(), "howdy there world");
    // The selection covers the 11 bytes put in, not the 5 replaced.
    EXPECT_EQ(Selection(), std::make_pair(0, 11));
    view.Undo();
    EXPECT_EQ(Text(), "hello world");
}

} // namespace
