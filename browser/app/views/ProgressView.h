#pragma once
// ProgressView: the status strip. One line of text on the left (what is
// loading, or the address under the pointer) and, while data arrives, a
// 64-pixel animated bar on the right. 'prog' reports a load state with byte
// counts (the strip writes the text); 'prgs' brings free text, shown only
// while no load is reported.

#include <string>

#include <ReportedText.h>
#include <View.h>

#include "store/Store.h"

class YBitmap;

class ProgressView : public YView, public YReportedText {
public:
    ProgressView(YRect frame, const char* name, uint32 resizingMode);
    explicit ProgressView(YMessage* archive);
    ~ProgressView() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void FrameResized(float width, float height) override;

    YRect GetBarRect() const;
    void SetStr(const char* text);
    void ShowBar(bool show);
    void UpdateBar(StoreStatus status);
    void SetStatus(StoreStatus status, int32 done, int32 expected);
    void SetStatusStr(const char* text);

    const char* Text() const { return fText.c_str(); }
    // What the strip shows, for the display controls.
    std::string ReportedText() const override { return fText; }
    // The strip's text for a load state and its counts.
    static std::string StatusText(StoreStatus status, int32 done, int32 expected);

    static constexpr size_t kTextCapacity = 1024;

private:
    void InitData();

    int32 fMargin = 6;
    StoreStatus fStatus = kStoreIdle;
    int32 fDone = -1;
    int32 fExpected = -1;
    YRect fBarSource;
    YBitmap* fBarBits = nullptr;
    bool fBarShown = false;
    int32 fPhase = 0;
    std::string fText;
};
