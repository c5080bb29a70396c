/*
 * Keeps a list of drawing calls as one flat run of bytes and replays it into a drawing context.
 * Archived and nested pictures enter through SetData, which walks the record headers and copies
 * the bytes only when the records fill the size exactly; it does not look inside the arguments.
 * Play therefore checks those itself, reading each record through a pic::Reader and returning
 * Y_BAD_DATA at most kinds of damage, while calls already made to the context stay made. Archiving
 * stores the same bytes beside a version number, which the archive constructor demands before it
 * passes them to SetData.
 */
#include "Picture.h"

#include "Bitmap.h"
#include "DrawingContext.h"
#include "PictureFormat.h"
#include "Polygon.h"

#include <YMessage.h>
#include <cmath>
#include <ground/TypeCodes.h>

#include <string>

namespace pic = yeb::picture;

YPicture::YPicture() = default;

// The base is built afresh rather than copied; only the recorded bytes, the call count and the
// status come from the other picture.
YPicture::YPicture(const YPicture& other)
    : YArchivable(),
      fData(other.fData),
      fCalls(other.fCalls),
      fStatus(other.fStatus)
{
}

YPicture& YPicture::operator=(const YPicture& other)
{
    fData = other.fData;
    fCalls = other.fCalls;
    fStatus = other.fStatus;
    return *this;
}

// The outcome is left in fStatus, since a constructor cannot return it; Instantiate checks it
// through InitCheck.
YPicture::YPicture(YMessage* archive)
{
    int32 version = 0;
    const void* data = nullptr;
    ssize_t size = 0;
    // A missing version and any version other than 1 are treated alike, so a change of the record
    // format needs a new number here and in Archive together.
    if (archive == nullptr || archive->FindInt32("_ver", &version) != Y_OK || version != 1
        || archive->FindData("_data", Y_RAW_TYPE, &data, &size) != Y_OK) {
        fStatus = Y_BAD_VALUE;
        return;
    }
    // SetData takes its own copy, so the picture does not depend on the message once this returns.
    fStatus = SetData(data, static_cast<size_t>(size));
}

YPicture::~YPicture() = default;

YArchivable* YPicture::Instantiate(YMessage* archive)
{
    if (!validate_instantiation(archive, "YPicture"))
        return nullptr;
    YPicture* picture = new YPicture(archive);
    // An archive whose records do not check out yields null, so the caller never receives a
    // picture without usable data.
    if (picture->InitCheck() != Y_OK) {
        delete picture;
        return nullptr;
    }
    return picture;
}

status_t YPicture::Archive(YMessage* into, bool deep) const
{
    status_t status = YArchivable::Archive(into, deep);
    if (status == Y_OK)
        status = into->AddInt32("_ver", 1);
    // The records go in unchanged, because they are already in a fixed byte order. The last
    // argument says that the size may differ between items of this name.
    if (status == Y_OK)
        status = into->AddData("_data", Y_RAW_TYPE, fData.data(), ssize_t(fData.size()), false);
    return status;
}

// Checks that the data is a sequence of whole records.
status_t YPicture::SetData(const void* data, size_t size)
{
    // Null is accepted only with size 0, which gives an empty picture of no calls. A rejected
    // block leaves the earlier data, count and status as they were, because the members are set
    // only after the whole walk.
    if (data == nullptr && size != 0)
        return Y_BAD_VALUE;
    const uint8* bytes = static_cast<const uint8*>(data);
    size_t at = 0;
    int32 calls = 0;
    while (at < size) {
        // A header takes 6 bytes: 2 of call code and 4 of length. Testing this first also keeps
        // the subtraction in the length check below from wrapping round.
        if (size - at < 6)
            return Y_BAD_DATA;
        uint32 length = bytes[at + 2] | (bytes[at + 3] << 8) | (bytes[at + 4] << 16)
            | (uint32(bytes[at + 5]) << 24);
        // Compared by subtraction, since adding a huge length to the position could overflow. With
        // 10 bytes at position 0, a length of 4 passes (10 - 0 - 6 = 4) and a length of 5 is
        // refused.
        if (length > size - at - 6)
            return Y_BAD_DATA;
        at += 6 + length;
        calls++;
    }
    fData.assign(bytes, bytes + size);
    fCalls = calls;
    fStatus = Y_OK;
    return Y_OK;
}

