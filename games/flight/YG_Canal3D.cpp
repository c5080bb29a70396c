#include "YG_Canal3D.h"

#include "Bitmap.h"
#include "Region.h"
#include "Window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The models: vertices in model units (x forward), plane normals, faces (6
// bytes: three vertex numbers, their brightness; runs end with 255) and a
// partition (vertex on the plane, normal, front, back; a child below 0 is
// node -child, else the byte offset of a face run).
struct Model {
    std::vector<fl_vec> vertices;
    std::vector<fl_vec> normals;
    std::vector<uint8> faces;
    std::vector<std::array<int16, 4>> partition;
};

std::vector<uint8> runs(std::initializer_list<std::initializer_list<std::array<uint8, 6>>> list)
{
    std::vector<uint8> out;
    for (auto& run : list) {
        for (auto& f : run)
            out.insert(out.end(), f.begin(), f.end());
        out.push_back(255);
    }
    return out;
}

const Model& model(int kind)
{
    static const Model models[4] = {
        {{{8, 0, -3}, {4, -2, 1}, {4, 2, 1}, {2, 0, -3}, {-8, 0, 1}, {-5, 0, 1}, {-10, 0, 5}, {2, 0, 2}, {9, -1, 2},
             {9, 1, 2}, {3, -7, 2}, {1, -7, 2}, {-5, -1, 2}, {-5, 1, 2}, {3, 7, 2}, {1, 7, 2}},
            {{0, 0, 1}, {1, 0, 0}},
            runs({{{0, 1, 2, 190, 140, 100}, {0, 3, 1, 190, 80, 140}, {0, 2, 3, 190, 100, 80}, {1, 4, 2, 140, 130, 100},
                      {2, 4, 3, 100, 130, 80}, {3, 4, 1, 80, 130, 140}},
                {{7, 10, 11, 150, 190, 190}, {7, 11, 10, 150, 190, 190}, {7, 12, 13, 150, 190, 190},
                    {7, 13, 12, 150, 190, 190}, {7, 14, 15, 150, 190, 190}, {7, 15, 14, 150, 190, 190},
                    {7, 8, 9, 150, 190, 190}, {7, 9, 8, 150, 190, 190}},
                {{4, 5, 6, 130, 90, 150}, {4, 6, 5, 130, 170, 190}}}),
            {{5, 0, -1, 0}, {5, 1, 86, 37}}},
        {{{10, 0, -2}, {4, -2, -2}, {4, 0, 1}, {4, 2, -2}, {4, -1, 0}, {4, 1, 0}, {-2, -1, 0}, {-3, -8, 0}, {-2, 1, 0},
             {-3, 8, 0}, {-8, 0, 0}, {-4, 0, 0.334f}, {-8, 0, 0}, {-10, 0, 4}, {-9, -3, 2}, {-9, 0, 2}, {-9, 3, 2},
             {-6, 0, 2}},
            {{-1, 0, 12}, {0, -1, 1}, {0, 1, 1}, {0, -1, 0}, {0, 1, 0}},
            runs({{{0, 1, 2, 150, 190, 140}, {0, 2, 3, 150, 140, 110}, {0, 3, 1, 150, 110, 190}, {1, 10, 2, 190, 80, 140},
                      {2, 10, 3, 140, 80, 110}, {3, 10, 1, 110, 80, 190}},
                {{4, 7, 6, 160, 190, 120}, {4, 6, 7, 120, 150, 80}}, {{5, 8, 9, 160, 190, 120}, {5, 9, 8, 120, 150, 80}},
                {{11, 12, 13, 170, 110, 150}, {11, 13, 12, 140, 120, 80}},
                {{14, 15, 17, 160, 190, 120}, {14, 17, 15, 120, 150, 80}},
                {{17, 15, 16, 160, 190, 120}, {17, 16, 15, 120, 150, 80}}}),
            {{10, 0, -3, -1}, {4, 1, 37, -2}, {5, 2, 50, 0}, {12, 3, 76, -4}, {12, 4, 89, 63}}},
        {{{-2, 0.5f, -0.2f}, {-2, 0, -0.6f}, {-2, -0.5f, -0.2f}, {3, 0, 0}}, {{0, 0, 1}},
            runs({{{0, 1, 2, 230, 190, 160}, {3, 1, 0, 130, 190, 230}}, {{3, 2, 1, 130, 160, 190}, {3, 0, 2, 130, 230, 160}}}),
            {{3, 0, 0, 13}}},
        {{{0, 0, 15}, {0, 15, 0}, {15, 0, 0}, {0, -15, 0}, {-15, 0, 0}, {0, 0, -15}}, {{0, 0, 1}},
            runs({{{0, 1, 2, 230, 210, 190}, {0, 2, 3, 230, 190, 170}, {0, 3, 4, 230, 170, 150}, {0, 4, 1, 230, 150, 210}},
                {{5, 2, 1, 130, 190, 210}, {5, 3, 2, 130, 170, 190}, {5, 4, 3, 130, 150, 170}, {5, 1, 4, 130, 210, 150}}}),
            {{4, 0, 0, 25}}},
    };
    return models[kind];
}

