#pragma once
// YTextControl: a labelled one-line text field. The label is drawn left of
// the divider; right of it sits the control's own text view (a child named
// "_input_", reached with TextView()) in a sunken frame. The control takes
// the Y_NAVIGABLE flag off itself and gives it to the text view, so Tab
// moves into the field.
//
// Every change the user makes to the text sends the modification message
// (when one is set); Enter, and losing the focus after a change, invoke
// the control with its message. SetText changes the text without either.

#include "Control.h"
#include "InterfaceDefs.h"

class YTextView;

class YTextControl : public YControl {
public:
    YTextControl(YRect frame, const char* name, const char* label, const char* initialText,
        YMessage* message, uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
    explicit YTextControl(YMessage* archive);
    ~YTextControl() override;

    // The control's fields and "_text" (string), "_a_label" and "_a_text"
    // (int32 alignments), "_divide" (float) and "_mod_msg" (message).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void FrameResized(float width, float height) override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;
    void GetPreferredSize(float* width, float* height) override;
    void SetLabel(const char* label) override;
    void SetEnabled(bool enabled) override;
    status_t Invoke(YMessage* message = nullptr) override;

    virtual void SetText(const char* text);
    const char* Text() const;
    YTextView* TextView() const;

    virtual void SetDivider(float xCoordinate);
    float Divider() const { return fDivider; }
    virtual void SetAlignment(alignment forLabel, alignment forText);
    void GetAlignment(alignment* forLabel, alignment* forText) const;

private:
    class Editor;
    friend class Editor;

    void Init(const char* initialText);
    void LayoutText();
    YRect FieldFrame() const;   // the text view's frame with its sunken border
    void TextChanged();         // from the editor, on every change the user makes
    void FocusChanged(bool focused);

    Editor* fText = nullptr;
    float fDivider = 0;
    alignment fLabelAlignment = Y_ALIGN_LEFT;
    bool fChanged = false;
    bool fSettingText = false;   // SetText is running: no messages
};
