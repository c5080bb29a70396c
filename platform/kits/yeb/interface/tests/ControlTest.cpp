// Invokers, controls and buttons in a window of their own: the message and
// its fields, targets, pressing with the pointer (inside and outside), the
// keyboard (Space, Enter, the default button, Tab order, jump groups),
// disabled controls, standard shortcuts and archives.

#include "Button.h"
#include "ControlLook.h"
#include "ControlTestSupport.h"
#include "Control.h"
#include "InterfaceDefs.h"
#include "MenuField.h"
#include "PopUpMenu.h"
#include "Invoker.h"
#include "TextControl.h"
#include "TextView.h"
#include "View.h"
#include "Window.h"
#include "AppDefs.h"
#include "YMessage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh recording looper as Target() and starts with no windows. Windows listed
// in fWindows are quit after the test, so the tests don't close them themselves.
class ControlTest : public ControlTestBase {};

// A view that counts the edit commands it gets.
class EditView : public YView {
public:
    // Y_NAVIGABLE puts the view in the Tab order, as a stand-alone focus holder that is not a
    // button.
    EditView(YRect frame) : YView(frame, "edit", Y_FOLLOW_NONE, Y_NAVIGABLE) {}
    // Recorded commands stop here, and everything else goes on to YView, so ordinary view handling
    // still works while the test runs.
    void MessageReceived(YMessage* message) override
    {
        // Undo is on the list so that a test can prove it did not arrive; without it a stray
        // Y_UNDO would pass unnoticed to the base class.
        if (message->what == Y_CUT || message->what == Y_COPY || message->what == Y_PASTE
            || message->what == Y_SELECT_ALL || message->what == Y_UNDO) {
            fCommands.push_back(message->what);
            return;
        }
        YView::MessageReceived(message);
    }
    // Filled in on the window's thread, in order of arrival. Hold the window's lock to read it.
    std::vector<uint32> fCommands;
};

TEST_F(ControlTest, InvokerSendsACopyWithWhenAndSource)
{
    YInvoker invoker(new YMessage('INVK'), Target());
    EXPECT_EQ(invoker.Command(), uint32('INVK'));
    EXPECT_TRUE(invoker.IsTargetLocal());
    YLooper* looper = nullptr;
    invoker.Target(&looper);   // the looper itself: its preferred handler
    EXPECT_EQ(looper, Target());
    // Added after construction but before Invoke(), so finding it in the received message shows
    // that the copy is taken when invoking, not earlier.
    invoker.Message()->AddString("name", "value");
    ASSERT_EQ(invoker.Invoke(), Y_OK);
    // The looper handles the message on its own thread. Without this wait Last() could run first
    // and return an empty message.
    ASSERT_TRUE(Target()->WaitForCount('INVK', 1));
    YMessage got = Target()->Last('INVK');
    int64 when = 0;
    EXPECT_EQ(got.FindInt64("when", &when), Y_OK);
    EXPECT_GT(when, 0);
    void* source = nullptr;
    EXPECT_EQ(got.FindPointer("source", &source), Y_OK);
    EXPECT_EQ(source, &invoker);
    const char* name = nullptr;
    EXPECT_EQ(got.FindString("name", &name), Y_OK);
    EXPECT_STREQ(name, "value");
    // The invoker's own message is left as it was.
    EXPECT_FALSE(invoker.Message()->HasData("when"));

    // Another message through the same target, and the errors.
    YMessage other('OTHR');
    EXPECT_EQ(invoker.Invoke(&other), Y_OK);
    EXPECT_TRUE(Target()->WaitForCount('OTHR', 1));
    // The two errors are told apart step by step: with no message at all Invoke() gives
    // Y_BAD_VALUE, and once a message is set the lack of a target gives Y_BAD_PORT_ID.
    YInvoker empty;
    EXPECT_EQ(empty.Invoke(), Y_BAD_VALUE);
    empty.SetMessage(new YMessage('NONE'));
    EXPECT_EQ(empty.Invoke(), Y_BAD_PORT_ID);
    YHandler loose("loose");
    EXPECT_NE(empty.SetTarget(&loose), Y_OK);   // a handler in no looper
}

