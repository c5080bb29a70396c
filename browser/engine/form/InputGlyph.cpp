/*
 * Keeps the fields of an HTML form from reading the page to submitting it. Calls made while the
 * page is read fill a Form: a select joins fInputs when it opens, a text area when it closes, and
 * that order later drives reset, field stepping and submission. A field holds current and default
 * copies of its value, checked state and options, so that Reset can go back to what the page gave.
 * On submission the Form collects each field's encoded name=value part and joins them with
 * ampersands.
 */
#include "form/InputGlyph.h"

#include <cstring>

#include "YUTF8.h"
#include "base/Debug.h"
#include "parser/HTMLNames.h"
#include "parser/Parser.h"

namespace {

// Makes new nodes because an Option carries its own list link and can sit in just one list. The
// target is emptied first, even when `from` is null, so the two lists must differ.
void CopyOptions(CLinkedList& to, CLinkedList* from)
{
    to.DeleteAll();
    if (!from)
        return;
    for (CLinkable* o = from->First(); o; o = o->Next())
        to.Add(new Option(*static_cast<Option*>(o)));
}

bool IsFormSpecialChar(uint8_t c)
{
    // The range test comes first and also takes a zero byte, which strchr would otherwise match as
    // the string's terminator. Space is not in the set because URLEncode turns it into a plus
    // before asking here.
    return c < 0x20 || c >= 0x7F || strchr("%+&=#;/?:$!,'()", c) != nullptr;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

Option::Option(const Option& other) : CLinkable(), fText(other.fText), fValue(other.fValue), fSelected(other.fSelected)
{
}

void Option::Set(const char* text, const char* value, bool selected)
{
    fText = text ? text : "";
    fValue = value ? value : "";
    fSelected = selected;
}

InputValueItem::~InputValueItem()
{
    delete fOptions;
}

// ---- InputGlyph

InputGlyph::InputGlyph()
{
    fAlign = AV_ABSMIDDLE;
}

InputGlyph::~InputGlyph() = default;

void InputGlyph::SetAttribute(int32_t attribute, int32_t value, bool)
{
    switch (attribute) {
    case A_CHECKED:
        fChecked = fDefaultChecked = true;
        break;
    case A_COLS:
        fSize = int16_t(value);
        break;
    case A_MAXLENGTH:
        fMaxLength = value;
        break;
    case A_MULTIPLE:
        fMultiple = true;
        break;
    case A_ROWS:
        fRows = int16_t(value);
        break;
    // For a select the size goes to its own field, so the type has to be set before the size.
    case A_SIZE:
        if (fType == kInputSelect)
            fSelectSize = value;
        else
            fSize = int16_t(value);
        break;
    case A_TYPE:
        fType = value;
        break;
    case A_WRAP:
        fWrap = int16_t(value);
        break;
    default:
        break;
    }
}

void InputGlyph::SetAttributeStr(int32_t attribute, const char* text)
{
    if (attribute == A_NAME) {
        fName = text;
    } else if (attribute == A_VALUE) {
        fDefaultValue = ExpandEntities(text);
        fValue = fDefaultValue;
    }
}

void InputGlyph::SetUserValue(const char* value, int32_t checked, CLinkedList* options)
{
    fValue = value;
    fChecked = checked != 0;
    if (options)
        CopyOptions(fOptions, options);
    // From now on AddOption fills just the default list, so options read from the page do not
    // repeat the restored ones.
    fRestored = true;
}

InputValueItem* InputGlyph::GetUserValue()
{
    auto* item = new InputValueItem;
    item->fValue = fValue;
    item->fChecked = fChecked;
    if (fOptions.First()) {
        item->fOptions = new CLinkedList;
        CopyOptions(*item->fOptions, &fOptions);
    }
    return item;
}

void InputGlyph::AddOption(const char* text, const char* value, bool selected)
{
    auto* option = new Option;
    option->Set(text, value, selected);
    fDefaultOptions.Add(option);
    if (!fRestored)
        fOptions.Add(new Option(*option));
}

bool InputGlyph::IsTextField()
{
    return fType == AV_TEXT;
}

bool InputGlyph::IsRadio()
{
    return fType == AV_RADIO;
}

bool InputGlyph::IsCheckbox()
{
    return fType == AV_CHECKBOX;
}

bool InputGlyph::IsReset()
{
    return fType == AV_RESET;
}

bool InputGlyph::IsSubmit()
{
    return fType == AV_SUBMIT;
}

bool InputGlyph::IsPassword()
{
    return fType == AV_PASSWORD;
}

void InputGlyph::SetChecked(bool) {}

bool InputGlyph::GetChecked()
{
    return false;
}

bool InputGlyph::Reserved67(int32_t* value)
{
    *value = 0;
    return false;
}

void InputGlyph::UpdateControl() {}

void InputGlyph::Reset(DrawPort*)
{
    fValue = fDefaultValue;
    fChecked = fDefaultChecked;
    CopyOptions(fOptions, &fDefaultOptions);
}

// A field without a name leaves `out` empty, which Form::BuildData skips. Otherwise both strings
// are trimmed in place and encoded: name q with value "a b" gives q=a+b.
void InputGlyph::GetSubmitData(int32_t encoding, CString& out)
{
    out = "";
    fName.TrimTrailingSpace();
    fValue.TrimTrailingSpace();
    if (!fName.Length())
        return;
    out = URLEncode(encoding, fName.mStr);
    out.Append("=", 1);
    CString value = URLEncode(encoding, fValue.mStr);
    out += value;
}

int32_t InputGlyph::Reserved71()
{
    return 0;
}

int32_t InputGlyph::Reserved72()
{
    return 0;
}

void InputGlyph::SetFocus(bool) {}
void InputGlyph::SelectAll() {}

Glyph* InputGlyph::GetImage()
{
    return nullptr;
}

CString InputGlyph::ExpandEntities(const char* text)
{
    CString out;
    if (!text)
        return out;
    int32_t encoding = fForm ? fForm->GetEncoding() : 0;
    int32_t length = int32_t(strlen(text));
    // For an ampersand at index 0 followed by "lt" and a semicolon, j stops at 3 and the scan
    // resumes at 4. If the name does not decode, the ampersand is copied as plain text and the
    // scan goes on right after it, so no letters are lost.
    for (int32_t i = 0; i < length;) {
        if (text[i] != '&') {
            out.Append(text + i, 1);
            i++;
            continue;
        }
        char name[8];
        int32_t n = 0;
        int32_t j = i + 1;
        while (j < length && n < 6 && text[j] != ';')
            name[n++] = text[j++];
        name[n] = 0;
        int32_t decoded = n > 0 ? ParseEntity(name, encoding) : -1;
        if (decoded > 0) {
            // The byte is in the page's encoding; convert it like page text.
            // A UTF-8 page's entities are characters of ISO 8859-1.
            char byte = char(decoded);
            ConvertToUTF8(encoding == kEncodingUTF8 ? kEncodingISOLatin1 : encoding, &byte, 1, out);
            if (j >= length)
                return out;
            i = text[j] == ';' ? j + 1 : j;
            continue;
        }
        out.Append("&", 1);
        i++;
    }
    return out;
}

CString InputGlyph::URLEncode(int32_t encoding, const char* text)
{
    CString out;
    if (!text || !*text)
        return out;
    // Into the page's encoding, in pieces of at most 256 bytes.
    CString converted;
    // The converter's state is carried from piece to piece, so an encoding with shift sequences
    // continues correctly across a cut.
    int32_t state = 0;
    int32_t remaining = int32_t(strlen(text));
    const char* source = text;
    if (encoding == kEncodingUTF8) {
        converted.Append(text, remaining); // a UTF-8 page is answered in UTF-8
        remaining = 0;
    }
    while (remaining > 0) {
        char buffer[256];
        int32_t sourceLength = remaining;
        int32_t destLength = sizeof(buffer);
        // The call replaces both lengths with the bytes read and written, which is why they are
        // set again in each round. Automatic Japanese detection is no target to convert to, so
        // Shift JIS stands in for it.
        status_t status = convert_from_utf8(uint32(encoding == kEncodingJapaneseAuto ? kEncodingShiftJIS : encoding),
            source, &sourceLength, buffer, &destLength, &state, '?');
        if (destLength > 0)
            converted.Append(buffer, destLength);
        // A round that read nothing would repeat forever; what was converted before it is still
        // encoded.
        if (status != Y_OK || sourceLength <= 0)
            break;
        source += sourceLength;
        remaining -= sourceLength;
    }
    int32_t length = converted.Length();
    // Trailing blanks are dropped, but one character is kept, so a value of a single space still
    // goes out as a plus.
    while (length > 1 && IsBlank(converted.mStr[length - 1]))
        length--;
    static const char kHex[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < length; i++) {
        uint8_t c = uint8_t(converted.mStr[i]);
        if (c == ' ') {
            out.Append("+", 1);
        } else if (c == '\n') {
            out.Append("%0D%0A", 6);
        } else if (IsFormSpecialChar(c)) {
            char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            out.Append(escape, 3);
        } else {
            out.Append(reinterpret_cast<const char*>(&c), 1);
        }
    }
    return out;
}

// ---- Form

Form::~Form() = default;

void Form::SetAction(const char* action, int16_t method)
{
    fAction = action ? action : "";
    fMethod = method;
}

void Form::AddInput(InputGlyph* field)
{
    if (!field)
        return;
    // The list holds plain integers, so the form does not own its fields. SetForm precedes
    // UpdateControl so that an override can already reach the form.
    fInputs.Add(intptr_t(field));
    field->SetForm(this);
    field->UpdateControl();
}

InputGlyph* Form::GetInput(int32_t index) const
{
    return reinterpret_cast<InputGlyph*>(fInputs.Get(index));
}

int32_t Form::IndexOf(InputGlyph* field) const
{
    for (int32_t i = 0; i < fInputs.Count(); i++) {
        if (GetInput(i) == field)
            return i;
    }
    LBAssert(false, "false", "FORM", __LINE__);
    return -1;
}

void Form::BeginSelect(InputGlyph* field)
{
    fSelect = field;
    AddInput(field);
}

// An option's label comes after its tag, so the value and selected state wait here for AddText.
// When another option starts first, the waiting one is added with an empty label, before its
// fields are overwritten.
void Form::AddOption(bool selected, const char* value)
{
    if (!fSelect)
        return;
    if (fOptionPending)
        fSelect->AddOption("", fOptionValue.mStr, fOptionSelected);
    fOptionValue = value ? value : "";
    fOptionSelected = selected;
    fOptionPending = true;
}

// True means the text was taken as an option's label. Taking it clears fOptionPending, so a second
// run of text for the same option returns false.
bool Form::AddText(const char* text, int32_t length)
{
    if (!fSelect || !fOptionPending)
        return false;
    CString option;
    option.Set(text, length);
    option.TrimTrailingSpace();
    fSelect->AddOption(option.mStr ? option.mStr : "", fOptionValue.mStr, fOptionSelected);
    fOptionPending = false;
    return true;
}

InputGlyph* Form::EndSelect()
{
    InputGlyph* select = fSelect;
    fSelect = nullptr;
    fOptionPending = false;
    return select;
}

void Form::AddTextAreaText(const char* text)
{
    if (fTextArea)
        fTextArea->SetAttributeStr(A_VALUE, text);
}

InputGlyph* Form::EndTextArea()
{
    InputGlyph* area = fTextArea;
    fTextArea = nullptr;
    // The area is added after its text has been set, so UpdateControl sees the value. Without an
    // open area AddInput gets null and does nothing.
    AddInput(area);
    return area;
}

void Form::Reset(DrawPort* port)
{
    for (int32_t i = 0; i < fInputs.Count(); i++)
        GetInput(i)->Reset(port);
}

// Finds what to submit for a text field: the form's one submit button, or the field itself if
// there is no button. A second button or another text field leaves the choice open and gives null.
InputGlyph* Form::FindSubmit(InputGlyph* textField)
{
    InputGlyph* submit = nullptr;
    for (int32_t i = 0; i < fInputs.Count(); i++) {
        InputGlyph* input = GetInput(i);
        if (input->IsSubmit()) {
            if (submit) {
                DebugTrace("More than one submit");
                return nullptr;
            }
            submit = input;
        } else if (input->IsTextField() && input != textField) {
            DebugTrace("More than one text field");
            return nullptr;
        }
    }
    return submit ? submit : textField;
}

InputGlyph* Form::NextTextField(InputGlyph* field)
{
    int32_t count = fInputs.Count();
    if (count == 0)
        return nullptr;
    int32_t start = 0;
    if (field) {
        for (int32_t i = 0; i < count; i++) {
            if (GetInput(i) == field) {
                start = i + 1;
                break;
            }
        }
    }
    // Goes round the list so that `field` comes last: with three fields and `field` at index 2,
    // start is 3 and the order is 0, 1, 2. Coming back to `field` means there is no other to go
    // to.
    for (int32_t n = 0; n < count; n++) {
        InputGlyph* input = GetInput((start + n) % count);
        if (input->IsTextField() || input->IsPassword())
            return input == field ? nullptr : input;
    }
    return nullptr;
}

bool Form::BuildData(InputGlyph* submitting)
{
    fData = "";
    auto add = [this](InputGlyph* input) {
        CString part;
        input->GetSubmitData(fEncoding, part);
        if (!part.Length())
            return;
        if (fData.Length())
            fData.Append("&", 1);
        fData += part;
    };
    for (int32_t i = 0; i < fInputs.Count(); i++) {
        InputGlyph* input = GetInput(i);
        if (!input->IsSubmit() && !input->IsReset())
            add(input);
    }
    // A text field can be the submitter, as FindSubmit may return it; the loop has already added
    // it, and a second copy would be sent.
    if (submitting && !submitting->IsTextField())
        add(submitting);
    DebugTrace("Form data: %s", fData.mStr ? fData.mStr : "");
    return fData.Length() > 0;
}

CString* Form::Submit(InputGlyph* submitting, CString& url)
{
    BuildData(submitting);
    url = fAction;
    if (fMethod == AV_GET) {
        url.Append("?", 1);
        url += fData;
        return nullptr;
    }
    return new CString(fData);
}
