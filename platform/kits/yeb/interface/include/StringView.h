#pragma once
// YStringView: one line of text that the user does not edit, aligned left,
// right or centred, and shortened with an ellipsis when it does not fit
// (Y_TRUNCATE_END and the other modes; Y_NO_TRUNCATION to clip).

#include "InterfaceDefs.h"
#include "View.h"

#include <string>

inline constexpr uint32 Y_NO_TRUNCATION = 0xffffffff;

class YStringView : public YView {
public:
    YStringView(YRect frame, const char* name, const char* text,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP, uint32 flags = Y_WILL_DRAW);
    explicit YStringView(YMessage* archive);
    ~YStringView() override;

    // "_text" (string), "_align" (int32), "_truncation" (int32).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void GetPreferredSize(float* width, float* height) override;

    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return fAlign; }
    void SetTruncation(uint32 mode);
    uint32 Truncation() const { return fTruncation; }
    // The text as drawn at the current width.
    std::string ShownText() const;

private:
    std::string fText;
    alignment fAlign = Y_ALIGN_LEFT;
    uint32 fTruncation = Y_NO_TRUNCATION;
};
