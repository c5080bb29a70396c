// The other controls in windows of their own: check boxes, radio groups,
// picture buttons, string views, boxes, sliders, colour controls, status
// bars and tab views (pointer, keys, messages, limits, archives), and
// alerts answered by click, Enter and Escape, at once or later.

#include "Alert.h"
#include "Bitmap.h"
#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "ColorControl.h"
#include "ControlTestSupport.h"
#include "Invoker.h"
#include "Picture.h"
#include "PictureButton.h"
#include "RadioButton.h"
#include "Slider.h"
#include "StatusBar.h"
#include "StringView.h"
#include "TabView.h"
#include "TextControl.h"
#include "TextView.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

// Puts controls into real windows, drives them with synthetic pointer and key events and checks
// both their state and the messages they send. A test builds a window, adds the controls, points
// them at the fixture's target and shows the window; after an event it waits for the message to be
// counted before it reads the payload. State owned by a live window is mostly read between Lock
// and Unlock, because the window handles events on a thread of its own. Controls that need no
// events are built on the stack without a window. The alert tests add a second thread, since a
// plain Go blocks its caller until a button is pressed.
class WidgetTest : public ControlTestBase {};

// Runs the closure with the window locked and hands back its result by value, so nothing from the
// window is used after Unlock. T has to be named at the call, as in Read<int32>, because a lambda
// does not deduce std::function<T()>. The check on Lock is an EXPECT because gtest's ASSERT macros
// can only return from a void function.
template <typename T>
T Read(YWindow* window, const std::function<T()>& read)
{
    EXPECT_TRUE(window->Lock());
    T value = read();
    window->Unlock();
    return value;
}

TEST_F(WidgetTest, CheckBoxTogglesOnReleaseInsideAndBySpace)
{
    YWindow* window = MakeWindow(200, 100);
    auto* box = new YCheckBox(YRect(10, 10, 150, 30), "check", "Check me", new YMessage('CHCK'));
    window->AddChild(box);
    box->SetTarget(Target());
    window->Show();
    Click(window, YPoint(20, 20));
    ASSERT_TRUE(Target()->WaitForCount('CHCK', 1));
    // Starts at a number that is neither 0 nor 1, so a message without the field cannot pass for a
    // toggle.
    int32 value = -1;
    Target()->Last('CHCK').FindInt32("yeb:value", &value);
    EXPECT_EQ(value, 1);
    // The press lands inside the box's frame (10..150 by 10..30) and the release at (190, 90)
    // outside it, so the value must stay 1 from the click before.
    Mouse(window, Y_MOUSE_DOWN, YPoint(20, 20));
    Mouse(window, Y_MOUSE_MOVED, YPoint(190, 90));
    Mouse(window, Y_MOUSE_UP, YPoint(190, 90));
    EXPECT_EQ(Read<int32>(window, [&] { return box->Value(); }), 1);   // released outside
    ASSERT_TRUE(window->Lock());
    // Keys go to the focused view, so the box needs the focus before the space is sent. The space
    // then takes the value from 1 back to 0 and sends the second message.
    box->MakeFocus(true);
    window->Unlock();
    Key(window, " ");
    ASSERT_TRUE(Target()->WaitForCount('CHCK', 2));
    EXPECT_EQ(Read<int32>(window, [&] { return box->Value(); }), 0);
    float width, height;
    box->GetPreferredSize(&width, &height);
    EXPECT_GT(width, box->StringWidth("Check me"));
}

TEST_F(WidgetTest, RadioButtonsOfOneParentFormAGroup)
{
    // Two sibling views give two groups inside one window: the group is the set of radio buttons
    // under the same parent, not all those in the window.
    YWindow* window = MakeWindow(300, 200);
    auto* group = new YView(YRect(0, 0, 299, 99), "group", Y_FOLLOW_NONE, 0);
    auto* other = new YView(YRect(0, 100, 299, 199), "other", Y_FOLLOW_NONE, 0);
    YRadioButton* radios[3];
    for (int i = 0; i < 3; i++) {
        // The buttons stand 25 pixels apart: 10..30, 35..55 and 60..80. A click at y = 45
        // therefore falls in the middle one, index 1.
        radios[i] = new YRadioButton(YRect(10, 10 + i * 25, 200, 30 + i * 25), "radio",
            ("Choice " + std::to_string(i)).c_str(), new YMessage('RDIO'));
        group->AddChild(radios[i]);
    }
    auto* alone = new YRadioButton(YRect(10, 10, 200, 30), "alone", "Alone", new YMessage('ALON'));
    other->AddChild(alone);
    window->AddChild(group);
    window->AddChild(other);
    for (YRadioButton* r : radios)
        r->SetTarget(Target());
    window->Show();
    ASSERT_TRUE(window->Lock());
    // One button is on in both groups before the click, so the checks can show that choosing
    // radios[1] turns off radios[0] and leaves the button under the other parent alone.
    radios[0]->SetValue(1);
    alone->SetValue(1);
    window->Unlock();
    Click(window, YPoint(20, 45));   // the second one
    ASSERT_TRUE(Target()->WaitForCount('RDIO', 1));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(radios[0]->Value(), 0);
    EXPECT_EQ(radios[1]->Value(), 1);
    EXPECT_EQ(alone->Value(), 1);   // another group
    window->Unlock();
    Click(window, YPoint(20, 45));   // again: stays on
    ASSERT_TRUE(Target()->WaitForCount('RDIO', 2));
    EXPECT_EQ(Read<int32>(window, [&] { return radios[1]->Value(); }), 1);
    // The arrows move the choice and the focus through the group.
    ASSERT_TRUE(window->Lock());
    radios[1]->MakeFocus(true);
    window->Unlock();
    // Key takes a string of bytes, so an arrow is sent as its one key code and a terminating zero.
    char down[] = {Y_DOWN_ARROW, 0};
    Key(window, down);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(radios[2]->Value(), 1);
    EXPECT_EQ(radios[1]->Value(), 0);
    EXPECT_TRUE(radios[2]->IsFocus());
    window->Unlock();
    // The choice is on the last button, index 2, so another step down wraps to index 0.
    Key(window, down);
    EXPECT_EQ(Read<int32>(window, [&] { return radios[0]->Value(); }), 1);   // round
}

