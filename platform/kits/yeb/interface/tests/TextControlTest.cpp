// YTextControl: its field, its messages on changes, Enter and leaving,
// Tab between it and a text view, and its archive.

#include "TextControl.h"

#include "ControlTestSupport.h"
#include "TextView.h"
#include "YMessage.h"

#include <gtest/gtest.h>

#include <memory>

// The first test drives a control in a shown window with keys and focus changes and counts the
// messages that reach Target(). Those counts run on through the whole test, so adding, dropping or
// reordering an edit shifts every later expected number. Views are touched with the window locked,
// and the lock is released before keys are sent. The second test needs no window: it archives a
// control, restores it, then damages the same archive and restores it again.
class TextControlTest : public ControlTestBase {};

TEST_F(TextControlTest, TextControlSendsModificationAndInvokesOnEnterAndLeaving)
{
    YWindow* window = MakeWindow(300, 100, "Field");
    auto* control = new YTextControl(YRect(10, 10, 250, 30), "name", "Name:", "start",
        new YMessage('NAME'), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    control->SetModificationMessage(new YMessage('MODI'));
    control->SetTarget(Target());
    auto* other = new YTextView(YRect(10, 40, 250, 90), "other", YRect(0, 0, 240, 50),
        Y_FOLLOW_NONE, Y_WILL_DRAW | Y_NAVIGABLE);
    window->AddChild(control);
    window->AddChild(other);
    window->Show();
    ASSERT_TRUE(window->Lock());
    // The flag was passed to the constructor, yet it ends up on the inner text view, which is what
    // takes the focus.
    EXPECT_FALSE(control->Flags() & Y_NAVIGABLE);
    EXPECT_TRUE(control->TextView()->Flags() & Y_NAVIGABLE);
    EXPECT_STREQ(control->TextView()->Name(), "_input_");
    EXPECT_GT(control->Divider(), 0);
    EXPECT_GE(control->TextView()->Frame().left, control->Divider());
    control->MakeFocus(true);
    EXPECT_TRUE(control->TextView()->IsFocus());
    int32 start, end;
    control->TextView()->GetSelection(&start, &end);
    EXPECT_EQ(end - start, 5);   // the focus selects the field's text
    window->Unlock();

    // Typing over the selected text removes it and inserts: two changes.
    Key(window, "A");
    Key(window, "l");
    // "A" over the selected "start" counts twice and "l" once, which makes 3.
    EXPECT_TRUE(Target()->WaitForCount('MODI', 3));
    EXPECT_EQ(Target()->Count('NAME'), 0);
    Key(window, "\n");
    ASSERT_TRUE(Target()->WaitForCount('NAME', 1));
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(control->Text(), "Al");
    window->Unlock();
    YMessage invoked = Target()->Last('NAME');
    EXPECT_TRUE(invoked.HasData("when", Y_ANY_TYPE));
    EXPECT_TRUE(invoked.HasData("source", Y_ANY_TYPE));

    // Tab leaves the field (no change since Enter: no invocation), then
    // comes back, changes it and leaves again: invoked once more.
    Key(window, "\t");
    ASSERT_TRUE(window->Lock());
    EXPECT_TRUE(other->IsFocus());
    window->Unlock();
    Key(window, "\t");   // an editable text view types its tab
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(other->Text(), "\t");
    // The tab was typed into the other view, so the focus has to be moved by hand. Focusing
    // selects "Al" again, so the "x" below removes and inserts, taking 'MODI' from 3 to 5.
    control->MakeFocus(true);
    window->Unlock();
    Key(window, "x");
    ASSERT_TRUE(window->Lock());
    other->MakeFocus(true);
    window->Unlock();
    ASSERT_TRUE(Target()->WaitForCount('NAME', 2));
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(control->Text(), "x");
    window->Unlock();
    ASSERT_TRUE(Target()->WaitForCount('MODI', 5));
    // SetText sends nothing; the user's changes send one each.
    ASSERT_TRUE(window->Lock());
    control->SetText("one two");
    EXPECT_STREQ(control->Text(), "one two");
    // An insertion made directly in the inner text view still counts as a change: 5 becomes 6.
    control->TextView()->Insert(" three");
    window->Unlock();
    ASSERT_TRUE(Target()->WaitForCount('MODI', 6));
    // The window sends what the target counts, so it is settled first; the exact counts below
    // would otherwise miss a late extra message.
    Settle(window);
    Settle(Target());
    EXPECT_EQ(Target()->Count('MODI'), 6);
    EXPECT_EQ(Target()->Count('NAME'), 2);
}

TEST_F(TextControlTest, TextControlArchivesAlignmentDividerAndText)
{
    YTextControl control(YRect(0, 0, 200, 20), "field", "Label", "text", new YMessage('TEXT'));
    control.SetDivider(80);
    control.SetAlignment(Y_ALIGN_RIGHT, Y_ALIGN_CENTER);
    control.SetModificationMessage(new YMessage('MODI'));
    YMessage archive;
    ASSERT_EQ(control.Archive(&archive), Y_OK);
    // The unique_ptr owns the restored object; copy only borrows it.
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<YTextControl*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Text(), "text");
    EXPECT_STREQ(copy->Label(), "Label");
    EXPECT_EQ(copy->Divider(), 80);
    alignment label, text;
    copy->GetAlignment(&label, &text);
    EXPECT_EQ(label, Y_ALIGN_RIGHT);
    EXPECT_EQ(text, Y_ALIGN_CENTER);
    ASSERT_NE(copy->ModificationMessage(), nullptr);
    EXPECT_EQ(copy->ModificationMessage()->what, uint32('MODI'));
    EXPECT_EQ(copy->CountChildren(), 1);
    EXPECT_TRUE(copy->TextView()->Flags() & Y_NAVIGABLE);

    archive.ReplaceFloat("_divide", -1e30f);
    // 99 is no valid alignment. The archive held Y_ALIGN_CENTER before, so reading back
    // Y_ALIGN_LEFT shows a fallback, not a leftover value.
    archive.ReplaceInt32("_a_text", 99);
    std::unique_ptr<YArchivable> checked(instantiate_object(&archive));
    auto* bad = dynamic_cast<YTextControl*>(checked.get());
    ASSERT_NE(bad, nullptr);
    // The huge negative divider comes back as 0, and the control is still created.
    EXPECT_EQ(bad->Divider(), 0);
    bad->GetAlignment(&label, &text);
    EXPECT_EQ(text, Y_ALIGN_LEFT);
}
