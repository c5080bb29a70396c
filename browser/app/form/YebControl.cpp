// Buttons, check boxes and radio buttons of a page's forms, and what every
// field control shares: where it lives, where it goes, its font.

#include "form/FormControls.h"

#include <algorithm>
#include <cstring>

#include <Button.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <Window.h>
#include <YMessage.h>

#include "YebDrawPort.h"
#include "glyph/Style.h"
#include "parser/HTMLNames.h"
#include "views/LumbraCommands.h"

namespace lumbra_form {

YView* PortView(DrawPort* port)
{
    auto* yebPort = dynamic_cast<YebDrawPort*>(port);
    return yebPort ? yebPort->GetView() : nullptr;
}

YView* FindHTMLView(YView* view)
{
    // Controls are children of the page view itself.
    return view ? view->Parent() : nullptr;
}

void PlaceControl(YView* control, int32_t x, int32_t y)
{
    // A child's frame is in its parent's scrolled coordinates, which are
    // the page's: the page position is the frame position.
    const YPoint where{float(x), float(y)};
    if (control->Frame().LeftTop() != where)
        control->MoveTo(where);
}

void FontFromStyle(DrawPort* port, uint32_t styleBits, YFont* font)
{
    auto* yebPort = dynamic_cast<YebDrawPort*>(port);
    Style style;
    style.bits = styleBits;
    if ((style.bits & kStyleSizeMask) == 0)
        style.bits |= 3;
    int32_t size = 0;
    const char* family = nullptr;
    const char* styleName = nullptr;
    GetFontForStyle(style, yebPort ? yebPort->FontSet() : 0, &size, &family, &styleName);
    font->SetSize(float(std::max(size, 1)));
    if (family && *family)
        font->SetFamilyAndStyle(family, styleName && *styleName ? styleName : nullptr);
}

} // namespace lumbra_form

using namespace lumbra_form;

namespace {

// Where a new control waits until its glyph is first drawn.
const YRect kControlFrame = YRect(0, 0, 100, 20).OffsetByCopy(32000, 0);

enum : uint32 {
    kMsgCheckBoxClicked = 0x666F7275,
    kMsgRadioClicked = 0x666F7286,
};

} // namespace

// ---- DumbRadioButton

DumbRadioButton::DumbRadioButton(YRect frame, InputGlyph* field, YMessage* message)
    : YRadioButton(frame, "YRadioButton", "", message, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE),
      fField(field)
{
}

void DumbRadioButton::SetValue(int32 value)
{
    if (value == Y_CONTROL_OFF) {
        YControl::SetValue(Y_CONTROL_OFF);
        return;
    }
    if (Form* form = fField->GetForm()) {
        const char* name = fField->GetName() ? fField->GetName() : "";
        for (int32 i = 0; InputGlyph* input = form->GetInput(i); i++) {
            if (input == fField || !input->IsRadio())
                continue;
            const char* other = input->GetName() ? input->GetName() : "";
            if (strcmp(name, other) == 0)
                input->SetChecked(false);
        }
    }
    YControl::SetValue(Y_CONTROL_ON);
}

void DumbRadioButton::AttachedToWindow()
{
    // Not the kit's grouping: the form decides which buttons belong together.
    YControl::AttachedToWindow();
}

void DumbRadioButton::KeyDown(const char* bytes, int32 count)
{
    // Space and Enter choose; the arrows would move within the kit's group.
    YControl::KeyDown(bytes, count);
}

// ---- YebControl

YebControl::~YebControl()
{
    if (fControl) {
        fControl->RemoveSelf();
        delete fControl;
    }
}

std::string YebControl::GetLabel() const
{
    if (fValue.Length())
        return fValue.mStr;
    if (fType == AV_SUBMIT)
        return "Submit";
    if (fType == AV_RESET)
        return "Reset";
    return "Button";
}

void YebControl::Layout(DrawPort* port)
{
    if (fLaidOut)
        return;
    if (YView* view = PortView(port))
        CreateControl(view, port);
    fLaidOut = true;
}