fl_vec sub(const fl_vec& a, const fl_vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

}   // namespace

YG_Canal3D::YG_Canal3D(YRect frame, int32 depth)
    : YView(frame, "YG_Canal3D", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW),
      fDepth(depth == 8 ? 8 : 32)
{
    fl_init_math();
    fl_build_ramps();
    BuildClampTable();
    for (auto& row : fFade)
        for (int16& f : row)
            f = 256;
    for (auto& picture : fPictures)
        picture.reset(new YBitmap(YRect(0, 0, kMaxWidth - 1, kMaxHeight - 1), Y_BITMAP_IS_AREA,
            fDepth == 8 ? Y_CMAP8 : Y_RGB32));
    fTarget.touched = fTouched[fCurrent];
    fTarget.bits = static_cast<uint8*>(Picture()->Bits());
    fTarget.bytesPerRow = Picture()->BytesPerRow();
    fTarget.depth = fDepth;
    SetProjection(int32(frame.Width()) + 1, int32(frame.Height()) + 1, 300);
}

YG_Canal3D::~YG_Canal3D() = default;

void YG_Canal3D::BuildClampTable()
{
    for (int i = 0; i < 512; i++)
        fClamp[i] = int16(i < 288 ? 32 : i - 256);
}

void YG_Canal3D::SetProjection(int32 width, int32 height, float focal)
{
    fWidth = std::min<int32>(kMaxWidth, std::max<int32>(4, width & ~3));
    fHeight = std::min<int32>(kMaxHeight, std::max<int32>(2, height));
    fFocal = focal;
    fSlopeX = (float(fWidth / 2) + 0.5f) / focal;
    fSlopeY = (float(fHeight / 2) + 0.5f) / focal;
    fCentreX = int16(fWidth / 2);
    fCentreY = int16(fHeight / 2);
    fTarget.width = fWidth;
    fTarget.height = fHeight;
}

void YG_Canal3D::TakeFreePicture()
{
    // Of the two pictures not shown, the one shown more recently is the
    // one this processor wrote last: taken when the server is done with it
    // (a look at the window's count, no wait), else the other, which the
    // last show waited for.
    int shown = fShown;
    if (shown >= 0) {
        int newer = kPictures - shown - fFree;
        YWindow* window = Window();
        fCurrent = window != nullptr && window->BitmapDrawingsDone(fDrawnAs[newer]) ? newer : fFree;
    }
    fTarget.bits = static_cast<uint8*>(Picture()->Bits());
    fTarget.touched = fTouched[fCurrent];
}

void YG_Canal3D::ClearPicture()
{
    TakeFreePicture();
    StartPicture();
    ClearUncovered();
}

void YG_Canal3D::StartPicture()
{
    uint32* touched = fTouched[fCurrent];
    std::copy(touched, touched + kMaxHeight, fStale);
    std::fill(touched, touched + kMaxHeight, 0);
    memset(fCovered, 0, sizeof fCovered);
    fTarget.covered = fCovered[0];
}

