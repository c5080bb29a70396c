#pragma once
// OBJECT and APPLET: the browser runs no embedded programs, so each is a box
// of the size the page asks for, with a border and the object's name. The
// attributes (and an applet's tag text) are kept for the platform.

#include <cstdint>

#include "base/CString.h"
#include "glyph/Glyph.h"

class ObjectGlyph : public SpatialGlyph {
public:
    ObjectGlyph() = default;
    ~ObjectGlyph() override;

    void GetInfo(CString& info) override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    int16_t GetAlign() override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    bool IsFloating() override;
    void SetAttribute(int32_t attribute, int32_t value, bool relative) override;
    void SetAttributeStr(int32_t attribute, const char* text) override;
    bool Contains(int32_t x, int32_t y) override;
    void Hilite(bool on, DrawPort* port) override;
    virtual void GetDisplayName(CString& name);

    void SetDocumentBase(const char* base) { fDocumentBase = base; }
    void SetAppletText(const char* text) { fAppletText = text; }
    const char* GetAppletText() const { return fAppletText.mStr; }
    const char* GetDocumentBase() const { return fDocumentBase.mStr; }
    int16_t GetBorder() const { return fBorder < 0 ? 0 : fBorder; }
    void GetContentBounds(OrdRect* rect);

protected:
    void DrawBorder(DrawPort* port);

    int16_t fBorder = -1;
    int16_t fHSpace = -1;
    int16_t fVSpace = -1;
    int16_t fAlignment = 5;
    CString fClassId;
    CString fDocumentBase;
    CString fCodeBase;
    CString fCode;
    CString fData;
    CString fName;
    CString fAppletText;
    int16_t fClickX = -1;
    int16_t fClickY = -1;
};

class JavaGlyph : public ObjectGlyph {
public:
    JavaGlyph() = default;
    ~JavaGlyph() override;

    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;

protected:
    // Kept for a platform that might run applets.
    int32_t fPlatformData1 = 0;
    int32_t fPlatformData2 = 0;
    int32_t fPlatformData3 = -1;
};
