#include "VAlert.h"

#include "InterfaceDefs.h"

VAlert::VAlert(const char* text, const char* first, const char* second, const char* third, alert_type type)
{
    const char* given[3] = {first, second, third};
    const char* labels[3] = {nullptr, nullptr, nullptr};
    fCount = 0;
    for (const char* label : given) {
        if (label != nullptr)
            labels[fCount++] = label;
    }
    if (fCount == 0)
        labels[fCount++] = "OK";
    // The platform alert reads its buttons from the left: the labels go in
    // reversed, so that the first given is the rightmost, default button.
    fAlert = new YAlert("", text, labels[fCount - 1], fCount > 1 ? labels[fCount - 2] : nullptr,
        fCount > 2 ? labels[0] : nullptr, Y_WIDTH_AS_USUAL, type);
    if (fCount > 1)
        SetShortcut(2, Y_ESCAPE);
}

VAlert::~VAlert()
{
    delete fAlert;
}

int32 VAlert::Go()
{
    if (fAlert == nullptr)
        return fResult;
    YAlert* alert = fAlert;
    fAlert = nullptr;
    const int32 index = alert->Go();
    fResult = index >= 0 && index < fCount ? fCount - index : 0;
    return fResult;
}

void VAlert::SetShortcut(int32 button, char key)
{
    if (fAlert != nullptr && button >= 1 && button <= fCount)
        fAlert->SetShortcut(fCount - button, key);
}
