#pragma once
// A page's form fields as kit controls. Each field glyph of the engine gets
// a child view of the view its drawing port draws into (the page view):
// buttons, check boxes and radio buttons (YebControl), one-line and
// multi-line text fields (YebInputText), pop-up menus and lists
// (YebSelect). A control is made on the glyph's first layout, 32000
// pixels to the right, sized there, and moved onto the glyph each time the
// glyph is drawn; the glyph owns it and removes it from the page view when
// it goes. Values are read back from the controls for reset, saving and
// submission. An image input (YebInputImage) has no control: one click on
// its image submits its form once.
//
// Everything here runs on the page view's window thread with the window
// locked; messages to the page view are posted.

#include <string>
#include <vector>

#include <Font.h>
#include <ListView.h>
#include <RadioButton.h>
#include <ReportedText.h>
#include <ScrollView.h>
#include <TextView.h>
#include <View.h>

#include "form/InputGlyph.h"
#include "form/InputImage.h"

class DrawPort;
class YControl;
class YPopUpMenu;
class YebDrawPort;

namespace lumbra_form {

// The view a field's control lives in and sends its messages to: the view
// of the port the page is laid out on, or null for a port with no view.
YView* PortView(DrawPort* port);
// The first ancestor of the view that is a page view (the view controls
// were added to).
YView* FindHTMLView(YView* view);
// Moves the control to (x, y) of the page, only when it is elsewhere.
void PlaceControl(YView* control, int32_t x, int32_t y);
// The page's font for a style, in the font set of the port.
void FontFromStyle(DrawPort* port, uint32_t styleBits, YFont* font);

} // namespace lumbra_form

// A radio button that knows its field: turning on turns off the other radio
// buttons of the same NAME in the same form only (never those of another
// form, as the kit's own grouping by parent view would).
class DumbRadioButton : public YRadioButton {
public:
    DumbRadioButton(YRect frame, InputGlyph* field, YMessage* message);

    void SetValue(int32 value) override;
    void AttachedToWindow() override;
    void KeyDown(const char* bytes, int32 count) override;

private:
    InputGlyph* fField;
};

// Submit and reset buttons, check boxes and radio buttons.
class YebControl : public InputGlyph {
public:
    YebControl() = default;
    ~YebControl() override;

    void Layout(DrawPort* port) override;
    void Draw(DrawPort* port) override;
    bool GetChecked() override;
    void SetChecked(bool checked) override;
    void Reset(DrawPort* port) override;
    void UpdateControl() override;
    void GetSubmitData(int32_t encoding, CString& out) override;
    InputValueItem* GetUserValue() override;

    // The button's label: VALUE, else "Submit", "Reset" or "Button".
    std::string GetLabel() const;

private:
    void CreateControl(YView* view, DrawPort* port);

    YControl* fControl = nullptr; // owned
    bool fLaidOut = false;
};

class YebInputText;

// The text view of a text field. In a password field it shows a mask
// character for each typed character and keeps the typed text apart.
class MonoText : public YTextView {
public:
    MonoText(YebInputText* owner, bool masked);

    void AttachedToWindow() override;
    void KeyDown(const char* bytes, int32 count) override;
    void Paste(YClipboard* clipboard) override;

    // What the user typed (the text itself for an unmasked field).
    std::string TypedText() const;
    void SetFieldFont(const YFont& font) { fFont = font; }

protected:
    void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs) override;
    void DeleteText(int32 fromOffset, int32 toOffset) override;

private:
    YebInputText* fOwner;
    bool fMasked;
    YFont fFont;
    std::string fTyped; // masked fields only
};

// TEXT and PASSWORD inputs and TEXTAREA fields.
class YebInputText : public InputGlyph {
public:
    explicit YebInputText(bool masked);
    ~YebInputText() override;

    void Layout(DrawPort* port) override;
    void Draw(DrawPort* port) override;
    void SetAttributeStr(int32_t attribute, const char* text) override;
    void Reset(DrawPort* port) override;
    void UpdateControl() override;
    InputValueItem* GetUserValue() override;
    void SetFocus(bool focus) override;
    void SelectAll() override;
    void GetSubmitData(int32_t encoding, CString& out) override;

    // Enter in the field: true when the text view should take it (a
    // field of more rows); else the form is submitted when it has one
    // submitting field, and the key is used up.
    bool HandleKey();
    // The text as submitted: with a hard wrap mode, the lines as shown.
    std::string SubmittedText() const;

private:
    MonoText* fText; // owned; a child of the page view once laid out
    bool fLaidOut = false;
};

// The platform side of a SELECT: a pop-up menu or a list.
class SelectView {
public:
    explicit SelectView(bool multiple) : fMultiple(multiple) {}
    virtual ~SelectView() = default;
    virtual void GetPreferredSize(float* width, float* height) = 0;
    virtual void SetOptions(CLinkedList* options) = 0;
    virtual bool IsSelected(int32 index) = 0;
    // "name=value" for each selected option in order, joined by "&";
    // nothing without a name.
    virtual void AppendSubmitData(int32_t encoding, const CString& name, CString& out, InputGlyph* field);
    virtual void UpdateSelection() = 0;

protected:
    Option* OptionAt(int32 index) const;

    bool fMultiple;
    CLinkedList* fOptions = nullptr; // the field's
};

// A SELECT of one row.
class MenuView : public YView, public SelectView, public YReportedText {
public:
    MenuView(YRect frame, const char* name, bool multiple, const YFont& font);
    ~MenuView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void GetPreferredSize(float* width, float* height) override;
    void SetOptions(CLinkedList* options) override;
    bool IsSelected(int32 index) override;
    void UpdateSelection() override;
    std::string ReportedText() const override;

private:
    void MarkFirstWhenNone();

    YPopUpMenu* fMenu = nullptr; // owned
    YFont fFont;
    int32 fWidth = 0;
};

// A SELECT of more rows: a list in a scroll view.
class ListView : public YScrollView, public SelectView {
public:
    ListView(const char* name, YListView* list, int32 rows, bool multiple, const YFont& font);

    void AttachedToWindow() override;
    void GetPreferredSize(float* width, float* height) override;
    void SetOptions(CLinkedList* options) override;
    bool IsSelected(int32 index) override;
    void UpdateSelection() override;

private:
    YListView* fList; // owned through the scroll view
    int32 fRows;
    YFont fFont;
};

class YebSelect : public InputGlyph {
public:
    YebSelect() { fType = kInputSelect; }
    ~YebSelect() override;

    void Layout(DrawPort* port) override;
    void Draw(DrawPort* port) override;
    void Reset(DrawPort* port) override;
    void UpdateControl() override;
    InputValueItem* GetUserValue() override;
    void GetSubmitData(int32_t encoding, CString& out) override;

private:
    SelectView* fSelect = nullptr; // owned through fView
    YView* fView = nullptr;        // owned; a child of the page view
    bool fMenu = true;
};

class YebInputImage : public InputImage {
public:
    explicit YebInputImage(bool reshowMode) : InputImage(reshowMode) {}

    void Layout(DrawPort* port) override;
    bool Contains(int32_t x, int32_t y) override;
    void Reset(DrawPort* port) override;

private:
    YView* fView = nullptr; // not owned
    bool fSubmitted = false;
};