TEST_F(WidgetTest, PictureButtonsOneAndTwoState)
{
    YPicture off, on;
    {
        // The recorder view is never in a window and ends with this block; the two pictures live
        // on until the end of the test. BeginPicture and EndPicture must pair up around the
        // drawing that belongs to one picture, so the red fill goes to off and the blue one to on.
        YView recorder(YRect(0, 0, 19, 19), "rec", 0, 0);
        recorder.BeginPicture(&off);
        recorder.SetHighColor(make_color(255, 0, 0));
        recorder.FillRect(YRect(0, 0, 19, 19));
        recorder.EndPicture();
        recorder.BeginPicture(&on);
        recorder.SetHighColor(make_color(0, 0, 255));
        recorder.FillRect(YRect(0, 0, 19, 19));
        recorder.EndPicture();
    }
    YWindow* window = MakeWindow(100, 50);
    auto* one = new YPictureButton(YRect(0, 0, 19, 19), "one", &off, &on, new YMessage('ONE '));
    auto* two = new YPictureButton(YRect(30, 0, 49, 19), "two", &off, &on, new YMessage('TWO '),
        Y_TWO_STATE_BUTTON);
    window->AddChild(one);
    window->AddChild(two);
    one->SetTarget(Target());
    two->SetTarget(Target());
    window->Show();
    // Down and up are sent separately here so that the value can be read in between: a one-state
    // button is 1 only while held and back at 0 after the release.
    Mouse(window, Y_MOUSE_DOWN, YPoint(5, 5));
    EXPECT_EQ(Read<int32>(window, [&] { return one->Value(); }), 1);
    Mouse(window, Y_MOUSE_UP, YPoint(5, 5));
    EXPECT_EQ(Read<int32>(window, [&] { return one->Value(); }), 0);
    ASSERT_TRUE(Target()->WaitForCount('ONE ', 1));
    // The window shows the "on" picture while the button is held.
    Click(window, YPoint(35, 5));
    ASSERT_TRUE(Target()->WaitForCount('TWO ', 1));
    // A two-state button keeps its value after the release: the first click leaves it at 1 and the
    // second at 0, with a message both times.
    EXPECT_EQ(Read<int32>(window, [&] { return two->Value(); }), 1);
    Click(window, YPoint(35, 5));
    ASSERT_TRUE(Target()->WaitForCount('TWO ', 2));
    EXPECT_EQ(Read<int32>(window, [&] { return two->Value(); }), 0);

    YMessage archive;
    ASSERT_TRUE(window->Lock());
    ASSERT_EQ(two->Archive(&archive), Y_OK);
    window->Unlock();
    // The object made from the archive belongs to the caller, so it is held in a unique_ptr; the
    // cast then checks that it is really a picture button.
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<YPictureButton*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Behavior(), uint32(Y_TWO_STATE_BUTTON));
    ASSERT_NE(copy->EnabledOn(), nullptr);
    // Comparing the recorded data shows that the drawing itself went through the archive, not just
    // the fact that a picture was set.
    EXPECT_EQ(copy->EnabledOn()->Data(), on.Data());
    // No disabled picture was given to the original, so the copy must not make one up.
    EXPECT_EQ(copy->DisabledOn(), nullptr);
}

TEST_F(WidgetTest, StringViewAlignsAndTruncates)
{
    // The frame runs from 0 to 59 inclusive, which is 60 pixels; that is the limit the shortened
    // text is measured against below.
    YStringView view(YRect(0, 0, 59, 15), "text", "A string far too long for sixty pixels");
    EXPECT_EQ(view.ShownText(), "A string far too long for sixty pixels");   // no truncation: clipped
    view.SetTruncation(Y_TRUNCATE_END);
    // ShownText is the text after truncation, while Text keeps the whole string; that is why the
    // archive check further down compares Text. The shortened form must fit the width with its
    // mark included.
    std::string shown = view.ShownText();
    EXPECT_LE(view.StringWidth(shown.c_str()), 60);
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos);
    view.SetAlignment(Y_ALIGN_RIGHT);
    // 9 is outside the alignment values the view accepts, so the right alignment set just before
    // must survive, and must be what the archive carries.
    view.SetAlignment(static_cast<alignment>(9));   // ignored
    EXPECT_EQ(view.Alignment(), Y_ALIGN_RIGHT);
    YMessage archive;
    ASSERT_EQ(view.Archive(&archive), Y_OK);
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<YStringView*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Text(), view.Text());
    EXPECT_EQ(copy->Alignment(), Y_ALIGN_RIGHT);
    EXPECT_EQ(copy->Truncation(), uint32(Y_TRUNCATE_END));
}