void YG_Canal3D::ClearUncovered()
{
    // Only what was drawn since the last clear is not 0 (fresh pictures
    // are): the sky of the last frame is not written again, nor what this
    // frame drew over. A picture the server has read is no longer in this
    // processor's cache, so each line left alone is a line not fetched.
    fTarget.covered = nullptr;
    int32 bytes = fDepth == 8 ? 1 : 4;
    YBitmap* picture = Picture();
    for (int32 y = 0; y < kMaxHeight; y++) {
        uint32 left = fStale[y];
        if (left == 0)
            continue;
        uint8* row = picture->RowAt(y);
        const uint64* covered = fCovered[y];
        // The first pixel from x on, before end, that is covered (or not).
        auto next = [covered](int32 x, int32 end, bool isCovered) {
            while (x < end) {
                uint64 word = (isCovered ? covered[x >> 6] : ~covered[x >> 6]) >> (x & 63);
                if (word != 0)
                    return std::min(end, x + std::countr_zero(word));
                x = (x | 63) + 1;
            }
            return end;
        };
        while (left != 0) {
            int first = std::countr_zero(left), count = std::countr_one(left >> first);
            left = first + count >= 32 ? 0 : left & ~(((1u << count) - 1) << first);
            int32 end = (first + count) * kFlTouchedWidth;
            for (int32 x = next(first * kFlTouchedWidth, end, false); x < end;) {
                int32 to = next(x, end, true);
                memset(row + size_t(x) * bytes, 0, size_t(to - x) * size_t(bytes));
                x = next(to, end, false);
            }
        }
    }
}

void YG_Canal3D::PictureTarget(fl_target* target) const
{
    target->bits = fTarget.bits;
    target->bytesPerRow = fTarget.bytesPerRow;
    target->width = fWidth;
    target->height = fHeight;
    target->depth = fDepth;
    target->touched = fTarget.touched;
    target->covered = nullptr;
}

void YG_Canal3D::Draw(YRect)
{
    int shown = fShown;
    int picture = shown >= 0 ? shown : fCurrent.load();
    DrawBitmapAsync(fPictures[picture].get(), YRect(0, 0, float(fWidth - 1), float(fHeight - 1)),
        YRect(0, 0, float(fWidth - 1), float(fHeight - 1)));
    if (Window() != nullptr)
        fDrawnAs[picture] = Window()->BitmapDrawingsAsked();
}

void YG_Canal3D::ShowPicture()
{
    int shown = fCurrent.load();
    int before = fShown.exchange(shown);
    bool sameSize = fShownWidth == fWidth && fShownHeight == fHeight;
    fShownWidth = fWidth;
    fShownHeight = fHeight;
    if (before < 0 || !sameSize || fDepth == 8) {
        // An 8-bit picture is cheaper for the server to copy whole than by
        // its parts.
        Draw(Bounds());
    } else {
        // Only what may differ from the picture shown before goes to the
        // window: the parts of lines that either of them drew into (both
        // are clear elsewhere), by bands of lines.
        constexpr int32 kBand = 32;
        YRegion changed;
        auto include = [&](uint32 words, int32 top, int32 bottom) {
            while (words != 0) {
                int first = std::countr_zero(words), count = std::countr_one(words >> first);
                changed.Include(YRect(float(first * kFlTouchedWidth), float(top),
                    float(std::min((first + count) * kFlTouchedWidth, fWidth) - 1), float(bottom)));
                words = first + count >= 32 ? 0 : words & ~(((1u << count) - 1) << first);
            }
        };
        // Bands of the same words are one run of lines.
        uint32 runWords = 0;
        int32 runTop = 0;
        for (int32 top = 0; top < fHeight; top += kBand) {
            int32 bottom = std::min(top + kBand, fHeight) - 1;
            uint32 words = 0;
            for (int32 y = top; y <= bottom; y++)
                words |= fTouched[shown][y] | fTouched[before][y];
            if (words != runWords) {
                include(runWords, runTop, top - 1);
                runWords = words;
                runTop = top;
            }
        }
        include(runWords, runTop, fHeight - 1);
        ConstrainClippingRegion(&changed);
        Draw(Bounds());
        ConstrainClippingRegion(nullptr);
    }
    Flush();
    // The picture of the two others shown longer ago is free once the
    // server has done with it (a frame ago, nearly always); the one shown
    // last may still be on its way.
    int a = (shown + 1) % kPictures, b = (shown + 2) % kPictures;
    fFree = fDrawnAs[a] <= fDrawnAs[b] ? a : b;
    if (Window() != nullptr)
        Window()->SyncBitmap(fPictures[fFree].get());
}

uint8 YG_Canal3D::OutCode(const Vertex& v) const
{
    if (v.x <= 0)
        return 16;
    float s = -fFocal / (v.x + 1e-8f);
    float hw = float(fWidth / 2) + 0.5f, hh = float(fHeight / 2) + 0.5f;
    uint8 out = 0;
    if (s * v.y > hw)
        out |= 1;
    if (s * v.y < -hw)
        out |= 2;
    if (s * v.z > hh)
        out |= 4;
    if (s * v.z < -hh)
        out |= 8;
    return out;
}

