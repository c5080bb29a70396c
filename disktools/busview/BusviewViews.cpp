#include "BusviewViews.h"

#include "TSCSIView.h"

#include "Font.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <cstring>

using namespace busview;

namespace busview {

int32 gColumnTable[17];

void ResetColumnTable()
{
    static const int32 kDefaults[17] = {8, 25, 134, 171, 280, 317, 426, 8, 25, 61, 119, 222, 8, 25, 61, 119, 222};
    memcpy(gColumnTable, kDefaults, sizeof(gColumnTable));
}

const int32* Columns(int32 kind)
{
    return kind == kBusList ? gColumnTable : kind == kDeviceList ? gColumnTable + 7 : gColumnTable + 12;
}

}   // namespace busview

namespace {

const rgb_color kGrey = {224, 224, 224, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kSelected = {180, 180, 180, 255};
const rgb_color kGrid = {160, 160, 160, 255};

struct KindInfo {
    const char* label;
    std::vector<const char*> headers;
    float lastRight;
};
const KindInfo kKinds[] = {
    {"SCSI Buses", {"ID", "SIM Vendor", "Vers", "HBA Vendor", "Vers", "Controller Family", "Controller Type"}, 536},
    {"SCSI Devices", {"ID", "Type", "Vendor", "Product", "Vers"}, 252},
    {"Logical Units", {"ID", "Type", "Vendor", "Product", "Vers"}, 252},
};

// The box of a list box; it draws the focus frame over what it draws.
class FocusBox : public YBox {
public:
    FocusBox(YRect frame, TItem* item)
        : YBox(frame, nullptr, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP, Y_FANCY_BORDER),
          fItem(item)
    {
    }
    void Draw(YRect updateRect) override
    {
        YBox::Draw(updateRect);
        if (fItem->IsFocused())
            fItem->DrawFocusFrame(true);
    }

private:
    TItem* fItem;
};

const char* const* BusTexts(const BusEntry* bus, const char** out)
{
    out[0] = bus->simVendor;
    out[1] = bus->simVersion;
    out[2] = bus->hbaVendor;
    out[3] = bus->hbaVersion;
    out[4] = bus->family;
    out[5] = bus->type;
    return out;
}

}   // namespace

// ---- TListItem

TListItem::TListItem(void* data, int32 kind, int32 index) : YListItem(0, true), fData(data), fKind(kind), fIndex(index) {}

TListItem::~TListItem() = default;

bool TListItem::SetEntry(UnitEntry* slot, const UnitEntry& value)
{
    if (fData == nullptr) {
        fData = slot;
        *slot = value;
        return true;
    }
    if (slot->state == value.state && strcmp(slot->type, value.type) == 0 && strcmp(slot->vendor, value.vendor) == 0
        && strcmp(slot->product, value.product) == 0 && strcmp(slot->version, value.version) == 0)
        return false;
    *slot = value;
    return true;
}

std::string TListItem::ReportedText() const
{
    // The index and the fields, tab-separated, as the row shows them.
    std::string text = std::to_string(fIndex);
    if (fData == nullptr)
        return text;
    if (fKind == kBusList) {
        const char* texts[6];
        BusTexts(static_cast<const BusEntry*>(fData), texts);
        for (const char* t : texts)
            text += std::string("\t") + t;
        return text;
    }
    const auto* unit = static_cast<const UnitEntry*>(fData);
    if (unit->state == 0)
        return text;
    for (const char* t : {unit->type, unit->vendor, unit->product, unit->version})
        text += std::string("\t") + t;
    return text;
}

void TListItem::DrawItem(YView* owner, YRect frame, bool)
{
    const int32* c = Columns(fKind);
    rgb_color background = IsSelected() ? kSelected : kWhite;
    owner->SetHighColor(background);
    owner->SetLowColor(background);
    owner->FillRect(frame);

    bool absent = fKind == kUnitList ? fData == nullptr
        : fKind == kDeviceList       ? fData == nullptr || static_cast<const UnitEntry*>(fData)->state == 0
                                     : false;
    owner->SetHighColor(absent ? kGrey : kBlack);
    float base = frame.bottom - 2;
    char index[16];
    snprintf(index, sizeof index, "%d", int(fIndex));
    owner->DrawString(index, YPoint(float(c[1]) - 10 - owner->StringWidth(index), base));

    if (fData != nullptr && !(fKind != kBusList && absent)) {
        const char* texts[6];
        int count;
        float lastRight;
        if (fKind == kBusList) {
            BusTexts(static_cast<const BusEntry*>(fData), texts);
            count = 6;
            lastRight = 540;
        } else {
            const auto* unit = static_cast<const UnitEntry*>(fData);
            texts[0] = unit->type;
            texts[1] = unit->vendor;
            texts[2] = unit->product;
            texts[3] = unit->version;
            count = 4;
            lastRight = 256;
        }
        YFont font;
        owner->GetFont(&font);
        for (int i = 1; i <= count; i++) {
            float width = (i < count ? float(c[i + 1] - c[i]) : lastRight - float(c[i])) - 4;
            std::string text = texts[i - 1];
            font.TruncateString(&text, Y_TRUNCATE_END, width);
            owner->DrawString(text.c_str(), YPoint(float(c[i]) - 6, base));
        }
    }

    owner->SetHighColor(kGrid);
    float gridRight = fKind == kBusList ? 542 : 258;
    owner->StrokeLine(YPoint(0, frame.bottom), YPoint(gridRight, frame.bottom));
    int last = fKind == kBusList ? 6 : 4;
    for (int i = 1; i <= last; i++)
        owner->StrokeLine(YPoint(float(c[i]) - 9, frame.top), YPoint(float(c[i]) - 9, frame.bottom));
    owner->SetHighColor(kBlack);
}

// ---- TList

TList::TList(YRect frame, int32 kind, TSCSIView* main)
    : YListView(frame, "", list_view_type(1), Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE),
      fKind(kind), fMain(main)
{
    SetFont(yeb_plain_font);
    SetFontSize(10);
}

TList::~TList()
{
    for (int32 i = CountItems(); i-- > 0;)
        delete RemoveItem(i);
}

void TList::Draw(YRect updateRect)
{
    SetHighColor(kWhite);
    FillRect(updateRect);
    SetHighColor(kBlack);
    YListView::Draw(updateRect);
}

void TList::MouseDown(YPoint where)
{
    int32 before = CurrentSelection();
    fMain->SetFocusList(fKind);
    YListView::MouseDown(where);
    // A click below the last row keeps the row selected before.
    if (CurrentSelection() < 0 && before >= 0)
        YListView::Select(before);
    fMain->MakeFocus(true);
}

// ---- TItem

TItem::TItem(YRect frame, const char* name, int32 kind, TSCSIView* main)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED), fKind(kind), fMain(main)
{
    SetViewColor(kGrey);
    const KindInfo& info = kKinds[kind];
    YRect boxFrame = frame.OffsetToCopy(2, 0);
    boxFrame.bottom -= 2;
    fBox = new FocusBox(boxFrame, this);
    fBox->SetFont(yeb_bold_font);
    fBox->SetFontSize(12);
    fBox->SetLabel(info.label);
    AddChild(fBox);

    YRect listFrame = kind == kBusList ? YRect(8, 34, 550, 85) : YRect(8, 34, 266, 137);
    listFrame.right -= 14;
    fList = new TList(listFrame, kind, main);
    fScroll = new YScrollView("", fList, Y_FOLLOW_ALL_SIDES, 0, false, true, Y_PLAIN_BORDER);
    fBox->AddChild(fScroll);

    const int32* c = Columns(kind);
    const size_t n = info.headers.size();
    for (size_t i = 0; i < n; i++) {
        float right = i + 1 < n ? float(c[i + 1]) : info.lastRight;
        auto* header = new YStringView(YRect(float(c[i]), 17, right, 29), "", info.headers[i]);
        header->SetFont(yeb_plain_font);
        header->SetFontSize(11);
        fBox->AddChild(header);
        fHeaders.push_back(header);
    }
}

