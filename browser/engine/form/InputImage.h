#pragma once
// An INPUT of TYPE IMAGE: a submit button drawn as an image; it sends the
// point where it was clicked.

#include "form/InputGlyph.h"

class ImageGlyph;

class InputImage : public InputGlyph {
public:
    explicit InputImage(bool reshowMode);
    ~InputImage() override;

    void SetAttribute(int32_t attribute, int32_t value, bool relative) override;
    void SetAttributeStr(int32_t attribute, const char* text) override;
    bool Contains(int32_t x, int32_t y) override;
    bool IsSubmit() override;
    void GetSubmitData(int32_t encoding, CString& out) override;
    Glyph* GetImage() override;

private:
    ImageGlyph* fImage; // in the glyph tree once the builder adds it; else owned
};