void YG_Canal3D::Project(Vertex* v) const
{
    v->out = OutCode(*v);
    if (v->x > 0) {
        float s = -fFocal / (v->x + 1e-8f);
        float sx = s * v->y, sy = s * v->z;
        // Far off-screen points keep within the 16-bit coordinates.
        sx = std::clamp(sx, -30000.0f, 30000.0f);
        sy = std::clamp(sy, -30000.0f, 30000.0f);
        v->sx = int16(int32(sx) + fCentreX);
        v->sy = int16(int32(sy) + fCentreY);
    } else {
        v->sx = fCentreX;
        v->sy = fCentreY;
    }
}

int YG_Canal3D::AddVertex(const fl_vec& c)
{
    if (fVertexCount >= 1700)
        return -1;
    Vertex& v = fVertices[fVertexCount];
    v.x = c.x;
    v.y = c.y;
    v.z = c.z;
    Project(&v);
    return fVertexCount++;
}

void YG_Canal3D::AddTriangle(int a, int b, int c, int16 ba, int16 bb, int16 bc, int8 ramp)
{
    uint8 oa = fVertices[a].out, ob = fVertices[b].out, oc = fVertices[c].out;
    if (oa & ob & oc)
        return;
    if ((oa | ob | oc) == 0) {
        if (fExtraCount >= 512 || fDrawCount >= 1137) {
            fOverflow = true;
            return;
        }
        fExtras[fExtraCount] = {{int16(a), int16(b), int16(c)}, {ba, bb, bc}, ramp};
        fDrawList[fDrawCount++] = int16(10000 + fExtraCount++);
        return;
    }
    // Clip against the four frustum planes through the eye; a plane
    // function is >= 0 inside.
    struct P {
        int v;
        float b;
    };
    std::vector<P> poly = {{a, float(ba)}, {b, float(bb)}, {c, float(bc)}};
    auto plane = [&](int k, const Vertex& v) {
        switch (k) {
            case 0: return v.y + fSlopeX * v.x;
            case 1: return fSlopeX * v.x - v.y;
            case 2: return v.z + fSlopeY * v.x;
            default: return fSlopeY * v.x - v.z;
        }
    };
    for (int k = 0; k < 4 && poly.size() >= 3; k++) {
        std::vector<P> next;
        for (size_t i = 0; i < poly.size(); i++) {
            const P& p = poly[i];
            const P& q = poly[(i + 1) % poly.size()];
            float dp = plane(k, fVertices[p.v]), dq = plane(k, fVertices[q.v]);
            if (dp >= 0)
                next.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                float t = dp / (dp - dq);
                const Vertex& vp = fVertices[p.v];
                const Vertex& vq = fVertices[q.v];
                int n = AddVertex({vp.x + (vq.x - vp.x) * t, vp.y + (vq.y - vp.y) * t, vp.z + (vq.z - vp.z) * t});
                // A full buffer keeps the outside vertex.
                next.push_back({n >= 0 ? n : (dp >= 0 ? q.v : p.v), p.b + (q.b - p.b) * t});
            }
        }
        poly.swap(next);
    }
    for (size_t i = 1; i + 1 < poly.size(); i++) {
        if (fExtraCount >= 512 || fDrawCount >= 1137) {
            fOverflow = true;
            return;
        }
        fExtras[fExtraCount] = {{int16(poly[0].v), int16(poly[i].v), int16(poly[i + 1].v)},
            {int16(poly[0].b), int16(poly[i].b), int16(poly[i + 1].b)}, ramp};
        fDrawList[fDrawCount++] = int16(10000 + fExtraCount++);
    }
}