void YebControl::CreateControl(YView* view, DrawPort* port)
{
    const uint32 mode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP;
    const uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE;
    YMessage* message = nullptr;
    switch (fType) {
    case AV_SUBMIT:
    case AV_RESET:
        message = new YMessage(fType == AV_SUBMIT ? uint32(HM_SUBMIT_FORM) : uint32(HM_RESET_FORM));
        message->AddPointer("InputGlyph", static_cast<InputGlyph*>(this));
        fControl = new YButton(kControlFrame, nullptr, GetLabel().c_str(), message, mode, flags);
        break;
    case AV_CHECKBOX:
        fControl = new YCheckBox(kControlFrame, "YCheckBox", "", new YMessage(kMsgCheckBoxClicked), mode, flags);
        break;
    case AV_RADIO:
        fControl = new DumbRadioButton(kControlFrame, this, new YMessage(kMsgRadioClicked));
        break;
    default:
        return;
    }
    view->AddChild(fControl);
    if (YView* target = FindHTMLView(fControl))
        fControl->SetTarget(target);
    if (fType == AV_CHECKBOX || fType == AV_RADIO)
        fControl->SetValue(fChecked ? Y_CONTROL_ON : Y_CONTROL_OFF);
    else {
        YFont font;
        FontFromStyle(port, 1, &font);
        fControl->SetFont(&font);
    }
    fControl->ResizeToPreferred();
    fWidth = int32_t(fControl->Frame().Width()) + 8;
    fHeight = int32_t(fControl->Frame().Height()) + 6;
}

void YebControl::Draw(DrawPort* port)
{
    if (!fControl)
        return;
    PlaceControl(fControl, fLeft + 4, fTop + 2);
    // The control stands on the page: its background is the page's, which
    // is known only once the page's colours are (not when it was made).
    uint32_t background = port->BackgroundColor();
    rgb_color color = {uint8(background >> 16), uint8(background >> 8), uint8(background), 255};
    if (fControl->ViewColor() != color) {
        fControl->SetViewColor(color);
        fControl->SetLowColor(color);
        fControl->Invalidate();
    }
}

bool YebControl::GetChecked()
{
    return fControl && fControl->Value() != Y_CONTROL_OFF;
}

void YebControl::SetChecked(bool checked)
{
    // Only the control changes: a button not yet laid out keeps its CHECKED
    // for when its control is made, so of two CHECKED buttons of one name
    // the later wins, as it does again after a reset.
    if (fControl)
        fControl->SetValue(checked ? Y_CONTROL_ON : Y_CONTROL_OFF);
}

void YebControl::Reset(DrawPort* port)
{
    InputGlyph::Reset(port);
    if (fControl)
        fControl->SetValue(fChecked ? Y_CONTROL_ON : Y_CONTROL_OFF);
}

void YebControl::UpdateControl()
{
    InputGlyph::UpdateControl();
    if (fControl)
        fControl->SetValue(fChecked ? Y_CONTROL_ON : Y_CONTROL_OFF);
}

void YebControl::GetSubmitData(int32_t encoding, CString& out)
{
    if ((fType == AV_CHECKBOX || fType == AV_RADIO) && !GetChecked()) {
        out = "";
        return;
    }
    InputGlyph::GetSubmitData(encoding, out);
}

InputValueItem* YebControl::GetUserValue()
{
    InputValueItem* item = InputGlyph::GetUserValue();
    if (fControl)
        item->fChecked = fControl->Value() != Y_CONTROL_OFF;
    return item;
}

// ---- YebInputImage

void YebInputImage::Layout(DrawPort* port)
{
    fView = PortView(port);
    InputImage::Layout(port);
}

bool YebInputImage::Contains(int32_t x, int32_t y)
{
    if (fSubmitted)
        return false;
    if (!InputImage::Contains(x, y))
        return false;
    if (fView && fView->Window()) {
        YMessage message(HM_SUBMIT_FORM);
        message.AddPointer("InputGlyph", static_cast<InputGlyph*>(this));
        fView->Window()->PostMessage(&message, fView);
        fSubmitted = true;
    }
    return true;
}

void YebInputImage::Reset(DrawPort* port)
{
    InputImage::Reset(port);
    fSubmitted = false;
}