TEST_F(ControlTest, InvokerTargetsByMessenger)
{
    // The same delivery as with a looper pointer, but the target is handed over as a ready-made
    // messenger.
    YInvoker invoker(new YMessage('MSNG'), YMessenger(Target()));
    EXPECT_EQ(invoker.Invoke(), Y_OK);
    EXPECT_TRUE(Target()->WaitForCount('MSNG', 1));
}

TEST_F(ControlTest, ClickInsideInvokesOnceAndOutsideNever)
{
    YWindow* window = MakeWindow(200, 100);
    // The button covers x 10 to 109 and y 10 to 39. So (50, 20), (52, 22) and (60, 20) are inside
    // it, while (150, 80) is outside on both axes yet still within the 200 by 100 window.
    auto* button = new YButton(YRect(10, 10, 109, 39), "ok", "OK", new YMessage('OKAY'));
    window->AddChild(button);
    button->SetTarget(Target());
    window->Show();

    Mouse(window, Y_MOUSE_DOWN, YPoint(50, 20));
    // The window runs in its own thread, so control state is read under its lock. The lock has to
    // be released again before the next Mouse(), which waits for that thread.
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(button->Value(), Y_CONTROL_ON);
    window->Unlock();
    Mouse(window, Y_MOUSE_UP, YPoint(52, 22));
    ASSERT_TRUE(Target()->WaitForCount('OKAY', 1));
    YMessage got = Target()->Last('OKAY');
    void* source = nullptr;
    got.FindPointer("source", &source);
    // The message carries a plain void pointer, which is compared without any base class
    // adjustment. It has to be the address of the button's YView part, so a receiver must cast it
    // back to YView first.
    EXPECT_EQ(source, static_cast<YView*>(button));
    // Starts at -1 only to have a value; the test asks that the field is present, not what it
    // holds.
    int32 value = -1;
    EXPECT_EQ(got.FindInt32("yeb:value", &value), Y_OK);

    // Pressed, dragged out (the button lets go) and released outside.
    Mouse(window, Y_MOUSE_DOWN, YPoint(50, 20));
    Mouse(window, Y_MOUSE_MOVED, YPoint(150, 80));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(button->Value(), Y_CONTROL_OFF);
    window->Unlock();
    // Coming back with the button still held presses it again, so tracking goes on after the
    // pointer has left. The second move out then makes the release count as outside.
    Mouse(window, Y_MOUSE_MOVED, YPoint(60, 20));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(button->Value(), Y_CONTROL_ON);   // back inside
    window->Unlock();
    Mouse(window, Y_MOUSE_MOVED, YPoint(150, 80));
    Mouse(window, Y_MOUSE_UP, YPoint(150, 80));
    // The order matters: once the window has handled the release, anything it sent is already
    // queued at the target, and the second call waits for that. Only then does a count still at 1
    // prove that nothing more was sent.
    Settle(window);
    Settle(Target());
    EXPECT_EQ(Target()->Count('OKAY'), 1);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(button->Value(), Y_CONTROL_OFF);
    window->Unlock();
}

TEST_F(ControlTest, ControlWithoutTargetSendsToItsWindow)
{
    // Counts 'WIND' itself because the message is expected at the window, where the recording
    // looper would never see it.
    class CountingWindow : public YWindow {
    public:
        CountingWindow() : YWindow(YRect(0, 0, 99, 99), "count", Y_TITLED_WINDOW, 0) {}
        void MessageReceived(YMessage* message) override
        {
            if (message->what == 'WIND') {
                fCount++;
                return;
            }
            YWindow::MessageReceived(message);
        }
        // Atomic because the window's thread increments it while the test polls it without taking
        // the window's lock.
        std::atomic<int32> fCount{0};
    };
    auto* window = new CountingWindow;
    // MakeWindow() builds only plain YWindow objects, so this one is entered by hand; otherwise
    // TearDown() would not quit it.
    fWindows.push_back({window, YMessenger(nullptr, window)});
    auto* button = new YButton(YRect(10, 10, 89, 39), "b", "Go", new YMessage('WIND'));
    window->AddChild(button);
    window->Show();
    ASSERT_TRUE(window->Lock());
    // SetTarget() was never called, so the target must have come from being attached to the
    // window.
    EXPECT_EQ(button->Messenger(), YMessenger(window));
    window->Unlock();
    Click(window, YPoint(40, 20));
    // Click() is not enough here. The window posts 'WIND' to its own queue while handling the
    // release, possibly behind the ping that Click() waits for, so the count may still be 0 when
    // it returns.
    EXPECT_TRUE(WaitFor([&] { return window->fCount == 1; }));
}

