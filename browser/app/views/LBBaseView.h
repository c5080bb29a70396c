#pragma once
// LBBaseView: the root of a browser area (location strip, page view, status
// strip, dragger and resizer), in a browser window or as a replicant in
// another application. It owns the area's history and answers the
// navigation messages its children send up. TDragger starts the drag of
// the area; TResizer, shown only in a replicant, resizes it.

#include <Dragger.h>
#include <View.h>

#include "LinkHistory.h"

class HTMLView;

class LBBaseView : public YView {
public:
    LBBaseView(YRect frame, const char* name);
    explicit LBBaseView(YMessage* archive);
    ~LBBaseView() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void FrameResized(float width, float height) override;

    void NewHTML(const char* url, const char* target);
    void NewHTML(const char* url, int32 frameNumber);
    HTMLView* GetTopHTMLView() const;
    LinkHistory* GetLinkHistory() { return &fHistory; }

private:
    // Posts the stop message to every page view below the parent.
    void StopViews(YView* parent);

    LinkHistory fHistory;
    // The size at the last relayout, per view: a window resized to another
    // window's size is laid out all the same.
    float fLastWidth = 0;
    float fLastHeight = 0;
};

// The plain view the page views lie in ("HTMLAreaView"): what they send up
// goes on to the LBBaseView above it.
class HTMLAreaView : public YView {
public:
    HTMLAreaView(YRect frame, const char* name);
    explicit HTMLAreaView(YMessage* archive);
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void MessageReceived(YMessage* message) override;
};

class TDragger : public YDragger {
public:
    TDragger(YRect frame, YView* target, uint32 resizingMode, uint32 flags);
    explicit TDragger(YMessage* archive);
    ~TDragger() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void Show() override;
    void Hide() override;

private:
    int32 fShowCount = 0;
};

class TResizer : public YView {
public:
    TResizer(YRect frame, YView* view, uint32 resizingMode, uint32 flags);
    explicit TResizer(YMessage* archive);
    ~TResizer() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;

    static constexpr float kMinWidth = 384;
    static constexpr float kMinHeight = 80;
};