void YG_Canal3D::DrawModel(int kind, int8 colour, const fl_vec& position, const fl_matrix& orientation, float life)
{
    const Model& m = model(kind);
    float scale = kind == kFlExplosion ? life * (1.2f - life) / 36.0f : 0.01f;
    fl_vec p = fl_transform(fOrientation, sub(position, fCamera));
    fl_matrix a = fl_multiply(fOrientation, fl_inverse(orientation, scale));
    int first = fVertexCount;
    for (const fl_vec& v : m.vertices) {
        fl_vec c = fl_transform(a, v);
        if (AddVertex({c.x + p.x, c.y + p.y, c.z + p.z}) < 0) {
            fOverflow = true;
            return;
        }
    }
    std::vector<fl_vec> normals;
    for (const fl_vec& n : m.normals)
        normals.push_back(fl_transform(a, n));
    // Walk the partition, the far side of each plane first.
    std::function<void(int16)> walk = [&](int16 child) {
        if (child >= 0) {
            for (size_t at = size_t(child); at + 5 < m.faces.size() && m.faces[at] != 255; at += 6) {
                const uint8* f = &m.faces[at];
                // The faces list their corners the other way round from the
                // fill's front.
                AddTriangle(first + f[2], first + f[1], first + f[0], f[5], f[4], f[3], colour);
            }
            return;
        }
        const auto& node = m.partition[size_t(-child)];
        const Vertex& v = fVertices[first + node[0]];
        float side = fl_dot(normals[size_t(node[1])], {v.x, v.y, v.z});
        if (side > 0) {
            walk(node[2]);
            walk(node[3]);
        } else {
            walk(node[3]);
            walk(node[2]);
        }
    };
    // Node 0 is reached as "node -0": handle it directly.
    const auto& root = m.partition[0];
    const Vertex& v = fVertices[first + root[0]];
    float side = fl_dot(normals[size_t(root[1])], {v.x, v.y, v.z});
    if (side > 0) {
        walk(root[2]);
        walk(root[3]);
    } else {
        walk(root[3]);
        walk(root[2]);
    }
}

void YG_Canal3D::Fill(const Extra& t)
{
    fl_corner c[3];
    for (int k = 0; k < 3; k++)
        c[k] = {fVertices[t.v[k]].sx, fVertices[t.v[k]].sy, t.b[k]};
    fl_fill_triangle(&fTarget, c[0], c[1], c[2], t.ramp);
}

