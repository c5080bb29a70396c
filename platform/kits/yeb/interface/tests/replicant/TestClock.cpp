/*
 * Carries its label through an archive: Archive adds it to the base view's fields, and
 * Instantiate, once the class is confirmed, has the archive constructor read it back.
 */
#include "TestClock.h"

#include "Dragger.h"
#include "YMessage.h"

TestClock::TestClock(YRect frame, const char* label, Dragger dragger)
    : YView(frame, "clock", Y_FOLLOW_NONE, Y_WILL_DRAW), fLabel(label)
{
    SetViewColor(make_color(250, 220, 120));
    if (dragger == Dragger::Beside)
        return;
    YRect bounds = Bounds();
    // An 8 by 8 square in the bottom right corner: bounds 0,0,79,39 give 72,32,79,39.
    AddChild(new YDragger(YRect(bounds.right - 7, bounds.bottom - 7, bounds.right, bounds.bottom), this));
}

TestClock::TestClock(YMessage* archive) : YView(archive)
{
    const char* label = "";
    archive->FindString("label", &label);
    fLabel = label;
}

status_t TestClock::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddString("label", fLabel.c_str());
    // instantiate_object uses this signature to load the library that exports the class.
    into->AddString("add_on", kTestClockSignature);
    return Y_OK;
}

YArchivable* TestClock::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "TestClock"))
        return nullptr;
    return new TestClock(from);
}

void TestClock::Draw(YRect)
{
    SetHighColor(0, 0, 0);
    StrokeRect(Bounds());
    DrawString(fLabel.c_str(), YPoint(4, 14));
}
