#pragma once
// Form fields and their form. InputGlyph keeps a field's attributes, current
// and default value, checked state and options, and defines the operations
// through which a platform control shows and edits it; the base draws
// nothing and submits name=value. Form collects the fields of one FORM,
// resets them and builds the submitted data.

#include <cstdint>

#include "base/CLinkable.h"
#include "base/CList.h"
#include "base/CString.h"
#include "glyph/Glyph.h"

class Form;

class Option : public CLinkable {
public:
    Option() = default;
    Option(const Option& other);
    void Set(const char* text, const char* value, bool selected);

    CString fText;
    CString fValue;
    bool fSelected = false;
    bool fFlag = false;
};

// A field's state saved for the next showing of the page.
class InputValueItem : public CLinkable {
public:
    InputValueItem() = default;
    ~InputValueItem() override;

    CString fValue;
    int32_t fChecked = 0;
    CLinkedList* fOptions = nullptr; // owned
};

enum : int32_t {
    kInputSelect = 64,
};

class InputGlyph : public CompositeGlyph {
public:
    InputGlyph();
    ~InputGlyph() override;

    void SetAttribute(int32_t attribute, int32_t value, bool relative) override;
    void SetAttributeStr(int32_t attribute, const char* text) override;
    virtual void SetUserValue(const char* value, int32_t checked, CLinkedList* options);
    virtual InputValueItem* GetUserValue();
    virtual void AddOption(const char* text, const char* value, bool selected);
    virtual bool IsTextField();
    virtual bool IsRadio();
    virtual bool IsCheckbox();
    virtual bool IsReset();
    virtual bool IsSubmit();
    virtual bool IsPassword();
    virtual void SetChecked(bool checked);
    virtual bool GetChecked();
    virtual bool Reserved67(int32_t* value);
    virtual void UpdateControl();
    virtual void Reset(DrawPort* port);
    virtual void GetSubmitData(int32_t encoding, CString& out);
    virtual int32_t Reserved71();
    virtual int32_t Reserved72();
    virtual void SetFocus(bool focus);
    virtual void SelectAll();
    virtual Glyph* GetImage();

    Form* GetForm() const { return fForm; }
    void SetForm(Form* form) { fForm = form; }
    const char* GetName() const { return fName.mStr; }
    int32_t Type() const { return fType; }
    const CString& Value() const { return fValue; }
    void SetValue(const char* value) { fValue = value; }
    CLinkedList& Options() { return fOptions; }
    bool Multiple() const { return fMultiple; }
    int16_t Size() const { return fSize; }
    int16_t Rows() const { return fRows; }
    int32_t MaxLength() const { return fMaxLength; }
    int32_t SelectSize() const { return fSelectSize; }

    CString ExpandEntities(const char* text);
    // Form encoding of `text` in the page's encoding.
    CString URLEncode(int32_t encoding, const char* text);

protected:
    Form* fForm = nullptr;
    int32_t fType = 32;
    CString fName;
    CString fValue;
    CString fDefaultValue;
    int16_t fWrap = 20;
    bool fChecked = false;
    bool fDefaultChecked = false;
    bool fMultiple = false;
    int16_t fRows = 1;
    int16_t fSize = 20;
    int32_t fMaxLength = 0;
    int32_t fSelectSize = 1;
    CLinkedList fOptions;
    CLinkedList fDefaultOptions;
    bool fRestored = false;
};

class Form : public LBObject {
public:
    Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    void SetAction(const char* action, int16_t method);
    void SetEncoding(int32_t encoding) { fEncoding = encoding; }
    int32_t GetEncoding() const { return fEncoding; }
    const char* GetAction() const { return fAction.mStr; }
    int16_t GetMethod() const { return fMethod; }
    void AddInput(InputGlyph* field);
    int32_t GetInputCount() const { return fInputs.Count(); }
    InputGlyph* GetInput(int32_t index) const;
    int32_t IndexOf(InputGlyph* field) const;
    void BeginSelect(InputGlyph* field);
    void AddOption(bool selected, const char* value);
    bool AddText(const char* text, int32_t length);
    InputGlyph* EndSelect();
    void BeginTextArea(InputGlyph* field) { fTextArea = field; }
    void AddTextAreaText(const char* text);
    InputGlyph* EndTextArea();
    InputGlyph* OpenSelect() const { return fSelect; }
    InputGlyph* OpenTextArea() const { return fTextArea; }
    void Reset(DrawPort* port);
    InputGlyph* FindSubmit(InputGlyph* textField);
    InputGlyph* NextTextField(InputGlyph* field);
    // The POST body (owned by the caller) or null for GET; `url` gets the
    // ACTION, with "?" and the data for GET.
    CString* Submit(InputGlyph* submitting, CString& url);
    const CString& Data() const { return fData; }

private:
    bool BuildData(InputGlyph* submitting);

    int32_t fEncoding = 0;
    CString fAction;
    int16_t fMethod = 12;
    CString fData;
    InputGlyph* fSelect = nullptr;
    InputGlyph* fTextArea = nullptr;
    CString fOptionValue;
    bool fOptionSelected = false;
    bool fOptionPending = false;
    CList fInputs;
};