void YG_Canal3D::DrawFrame(const fl_vec& position, const fl_matrix& orientation, const world_object* camera,
    int64 clock)
{
    fOverflow = false;
    fDrawCount = 0;
    fExtraCount = 0;
    int mask = gFlWorld.mask;
    int size = gFlWorld.size;
    float fx = position.x - std::floor(position.x), fy = position.y - std::floor(position.y);
    fOriginX = (int(std::floor(position.x)) - 12) & mask;
    fOriginY = (int(std::floor(position.y)) - 12) & mask;
    fCamera = {12 + fx, 12 + fy, position.z};
    fOrientation = orientation;

    // Edge fade towards the window's borders, moving with the camera.
    int border[4] = {64 - int(fx * 64), 64 - int((1 - fx) * 64), 64 - int(fy * 64), 64 - int((1 - fy) * 64)};
    for (int j = 0; j < 26; j++) {
        for (int i = 0; i < 26; i++) {
            int d[4] = {i, 25 - i, j, 25 - j};
            int r = std::min({d[0], d[1], d[2], d[3]});
            if (r >= 4) {
                fFade[j][i] = 256;
                continue;
            }
            int value = 1 << 30;
            for (int k = 0; k < 4; k++)
                if (d[k] == r)
                    value = std::min(value, border[k]);
            fFade[j][i] = int16(64 * r + value);
        }
    }
    // The 676 window vertices in camera space.
    fVertexCount = 0;
    for (int j = 0; j < 26; j++)
        for (int i = 0; i < 26; i++) {
            fl_vec w {float(i), float(j), gFlWorld.Cell(fOriginX + i, fOriginY + j).height};
            AddVertex(fl_transform(fOrientation, sub(w, fCamera)));
        }
    // Quads with their corner brightness and triangles.
    for (int j = 0; j < 25; j++)
        for (int i = 0; i < 25; i++) {
            const fl_cell& cell = gFlWorld.Cell(fOriginX + i, fOriginY + j);
            Quad& q = fQuads[j][i];
            int v00 = j * 26 + i, v10 = v00 + 1, v01 = v00 + 26, v11 = v01 + 1;
            q.v[0] = int16(v00);
            q.v[1] = int16(v10);
            q.v[2] = int16(v11);
            q.v[3] = int16(v01);
            const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++)
                q.b[k] = fClamp[std::clamp(fFade[j + corner[k][1]][i + corner[k][0]] + cell.brightness[k], 0, 511)];
            q.surface[0] = cell.surface[0];
            q.surface[1] = cell.surface[1];
            q.diagonal = cell.diagonal;
        }
    // The cell's triangles by corner number (0-3 as the quad holds them), in
    // the winding the fill draws when seen from above.
    const int tri[2][2][3] = {{{2, 1, 0}, {3, 2, 0}}, {{1, 0, 3}, {2, 1, 3}}};
    auto drawCell = [&](int i, int j) {
        const Quad& q = fQuads[j][i];
        uint8 all = 0, any = 0xFF;
        for (int k = 0; k < 4; k++) {
            all |= fVertices[q.v[k]].out;
            any &= fVertices[q.v[k]].out;
        }
        if (all == 0) {
            if (fDrawCount < 1137)
                fDrawList[fDrawCount++] = int16(j * 25 + i);
            else
                fOverflow = true;
        } else if (any == 0) {
            for (int t = 0; t < 2; t++) {
                const int* k = tri[q.diagonal][t];
                AddTriangle(q.v[k[0]], q.v[k[1]], q.v[k[2]], q.b[k[0]], q.b[k[1]], q.b[k[2]], q.surface[t]);
            }
        } else {
            for (int t = 0; t < 2; t++) {
                const int* k = tri[q.diagonal][t];
                AddTriangle(q.v[k[0]], q.v[k[1]], q.v[k[2]], q.b[k[0]], q.b[k[1]], q.b[k[2]], q.surface[t]);
            }
        }
        const fl_cell& cell = gFlWorld.Cell(fOriginX + i, fOriginY + j);
        if (cell.target != kFlNoTarget && gFlWorld.targetStates[cell.target]) {
            float h = cell.diagonal == 0 ? (cell.height + gFlWorld.Cell(fOriginX + i + 1, fOriginY + j + 1).height) / 2
                                         : (gFlWorld.Cell(fOriginX + i, fOriginY + j + 1).height
                                               + gFlWorld.Cell(fOriginX + i + 1, fOriginY + j).height) / 2;
            DrawModel(0, 5, {i + 0.5f, j + 0.5f, h + 0.09f}, fl_rotation(int32(clock & 8191), 0, 0), 0);
        }
        for (const world_object* o = cell.objects; o != nullptr; o = o->link) {
            if (o == camera || o->kind < 1 || o->kind > 3)
                continue;
            float ox = o->x - float(fOriginX), oy = o->y - float(fOriginY);
            if (ox < 0)
                ox += float(size);
            else if (ox > 27)
                ox -= float(size);
            if (oy < 0)
                oy += float(size);
            else if (oy > 27)
                oy -= float(size);
            fl_matrix m;
            memcpy(m.m, o->orientation, sizeof m.m);
            DrawModel(o->kind, o->colour, {ox, oy, o->z}, m, o->life);
        }
    };
    // Painter's order: each quadrant from its far edge towards the camera.
    for (int j = 0; j <= 11; j++)
        for (int i = 0; i <= 11; i++)
            drawCell(i, j);
    for (int j = 0; j <= 11; j++)
        for (int i = 24; i >= 12; i--)
            drawCell(i, j);
    for (int j = 24; j >= 12; j--)
        for (int i = 0; i <= 11; i++)
            drawCell(i, j);
    for (int j = 24; j >= 12; j--)
        for (int i = 24; i >= 12; i--)
            drawCell(i, j);
    // Chosen only now, before the first pixel: the later the picture is
    // chosen, the likelier the one the server had last is free.
    TakeFreePicture();   // a picture not shown
    StartPicture();
    // A frame whose lists overflowed is left clear rather than drawn in part.
    for (int32 n = 0; n < fDrawCount && !fOverflow; n++) {
        int16 entry = fDrawList[n];
        if (entry >= 10000) {
            Fill(fExtras[entry - 10000]);
            continue;
        }
        const Quad& q = fQuads[entry / 25][entry % 25];
        for (int t = 0; t < 2; t++) {
            const int* k = tri[q.diagonal][t];
            Fill({{q.v[k[0]], q.v[k[1]], q.v[k[2]]}, {q.b[k[0]], q.b[k[1]], q.b[k[2]]}, q.surface[t]});
        }
    }
    // Cleared last: what the frame drew over needs no clearing.
    ClearUncovered();
}
