// Text fields of a page's forms: one-line TEXT and PASSWORD inputs and
// TEXTAREA fields of more rows, each a text view in the page view.

#include "form/FormControls.h"

#include <algorithm>

#include <InterfaceDefs.h>
#include <YUTF8.h>
#include <Window.h>
#include <YMessage.h>

#include "draw/DrawPort.h"
#include "parser/HTMLNames.h"
#include "views/LumbraCommands.h"

using namespace lumbra_form;

namespace {

// What a password field shows for a typed character, by its length in
// bytes: the kit's text view keeps offsets in bytes, so the shown text has
// the typed text's byte offsets.
const char* const kMasks[] = {"*", "\xC2\xB7", "\xE2\x80\xA2", "\xF0\x9F\x94\x92"};

} // namespace

// ---- MonoText

MonoText::MonoText(YebInputText* owner, bool masked)
    : YTextView(YRect(0, 0, 100, 20).OffsetByCopy(32000, 0), "YebInputText", YRect(0, 0, 100, 20),
          Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE),
      fOwner(owner),
      fMasked(masked)
{
}

void MonoText::AttachedToWindow()
{
    YTextView::AttachedToWindow();
    SetFontAndColor(&fFont, Y_FONT_ALL);
}

void MonoText::KeyDown(const char* bytes, int32 count)
{
    if (count < 1) {
        YTextView::KeyDown(bytes, count);
        return;
    }
    if (bytes[0] == Y_TAB && !DoesWordWrap()) {
        // To the next control, as the kit's views navigate.
        int32 modifiers = 0;
        if (YMessage* current = Window() ? Window()->CurrentMessage() : nullptr)
            current->FindInt32("modifiers", &modifiers);
        if (!Window() || !Window()->HandleNavigation(bytes, uint32(modifiers)))
            YView::KeyDown(bytes, count);
        return;
    }
    if (bytes[0] == Y_ENTER) {
        if (fOwner->HandleKey())
            YTextView::KeyDown(bytes, count);
        return;
    }
    YTextView::KeyDown(bytes, count);
}

void MonoText::Paste(YClipboard* clipboard)
{
    YTextView::Paste(clipboard);
    Invalidate();
}

std::string MonoText::TypedText() const
{
    return fMasked ? fTyped : std::string(Text());
}

void MonoText::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
    if (!fMasked) {
        YTextView::InsertText(text, length, offset, runs);
        return;
    }
    std::string masked;
    for (int32 i = 0; i < length;) {
        int32 n = std::min(utf8_char_length(uint8(text[i])), length - i);
        masked += utf8_char_length(uint8(text[i])) == n ? std::string(kMasks[n - 1]) : std::string(size_t(n), '*');
        i += n;
    }
    size_t at = std::min(size_t(std::max(offset, 0)), fTyped.size());
    fTyped.insert(at, text, size_t(length));
    YTextView::InsertText(masked.data(), int32(masked.size()), offset, nullptr);
}

void MonoText::DeleteText(int32 fromOffset, int32 toOffset)
{
    if (fMasked) {
        size_t from = std::min(size_t(std::max(fromOffset, 0)), fTyped.size());
        size_t to = std::min(size_t(std::max(toOffset, 0)), fTyped.size());
        if (from < to)
            fTyped.erase(from, to - from);
    }
    YTextView::DeleteText(fromOffset, toOffset);
}

// ---- YebInputText

YebInputText::YebInputText(bool masked) : fText(new MonoText(this, masked))
{
    if (masked)
        fType = AV_PASSWORD;
}

YebInputText::~YebInputText()
{
    fText->RemoveSelf();
    delete fText;
}