TEST_F(ControlTest, DisabledControlsTakeNoInputAndLeaveTheTabOrder)
{
    YWindow* window = MakeWindow(300, 100);
    auto* first = new YButton(YRect(10, 10, 89, 39), "first", "First", new YMessage('FRST'));
    auto* second = new YButton(YRect(100, 10, 179, 39), "second", "Second", new YMessage('SCND'));
    auto* third = new YButton(YRect(190, 10, 269, 39), "third", "Third", new YMessage('THRD'));
    window->AddChild(first);
    window->AddChild(second);
    window->AddChild(third);
    for (YButton* b : {first, second, third})
        b->SetTarget(Target());
    window->Show();
    ASSERT_TRUE(window->Lock());
    // Disabling must take away Y_NAVIGABLE as well, and asking for the focus directly must then
    // have no effect.
    second->SetEnabled(false);
    EXPECT_FALSE(second->Flags() & Y_NAVIGABLE);
    second->MakeFocus(true);
    EXPECT_FALSE(second->IsFocus());
    window->Unlock();

    // Lands in the disabled button, which spans x 100 to 179. It must neither send 'SCND', checked
    // at the end, nor disturb the Tab order, which starts at the first button next.
    Click(window, YPoint(140, 20));
    Key(window, "\t");
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), first);
    window->Unlock();
    Key(window, "\t");
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), third);   // the disabled one is skipped
    window->Unlock();
    Key(window, "\t");
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), first);   // round again
    window->Unlock();
    // Shift-Tab from the first button wraps round to the last one, the mirror image of the Tab
    // before it.
    Key(window, "\t", Y_SHIFT_KEY);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), third);   // backwards
    second->SetEnabled(true);
    EXPECT_TRUE(second->Flags() & Y_NAVIGABLE);
    window->Unlock();
    // The focus is on the third button and the second is enabled again, so one step back now stops
    // there instead of going on to the first.
    Key(window, "\t", Y_SHIFT_KEY);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), second);
    window->Unlock();
    Settle(window);
    Settle(Target());
    EXPECT_EQ(Target()->Count('SCND'), 0);
}

// A disabled menu field leaves the Tab order as a disabled control does,
// gives up the focus, and comes back when enabled; so does its archive.
TEST_F(ControlTest, ADisabledMenuFieldLeavesTheTabOrder)
{
    YWindow* window = MakeWindow(300, 100);
    auto* first = new YButton(YRect(10, 10, 89, 39), "first", "First", new YMessage('FRST'));
    auto* field = new YMenuField(YRect(100, 10, 199, 34), "field", "Size:", new YPopUpMenu("sizes"));
    auto* third = new YButton(YRect(210, 10, 289, 39), "third", "Third", new YMessage('THRD'));
    window->AddChild(first);
    window->AddChild(field);
    window->AddChild(third);
    window->Show();
    ASSERT_TRUE(window->Lock());
    // Focused before it is disabled, so that there is a focus to give up; otherwise the IsFocus()
    // check below would prove nothing.
    field->MakeFocus(true);
    field->SetEnabled(false);
    EXPECT_FALSE(field->Flags() & Y_NAVIGABLE);
    EXPECT_FALSE(field->IsFocus());
    // Taken while the field is disabled and its navigable flag is cleared. The copy made from it
    // at the end depends on this moment, so don't move it below SetEnabled(true).
    YMessage archive;
    ASSERT_EQ(field->Archive(&archive), Y_OK);
    // Puts the focus just before the field, so that the next Tab has to step over it to reach the
    // third control.
    first->MakeFocus(true);
    window->Unlock();
    Key(window, "\t");
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), third);   // the disabled field is skipped
    field->SetEnabled(true);
    EXPECT_TRUE(field->Flags() & Y_NAVIGABLE);
    window->Unlock();
    Key(window, "\t", Y_SHIFT_KEY);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), field);
    window->Unlock();

    // The copy is never attached to a window, so its state comes from the archive alone. Enabling
    // it must bring the navigable flag back, even though the flag was off when the archive was
    // made.
    YMenuField copy(&archive);
    EXPECT_FALSE(copy.IsEnabled());
    EXPECT_FALSE(copy.Flags() & Y_NAVIGABLE);
    copy.SetEnabled(true);
    EXPECT_TRUE(copy.Flags() & Y_NAVIGABLE);
}

