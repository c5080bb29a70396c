/*
 * Shows progress as a line of text above a horizontal bar. Updates come by direct calls or by
 * messages that MessageReceived turns into Update and Reset. After a restore or a reset, the value
 * is set through SetValueExact, which keeps it between 0 and fMax but does not redraw; its callers
 * see to that. Draw asks FilledFrame to turn the ratio of value and maximum into pixels, so no
 * pixel state is kept between paints.
 */
#include "StatusBar.h"

#include "ControlLook.h"
#include "Font.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

YStatusBar::YStatusBar(YRect frame, const char* name, const char* label, const char* trailingLabel)
    : YView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS),
      fLabel(label != nullptr ? label : ""),
      fTrailingLabel(trailingLabel != nullptr ? trailingLabel : ""),
      fBarColor(ui_color(Y_CONTROL_HIGHLIGHT_COLOR))
{
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

YStatusBar::YStatusBar(YMessage* archive)
    : YView(archive),
      fBarColor(ui_color(Y_CONTROL_HIGHLIGHT_COLOR))
{
    if (archive == nullptr)
        return;
    // The lookups below replace a string only when the field is found, so a missing one stays
    // empty.
    const char* text = nullptr;
    if (archive->FindString("_label", &text) == Y_OK)
        fLabel = text;
    if (archive->FindString("_tlabel", &text) == Y_OK)
        fTrailingLabel = text;
    if (archive->FindString("_text", &text) == Y_OK)
        fText = text;
    if (archive->FindString("_ttext", &text) == Y_OK)
        fTrailingText = text;
    rgb_color color;
    if (archive->FindColor("_bcolor", &color) == Y_OK)
        fBarColor = color;
    float value = 0;
    if (archive->FindFloat("_barheight", &value) == Y_OK)
        SetBarHeight(value);
    // The maximum must be restored before the value, since SetValueExact clamps to it: 150 of 200
    // would be cut down if a maximum of 100 were still in force.
    if (archive->FindFloat("_max", &value) == Y_OK)
        SetMaxValue(value);
    if (archive->FindFloat("_val", &value) == Y_OK && std::isfinite(value))
        SetValueExact(value);
}

YStatusBar::~YStatusBar() = default;

status_t YStatusBar::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddString("_label", fLabel.c_str());
    into->AddString("_tlabel", fTrailingLabel.c_str());
    into->AddString("_text", fText.c_str());
    into->AddString("_ttext", fTrailingText.c_str());
    into->AddColor("_bcolor", fBarColor);
    into->AddFloat("_barheight", fBarHeight);
    // Both numbers are narrowed to float here, so a restored value can differ slightly from the
    // double held now.
    into->AddFloat("_max", static_cast<float>(fMax));
    into->AddFloat("_val", static_cast<float>(fValue));
    return Y_OK;
}

YArchivable* YStatusBar::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YStatusBar"))
        return nullptr;
    return new YStatusBar(from);
}

void YStatusBar::AttachedToWindow()
{
    if (Parent() != nullptr) {
        // The bar takes on its parent's colour so that the text line blends in; Draw uses the view
        // colour as the background of the text.
        SetViewColor(Parent()->ViewColor());
        SetLowColor(ViewColor());
    }
}

YRect YStatusBar::BarFrame() const
{
    YRect bounds = Bounds();
    float top = bounds.top + yeb::look::LineHeight() + 2;
    // The bar sits below the text line and is cut off at the bottom of a view that is too short.
    return YRect(bounds.left, top, bounds.right, std::min(bounds.bottom, top + fBarHeight - 1));
}

YRect YStatusBar::FilledFrame() const
{
    // One pixel on each side is left to the sunken frame.
    YRect bar = BarFrame().InsetByCopy(1, 1);
    // A maximum of 0 is allowed, so it must be caught before the division. The empty rectangle
    // tells Draw to paint no filling.
    if (fMax <= 0 || fValue <= 0)
        return YRect();
    double fraction = std::min(1.0, fValue / fMax);
    // The right edge is inclusive, hence the minus 1. With an inside from 1 to 100, a quarter
    // gives floor(1 + 25) - 1 = 25, which is 25 columns.
    float right = static_cast<float>(std::floor(bar.left + fraction * (bar.Width() + 1))) - 1;
    // Progress of less than one whole pixel shows nothing.
    if (right < bar.left)
        return YRect();
    return YRect(bar.left, bar.top, right, bar.bottom);
}

void YStatusBar::InvalidateBar()
{
    Invalidate();
}

