#pragma once
// Client-side image maps (MAP with AREA tags): rectangles and circles in the
// image's own coordinates, each leading to an HREF.

#include <cstdint>

#include "base/CLinkable.h"
#include "base/CString.h"
#include "base/OrdRect.h"

class Area : public CLinkable {
public:
    Area(const char* coords, const char* href, const char* target);
    ~Area() override;
    virtual const char* GetHREF(int32_t x, int32_t y);
    virtual const char* GetTarget(int32_t x, int32_t y);

protected:
    virtual bool Hit(int32_t x, int32_t y);

    OrdRect fRect{0, 0, 0, 0};
    CString fHREF;
    CString fTarget;
};

// The rectangle's left and top hold the centre, its right the radius.
class AreaCircle : public Area {
public:
    using Area::Area;
    const char* GetHREF(int32_t x, int32_t y) override;
    const char* GetTarget(int32_t x, int32_t y) override;

protected:
    bool Hit(int32_t x, int32_t y) override;
};

class ImageMap : public CLinkable {
public:
    explicit ImageMap(const char* name) : fName(name) {}
    ~ImageMap() override;

    void AddArea(int32_t shape, const char* coords, const char* href, const char* target);
    const char* FindHREF(int32_t x, int32_t y);
    const char* FindTarget(int32_t x, int32_t y);
    const char* GetName() const { return fName.mStr; }

private:
    CString fName;
    CLinkedList fAreas;
};
