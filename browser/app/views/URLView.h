#pragma once
// The location strip: a "Location:" field and the back, forward, stop and
// reload picture buttons. URLTextControl is the field; TEnterFilter turns
// Enter into a request for the typed URL; TextBevel frames a text field.
// All run on the thread of the window that holds the strip.

#include <TextControl.h>
#include <View.h>
#include <YMessageFilter.h>

class TBitmapButton;
class URLTextControl;

class URLView : public YView {
public:
    URLView(YRect frame, const char* name);
    explicit URLView(YMessage* archive);
    ~URLView() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void FrameResized(float width, float height) override;

    void SetTargetForButtons(YHandler* handler);
    void SetButtonEnabled(int32 index, bool enabled);

    static constexpr int32 kButtonCount = 4;

private:
    void InitData();
    TBitmapButton* Button(int32 index) const;

    URLTextControl* fField = nullptr;
    int32 fLastWidth = 0;
};

class URLTextControl : public YTextControl {
public:
    URLTextControl(YRect frame, const char* name);
    explicit URLTextControl(YMessage* archive);
    ~URLTextControl() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void MessageReceived(YMessage* message) override;
    status_t Invoke(YMessage* message = nullptr) override;

    static constexpr int32 kMaxBytes = 1024;

private:
    void InitData();
};

class TEnterFilter : public YMessageFilter {
public:
    explicit TEnterFilter(URLTextControl* control);
    TEnterFilter(const TEnterFilter& other);
    TEnterFilter& operator=(const TEnterFilter& other);
    ~TEnterFilter() override;

    filter_result Filter(YMessage* message, YHandler** target) override;

private:
    URLTextControl* fControl;
};

void TextBevel(YView* view, YRect rect);
