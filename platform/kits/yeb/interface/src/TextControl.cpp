/*
 * Implements a labelled one-line text field as a control wrapped around a child text view, which
 * holds the text, the focus and the navigable flag. Edits in the child come back through
 * TextChanged, which marks the field changed and sends the modification message; Enter, or leaving
 * a changed field, goes through Invoke, which clears the mark. Text set by the program passes
 * through the same hooks but is muted by fSettingText. The constructors must run Init before they
 * use fText, and FieldFrame is the one source of geometry for layout, drawing and repainting.
 */
#include "TextControl.h"

#include "ControlLook.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

// The field's own text view: it tells the control about changes, Enter and
// the focus, and keeps its text on one line.
class YTextControl::Editor : public YTextView {
public:
    Editor(YTextControl* control, YRect frame)
        : YTextView(frame, "_input_", YRect(0, 0, frame.Width(), frame.Height()),
              Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE),
          fControl(control)
    {
        SetWordWrap(false);
        DisallowChar('\n');
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        // This is caught before the text view sees the key. It invokes even when nothing was
        // changed.
        if (numBytes == 1 && bytes[0] == Y_ENTER) {
            // Enter accepts the field.
            fControl->Invoke();
            // With everything selected, the next typed character replaces the accepted value.
            SelectAll();
            return;
        }
        YTextView::KeyDown(bytes, numBytes);
    }

    void MakeFocus(bool focus) override
    {
        // The window takes the focus away before it calls this with false,
        // so the field keeps its own note of having had it.
        YTextView::MakeFocus(focus);
        // IsFocus is asked after the base call, so a focus request that was not granted counts as
        // unfocused.
        bool now = focus && IsFocus();
        // Repeated calls with the same state stop here, so the selection is not reset and
        // FocusChanged runs once for each real change.
        if (now == fFocused)
            return;
        fFocused = now;
        if (now)
            SelectAll();
        fControl->FocusChanged(now);
    }

    void FrameResized(float width, float height) override
    {
        YTextView::FrameResized(width, height);
        fControl->LayoutText();
    }

protected:
    void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs) override
    {
        YTextView::InsertText(text, length, offset, runs);
        // The control is told after the base call, so a receiver of the modification message that
        // reads Text() finds the new text.
        fControl->TextChanged();
    }

    void DeleteText(int32 fromOffset, int32 toOffset) override
    {
        YTextView::DeleteText(fromOffset, toOffset);
        fControl->TextChanged();
    }

private:
    YTextControl* fControl;
    bool fFocused = false;
};

// The control never keeps Y_NAVIGABLE for itself: the flag is masked from the base and lives on
// the text view, so that keyboard navigation has one stop here and not two.
YTextControl::YTextControl(YRect frame, const char* name, const char* label, const char* initialText,
    YMessage* message, uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags & ~uint32(Y_NAVIGABLE))
{
    // The divider is the x where the field begins: a label 50.2 wide gives 51 + 6 = 57, and no
    // label gives 0.
    fDivider = label != nullptr ? std::ceil(StringWidth(label)) + 6 : 0;
    Init(initialText);
    if (!(flags & Y_NAVIGABLE))
        fText->SetFlags(fText->Flags() & ~uint32(Y_NAVIGABLE));
}

YTextControl::YTextControl(YMessage* archive)
    : YControl(archive)
{
    // Archive stores the text view's navigable flag among the control's flags, so it is read here
    // and then taken off the control again.
    bool navigable = (Flags() & Y_NAVIGABLE) != 0;
    SetFlags(Flags() & ~uint32(Y_NAVIGABLE));
    float divider = 0;
    // A missing or non-finite divider falls back to the label width; a stored one is held within
    // the frame.
    if (archive != nullptr && archive->FindFloat("_divide", &divider) == Y_OK && std::isfinite(divider))
        fDivider = std::clamp(divider, 0.0f, std::max(Frame().Width(), 0.0f));
    else
        fDivider = Label() != nullptr ? std::ceil(StringWidth(Label())) + 6 : 0;
    const char* text = "";
    if (archive != nullptr)
        archive->FindString("_text", &text);
    Init(text);
    if (!navigable)
        fText->SetFlags(fText->Flags() & ~uint32(Y_NAVIGABLE));
    int32 labelAlign = Y_ALIGN_LEFT, textAlign = Y_ALIGN_LEFT;
    if (archive != nullptr) {
        archive->FindInt32("_a_label", &labelAlign);
        archive->FindInt32("_a_text", &textAlign);
        // Archived numbers are checked before the cast to the enum, and one out of range becomes
        // left alignment.
        auto valid = [](int32 a) { return a >= Y_ALIGN_LEFT && a <= Y_ALIGN_CENTER; };
        SetAlignment(valid(labelAlign) ? alignment(labelAlign) : Y_ALIGN_LEFT,
            valid(textAlign) ? alignment(textAlign) : Y_ALIGN_LEFT);
        YMessage modification;
        if (archive->FindMessage("_mod_msg", &modification) == Y_OK)
            SetModificationMessage(new YMessage(modification));
    }
}

