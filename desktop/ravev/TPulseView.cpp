/*
 * Lays out one row per processor, with a load meter and an on/off button, beside a logo that
 * carries the processor's name and clock rate. The constructor takes the first active times and
 * builds the rows. At each pulse the view locks its window, matches the buttons to the kernel,
 * reads fresh system information and passes it to Sample. Sample turns the growth in active time
 * since the last sample into a load for each meter, so fLastTime and the meters' fLastActive must
 * move forward together.
 */
#include "TPulseView.h"

#include "CPUButton.h"
#include "RavevImages.h"
#include "TProgressBar.h"

#include "Bitmap.h"
#include "Dragger.h"
#include "Font.h"
#include "Picture.h"
#include "Window.h"

#include <algorithm>
#include <cstdio>

namespace {

// The button face as a picture, drawn once into an offscreen view.
YPicture* FacePicture(bool on, int32 number)
{
    // View rectangles include both edges, so 0 to 17 spans 18 pixels.
    YRect bounds(0, 0, ravev::kButtonSize - 1, ravev::kButtonSize - 1);
    std::vector<uint8> pixels = ravev::ButtonPixels(on, number);
    YBitmap face(bounds, Y_CMAP8);
    face.SetBits(pixels.data(), int32(pixels.size()), 0, Y_CMAP8);
    YBitmap canvas(bounds, Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    auto* view = new YView(bounds, "face", Y_FOLLOW_NONE, 0);
    // The view can record only while it belongs to a bitmap that accepts views and is locked. The
    // caller owns the picture that comes back.
    canvas.AddChild(view);
    canvas.Lock();
    view->BeginPicture(new YPicture);
    view->DrawBitmap(&face, YPoint(0, 0));
    YPicture* picture = view->EndPicture();
    canvas.Unlock();
    return picture;
}

}   // namespace

TPulseView::TPulseView(YRect frame) : YView(frame, "PulseView", Y_FOLLOW_NONE, Y_WILL_DRAW | Y_PULSE_NEEDED)
{
    get_system_info(&fInfo);
    // At least one row is built, even if the kernel reports no processors.
    int32 count = std::max<int32>(1, fInfo.cpu_count);
    for (int32 i = 0; i < count; i++) {
        // Rows are 27 apart: the second meter runs from y 45 to 65 and its button from 47 to 64.
        float y = 27 * i;
        auto* meter = new TProgressBar(YRect(101, y + 18, 247, y + 38), "CPU Progress Bar");
        meter->fLastActive = double(fInfo.cpu_infos[i].active_time);
        fMeters.push_back(meter);
        AddChild(meter);

        std::unique_ptr<YPicture> off(FacePicture(false, i + 1));
        std::unique_ptr<YPicture> on(FacePicture(true, i + 1));
        auto* button = new CPUButton(YRect(79, y + 20, 96, y + 37), "CPU Button", "", i, off.get(), on.get());
        fButtons.push_back(button);
        AddChild(button);
        if (count > 1) {
            // A 7 x 7 handle one pixel up and left of the button's corner.
            YRect b = button->Frame();
            AddChild(new YDragger(YRect(b.right - 1, b.bottom - 1, b.right + 5, b.bottom + 5), button));
        } else {
            // The only processor cannot be switched off, so its button is hidden. The meter moves
            // to y 30 to 50, about the middle of the 82 that HeightFor gives.
            button->Hide();
            meter->MoveBy(-3, 12);
        }
    }
    std::vector<uint8> logo = ravev::LogoPixels(fInfo.cpu_type < 0x1100 ? 0 : 1);
    fLogo = std::make_unique<YBitmap>(YRect(0, 0, ravev::kLogoWidth - 1, ravev::kLogoHeight - 1), Y_CMAP8);
    fLogo->SetBits(logo.data(), int32(logo.size()), 0, Y_CMAP8);
}

TPulseView::~TPulseView() = default;

float TPulseView::HeightFor(int32 cpus)
{
    // Two rows need exactly the minimum, 27 * 2 + 28 = 82; a third makes it 109.
    return std::max<float>(82, 27 * cpus + 28);
}

int32 TPulseView::LoadOf(bigtime_t activeNow, double activeBefore, bigtime_t now, bigtime_t before)
{
    // Rules out a division by zero when no time has passed.
    if (now <= before)
        return 0;
    // An active time that grew by 500000 over an interval of 1000000 gives 50. The result may
    // exceed 100, which LitFor limits to a full meter; the cap below keeps the conversion to int32
    // in range.
    double load = (double(activeNow) - activeBefore) * 100.0 / double(now - before);
    if (load < 0)
        return 0;
    return load > 1e6 ? 1000000 : int32(load);
}

const char* TPulseView::ModelName(int32 type)
{
    switch (type) {
        case 0x000F: return "unknown x86";
        case 0x1051:
        case 0x1052: return "Pentium";
        case 0x1053:
        case 0x1055: return "Pentium 486 Overdrive";
        case 0x1054: return "Pentium MMX";
        case 0x1061: return "Pentium Pro";
        case 0x1063:
        case 0x1065: return "Pentium II";
        case 0x1150:
        case 0x1151:
        case 0x1152:
        case 0x1153: return "K5";
        case 0x1156:
        case 0x1157:
        case 0x1158:
        case 0x1159: return "K6";
        case 0x1254: return "GXm";
        case 0x1260: return "6x86MX";
        default: return "unknown";
    }
}

const char* TPulseView::MakerName(int32 type)
{
    // Null tells Draw to leave out the maker's line. The tests run upwards, so each one needs only
    // its upper bound: 0x1156 passes the first and stops at "AMD".
    if (type < 0x1100)
        return nullptr;
    if (type < 0x1200)
        return "AMD";
    if (type < 0x1300)
        return "CYRIX";
    return "Unknown";
}

void TPulseView::AttachedToWindow()
{
    YFont font(*yeb_bold_font);
    font.SetSize(7);
    SetFont(&font);
    // The same grey as the background in LogoPixels, so the logo shows no box around it.
    SetViewColor(168, 168, 168);
    SetLowColor(168, 168, 168);
    // The first sample measures its interval from here.
    fLastTime = system_time();
    Invalidate();
}

void TPulseView::Draw(YRect)
{
    YRect b = Bounds();
    SetHighColor(0, 0, 0);
    StrokeRect(b);
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left + 1, b.bottom - 1), YPoint(b.left + 1, b.top + 1));
    StrokeLine(YPoint(b.left + 1, b.top + 1), YPoint(b.right - 1, b.top + 1));
    SetHighColor(80, 80, 80);
    StrokeLine(YPoint(b.right - 1, b.top + 1), YPoint(b.right - 1, b.bottom - 1));
    StrokeLine(YPoint(b.right - 1, b.bottom - 1), YPoint(b.left + 1, b.bottom - 1));
    SetHighColor(96, 96, 96);
    StrokeLine(YPoint(b.right - 2, b.top + 2), YPoint(b.right - 2, b.bottom - 2));
    StrokeLine(YPoint(b.right - 2, b.bottom - 2), YPoint(b.left + 2, b.bottom - 2));

    // The text lies on top of the logo, and this mode keeps the logo visible between the letters.
    // The mode is set back at the end so that it does not carry over to later drawing.
    SetDrawingMode(Y_OP_OVER);
    DrawBitmap(fLogo.get(), YPoint(10, 10));
    SetHighColor(240, 240, 240);
    // The logo starts at x 10 and is 64 wide, which puts its middle at 42.
    auto centred = [&](const char* text, float y) { DrawString(text, YPoint(42 - StringWidth(text) / 2, y)); };
    if (const char* maker = MakerName(fInfo.cpu_type))
        centred(maker, 30);
    centred(ModelName(fInfo.cpu_type), 48);
    char rate[32];
    // Adding half a megahertz rounds to the nearest: 166666667 shows as 167 MHz.
    snprintf(rate, sizeof rate, "%d MHz", int((fInfo.cpu_clock_speed + 500000) / 1000000));
    centred(rate, 60);
    SetDrawingMode(Y_OP_COPY);
}

void TPulseView::Sample(const system_info& info, bigtime_t now)
{
    for (size_t i = 0; i < fMeters.size(); i++) {
        TProgressBar* meter = fMeters[i];
        bigtime_t active = info.cpu_infos[i].active_time;
        // The load has to be worked out before fLastActive is overwritten, and fLastTime changes
        // only after the loop so that all meters share one interval.
        meter->Set(LoadOf(active, meter->fLastActive, now, fLastTime));
        meter->fLastActive = double(active);
    }
    fLastTime = now;
}

void TPulseView::Pulse()
{
    if (Window() == nullptr || !Window()->Lock())
        return;
    for (size_t i = 0; i < fButtons.size(); i++) {
        // The index is the processor's number because the constructor added the buttons in that
        // order.
        bool on = _kget_cpu_state_(int32(i));
        if ((fButtons[i]->Value() != 0) != on)
            fButtons[i]->SetValue(on ? 1 : 0);
    }
    get_system_info(&fInfo);
    Sample(fInfo, system_time());
    Flush();
    Window()->Unlock();
}
