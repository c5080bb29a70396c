#pragma once
// An area of the page that can be highlighted and hit-tested (a link's
// text, an image map's area). The platform implements the geometry; the base
// keeps the hilite state.

#include <cstdint>

#include "base/LBObject.h"
#include "base/OrdRect.h"

class DrawPort;

class Region : public LBObject {
public:
    Region() = default;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    virtual ~Region();

    virtual bool Contains(int32_t x, int32_t y);
    // Inverts the region when the state changes; -1 inverts once and keeps
    // the stored state.
    virtual void SetHilite(DrawPort* port, int16_t state);
    virtual void MakeEmpty();
    virtual void Include(const OrdRect& rect);
    virtual void OffsetBy(int32_t dx, int32_t dy);
    // The symmetric difference, owned by the caller.
    virtual Region* NewXor(Region* other);
    virtual void GetBounds(OrdRect* rect);

    int16_t Hilite() const { return fHilite; }

protected:
    int16_t fHilite = 0;
};
