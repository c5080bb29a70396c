/*
 * Defines a region with no shape, containing no point and having zero bounds, and leaves geometry
 * to derived classes while handling the highlight state itself.
 */
#include "draw/Region.h"

#include "draw/DrawPort.h"

Region::~Region() = default;

bool Region::Contains(int32_t, int32_t)
{
    return false;
}

void Region::SetHilite(DrawPort* port, int16_t state)
{
    // Inverting undoes itself, so repeating the recorded state must not draw. A state of -1 is
    // never recorded, so while another state is on record each such call flips the pixels again.
    if (state != fHilite && port)
        port->InvertRgn(this);
    if (state != -1)
        fHilite = state;
}

void Region::MakeEmpty() {}
void Region::Include(const OrdRect&) {}
void Region::OffsetBy(int32_t, int32_t) {}

Region* Region::NewXor(Region*)
{
    return nullptr;
}

void Region::GetBounds(OrdRect* rect)
{
    rect->Set(0, 0, 0, 0);
}