YTextControl::~YTextControl() = default;

void YTextControl::Init(const char* initialText)
{
    // The frame is a placeholder; LayoutText below gives the view its real place.
    fText = new Editor(this, YRect(0, 0, 10, 10));
    AddChild(fText);
    LayoutText();
    // Without this the initial text would count as a user's edit and send a modification message.
    fSettingText = true;
    fText->SetText(initialText != nullptr ? initialText : "");
    fSettingText = false;
    // The base constructor could not reach the text view, so a control that starts disabled passes
    // its state on here.
    if (!IsEnabled())
        SetEnabled(false);
}

status_t YTextControl::Archive(YMessage* into, bool deep) const
{
    // The text view is the control's own, rebuilt from these fields.
    status_t status = YControl::Archive(into, false);
    if (status != Y_OK)
        return status;
    (void)deep;
    into->AddString("_text", Text());
    alignment label, text;
    GetAlignment(&label, &text);
    into->AddInt32("_a_label", label);
    into->AddInt32("_a_text", text);
    into->AddFloat("_divide", fDivider);
    if (ModificationMessage() != nullptr)
        into->AddMessage("_mod_msg", ModificationMessage());
    // The control's own flags lack the navigable bit, so it is added back from the text view for
    // the archive constructor to find.
    if (fText->Flags() & Y_NAVIGABLE)
        into->ReplaceInt32("_flags", int32(Flags() | Y_NAVIGABLE));
    return Y_OK;
}

YArchivable* YTextControl::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YTextControl"))
        return nullptr;
    return new YTextControl(from);
}

// ---- layout and drawing

YRect YTextControl::FieldFrame() const
{
    // The field is one line plus 4 high and centred: a line height of 16 in bounds 29 high gives a
    // top of 4 and a bottom of 23, which is 20 pixel rows. In bounds that are too low it starts at
    // 0 and is cut at the bottom.
    YRect bounds = Bounds();
    float height = yeb::look::LineHeight() + 4;
    float top = std::floor((bounds.Height() - height) / 2);
    top = std::max(top, 0.0f);
    return YRect(fDivider, top, bounds.right, std::min(bounds.bottom, top + height - 1));
}

void YTextControl::LayoutText()
{
    // Allows a layout request before Init has created the text view.
    if (fText == nullptr)
        return;
    YRect field = FieldFrame();
    // Inside the frame: one pixel of border and one of focus.
    YRect inner = field.InsetByCopy(2, 2);
    // A field too small for its borders gets a single-point frame instead of an inverted one.
    if (!inner.IsValid())
        inner = YRect(field.left, field.top, field.left, field.top);
    // The comparison also ends a loop: resizing the view can call its FrameResized, which calls
    // this method again.
    if (fText->Frame() != inner) {
        fText->MoveTo(inner.LeftTop());
        fText->ResizeTo(inner.Width(), inner.Height());
    }
    YRect textRect(1, 0, std::max(inner.Width() - 1, 1.0f), inner.Height());
    if (fText->TextRect() != textRect)
        fText->SetTextRect(textRect);
}

void YTextControl::AttachedToWindow()
{
    YControl::AttachedToWindow();
    // Init sets these colours only for a disabled control, so an enabled one gets its background
    // here. SetEnabled must keep using the same pair.
    fText->SetViewColor(IsEnabled() ? ui_color(Y_DOCUMENT_BACKGROUND_COLOR)
                                    : tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), Y_LIGHTEN_1_TINT));
    fText->SetLowColor(fText->ViewColor());
    LayoutText();
}

void YTextControl::Draw(YRect)
{
    YRect bounds = Bounds();
    rgb_color background = BackgroundColor();
    SetHighColor(background);
    FillRect(bounds);
    YRect field = FieldFrame();
    if (Label() != nullptr && fDivider > 0) {
        float width = StringWidth(Label());
        float x = 0;
        if (fLabelAlignment == Y_ALIGN_RIGHT)
            x = std::floor(fDivider - 4 - width);
        else if (fLabelAlignment == Y_ALIGN_CENTER)
            x = std::floor((fDivider - width) / 2);
        // The 2 matches the inset in LayoutText, so label and text start from the same height.
        float baseline = field.top + 2 + yeb::look::Ascent();
        yeb::look::DrawLabel(this, Label(), YPoint(std::max(x, 0.0f), baseline), IsEnabled(), background);
    }
    YRect frame = field;
    // The focus frame needs an active window as well, which is why WindowActivated repaints the
    // field.
    bool focused = fText->IsFocus() && Window() != nullptr && Window()->IsActive();
    if (focused) {
        yeb::look::DrawFocusFrame(this, frame);
    } else {
        SetHighColor(background);
        StrokeRect(frame);
    }
    // The sunken border goes one pixel inside the focus frame, and the text view begins one pixel
    // inside that.
    frame.InsetBy(1, 1);
    yeb::look::DrawSunkenFrame(this, &frame, IsEnabled());
}