status_t YPicture::Play(YDrawingContext* c) const
{
    // Playing works on a const picture and keeps its position in a local variable, so the same
    // picture can be played repeatedly, each time from the first record.
    if (c == nullptr)
        return Y_BAD_VALUE;
    size_t at = 0;
    // A tail too short for a header ends the loop and is reported by the comparison after it: 13
    // bytes holding one 10-byte record stop at 10, which is not 13.
    while (at + 6 <= fData.size()) {
        uint16 call = uint16(fData[at] | (fData[at + 1] << 8));
        uint32 length = fData[at + 2] | (fData[at + 3] << 8) | (fData[at + 4] << 16)
            | (uint32(fData[at + 5]) << 24);
        if (length > fData.size() - at - 6)
            return Y_BAD_DATA;
        // The reader sees just this record's arguments, so a bad count or string length inside it
        // cannot reach into the next record.
        pic::Reader r(fData.data() + at + 6, length);
        // Moved on before the switch, so the next record is found by the stored length and not by
        // how much a case has read. Extra argument bytes and unknown calls are passed over this
        // way.
        at += 6 + length;
        switch (call) {
        case pic::kSetHighColor:
            c->SetHighColor(r.Color());
            break;
        case pic::kSetLowColor:
            c->SetLowColor(r.Color());
            break;
        case pic::kSetPenSize:
            c->SetPenSize(r.F());
            break;
        case pic::kMovePenTo:
            c->MovePenTo(r.Point());
            break;
        case pic::kSetDrawingMode:
            c->SetDrawingMode(drawing_mode(r.U32()));
            break;
        case pic::kSetBlendingMode: {
            uint32 source = r.U32();
            uint32 function = r.U32();
            // Only the lowest bit of each value is used, which keeps both enums to 0 or 1. A
            // record too short for both values changes nothing, and playing goes on.
            if (r.Ok())
                c->SetBlendingMode(source_alpha(source & 1), alpha_function(function & 1));
            break;
        }
        case pic::kSetOrigin:
            c->SetOrigin(r.Point());
            break;
        case pic::kSetScale:
            c->SetScale(r.F());
            break;
        case pic::kSetFont: {
            uint32 mask = r.U32();
            size_t familyLength = 0, styleLength = 0;
            const uint8* family = r.Bytes(&familyLength);
            const uint8* style = r.Bytes(&styleLength);
            // Separate declarators are evaluated from left to right, so the reads follow the
            // stored order. The same reads written as arguments of one call would have no fixed
            // order.
            float size = r.F(), shear = r.F(), rotation = r.F();
            uint8 spacing = r.U8(), encoding = r.U8();
            uint16 face = r.U16();
            uint32 flags = r.U32();
            if (!r.Ok())
                return Y_BAD_DATA;
            // Starts from the context's current font, so that whatever the record does not carry
            // keeps its present value.
            YFont font;
            c->GetFont(&font);
            std::string f(reinterpret_cast<const char*>(family), familyLength);
            std::string s(reinterpret_cast<const char*>(style), styleLength);
            // The family and style may not exist where the picture is played; the stored face then
            // picks a style, with no family named.
            if (font.SetFamilyAndStyle(f.c_str(), s.c_str()) != Y_OK)
                font.SetFamilyAndFace(nullptr, face);
            font.SetSize(size);
            font.SetShear(shear);
            font.SetRotation(rotation);
            font.SetSpacing(spacing);
            font.SetEncoding(encoding);
            font.SetFlags(flags);
            c->SetFont(&font, mask);
            break;
        }
        case pic::kConstrainClipping: {
            // The region follows only when this byte is non-zero. Zero stands for a call with a
            // null region, which is different from a region with no rectangles.
            bool has = r.U8() != 0;
            if (!has) {
                c->ConstrainClippingRegion(nullptr);
                break;
            }
            YRegion region;
            if (!r.Region(&region))
                return Y_BAD_DATA;
            c->ConstrainClippingRegion(&region);
            break;
        }
        case pic::kPushState:
            c->PushState();
            break;
        case pic::kPopState:
            c->PopState();
            break;
        case pic::kStrokeLine: {
            YPoint a = r.Point(), b = r.Point();
            pattern p = r.Pattern();
            if (r.Ok())
                c->StrokeLine(a, b, p);
            break;
        }
        case pic::kLineArray: {
            uint32 count = r.U32();
            // One line takes 20 bytes: two points of 8 and a colour of 4. Checking the count
            // against the bytes left, before BeginLineArray, stops a damaged count from asking for
            // a huge array; 45 bytes left allow at most 2 lines.
            if (!r.Ok() || count > r.Left() / 20)
                return Y_BAD_DATA;
            c->BeginLineArray(int32(count));
            for (uint32 i = 0; i < count; i++) {
                YPoint a = r.Point(), b = r.Point();
                c->AddLine(a, b, r.Color());
            }
            c->EndLineArray();
            break;
        }
        case pic::kStrokeRect:
        case pic::kFillRect:
        case pic::kStrokeEllipse:
        case pic::kFillEllipse: {
            // These four calls store the same arguments, so they are read and checked once and the
            // call code then picks the method.
            YRect rect = r.Rect();
            pattern p = r.Pattern();
            if (!r.Ok())
                return Y_BAD_DATA;
            if (call == pic::kStrokeRect)
                c->StrokeRect(rect, p);
            else if (call == pic::kFillRect)
                c->FillRect(rect, p);
            else if (call == pic::kStrokeEllipse)
                c->StrokeEllipse(rect, p);
            else
                c->FillEllipse(rect, p);
            break;
        }
        case pic::kStrokeRoundRect:
        case pic::kFillRoundRect: {
            YRect rect = r.Rect();
            float xr = r.F(), yr = r.F();
            pattern p = r.Pattern();
            if (!r.Ok())
                return Y_BAD_DATA;
            if (call == pic::kStrokeRoundRect)
                c->StrokeRoundRect(rect, xr, yr, p);
            else
                c->FillRoundRect(rect, xr, yr, p);
            break;
        }
        case pic::kStrokeArc:
        case pic::kFillArc: {
            YRect rect = r.Rect();
            float start = r.F(), arc = r.F();
            pattern p = r.Pattern();
            if (!r.Ok())
                return Y_BAD_DATA;
            if (call == pic::kStrokeArc)
                c->StrokeArc(rect, start, arc, p);
            else
                c->FillArc(rect, start, arc, p);
            break;
        }
        case pic::kStrokeTriangle:
        case pic::kFillTriangle: {
            YPoint a = r.Point(), b = r.Point(), d = r.Point();
            pattern p = r.Pattern();
            if (!r.Ok())
                return Y_BAD_DATA;
            if (call == pic::kStrokeTriangle)
                c->StrokeTriangle(a, b, d, p);
            else
                c->FillTriangle(a, b, d, p);
            break;
        }
        case pic::kStrokePolygon:
        case pic::kFillPolygon: {
            uint32 count = r.U32();
            // A point is two 4-byte floats. The bound comes before the vector is sized, so the
            // allocation cannot exceed what the record really holds.
            if (!r.Ok() || count > r.Left() / 8)
                return Y_BAD_DATA;
            std::vector<YPoint> points(count);
            for (YPoint& p : points)
                p = r.Point();
            // Only the stroke record has a byte for closed, placed between the points and the
            // pattern. Reading it for a fill would shift the pattern by one byte.
            bool closed = call == pic::kStrokePolygon ? r.U8() != 0 : true;
            pattern p = r.Pattern();
            if (!r.Ok())
                return Y_BAD_DATA;
            if (call == pic::kStrokePolygon)
                c->StrokePolygon(points.data(), int32(count), closed, p);
            else
                c->FillPolygon(points.data(), int32(count), p);
            break;
        }
        case pic::kFillRegion: {
            YRegion region;
            if (!r.Region(&region))
                return Y_BAD_DATA;
            pattern p = r.Pattern();
            if (!r.Ok())
                return Y_BAD_DATA;
            c->FillRegion(&region, p);
            break;
        }
        case pic::kInvertRect: {
            YRect rect = r.Rect();
            if (!r.Ok())
                return Y_BAD_DATA;
            c->InvertRect(rect);
            break;
        }
        case pic::kDrawBitmap: {
            YRect source = r.Rect(), destination = r.Rect(), bounds = r.Rect();
            color_space space = color_space(r.U32());
            int32 bytesPerRow = int32(r.U32());
            size_t size = 0;
            const uint8* bits = r.Bytes(&size);
            if (!r.Ok())
                return Y_BAD_DATA;
            // The record's own bytes must be the bitmap's whole size before
            // anything is allocated: bounds alone could ask for gigabytes.
            if (!bounds.IsValid() || bytesPerRow <= 0)
                return Y_BAD_DATA;
            // Bounds are inclusive, so a height of 9 gives floor(9.5) + 1 = 10 rows. Double is
            // used because a damaged float may be far outside the range of int32.
            const double rows = std::floor(bounds.Height() + 0.5) + 1;
            const double columns = std::floor(bounds.Width() + 0.5) + 1;
            // Written as a negated range test so that NaN fails too, before any cast to an
            // integer. The product is taken in 64 bits, and a row must be long enough for its
            // columns in this colour space.
            if (!(rows >= 1 && rows <= 65536 && columns >= 1 && columns <= 65536)
                || int64(bytesPerRow) * int64(rows) != int64(size)
                || bytes_per_row_for(space, int32(columns)) > bytesPerRow)
                return Y_BAD_DATA;
            YBitmap bitmap(bounds, 0, space, bytesPerRow);
            // The bitmap's own idea of its length must agree with the record before the bits are
            // copied in.
            if (bitmap.InitCheck() != Y_OK || size_t(bitmap.BitsLength()) != size)
                return Y_BAD_DATA;
            bitmap.SetBits(bits, int32(size), 0, space);
            c->DrawBitmap(&bitmap, source, destination);
            break;
        }
        case pic::kDrawString: {
            size_t size = 0;
            const uint8* text = r.Bytes(&size);
            YPoint where = r.Point();
            bool hasDelta = r.U8() != 0;
            escapement_delta delta;
            // Both delta values are in the record even when the flag is zero, so they are read
            // either way, and the flag only decides whether they are passed on.
            delta.nonspace = r.F();
            delta.space = r.F();
            if (!r.Ok())
                return Y_BAD_DATA;
            std::string s(reinterpret_cast<const char*>(text), size);
            c->DrawString(s.c_str(), int32(s.size()), where, hasDelta ? &delta : nullptr);
            break;
        }
        case pic::kDrawPicture: {
            YPoint where = r.Point();
            size_t size = 0;
            const uint8* data = r.Bytes(&size);
            if (!r.Ok())
                return Y_BAD_DATA;
            YPicture inner;
            // The nested bytes get the same header check as any other picture, and are copied into
            // a temporary that lives until DrawPicture returns.
            if (inner.SetData(data, size) != Y_OK)
                return Y_BAD_DATA;
            c->DrawPicture(&inner, where);
            break;
        }
        default:
            // A call from a newer version: skip it.
            break;
        }
    }
    return at == fData.size() ? Y_OK : Y_BAD_DATA;
}