TItem::~TItem() = default;

void TItem::Draw(YRect)
{
    if (fFocused)
        DrawFocusFrame(true);
}

void TItem::DrawFocusFrame(bool on)
{
    YRect outer = fScroll->Frame().InsetByCopy(-3, -3);
    YRect inner = outer.InsetByCopy(1, 1);
    fBox->SetHighColor(on ? kBlack : kGrey);
    fBox->StrokeRect(outer);
    fBox->StrokeRect(inner);
    fBox->SetHighColor(kBlack);
}

void TItem::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes != 1)
        return;
    int32 row = SelectedRow();
    if (bytes[0] == Y_UP_ARROW && row > 0)
        Select(row - 1);
    else if (bytes[0] == Y_DOWN_ARROW && row + 1 < CountRows())
        Select(row + 1);
}

void TItem::AddRow(void* data)
{
    fList->AddItem(new TListItem(data, fKind, fList->CountItems()));
}

int32 TItem::CountRows() const
{
    return fList->CountItems();
}

int32 TItem::SelectedRow() const
{
    return fList->CurrentSelection();
}

void TItem::Select(int32 row)
{
    fList->Select(row, false);
}

void TItem::SetRowCount(int32 n)
{
    while (fList->CountItems() < n)
        AddRow(nullptr);
    while (fList->CountItems() > n)
        delete fList->RemoveItem(fList->CountItems() - 1);
}