void YTextControl::MouseDown(YPoint where)
{
    if (!IsEnabled())
        return;
    // A press on the label or the frame puts the focus into the field.
    (void)where;
    fText->MakeFocus(true);
}

void YTextControl::FrameResized(float width, float height)
{
    YControl::FrameResized(width, height);
    LayoutText();
    Invalidate();
}

void YTextControl::MakeFocus(bool focus)
{
    // The focus belongs to the field.
    fText->MakeFocus(focus);
}

void YTextControl::WindowActivated(bool active)
{
    YControl::WindowActivated(active);
    if (fText->IsFocus())
        Invalidate(FieldFrame());
}

void YTextControl::GetPreferredSize(float* width, float* height)
{
    // The width never shrinks below the current one: a label of 57 asks for at least 117, but a
    // control already 200 wide answers 200.
    float labelWidth = Label() != nullptr ? std::ceil(StringWidth(Label())) + 6 : 0;
    if (width != nullptr)
        *width = std::max(Frame().Width(), labelWidth + 60);
    if (height != nullptr)
        *height = yeb::look::LineHeight() + 4 - 1;
}

void YTextControl::SetLabel(const char* label)
{
    // The divider stays where it is; callers that want room for a longer label set it themselves.
    YControl::SetLabel(label);
    Invalidate();
}

void YTextControl::SetEnabled(bool enabled)
{
    YControl::SetEnabled(enabled);
    if (fText == nullptr)
        return;
    fText->MakeEditable(enabled);
    fText->MakeSelectable(enabled);
    uint32 flags = fText->Flags();
    fText->SetFlags(enabled ? flags | Y_NAVIGABLE : flags & ~uint32(Y_NAVIGABLE));
    // Dropping the focus runs FocusChanged, so an edit still pending is invoked at this point.
    if (!enabled && fText->IsFocus())
        fText->MakeFocus(false);
    fText->SetViewColor(enabled ? ui_color(Y_DOCUMENT_BACKGROUND_COLOR)
                                : tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), Y_LIGHTEN_1_TINT));
    fText->SetLowColor(fText->ViewColor());
    rgb_color ink = enabled ? ui_color(Y_DOCUMENT_TEXT_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR);
    // The null font and zero mask leave the fonts alone, so only the colour of the existing text
    // changes.
    fText->SetFontAndColor(0, fText->TextLength(), nullptr, 0, &ink);
    fText->Invalidate();
    Invalidate();
}

status_t YTextControl::Invoke(YMessage* message)
{
    // Clearing the mark first keeps Enter followed by leaving the field from invoking twice, and
    // an edit made while the message is handled is still marked.
    fChanged = false;
    return YControl::Invoke(message);
}

// ---- text

void YTextControl::SetText(const char* text)
{
    // Replacing the text calls the same insert and delete hooks as typing, so they are muted
    // meanwhile. A null text empties the field.
    fSettingText = true;
    fText->SetText(text != nullptr ? text : "");
    fSettingText = false;
    // Text set by the program is not a pending edit, so leaving the field afterwards does not
    // invoke.
    fChanged = false;
    if (fText->IsFocus())
        fText->SelectAll();
}

const char* YTextControl::Text() const
{
    return fText->Text();
}

void YTextControl::TextChanged()
{
    if (fSettingText)
        return;
    fChanged = true;
    InvokeModification();
}

void YTextControl::FocusChanged(bool focused)
{
    // The repaint is asked for on both gain and loss, since the focus frame is drawn by the
    // control and not by the text view.
    Invalidate(FieldFrame());
    // Leaving a field that was changed accepts it.
    if (!focused && fChanged)
        Invoke();
}

void YTextControl::SetDivider(float xCoordinate)
{
    if (!std::isfinite(xCoordinate))
        return;
    // Rounds down to a whole pixel and keeps the field inside the bounds: 80.7 in a control 60
    // wide becomes 60.
    fDivider = std::clamp(std::floor(xCoordinate), 0.0f, std::max(Bounds().Width(), 0.0f));
    LayoutText();
    Invalidate();
}

void YTextControl::SetAlignment(alignment forLabel, alignment forText)
{
    // An out-of-range label alignment keeps the old one, while the text alignment is handed to the
    // text view as it is.
    if (forLabel >= Y_ALIGN_LEFT && forLabel <= Y_ALIGN_CENTER)
        fLabelAlignment = forLabel;
    fText->SetAlignment(forText);
    Invalidate();
}

void YTextControl::GetAlignment(alignment* forLabel, alignment* forText) const
{
    // Either pointer may be null when the caller wants just one of the values.
    if (forLabel != nullptr)
        *forLabel = fLabelAlignment;
    if (forText != nullptr)
        *forText = fText->Alignment();
}

YTextView* YTextControl::TextView() const
{
    return fText;
}