TEST_F(WidgetTest, BoxLabelsAndBorders)
{
    YBox box(YRect(0, 0, 199, 99), "box");
    EXPECT_EQ(box.Border(), Y_FANCY_BORDER);
    EXPECT_TRUE(box.Flags() & Y_NAVIGABLE_JUMP);
    box.SetLabel("Options");
    EXPECT_STREQ(box.Label(), "Options");
    EXPECT_GT(box.InnerFrame().top, 2);
    // The check box is allocated here but not deleted here: once it is the label, the box owns it.
    auto* check = new YCheckBox(YRect(0, 0, 80, 18), "check", "Enabled", nullptr);
    EXPECT_EQ(box.SetLabel(check), Y_OK);
    // A label is either text or a view, so setting the view drops the text "Options" and Label
    // gives null.
    EXPECT_EQ(box.Label(), nullptr);
    EXPECT_EQ(box.LabelView(), check);
    // With a label view the inner area starts on the row just below it: coordinates are inclusive,
    // so that is its bottom plus 1.
    EXPECT_EQ(box.InnerFrame().top, check->Frame().bottom + 1);
    YMessage archive;
    ASSERT_EQ(box.Archive(&archive), Y_OK);
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<YBox*>(object.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->LabelView(), nullptr);
    EXPECT_STREQ(copy->LabelView()->Name(), "check");
    // From here on check points to a deleted view and must not be used.
    box.SetLabel("Plain");   // the label view goes (deleted)
    EXPECT_EQ(box.LabelView(), nullptr);
    box.SetBorder(Y_PLAIN_BORDER);
    EXPECT_EQ(box.InnerFrame().left, 1);
}

