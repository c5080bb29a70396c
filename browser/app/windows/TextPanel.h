#pragma once
// The layout that the find and open-location windows share: a one-line
// text view over a button at the bottom right, in a panel of light blue.

#include <string>

#include <View.h>

class YButton;
class YTextView;

class TextPanel : public YView {
public:
    TextPanel(YRect frame, const char* name, const char* buttonName, const char* label, uint32 what);

    void AttachedToWindow() override;
    YTextView* TextView() const { return fTextView; }
    YButton* Button() const { return fButton; }
    // Selects the whole text and returns it.
    std::string TakeText();

protected:
    YButton* fButton = nullptr;
    YTextView* fTextView = nullptr;
};