TEST_F(ControlTest, SpaceAndEnterOperateTheFocusedButton)
{
    YWindow* window = MakeWindow(200, 100);
    auto* button = new YButton(YRect(10, 10, 109, 39), "b", "Press", new YMessage('PRES'));
    window->AddChild(button);
    button->SetTarget(Target());
    window->Show();
    ASSERT_TRUE(window->Lock());
    button->MakeFocus(true);
    window->Unlock();
    // Key() sends both the key down and the key up, so one call is a whole press and must invoke
    // exactly once: Space brings the count to 1, Enter to 2.
    Key(window, " ");
    EXPECT_TRUE(Target()->WaitForCount('PRES', 1));
    Key(window, "\n");
    EXPECT_TRUE(Target()->WaitForCount('PRES', 2));
    Key(window, "x");
    Settle(window);
    EXPECT_EQ(Target()->Count('PRES'), 2);
}

TEST_F(ControlTest, EnterInvokesTheDefaultButtonUnlessAnotherButtonIsFocused)
{
    YWindow* window = MakeWindow(300, 100);
    auto* cancel = new YButton(YRect(10, 10, 109, 39), "cancel", "Cancel", new YMessage('CNCL'));
    auto* ok = new YButton(YRect(120, 10, 219, 39), "ok", "OK", new YMessage('OKAY'));
    auto* edit = new EditView(YRect(0, 50, 99, 99));
    window->AddChild(cancel);
    window->AddChild(ok);
    window->AddChild(edit);
    cancel->SetTarget(Target());
    ok->SetTarget(Target());
    ok->MakeDefault(true);   // before attaching too: kept until then
    window->Show();
    ASSERT_TRUE(window->Lock());
    EXPECT_TRUE(ok->IsDefault());
    EXPECT_EQ(window->DefaultButton(), ok);
    // The focus is on a view that is not a button, which leaves Enter to the default button.
    edit->MakeFocus(true);
    window->Unlock();
    Key(window, "\n");
    EXPECT_TRUE(Target()->WaitForCount('OKAY', 1));
    ASSERT_TRUE(window->Lock());
    // Now a button other than the default has the focus, and it takes Enter for itself: 'CNCL'
    // arrives and 'OKAY' stays at 1.
    cancel->MakeFocus(true);
    window->Unlock();
    Key(window, "\n");
    EXPECT_TRUE(Target()->WaitForCount('CNCL', 1));
    EXPECT_EQ(Target()->Count('OKAY'), 1);

    // A disabled default button takes no Enter; a removed one is forgotten.
    ASSERT_TRUE(window->Lock());
    edit->MakeFocus(true);
    ok->SetEnabled(false);
    window->Unlock();
    Key(window, "\n");
    Settle(window);
    Settle(Target());
    EXPECT_EQ(Target()->Count('OKAY'), 1);
    ASSERT_TRUE(window->Lock());
    // The window must drop its pointer to the default button on removal, before the button is
    // deleted, or DefaultButton() would be left pointing at freed memory.
    ok->RemoveSelf();
    EXPECT_EQ(window->DefaultButton(), nullptr);
    window->Unlock();
    // Out of the window's view tree the button is no longer freed along with the window, so the
    // test has to do it.
    delete ok;
}