void TItem::SetRow(int32 row, UnitEntry* slot, const UnitEntry& value)
{
    auto* item = static_cast<TListItem*>(fList->ItemAt(row));
    if (item == nullptr || !item->SetEntry(slot, value))
        return;
    fList->InvalidateItem(row);
    if (Window() != nullptr)
        Window()->UpdateIfNeeded();
    Sync();
}

void TItem::SetFocus(bool focused)
{
    if (focused == fFocused)
        return;
    fFocused = focused;
    if (Window() != nullptr)
        DrawFocusFrame(focused);
}

void TItem::SetMessage(YMessage* message, YHandler* target)
{
    fList->SetSelectionMessage(message);
    fList->SetTarget(target);
}

// ---- TButton

TButton::TButton(YRect frame, const char* name, const char* label, uint32 what, TSCSIView* main)
    : YButton(frame, name, label, new YMessage(what), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE),
      fLabel(strdup(label)), fWhat(what), fMain(main)
{
    ResizeTo(70, 20);
}

TButton::~TButton()
{
    free(fLabel);
}

void TButton::SetLabel(const char* label)
{
    free(fLabel);
    fLabel = strdup(label);
    YButton::SetLabel(label);
}

void TButton::ShowPressed(bool pressed)
{
    SetValue(pressed ? 1 : 0);
    if (Window() != nullptr)
        Window()->UpdateIfNeeded();
    Sync();
}

void TButton::Draw(YRect)
{
    YRect r = Bounds();
    r.right -= 1;
    r.bottom -= 1;
    const bool pressed = Value() != 0;
    rgb_color text;
    rgb_color underline;
    if (!pressed) {
        const rgb_color face = {208, 208, 208, 255};
        SetHighColor(face);
        FillRoundRect(r, 3, 3);
        SetHighColor(232, 232, 232);
        StrokeRect(r.OffsetToCopy(1, 1));
        SetHighColor(kGrid);
        StrokeRoundRect(r, 3, 3);
        text = IsEnabled() ? kBlack : kGrid;
        underline = {232, 232, 232, 255};
        SetLowColor(face);
    } else {
        const rgb_color face = {128, 128, 128, 255};
        SetHighColor(face);
        FillRoundRect(r, 3, 3);
        SetHighColor(80, 80, 80);
        StrokeLine(YPoint(r.left + 1, r.top + 1), YPoint(r.right - 2, r.top + 1));
        StrokeLine(YPoint(r.left + 1, r.top + 1), YPoint(r.left + 1, r.bottom - 2));
        SetHighColor(kGrid);
        StrokeRoundRect(r, 3, 3);
        text = kWhite;
        underline = face;
        SetLowColor(face);
    }
    font_height height;
    GetFontHeight(&height);
    float width = StringWidth(fLabel);
    float x = r.left + (r.right - r.left - width) / 2 + 1;
    float y = r.bottom - (r.bottom - r.top - (height.ascent + height.descent + height.leading)) / 2 - 1;
    SetHighColor(text);
    DrawString(fLabel, YPoint(x, y));
    if (IsEnabled() && fLabel[0] != '\0') {
        char first[2] = {fLabel[0], '\0'};
        float end = x + StringWidth(first) - 2;
        StrokeLine(YPoint(x, y + 1), YPoint(end, y + 1));
        SetHighColor(underline);
        StrokeLine(YPoint(x, y + 2), YPoint(end, y + 2));
    }
    SetHighColor(kBlack);
}

void TButton::MouseDown(YPoint where)
{
    if (!IsEnabled())
        return;
    if (fWhat != kFlashLEDButton) {
        YButton::MouseDown(where);
        return;
    }
    // Flash LED flashes while it is held: it never sends its message.
    FlashState state;
    ShowPressed(true);
    uint32 buttons = 1;
    while (buttons != 0) {
        YPoint at;
        GetMouse(&at, &buttons, false);
        if (Bounds().Contains(at)) {
            if (Value() == 0)
                ShowPressed(true);
            fMain->FlashLED(&state);
        } else if (Value() != 0) {
            ShowPressed(false);
        }
        snooze(250000);
        GetMouse(&at, &buttons, false);
    }
    if (Value() != 0)
        ShowPressed(false);
}
