#pragma once
// The labelled fields of the jumpered-device dialog: a number field (a
// text view with a scroll bar that writes formatted values into it) and a
// text field. Their text views keep the owner's text pointer on the
// current text, so the owner reads the fields without asking the views.

#include "Box.h"
#include "Point.h"
#include "ScrollBar.h"
#include "TextView.h"

namespace Boxed {

class TV : public YTextView {
public:
    TV(const char** text, YRect frame, float fontSize);

    void KeyDown(const char* bytes, int32 numBytes) override;
    // Points the owner's text pointer at the current text again.
    void TextChanged() { *fText = Text(); }

protected:
    void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs) override;
    void DeleteText(int32 fromOffset, int32 toOffset) override;

private:
    const char** fText;
};

class Number : public YBox {
public:
    struct Args {
        const char* label;
        const char* format;
        const char** text;
        YPoint position;
        int32 minimum;
        int32 maximum;
        int32 initial;
        int32 largeStep;
    };

    class SB : public YScrollBar, public Args {
    public:
        SB(Number* owner, const Args& args);
        void AttachedToWindow() override;
        void ValueChanged(float value) override;

    private:
        Number* fOwner;
    };

    explicit Number(const Args& args);
    void SetValue(const char* format, int32 value);

private:
    TV* fTV;
};

class String : public YBox {
public:
    struct Args {
        const char* label;
        const char** text;
        YPoint position;
    };

    explicit String(const Args& args);

private:
    TV* fTV;
};

}   // namespace Boxed