TEST_F(ControlTest, TextViewsKeepTabAndEnterButFieldsPassThemOn)
{
    YWindow* window = MakeWindow(300, 200);
    // The navigable flag is passed explicitly, since the text has to be able to take part in
    // keyboard navigation.
    auto* text = new YTextView(YRect(0, 0, 199, 59), "text", YRect(0, 0, 199, 59), Y_FOLLOW_NONE,
        Y_WILL_DRAW | Y_NAVIGABLE);
    auto* field = new YTextControl(YRect(0, 70, 199, 90), "field", "Name:", "", new YMessage('FELD'));
    auto* ok = new YButton(YRect(0, 100, 99, 129), "ok", "OK", new YMessage('OKAY'));
    window->AddChild(text);
    window->AddChild(field);
    window->AddChild(ok);
    field->SetTarget(Target());
    ok->SetTarget(Target());
    ok->MakeDefault(true);
    window->Show();
    ASSERT_TRUE(window->Lock());
    text->MakeFocus(true);
    window->Unlock();
    // A text of its own types both.
    Key(window, "\t");
    Key(window, "\n");
    ASSERT_TRUE(window->Lock());
    // Exactly these two characters: both keys were typed into the text, and neither moved the
    // focus nor pressed the default button.
    EXPECT_STREQ(text->Text(), "\t\n");
    EXPECT_EQ(window->CurrentFocus(), text);
    window->Unlock();
    Settle(Target());
    EXPECT_EQ(Target()->Count('OKAY'), 0);
    // Option-Tab leaves it; in the field Enter accepts the field and then
    // presses the default button.
    Key(window, "\t", Y_OPTION_KEY);
    ASSERT_TRUE(window->Lock());
    // The focus goes to the text view inside the control, not to the control itself, so compare
    // with TextView() when checking whether a text control is focused.
    EXPECT_EQ(window->CurrentFocus(), field->TextView());
    window->Unlock();
    Key(window, "\n");
    // Nothing was typed into the field, so Enter sends its message even when the text is
    // unchanged.
    EXPECT_TRUE(Target()->WaitForCount('FELD', 1));
    EXPECT_TRUE(Target()->WaitForCount('OKAY', 1));
}

TEST_F(ControlTest, ControlTabJumpsBetweenGroups)
{
    YWindow* window = MakeWindow(300, 200);
    auto* groupA = new YView(YRect(0, 0, 299, 99), "a", Y_FOLLOW_NONE, Y_NAVIGABLE_JUMP);
    auto* groupB = new YView(YRect(0, 100, 299, 199), "b", Y_FOLLOW_NONE, Y_NAVIGABLE_JUMP);
    auto* a1 = new YButton(YRect(10, 10, 89, 39), "a1", "A1", nullptr);
    auto* a2 = new YButton(YRect(100, 10, 179, 39), "a2", "A2", nullptr);
    // Given in the coordinates of group B, so in the window this button lies at y 110 to 139,
    // below those of group A.
    auto* b1 = new YButton(YRect(10, 10, 89, 39), "b1", "B1", nullptr);
    groupA->AddChild(a1);
    groupA->AddChild(a2);
    groupB->AddChild(b1);
    window->AddChild(groupA);
    window->AddChild(groupB);
    window->Show();
    ASSERT_TRUE(window->Lock());
    // Starting at the second button of group A shows that a jump leaves the whole group. It goes
    // from a2 to b1, then wraps round to a1, the first in its group, not back to a2.
    a2->MakeFocus(true);
    window->Unlock();
    Key(window, "\t", Y_CONTROL_KEY);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), b1);
    window->Unlock();
    Key(window, "\t", Y_CONTROL_KEY);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->CurrentFocus(), a1);
    // Hidden views are not in the order.
    groupB->Hide();
    window->Unlock();
    Key(window, "\t");
    Key(window, "\t");
    ASSERT_TRUE(window->Lock());
    // With group B hidden only a1 and a2 are left, so two Tabs go to a2 and back to a1. If b1 were
    // still in the order, the second Tab would have stopped there.
    EXPECT_EQ(window->CurrentFocus(), a1);
    window->Unlock();
}

TEST_F(ControlTest, CommandKeysSendEditCommandsToTheFocus)
{
    YWindow* window = MakeWindow(200, 100);
    auto* edit = new EditView(YRect(0, 0, 99, 99));
    window->AddChild(edit);
    // Takes over Command-Z with the window as the target, so that the standard undo command must
    // not reach the focused view.
    window->AddShortcut('z', 0, new YMessage('MINE'), window);
    window->Show();
    ASSERT_TRUE(window->Lock());
    edit->MakeFocus(true);
    window->Unlock();
    for (const char* key : {"x", "c", "v", "a", "z"})
        Key(window, key, Y_COMMAND_KEY);
    Settle(window);
    ASSERT_TRUE(window->Lock());
    // The window's own Command-Z wins over the standard one.
    EXPECT_EQ(edit->fCommands, (std::vector<uint32>{Y_CUT, Y_COPY, Y_PASTE, Y_SELECT_ALL}));
    window->Unlock();
}