void YebInputText::Layout(DrawPort* port)
{
    if (fLaidOut)
        return;
    fLaidOut = true;
    YView* view = PortView(port);
    if (!view)
        return;
    YFont font;
    FontFromStyle(port, kStyleFixed, &font);
    fText->SetFieldFont(font);
    view->AddChild(fText);
    fText->SetFont(&font);
    fText->SetFontAndColor(&font, Y_FONT_ALL);
    const int32 rows = std::max<int32>(fRows, 1);
    const int32 width = int32(fText->StringWidth("m") * float(std::max<int16_t>(fSize, 1)) + 2);
    const int32 height = int32(fText->LineHeight(0) * float(rows) + 4);
    fText->ResizeTo(float(width - 1), float(height - 1));
    float right = rows > 1 ? float(width - 2) : fText->StringWidth(fText->Text()) + 10;
    fText->SetTextRect(YRect(1, 1, right, float(height - 1)));
    fText->SetWordWrap(rows > 1);
    if (fMaxLength > 0)
        fText->SetMaxBytes(fMaxLength);
    fWidth = width + 10;
    fHeight = height + 8;
}

void YebInputText::Draw(DrawPort* port)
{
    if (!fText->Parent())
        return;
    PlaceControl(fText, fLeft + 5, fTop + 3);
    port->DrawBevel(OrdRect(fLeft + 4, fTop + 2, fLeft + fWidth - 4, fTop + fHeight - 4));
}

void YebInputText::SetAttributeStr(int32_t attribute, const char* text)
{
    if (attribute != A_VALUE || fRows <= 1) {
        InputGlyph::SetAttributeStr(attribute, text);
        return;
    }
    CString value = ExpandEntities(text);
    for (int32_t i = 0; i < value.Length(); i++)
        if (value.mStr[i] == '\r')
            value.mStr[i] = '\n';
    fDefaultValue = value;
    if (!fRestored)
        fValue = value;
}

void YebInputText::Reset(DrawPort* port)
{
    InputGlyph::Reset(port);
    fText->SetText(fValue.Length() ? fValue.mStr : "");
}

void YebInputText::UpdateControl()
{
    InputGlyph::UpdateControl();
    fText->SetText(fValue.Length() ? fValue.mStr : "");
}

InputValueItem* YebInputText::GetUserValue()
{
    InputValueItem* item = InputGlyph::GetUserValue();
    item->fValue = fText->TypedText().c_str();
    return item;
}

void YebInputText::SetFocus(bool focus)
{
    fText->MakeFocus(focus);
}

void YebInputText::SelectAll()
{
    fText->SelectAll();
}

std::string YebInputText::SubmittedText() const
{
    std::string text = fText->TypedText();
    if (fWrap != AV_HARD && fWrap != AV_PHYSICAL)
        return text;
    // The lines as the user sees them; a masked field never wraps.
    std::string shown;
    const int32 lines = fText->CountLines();
    for (int32 i = 0; i < lines; i++) {
        int32 start = fText->OffsetAt(i);
        int32 end = i + 1 < lines ? fText->OffsetAt(i + 1) : int32(text.size());
        start = std::clamp(start, 0, int32(text.size()));
        end = std::clamp(end, start, int32(text.size()));
        shown.append(text, size_t(start), size_t(end - start));
        if (i + 1 < lines && (shown.empty() || shown.back() != '\n'))
            shown += '\n';
    }
    return shown;
}

void YebInputText::GetSubmitData(int32_t encoding, CString& out)
{
    out = "";
    if (!fText->Parent())
        return;
    CString value = URLEncode(encoding, SubmittedText().c_str());
    if (!fName.Length()) {
        out = value;
        return;
    }
    out = URLEncode(encoding, fName.mStr);
    out.Append("=", 1);
    out += value;
}

bool YebInputText::HandleKey()
{
    if (fRows > 1)
        return true;
    Form* form = GetForm();
    InputGlyph* submit = form ? form->FindSubmit(this) : nullptr;
    if (!submit)
        return false;
    fText->SelectAll();
    YView* target = FindHTMLView(fText);
    if (YWindow* window = fText->Window()) {
        YMessage message(HM_SUBMIT_FORM);
        message.AddPointer("InputGlyph", submit);
        window->PostMessage(&message, target);
    }
    return false;
}