TEST_F(WidgetTest, SliderDragsSendModificationsAndTheReleaseInvokes)
{
    YWindow* window = MakeWindow(300, 100);
    auto* slider = new YSlider(YRect(10, 10, 210, 60), "slider", "Volume", new YMessage('SLID'), 0, 100);
    slider->SetModificationMessage(new YMessage('SMOD'));
    slider->SetHashMarks(Y_HASH_MARKS_BOTTOM);
    slider->SetHashMarkCount(11);
    slider->SetKeyIncrementValue(5);
    window->AddChild(slider);
    slider->SetTarget(Target());
    window->Show();
    ASSERT_TRUE(window->Lock());
    // BarFrame and ThumbFrame are in the slider's own coordinates, while Mouse takes window ones.
    // The slider's corner is at (10, 10), hence the shift.
    YRect bar = slider->BarFrame().OffsetByCopy(10, 10);
    YRect thumb = slider->ThumbFrame().OffsetByCopy(10, 10);
    window->Unlock();
    // The drag has to begin on the thumb, so the press goes to its middle.
    YPoint grab((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
    Mouse(window, Y_MOUSE_DOWN, grab);
    // Straying 30 pixels below the bar does not end the drag; only the horizontal place counts.
    // The second move goes 50 pixels past the right end and must stop at the maximum, 100.
    Mouse(window, Y_MOUSE_MOVED, YPoint(bar.left + bar.Width() / 2, grab.y + 30));
    Mouse(window, Y_MOUSE_MOVED, YPoint(bar.right + 50, grab.y));
    ASSERT_TRUE(Target()->WaitForCount('SMOD', 2));
    // An absent message can only be checked once those under way have arrived, so the target is
    // settled before the count is compared with 0.
    Settle(Target());
    EXPECT_EQ(Target()->Count('SLID'), 0);   // not while dragging
    int32 value = -1;
    Target()->Last('SMOD').FindInt32("yeb:value", &value);
    EXPECT_EQ(value, 100);
    Mouse(window, Y_MOUSE_UP, YPoint(bar.right + 50, grab.y));
    ASSERT_TRUE(Target()->WaitForCount('SLID', 1));
    // Keys step by the increment and stop at the limits.
    ASSERT_TRUE(window->Lock());
    slider->MakeFocus(true);
    window->Unlock();
    char left[] = {Y_LEFT_ARROW, 0};
    char home[] = {Y_HOME, 0};
    // The drag left the value at 100, so one step of 5 gives 95. Home goes to the minimum, and a
    // further step left from 0 stays at 0 instead of going to -5.
    Key(window, left);
    EXPECT_EQ(Read<int32>(window, [&] { return slider->Value(); }), 95);
    Key(window, home);
    EXPECT_EQ(Read<int32>(window, [&] { return slider->Value(); }), 0);
    Key(window, left);
    EXPECT_EQ(Read<int32>(window, [&] { return slider->Value(); }), 0);
    ASSERT_TRUE(window->Lock());
    slider->SetLimits(50, 10);   // backwards: taken as 10 .. 50
    int32 minimum, maximum;
    slider->GetLimits(&minimum, &maximum);
    EXPECT_EQ(minimum, 10);
    EXPECT_EQ(maximum, 50);
    // The value was 0 when the limits changed, so it is pulled up to the new minimum. A later
    // SetValue of 1000 is pulled down to 50 in the same way.
    EXPECT_EQ(slider->Value(), 10);
    slider->SetValue(1000);
    EXPECT_EQ(slider->Value(), 50);
    window->Unlock();

    // The span from INT32_MIN to INT32_MAX is 4294967295, which does not fit an int32, so position
    // and value must be converted in a wider type.
    YSlider wide(YRect(0, 0, 100, 40), "wide", nullptr, nullptr, INT32_MIN, INT32_MAX);
    wide.SetPosition(1);
    EXPECT_EQ(wide.Value(), INT32_MAX);   // no overflow at the extremes
    wide.SetPosition(0.5f);
    // The exact middle is -0.5. The tolerance leaves room for rounding, since single-precision
    // floats near 2147483648 are 128 or more apart.
    EXPECT_NEAR(wide.Value(), 0, 300);
    YMessage archive;
    wide.SetLimitLabels("Low", "High");
    ASSERT_EQ(wide.Archive(&archive), Y_OK);
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<YSlider*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->MaxLimitLabel(), "High");
    EXPECT_EQ(copy->Value(), wide.Value());
}

TEST_F(WidgetTest, ColorControlCellsAndValue)
{
    YWindow* window = MakeWindow(300, 100);
    auto* control = new YColorControl(YPoint(10, 10), Y_CELLS_32x8, 8, "color", new YMessage('CCCk'));
    window->AddChild(control);
    control->SetTarget(Target());
    window->Show();
    // The cells in a one-pixel frame, the red, green and blue fields beside.
    EXPECT_EQ(control->Frame().Height(), 8 * 8 + 1);
    EXPECT_GT(control->Frame().Width(), 32 * 8 + 1);
    // The fields are found by their view names, so renaming them inside the control would break
    // these lookups.
    auto* red = dynamic_cast<YTextControl*>(control->FindView("_red"));
    auto* green = dynamic_cast<YTextControl*>(control->FindView("_green"));
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);
    EXPECT_GT(red->Frame().left, 32 * 8 + 1);
    EXPECT_EQ(control->Columns(), 32);
    EXPECT_EQ(control->Rows(), 8);
    ASSERT_TRUE(window->Lock());
    control->SetValue(make_color(255, 0, 0));
    // The value packs red, green and blue from the top byte down. For 0x336699ff the low byte is
    // dropped, giving 0x33669900, and the fields show the channels in decimal: 0x33 is 51 and 0x66
    // is 102.
    EXPECT_EQ(uint32(control->Value()), 0xff000000u);   // the low byte is 0
    control->SetValue(int32(0x336699ff));
    EXPECT_EQ(uint32(control->Value()), 0x33669900u);
    EXPECT_EQ(control->ValueAsColor(), make_color(0x33, 0x66, 0x99, 255));
    EXPECT_STREQ(red->Text(), "51");
    EXPECT_STREQ(green->Text(), "102");
    // Cells are counted along the rows, so with 32 columns cell 63 is the last of the second row
    // (1 * 32 + 31). Its frame is in the control's coordinates and is moved to the window's for
    // the click.
    YRect cell = control->CellFrame(63).OffsetByCopy(10, 10);   // white
    window->Unlock();
    Click(window, YPoint(cell.left + 2, cell.top + 2));
    ASSERT_TRUE(Target()->WaitForCount('CCCk', 1));
    int32 value = 0;
    Target()->Last('CCCk').FindInt32("yeb:value", &value);
    EXPECT_EQ(uint32(value), 0xffffff00u);
    ASSERT_TRUE(window->Lock());
    control->MakeFocus(true);
    window->Unlock();
    char right[] = {Y_RIGHT_ARROW, 0};
    Key(window, right);
    ASSERT_TRUE(Target()->WaitForCount('CCCk', 2));
    ASSERT_TRUE(window->Lock());
    // One step right from 63 runs over the row's end to 64, the first cell of the third row.
    EXPECT_EQ(control->SelectedCell(), 64);
    // Any green through its field: typed (letters do not go in), then
    // accepted with Enter.
    control->SetModificationMessage(new YMessage('CCMd'));
    green->TextView()->MakeFocus(true);
    // With everything selected the first digit replaces the old number instead of being added to
    // it.
    green->TextView()->SelectAll();
    window->Unlock();
    Key(window, "7");
    Key(window, "x");
    Key(window, "7");
    // Three keys but two modifications: the x is refused and changes nothing, so the text becomes
    // 77. The invocation message 'CCCk' comes only with Enter, as its third.
    ASSERT_TRUE(Target()->WaitForCount('CCMd', 2));
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(green->Text(), "77");
    EXPECT_EQ(control->ValueAsColor().green, 77);
    window->Unlock();
    Key(window, "\n");
    ASSERT_TRUE(Target()->WaitForCount('CCCk', 3));
    Target()->Last('CCCk').FindInt32("yeb:value", &value);
    // Green is the second byte from the top, so a shift by 16 brings it down to the low eight
    // bits.
    EXPECT_EQ((uint32(value) >> 16) & 0xff, 77u);
}