TEST_F(ControlTest, ModificationMessageAndValue)
{
    YWindow* window = MakeWindow(200, 100);
    class Stepper : public YControl {
    public:
        Stepper() : YControl(YRect(0, 0, 50, 20), "step", "Step", new YMessage('STEP'),
                        Y_FOLLOW_NONE, Y_WILL_DRAW | Y_NAVIGABLE) {}
        void Bump()
        {
            // Changes the value before sending, so that each message carries the new one: the
            // first 1, the second 2.
            SetValue(Value() + 1);
            InvokeModification();
        }
    };
    auto* stepper = new Stepper;
    window->AddChild(stepper);
    stepper->SetTarget(Target());
    EXPECT_EQ(stepper->ModificationMessage(), nullptr);
    stepper->SetModificationMessage(new YMessage('MODF'));
    // Bump() runs on the test's thread and changes an attached control, so it needs the window's
    // lock.
    ASSERT_TRUE(window->Lock());
    stepper->Bump();
    stepper->Bump();
    window->Unlock();
    ASSERT_TRUE(Target()->WaitForCount('MODF', 2));
    int32 value = 0;
    Target()->Last('MODF').FindInt32("yeb:value", &value);
    // Last() returns the newest message, the one from the second Bump().
    EXPECT_EQ(value, 2);
    // Neither setting the value nor sending the modification message may send the control's
    // regular message.
    EXPECT_EQ(Target()->Count('STEP'), 0);
}

TEST_F(ControlTest, ArchivesKeepLabelValueMessageAndState)
{
    // Lives on the stack and never joins a window, so archiving must work for a control that is
    // not attached.
    YButton button(YRect(5, 6, 85, 36), "name", "Label", new YMessage('ARCH'));
    button.SetValue(1);
    button.SetEnabled(false);
    button.MakeDefault(true);
    YMessage archive;
    ASSERT_EQ(button.Archive(&archive), Y_OK);
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    // The cast fails with a null pointer if the archive did not bring back a YButton, so it is
    // checked before any use.
    auto* copy = dynamic_cast<YButton*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Label(), "Label");
    EXPECT_STREQ(copy->Name(), "name");
    EXPECT_EQ(copy->Value(), 1);
    EXPECT_FALSE(copy->IsEnabled());
    EXPECT_EQ(copy->Command(), uint32('ARCH'));
    EXPECT_EQ(copy->Frame(), YRect(5, 6, 85, 36));
    copy->SetEnabled(true);
    EXPECT_TRUE(copy->Flags() & Y_NAVIGABLE);

    // Fields of the wrong type are ignored one by one, not trusted.
    YMessage bad;
    // The class name is valid, so an object is still made. Each bad field then falls back to its
    // empty state: an integer as label gives a null label, a string as value gives 0, and a string
    // as message gives none.
    bad.AddString("class", "YButton");
    bad.AddInt32("_label", 7);
    bad.AddString("_val", "x");
    bad.AddString("_msg", "not a message");
    std::unique_ptr<YArchivable> odd(instantiate_object(&bad));
    auto* oddButton = dynamic_cast<YButton*>(odd.get());
    ASSERT_NE(oddButton, nullptr);
    EXPECT_EQ(oddButton->Label(), nullptr);
    EXPECT_EQ(oddButton->Value(), 0);
    EXPECT_EQ(oddButton->Message(), nullptr);
}

TEST_F(ControlTest, PreferredSizeFollowsTheLabel)
{
    // Both frames are far smaller than the sizes expected below, so the preferred size cannot
    // simply be the current one.
    YButton shortButton(YRect(0, 0, 10, 10), "s", "OK", nullptr);
    YButton longButton(YRect(0, 0, 10, 10), "l", "A much longer label for a button", nullptr);
    float w1, h1, w2, h2;
    shortButton.GetPreferredSize(&w1, &h1);
    longButton.GetPreferredSize(&w2, &h2);
    // A short label such as "OK" still gets a minimum width of 75.
    EXPECT_GE(w1, 75);
    EXPECT_GT(w2, longButton.StringWidth("A much longer label for a button"));
    // The label changes only the width; equal heights keep buttons in a row aligned.
    EXPECT_EQ(h1, h2);
    EXPECT_GT(h1, yeb::look::LineHeight());
    longButton.ResizeToPreferred();
    EXPECT_EQ(longButton.Bounds().Width(), w2);
    EXPECT_EQ(longButton.Bounds().Height(), h2);
}

}   // namespace
