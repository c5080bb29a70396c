/*
 * Puts an ImageGlyph behind the form field interface: attributes go to both the image and the
 * field, hit tests go to the image, and the click point it reports becomes the submitted data.
 */
#include "form/InputImage.h"

#include <cstdio>

#include "image/ImageGlyph.h"

InputImage::InputImage(bool reshowMode) : fImage(new ImageGlyph(reshowMode))
{
    fType = 15;
    fImage->SetIsMap(true);
}

InputImage::~InputImage()
{
    if (!fImage->GetParent())
        delete fImage;
}

void InputImage::SetAttribute(int32_t attribute, int32_t value, bool relative)
{
    fImage->SetAttribute(attribute, value, relative);
    InputGlyph::SetAttribute(attribute, value, relative);
    // The base takes the type from a TYPE attribute, so the image's own type is put back after
    // each call.
    fType = 15;
}

void InputImage::SetAttributeStr(int32_t attribute, const char* text)
{
    fImage->SetAttributeStr(attribute, text);
    InputGlyph::SetAttributeStr(attribute, text);
}

bool InputImage::Contains(int32_t x, int32_t y)
{
    return fImage->Contains(x, y);
}

bool InputImage::IsSubmit()
{
    return true;
}

// Sends two pairs in place of name=value: name go clicked at 5, 7 gives go.x=5&go.y=7.
void InputImage::GetSubmitData(int32_t encoding, CString& out)
{
    out = "";
    int32_t x = 0, y = 0;
    fImage->GetClickPoint(&x, &y);
    CString name = URLEncode(encoding, fName.mStr);
    const char* n = name.mStr ? name.mStr : "";
    char buffer[64];
    out.Append(n, name.Length());
    int32_t len = snprintf(buffer, sizeof(buffer), ".x=%d&", x);
    out.Append(buffer, len);
    out.Append(n, name.Length());
    len = snprintf(buffer, sizeof(buffer), ".y=%d", y);
    out.Append(buffer, len);
}

Glyph* InputImage::GetImage()
{
    return fImage;
}