// A channel typed past 255 is 255: once accepted with Enter its field
// shows the 255 the colour took, not the number typed.
TEST_F(WidgetTest, ColorControlFieldShowsTheChannelItTook)
{
    YWindow* window = MakeWindow(300, 100);
    auto* control = new YColorControl(YPoint(10, 10), Y_CELLS_32x8, 8, "color", new YMessage('CCCk'));
    window->AddChild(control);
    control->SetTarget(Target());
    window->Show();
    auto* red = dynamic_cast<YTextControl*>(control->FindView("_red"));
    ASSERT_NE(red, nullptr);
    ASSERT_TRUE(window->Lock());
    // Red starts at 10, well away from the limit, so the 255 found later can only come from the
    // typing.
    control->SetValue(make_color(10, 20, 30));
    red->TextView()->MakeFocus(true);
    red->TextView()->SelectAll();
    window->Unlock();
    // The digits make 999, and Enter must both limit the colour's red to 255 and rewrite the field
    // to match.
    for (const char* key : {"9", "9", "9", "\n"})
        Key(window, key);
    ASSERT_TRUE(Target()->WaitForCount('CCCk', 1));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(control->ValueAsColor().red, 255);
    EXPECT_STREQ(red->Text(), "255");
    window->Unlock();
}

TEST_F(WidgetTest, StatusBarCountsPastTwoToTheThirtyOne)
{
    YStatusBar bar(YRect(0, 0, 199, 40), "status", "Copying: ", " files");
    bar.SetMaxValue(8e9f);
    // 3000 steps of 1048576 add up to 3145728000, past the 2147483647 an int32 can hold. The step
    // is a power of two, so the sum is exact and can be compared with EXPECT_EQ.
    for (int i = 0; i < 3000; i++)
        bar.Update(1048576.0f);
    EXPECT_EQ(bar.CurrentValueExact(), 3000.0 * 1048576.0);
    EXPECT_GT(bar.CurrentValueExact(), 2147483648.0);
    YRect filled = bar.FilledFrame();
    EXPECT_TRUE(filled.IsValid());
    // 3145728000 of 8e9 is about 39 percent, so the filled part must be there but end before the
    // bar does.
    EXPECT_LT(filled.right, bar.BarFrame().right);
    bar.Update(1e10f, "done", "42");
    EXPECT_EQ(bar.CurrentValue(), bar.MaxValue());   // clamped
    EXPECT_STREQ(bar.Text(), "done");
    EXPECT_STREQ(bar.TrailingText(), "42");
    // Taking 1e11 from a bar that stands at its maximum of 8e9 would go far below zero; it stops
    // at 0.
    bar.Update(-1e11f);
    EXPECT_EQ(bar.CurrentValue(), 0);
    // A NaN compares false with everything, so limiting by comparison need not catch it, and once
    // added it would turn the running total into NaN for good.
    bar.Update(0.0f / 0.0f);   // not a number: ignored
    EXPECT_EQ(bar.CurrentValue(), 0);

    YWindow* window = MakeWindow(220, 60);
    auto* shown = new YStatusBar(YRect(0, 0, 199, 40), "status", "Label");
    window->AddChild(shown);
    window->Show();
    YMessage update(Y_UPDATE_STATUS_BAR);
    update.AddFloat("delta", 30);
    update.AddString("text", "thirty");
    // The bar can also be driven by messages, with the amount in "delta" and the new text in
    // "text". It sends nothing back to wait for, so the window is settled before the value is
    // read.
    YMessenger(shown, window).SendMessage(&update);
    Settle(window);
    EXPECT_EQ(Read<float>(window, [&] { return shown->CurrentValue(); }), 30);
    YMessage reset(Y_RESET_STATUS_BAR);
    reset.AddString("label", "Again");
    YMessenger(shown, window).SendMessage(&reset);
    Settle(window);
    ASSERT_TRUE(window->Lock());
    // A reset puts the value back to 0 and empties the text "thirty", while the label takes the
    // one sent along.
    EXPECT_EQ(shown->CurrentValue(), 0);
    EXPECT_STREQ(shown->Label(), "Again");
    EXPECT_STREQ(shown->Text(), "");
    window->Unlock();
}

