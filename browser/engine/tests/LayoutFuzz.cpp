// Tokenizer, builder and layout together: any page builds a glyph tree that
// lays out at two widths and draws, on a port of fixed metrics.

#include <cstdint>
#include <memory>

#include "document/Document.h"
#include "draw/DrawPort.h"
#include "form/InputGlyph.h"
#include "glyph/LineBreak.h"
#include "platform/Platform.h"
#include "resource/UResource.h"
#include "selection/TextDrawPort.h"

namespace {

// Turns one input into a page and drives it from parsing to text selection. The low bit of the
// first byte chooses the port and the remaining bytes are the HTML. A static platform puts itself
// in gPlatform before the first input arrives, and its clock always reads 0.
class FuzzPort : public DrawPort {
public:
    FuzzPort()
    {
        fFontAscent = 10;
        fFontDescent = 2;
    }
    int32_t TextWidth(const char* text, int32_t count) override
    {
        int32_t width = 0;
        // Continuation bytes add nothing, so the two bytes C3 A9 measure 6 pixels, not 12.
        for (int32_t i = 0; i < count; i++)
            width += IsUTF8LeadByte(uint8_t(text[i])) ? 6 : 0;
        return width;
    }
};

class FuzzPlatform : public Platform {
public:
    FuzzPlatform() { gPlatform = this; }
    InputGlyph* CreateInput(int16_t, bool) override { return new InputGlyph; }
    int32_t GetTime() override { return 0; }
};

FuzzPlatform sPlatform;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no byte to choose the port, and size-- would wrap around.
    if (size < 1)
        return 0;
    bool text = data[0] & 1;
    data++;
    size--;
    UResource* resource = NewUResourceFromData(data, int32_t(size), "http://h/f.html", "text/html");
    DrawPort* port = text ? static_cast<DrawPort*>(new TextDrawPort(0, 64, 40)) : new FuzzPort;
    std::unique_ptr<Document> doc(NewDocument(resource, port, nullptr, false, 0, false, nullptr));
    OrdRect all(0, 0, 2000, 100000);
    // The cap ends the loop even if parsing never finishes: 10 bytes of HTML get at most 14 turns.
    for (size_t turns = 0; turns < size + 4 && doc->IsParsing(); turns++)
        doc->Idle(all);
    doc->Idle(all);
    doc->SetWidth(200);
    doc->Idle(all);
    doc->Draw(all, true);
    doc->SelectText(0, doc->GetTextLength() / 2);
    int32_t length = 0;
    free(doc->GetSelectedText(&length));
    return 0;
}
