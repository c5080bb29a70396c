/*
 * Paints a list marker beside the text it belongs to and builds the text of numbered markers.
 * SetKind chooses the form; kind 0 takes room in the line, while the other kinds have no width and
 * draw to the left of their position. Label turns the number into text for Draw and gives an empty
 * string for shapes.
 */
#include "page/BulletGlyph.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "draw/DrawPort.h"

BulletGlyph::BulletGlyph()
{
    fBreakType = kHardAlign;
}

BulletGlyph::~BulletGlyph() = default;

void BulletGlyph::SetKind(int32_t kind, int32_t number)
{
    fKind = uint8_t(kind);
    fNumber = uint8_t(number);
}

void BulletGlyph::GetInfo(CString& info)
{
    Glyph::GetInfo(info);
    char buffer[32];
    int32_t n = snprintf(buffer, sizeof(buffer), " %d [%c]", fNumber, fKind ? char(fKind) : 'x');
    info.Append(buffer, n);
}

void BulletGlyph::GetBounds(OrdRect* bounds)
{
    Glyph::GetBounds(bounds);
    // These kinds paint left of fLeft although their width is 0, so the bounds are made to reach
    // 40 pixels left of the right edge.
    if (fKind != 0)
        bounds->left = bounds->right - 40;
}

int32_t BulletGlyph::GetWidth()
{
    return fKind == 0 ? 20 : 0;
}

BreakType BulletGlyph::GetBreakType()
{
    return fBreakType;
}

bool BulletGlyph::Reserved38()
{
    return false;
}

std::string RomanNumeral(int32_t number)
{
    static const int32_t kValues[] = {1, 5, 10, 50, 100, 500, 1000};
    static const char kLetters[] = "IVXLCDM";
    if (number > 999)
        number = 1000;
    std::string out;
    std::string noted;
    // Each round subtracts the lower letter's value or, when the number lies nearer the higher
    // one, notes that letter and goes on with the difference. For 8, X is noted and 2 remains,
    // giving II and then X. A tie subtracts, so 3 is III.
    while (number > 0) {
        int32_t i = 1;
        while (i < 6 && number > kValues[i])
            i++;
        int32_t v = kValues[i];
        int32_t u = kValues[i - 1];
        if (number - u <= v - number) {
            out += kLetters[i - 1];
            number -= u;
        } else {
            noted += kLetters[i];
            number = v - number;
        }
    }
    // Letters noted later belong before those noted earlier: 900 notes M, then C, and comes out as
    // CM.
    for (auto it = noted.rbegin(); it != noted.rend(); ++it)
        out += *it;
    return out;
}

std::string BulletGlyph::Label() const
{
    std::string text;
    int32_t number = fNumber;
    switch (fKind) {
    case '1':
        text = std::to_string(number);
        break;
    case 'A':
    case 'a': {
        // Letters wrap after 26: 26 gives Z and 27 gives A again.
        int32_t r = std::abs(number) % 26;
        text = char(r == 0 ? 'Z' : 'A' + r - 1);
        break;
    }
    case 'I':
    case 'i':
        text = RomanNumeral(std::abs(number));
        break;
    default:
        return "";
    }
    if (fKind == 'a' || fKind == 'i') {
        for (char& c : text)
            c = char(tolower(uint8_t(c)));
    }
    return text + ".";
}

void BulletGlyph::Draw(DrawPort* port)
{
    if (fKind == 0 || fKind == 'd' || fKind == 'c' || fKind == 's') {
        int32_t x = fKind == 0 ? fLeft + 16 : fLeft - 10;
        OrdRect box(x - 2, fTop - 6, x + 2, fTop - 2);
        switch (fKind) {
        case 0:
            port->DrawBevel(box);
            break;
        case 'd':
            port->DrawRing(box);
            break;
        case 'c':
            port->DrawTriangle(box);
            break;
        default:
            port->DrawRaisedBevel(box);
            break;
        }
        return;
    }
    std::string label = Label();
    if (label.empty())
        return;
    port->SetStyle(Style());
    int32_t width = port->TextWidth(label.data(), int32_t(label.size()));
    // Right-aligned: the label ends 8 pixels left of fLeft, so longer numbers grow leftwards.
    port->DrawText(fLeft - 8 - width, fTop - port->GetFontAscent(), label.data(), int32_t(label.size()), true);
}