void YStatusBar::Draw(YRect)
{
    YRect bounds = Bounds();
    font_height height;
    GetFontHeight(&height);
    float baseline = bounds.top + std::ceil(height.ascent);
    rgb_color background = ViewColor();
    // Left: label then text; right: trailing text then trailing label. The
    // left part is shortened when both do not fit.
    std::string left = fLabel + fText;
    std::string right = fTrailingText + fTrailingLabel;
    YFont font;
    GetFont(&font);
    float rightWidth = font.StringWidth(right.c_str());
    // The right part keeps its full width and 8 pixels stay free between the two. In a view of 200
    // pixels with 50 on the right, the left part gets 142.
    float room = bounds.Width() + 1 - rightWidth - 8;
    // The room can be negative when the right part alone is too wide, so it is raised to 0 before
    // truncating.
    if (font.StringWidth(left.c_str()) > room)
        font.TruncateString(&left, Y_TRUNCATE_END, std::max(0.0f, room));
    yeb::look::DrawLabel(this, left.c_str(), YPoint(bounds.left, baseline), true, background);
    yeb::look::DrawLabel(this, right.c_str(), YPoint(bounds.right + 1 - rightWidth, baseline), true, background);

    YRect bar = BarFrame();
    YRect inner = bar;
    yeb::look::DrawSunkenFrame(this, &inner, true);
    SetHighColor(ui_color(Y_DOCUMENT_BACKGROUND_COLOR));
    // Fills the rectangle that was handed to the frame, not the bar, since DrawSunkenFrame takes
    // it by pointer.
    FillRect(inner);
    YRect filled = FilledFrame();
    if (filled.IsValid()) {
        SetHighColor(fBarColor);
        FillRect(filled);
    }
}

void YStatusBar::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case Y_UPDATE_STATUS_BAR: {
            // The presets make a message without these fields harmless to the state: a delta of 0
            // moves nothing and null strings keep the texts.
            float delta = 0;
            message->FindFloat("delta", &delta);
            const char* text = nullptr;
            const char* trailing = nullptr;
            message->FindString("text", &text);
            message->FindString("trailing_text", &trailing);
            Update(delta, text, trailing);
            return;
        }
        case Y_RESET_STATUS_BAR: {
            // Null has another meaning here than above, because Reset clears a label that is not
            // given.
            const char* label = nullptr;
            const char* trailing = nullptr;
            message->FindString("label", &label);
            message->FindString("trailing_label", &trailing);
            Reset(label, trailing);
            return;
        }
        default:
            YView::MessageReceived(message);
    }
}

void YStatusBar::FrameResized(float, float)
{
    Invalidate();
}

void YStatusBar::GetPreferredSize(float* width, float* height)
{
    // The 8 is the same gap that Draw keeps between the left and right parts.
    float w = std::ceil(StringWidth((fLabel + fText).c_str()) + StringWidth((fTrailingText + fTrailingLabel).c_str())) + 8;
    if (width != nullptr)
        *width = std::max(w, Bounds().Width());
    if (height != nullptr)
        *height = yeb::look::LineHeight() + 2 + fBarHeight - 1;
}

void YStatusBar::SetBarColor(rgb_color color)
{
    fBarColor = color;
    InvalidateBar();
}

void YStatusBar::SetBarHeight(float height)
{
    if (!std::isfinite(height))
        return;
    // Whole pixels from 4 to 200, so that something is left inside the one-pixel frame.
    fBarHeight = std::clamp(std::round(height), 4.0f, 200.0f);
    Invalidate();
}

void YStatusBar::SetText(const char* text)
{
    fText = text != nullptr ? text : "";
    Invalidate();
}

void YStatusBar::SetTrailingText(const char* text)
{
    fTrailingText = text != nullptr ? text : "";
    Invalidate();
}

void YStatusBar::SetMaxValue(float max)
{
    // A negative maximum would give the clamp in SetValueExact an upper bound below its lower one.
    if (!std::isfinite(max) || max < 0)
        return;
    fMax = max;
    // Fits the present value to the new maximum: 80 becomes 50 when the maximum drops to 50.
    SetValueExact(fValue);
    InvalidateBar();
}

void YStatusBar::SetValueExact(double value)
{
    // NaN would get through the clamp and spoil each later sum in Update.
    if (!std::isfinite(value))
        return;
    fValue = std::clamp(value, 0.0, fMax);
}

void YStatusBar::Update(float delta, const char* text, const char* trailingText)
{
    // The delta is added in double, which keeps small steps from being lost as early as in float.
    // An unusable delta leaves the value alone while the texts still change.
    if (std::isfinite(delta))
        SetValueExact(fValue + static_cast<double>(delta));
    // Null keeps the old text; an empty string clears it.
    if (text != nullptr)
        fText = text;
    if (trailingText != nullptr)
        fTrailingText = trailingText;
    Invalidate();
}

void YStatusBar::SetTo(float value, const char* text, const char* trailingText)
{
    // The value is replaced first; Update with a delta of 0 then handles the texts and the redraw.
    SetValueExact(value);
    Update(0, text, trailingText);
}

void YStatusBar::Reset(const char* label, const char* trailingLabel)
{
    fLabel = label != nullptr ? label : "";
    fTrailingLabel = trailingLabel != nullptr ? trailingLabel : "";
    fText.clear();
    fTrailingText.clear();
    // Set directly, with the maximum back at 100 whatever it was before.
    fValue = 0;
    fMax = 100;
    Invalidate();
}