TEST_F(WidgetTest, TabViewShowsThePageOfTheSelectedTab)
{
    YWindow* window = MakeWindow(300, 200);
    auto* tabs = new YTabView(YRect(0, 0, 299, 199), "tabs");
    // The pages start at a token size, as the tab view resizes them to its container. Their names
    // become the tab labels.
    auto* first = new YView(YRect(0, 0, 10, 10), "First", Y_FOLLOW_ALL_SIDES, 0);
    auto* second = new YView(YRect(0, 0, 10, 10), "Second", Y_FOLLOW_ALL_SIDES, 0);
    tabs->AddTab(first);
    tabs->AddTab(second);
    window->AddChild(tabs);
    window->Show();
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(tabs->Selection(), 0);
    EXPECT_EQ(first->Parent(), tabs->ContainerView());
    // Only the selected page hangs in the container; the other has no parent until its tab is
    // chosen.
    EXPECT_EQ(second->Parent(), nullptr);
    EXPECT_STREQ(tabs->TabAt(1)->Label(), "Second");
    // The page fills the container.
    EXPECT_EQ(first->Bounds().Width(), tabs->ContainerView()->Bounds().Width());
    // The tab view sits at the window's (0, 0), so this frame serves as window coordinates without
    // a shift.
    YRect tab = tabs->TabFrame(1);
    window->Unlock();
    Click(window, YPoint((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(tabs->Selection(), 1);
    EXPECT_EQ(second->Parent(), tabs->ContainerView());
    EXPECT_EQ(first->Parent(), nullptr);
    tabs->MakeFocus(true);
    window->Unlock();
    char left[] = {Y_LEFT_ARROW, 0};
    Key(window, left);
    // The focused tab and the selected tab are two things: the arrow moves only the focus, from 1
    // to 0, and the space then selects it.
    EXPECT_EQ(Read<int32>(window, [&] { return tabs->FocusTab(); }), 0);
    EXPECT_EQ(Read<int32>(window, [&] { return tabs->Selection(); }), 1);
    Key(window, " ");
    EXPECT_EQ(Read<int32>(window, [&] { return tabs->Selection(); }), 0);
    ASSERT_TRUE(window->Lock());
    // RemoveTab hands the tab to the caller, hence the unique_ptr. The remaining tab moves from
    // index 1 to 0 and becomes the selected one, with its page in the container.
    std::unique_ptr<YTab> removed(tabs->RemoveTab(0));
    EXPECT_EQ(tabs->CountTabs(), 1);
    EXPECT_EQ(tabs->Selection(), 0);
    EXPECT_EQ(second->Parent(), tabs->ContainerView());
    EXPECT_EQ(removed->View(), first);
    window->Unlock();
}

// Every control: an archive gives back a view of the same class, name and
// frame, and its preferred size holds its label.
TEST_F(WidgetTest, EveryControlArchivesAndHasAPreferredSize)
{
    // Captured by reference in the YPictureButton case, so it must outlive the loop over the
    // cases.
    YPicture picture;
    struct Case {
        const char* className;
        // Makes a new view at every call; the loop takes ownership of it.
        std::function<YView*()> make;
        // Null where the control has no label to measure, which skips the width check.
        const char* label;
    };
    const Case cases[] = {
        {"YButton", [] { return new YButton(YRect(1, 2, 50, 20), "v", "Push", nullptr); }, "Push"},
        {"YCheckBox", [] { return new YCheckBox(YRect(1, 2, 50, 20), "v", "Tick", nullptr); }, "Tick"},
        {"YRadioButton", [] { return new YRadioButton(YRect(1, 2, 50, 20), "v", "Pick", nullptr); }, "Pick"},
        {"YPictureButton", [&] { return new YPictureButton(YRect(1, 2, 50, 20), "v", &picture, &picture, nullptr); },
            nullptr},
        {"YStringView", [] { return new YStringView(YRect(1, 2, 50, 20), "v", "Words"); }, "Words"},
        {"YBox", [] {
             auto* box = new YBox(YRect(1, 2, 50, 20), "v");
             box->SetLabel("Group");
             return box;
         },
            "Group"},
        {"YSlider", [] { return new YSlider(YRect(1, 2, 50, 20), "v", "Level", nullptr, 0, 10); }, "Level"},
        {"YColorControl", [] { return new YColorControl(YPoint(1, 2), Y_CELLS_16x16, 4, "v"); }, nullptr},
        {"YStatusBar", [] { return new YStatusBar(YRect(1, 2, 50, 20), "v", "Done: "); }, "Done: "},
        {"YTabView", [] {
             auto* tabs = new YTabView(YRect(1, 2, 150, 120), "v");
             tabs->AddTab(new YView(YRect(0, 0, 10, 10), "Page", Y_FOLLOW_ALL_SIDES, 0));
             return tabs;
         },
            "Page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<YView> view(c.make());
        YMessage archive;
        ASSERT_EQ(view->Archive(&archive), Y_OK);
        const char* className = nullptr;
        ASSERT_EQ(archive.FindString("class", &className), Y_OK);
        EXPECT_STREQ(className, c.className);
        std::unique_ptr<YArchivable> object(instantiate_object(&archive));
        auto* copy = dynamic_cast<YView*>(object.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->Name(), "v");
        // This has to come before ResizeToPreferred, which changes the original's frame but not
        // the copy's.
        EXPECT_EQ(copy->Frame(), view->Frame());
        float width = 0, height = 0;
        view->GetPreferredSize(&width, &height);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        if (c.label != nullptr) {
            EXPECT_GE(width, view->StringWidth(c.label));
        }
        view->ResizeToPreferred();
        // Resizing must use the very size GetPreferredSize reported, so the floats are compared
        // exactly.
        EXPECT_EQ(view->Bounds().Width(), width);
        EXPECT_EQ(view->Bounds().Height(), height);
    }
}

// Answers an alert from another thread as a person would.
class AlertTest : public ControlTestBase {
protected:
    // Starts the answering thread and must be called before Go, which blocks. The messenger is
    // made here, while the alert surely exists, and the thread holds only copies of it and of the
    // action, never the alert pointer. One thread at a time: assigning to fPresser while it is
    // still joinable would end the program.
    void Press(YAlert* alert, const std::function<void(YMessenger)>& action)
    {
        YMessenger messenger(alert);
        // What is sent before Go shows the alert waits in its queue.
        fPresser = std::thread([messenger, action] { action(messenger); });
    }
    void TearDown() override
    {
        // Destroying a joinable std::thread ends the program, and a test that leaves early through
        // an ASSERT may still have one. A test may also have joined it already, hence the question
        // first.
        if (fPresser.joinable())
            fPresser.join();
        ControlTestBase::TearDown();
    }
    static void KeyTo(YMessenger target, const char* bytes)
    {
        YMessage key(Y_KEY_DOWN);
        key.AddString("bytes", bytes);
        // The cast to uint8 keeps a byte above 127 from becoming a negative number where char is
        // signed.
        key.AddInt32("raw_char", static_cast<uint8>(bytes[0]));
        key.AddInt32("modifiers", 0);
        target.SendMessage(&key);
    }
    std::thread fPresser;
};

TEST_F(AlertTest, EnterPressesTheRightmostButton)
{
    auto* alert = new YAlert("", "Save changes to \"Untitled\"?", "Cancel", "Don't save", "Save",
        Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
    EXPECT_EQ(alert->CountButtons(), 3);
    ASSERT_TRUE(alert->Lock());
    EXPECT_EQ(alert->DefaultButton(), alert->ButtonAt(2));
    auto* text = dynamic_cast<YTextView*>(alert->FindView("_tv_"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->Text(), "Save changes to \"Untitled\"?");
    // The buttons stand in a row from the right, in order.
    EXPECT_LT(alert->ButtonAt(0)->Frame().right, alert->ButtonAt(1)->Frame().left);
    EXPECT_LT(alert->ButtonAt(1)->Frame().right, alert->ButtonAt(2)->Frame().left);
    alert->Unlock();
    Press(alert, [](YMessenger target) { KeyTo(target, "\n"); });
    // Go returns the index of the pressed button. Whatever the test wants to know about the alert
    // is read before this call; the pointer is not used after it.
    EXPECT_EQ(alert->Go(), 2);
}

// Tab goes through the buttons as they read, from the left; Shift-Tab
// back, from the leftmost round to the rightmost.
TEST_F(AlertTest, TabGoesThroughTheButtonsFromTheLeft)
{
    auto* alert = new YAlert("", "Save changes to \"Untitled\"?", "Don't Save", "Cancel", "Save",
        Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
    ASSERT_TRUE(alert->Lock());
    // The fourth Tab wraps from the last button to index 0, which leaves the focus on the leftmost
    // for the Shift-Tab below.
    for (int32 i : {0, 1, 2, 0}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(alert->HandleNavigation("\t", 0));
        EXPECT_EQ(alert->CurrentFocus(), alert->ButtonAt(i));
    }
    EXPECT_TRUE(alert->HandleNavigation("\t", Y_SHIFT_KEY));
    EXPECT_EQ(alert->CurrentFocus(), alert->ButtonAt(2));
    alert->Unlock();
    // The space presses the focused button, so Go gives the 2 that Shift-Tab arrived at.
    Press(alert, [](YMessenger target) { KeyTo(target, " "); });
    EXPECT_EQ(alert->Go(), 2);
}

TEST_F(AlertTest, EscapeAndClickPressTheirButtons)
{
    auto* alert = new YAlert("", "Delete?", "Cancel", "Delete", nullptr, Y_WIDTH_FROM_WIDEST, Y_STOP_ALERT);
    // Escape is tied to button 0, while Enter would press the last one, index 1; the answer 0 thus
    // shows that the shortcut was used.
    alert->SetShortcut(0, Y_ESCAPE);
    EXPECT_EQ(alert->Shortcut(0), Y_ESCAPE);
    ASSERT_TRUE(alert->Lock());
    // Y_WIDTH_FROM_WIDEST gives both buttons one width in spite of their different labels.
    EXPECT_EQ(alert->ButtonAt(0)->Bounds().Width(), alert->ButtonAt(1)->Bounds().Width());
    alert->Unlock();
    Press(alert, [](YMessenger target) { KeyTo(target, "\x1b"); });
    EXPECT_EQ(alert->Go(), 0);
    // The second half of the test calls Press again, and fPresser can only take a new thread once
    // the first is joined.
    fPresser.join();

    auto* clicked = new YAlert("", "Pick one", "One", "Two");
    ASSERT_TRUE(clicked->Lock());
    // The frame is copied under the lock, and the thread gets that copy, so it never has to reach
    // into the alert.
    YRect button = clicked->ButtonAt(0)->Frame();
    clicked->Unlock();
    Press(clicked, [button](YMessenger target) {
        YPoint where((button.left + button.right) / 2, (button.top + button.bottom) / 2);
        for (uint32 what : {uint32(Y_MOUSE_DOWN), uint32(Y_MOUSE_UP)}) {
            YMessage mouse(what);
            mouse.AddPoint("where", where);
            mouse.AddInt32("buttons", what == Y_MOUSE_DOWN ? 1 : 0);
            mouse.AddInt32("clicks", 1);
            mouse.AddInt32("modifiers", 0);
            target.SendMessage(&mouse);
        }
    });
    EXPECT_EQ(clicked->Go(), 0);
}

TEST_F(AlertTest, GoFromAWindowsThreadKeepsThatWindowDrawing)
{
    // A window that asks its question from its own thread, as menu
    // commands do.
    class AskingWindow : public YWindow {
    public:
        AskingWindow() : YWindow(YRect(0, 0, 99, 99), "asking", Y_TITLED_WINDOW, 0) {}
        void MessageReceived(YMessage* message) override
        {
            if (message->what != 'ASK ') {
                YWindow::MessageReceived(message);
                return;
            }
            // Something to draw while the question is open.
            ChildAt(0)->SetViewColor(make_color(255, 0, 0));
            ChildAt(0)->Invalidate();
            auto* alert = new YAlert("", "Really?", "No", "Yes");
            // The order matters: fAlert is a plain member, and setting the atomic fAsked after it
            // is what lets the test's thread read it once it sees true.
            fAlert = YMessenger(alert);
            fAsked = true;
            // Blocks this window's own thread, inside its message handler, until a button is
            // pressed; fAnswer keeps its -2, which is no button index, until then.
            fAnswer = alert->Go();
        }
        std::atomic<bool> fAsked{false};
        std::atomic<int32> fAnswer{-2};
        YMessenger fAlert;
    };
    auto* window = new AskingWindow;
    fWindows.push_back({window, YMessenger(nullptr, window)});
    auto* view = new YView(YRect(0, 0, 99, 99), "view", Y_FOLLOW_NONE, Y_WILL_DRAW);
    // The view must be in place before 'ASK ' is posted, since the handler reaches for ChildAt(0).
    window->AddChild(view);
    window->Show();
    window->PostMessage('ASK ');
    ASSERT_TRUE(WaitFor([&] { return window->fAsked.load(); }));
    // While it waits (holding its own lock), the window still draws what
    // was invalidated; its buffer is read as it stands.
    EXPECT_TRUE(WaitFor([&] {
        // Read without Lock, because the window's thread holds the lock for as long as the
        // question is open. The volatile makes every poll read memory again. Bytes 2, 1 and 0 of
        // the first pixel are its red, green and blue, so the red view colour shows as 255, 0, 0.
        const volatile uint8* bits = static_cast<const volatile uint8*>(window->BackBuffer()->Bits());
        return bits[2] == 255 && bits[1] == 0 && bits[0] == 0;
    }));
    KeyTo(window->fAlert, "\n");
    EXPECT_TRUE(WaitFor([&] { return window->fAnswer.load() == 1; }));
}

TEST_F(AlertTest, GoWithAnInvokerAnswersLater)
{
    auto* alert = new YAlert("", "Later", "No", "Yes");
    // Taken before Go, since the alert may be gone at any time once it has been answered.
    YMessenger messenger(alert);
    // Given an invoker, Go returns at once with a status instead of a button index; the index
    // comes later in the "which" field of the invoker's message.
    ASSERT_EQ(alert->Go(new YInvoker(new YMessage('ANSW'), Target())), Y_OK);
    KeyTo(messenger, "\n");
    ASSERT_TRUE(Target()->WaitForCount('ANSW', 1));
    int32 which = -1;
    Target()->Last('ANSW').FindInt32("which", &which);
    EXPECT_EQ(which, 1);
    // The alert went away by itself.
    EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST_F(AlertTest, LongTextsWrapAndStayOnTheScreen)
{
    std::string line = "A line of a long alert text that wraps. ";
    std::string text;
    // The line is 40 characters long, so the loop stops at 250 copies, exactly 10000 characters.
    while (text.size() < 10000)
        text += line;
    auto* alert = new YAlert("", text.c_str(), "OK");
    ASSERT_TRUE(alert->Lock());
    auto* view = dynamic_cast<YTextView*>(alert->FindView("_tv_"));
    ASSERT_NE(view, nullptr);
    // The height is limited to 480 however many lines there are, so what does not fit has to be
    // reached by a scroll bar.
    EXPECT_GT(view->CountLines(), 100);
    EXPECT_LE(alert->Frame().Height(), 480);
    EXPECT_NE(view->ScrollBar(Y_VERTICAL), nullptr);   // the rest scrolls
    // This alert never runs Go, so the test closes it itself. Quit is called with the lock held,
    // and neither Unlock nor the pointer is used afterwards.
    alert->Quit();

    auto* shortAlert = new YAlert("", "One line.", "OK");
    ASSERT_TRUE(shortAlert->Lock());
    auto* shortView = dynamic_cast<YTextView*>(shortAlert->FindView("_tv_"));
    ASSERT_NE(shortView, nullptr);
    EXPECT_EQ(shortView->CountLines(), 1);
    // The other side of the rule: a text that fits gets no scroll bar, and the alert stays small.
    EXPECT_EQ(shortView->ScrollBar(Y_VERTICAL), nullptr);
    EXPECT_LT(shortAlert->Frame().Height(), 120);
    shortAlert->Quit();
}

}   // namespace
