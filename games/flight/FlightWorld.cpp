/*
 * Builds the terrain from a seed, places a game's targets on it and answers contact questions
 * about the ground, all on the shared gFlWorld. fl_build_world must come first: it makes the
 * heights, then derives diagonals, surfaces, normals and corner brightness from them.
 * fl_start_game then clears the scores and sets targets into the finished cells. Both draw from
 * seeded generators in a fixed order, so changing the number or order of draws changes the world a
 * seed gives. The simulation uses fl_ground_height and fl_point_triangle, and fl_world_digest
 * condenses the result into one number.
 */
#include "FlightWorld.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

fl_world gFlWorld;
void (*fl_world_built_hook)() = nullptr;

namespace {

// Marks a grid point not yet given a height; Midpoint leaves points with another value alone.
constexpr int32_t kUnset = INT32_MIN;

// The midpoint-displacement grid of one generation pass.
struct Grid {
    std::vector<int32_t> v;
    // Points per row, one more than the cells, as both edges of the world are stored.
    int32_t w;

    // The largest random shift at a level, halved with each level down: level 9 gives 2048, level
    // 8 gives 1024.
    static int32_t Displacement(int level)
    {
        return int32_t(8.0 * std::pow(2.0, double(level - 1)));
    }
    // Sets the point halfway between i and j to their mean plus a shift in -d..d. A point already
    // set is kept, so triangles sharing a side agree on it; no random number is drawn for it.
    void Midpoint(int32_t i, int32_t j, int32_t d)
    {
        int32_t m = (i + j) >> 1;
        if (v[size_t(m)] != kUnset)
            return;
        v[size_t(m)] = (v[size_t(i)] + v[size_t(j)]) >> 1;
        v[size_t(m)] += rand() % (2 * d + 1) - d;
    }
    // p and q lie in one row, which also holds for the four smaller triangles. pr and qr therefore
    // share a row too, and being neighbours means that the side is down to 2 cells and its
    // midpoints are done.
    void Subdivide(int32_t p, int32_t q, int32_t r, int level)
    {
        int next = level - 1;
        int32_t d = Displacement(next);
        Midpoint(p, r, d);
        Midpoint(q, r, d);
        Midpoint(p, q, d);
        int32_t pr = (p + r) >> 1, qr = (q + r) >> 1, pq = (p + q) >> 1;
        if (pr + 1 == qr)
            return;
        Subdivide(p, pq, pr, next);
        Subdivide(pq, q, qr, next);
        Subdivide(pr, qr, pq, next);
        Subdivide(pr, qr, r, next);
    }
};

void generate_heights(int32_t n, float range)
{
    for (;;) {
        Grid g;
        g.w = n + 1;
        int32_t w = g.w;
        g.v.assign(size_t(w) * size_t(w), kUnset);
        // On the wrapping world the four corners are one and the same point, so they must start
        // equal.
        g.v[0] = g.v[size_t(n)] = g.v[size_t(w * n)] = g.v[size_t(w * n + n)] = 0;
        g.Subdivide(0, w - 1, w * w - 1, 10);
        // The first triangle covers the top row's and right column's storage sides; copying them
        // to the opposite sides makes the terrain join when it wraps. The second triangle then
        // finds its outline already set and fills in between.
        for (int32_t x = 0; x < w; x++)
            g.v[size_t(w * (w - 1) + x)] = g.v[size_t(x)];
        for (int32_t y = 0; y < w; y++)
            g.v[size_t(y * w)] = g.v[size_t(y * w + w - 1)];
        g.Subdivide(w * (w - 1), w * w - 1, 0, 10);
        // Points the subdivision never reached keep the neutral height.
        for (int32_t& value : g.v) {
            if (value == kUnset)
                value = 0;
        }

        // Starting at 1 keeps the division below from meeting a zero or negative maximum.
        int32_t m = 1;
        for (int32_t value : g.v)
            m = value > m ? value : m;
        // The power 1.5 flattens low land and keeps peaks steep, with the maximum going to 10000.
        // With m = 2500, a height of 625 becomes about 1250: a quarter of the height turns into an
        // eighth.
        double f = 10000.0 / std::pow(double(m), 1.5);
        for (int32_t& value : g.v) {
            if (value >= 1)
                value = int32_t(std::pow(double(value), 1.5) * f);
            else
                value = -int32_t(std::pow(double(-value), 1.5) * f);
        }
        int32_t lo = g.v[0], hi = g.v[0];
        for (int32_t value : g.v) {
            lo = value < lo ? value : lo;
            hi = value > hi ? value : hi;
        }
        // The lowest third of the span becomes sea. With lo = -2000 and hi = 10000, t is 2000:
        // lower points go to 0 and the peak stands at 8000.
        int32_t t = lo + (hi - lo) / 3;
        int64_t sea = 0, land = 0;
        for (int32_t& value : g.v) {
            if (value < t) {
                value = 0;
                sea++;
            } else {
                value -= t;
                land++;
            }
        }
        // Brings the highest point to `range`; a completely flat grid gets scale 0 instead of a
        // division by zero.
        float scale = hi - t > 0 ? range / float(hi - t) : 0.0f;
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++)
                gFlWorld.heights[(y << gFlWorld.shift) + x] = float(g.v[size_t(y * w + x)]) * scale;
        // Otherwise a new grid is drawn from where rand() stands, so a seed still leads to one
        // world.
        if (land > sea)
            return;
    }
}

// Scales heights to 0..4 so the limits fit any world size. With range 8, corners of 4, 5 and 6
// become 2, 2.5 and 3: all exceed 1.7 and the sum 7.5 stays under 7.8, so the triangle is upland.
// One corner at 0 is enough for shore, three make sea.
int8_t surface_of(float h0, float h1, float h2, float range)
{
    float k = 4.0f / range;
    float u0 = h0 * k, u1 = h1 * k, u2 = h2 * k;
    float s = u0 + u1 + u2;
    if (s == 0.0f)
        return kFlSea;
    if (u0 * u1 * u2 == 0.0f)
        return kFlShore;
    bool allAbove17 = u0 > 1.7f && u1 > 1.7f && u2 > 1.7f;
    if (!allAbove17 && !(s > 4.3f))
        return kFlLowland;
    if (s > 7.8f || (u0 > 3.0f && u1 > 3.0f && u2 > 3.0f))
        return kFlSummit;
    return kFlUpland;
}

// dx and dy are the rises per cell along x and y. The cross product is (-dx, -dy, 1), so the
// normal points up and its z is never 0, which fl_ground_height divides by.
void set_normal(float* out, float dx, float dy)
{
    fl_vec n = fl_normalise(fl_cross({1, 0, dx}, {0, 1, dy}));
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
}

enum Edge { kBottom, kRight, kTop, kLeft };

// The triangle (0 or 1) of a cell that touches one of its edges.
int triangle_at(const fl_cell& c, Edge e)
{
    // Diagonal 0 runs from (0,0) to (1,1), with triangle 0 below it at the bottom and right.
    // Diagonal 1 runs from (0,1) to (1,0), with triangle 0 at the left and bottom.
    if (c.diagonal == 0)
        return (e == kBottom || e == kRight) ? 0 : 1;
    return (e == kLeft || e == kBottom) ? 0 : 1;
}

// The two outer edges of a triangle.
void outer_edges(const fl_cell& c, int triangle, Edge* a, Edge* b)
{
    // Must stay the inverse of triangle_at.
    if (c.diagonal == 0) {
        *a = triangle == 0 ? kBottom : kLeft;
        *b = triangle == 0 ? kRight : kTop;
    } else {
        *a = triangle == 0 ? kLeft : kTop;
        *b = triangle == 0 ? kBottom : kRight;
    }
}

// The surface of the triangle across edge e of cell (x, y).
int8_t across(int x, int y, Edge e)
{
    switch (e) {
        case kBottom: {
            const fl_cell& n = gFlWorld.Cell(x, y - 1);
            return n.surface[triangle_at(n, kTop)];
        }
        case kTop: {
            const fl_cell& n = gFlWorld.Cell(x, y + 1);
            return n.surface[triangle_at(n, kBottom)];
        }
        case kLeft: {
            const fl_cell& n = gFlWorld.Cell(x - 1, y);
            return n.surface[triangle_at(n, kRight)];
        }
        case kRight: {
            const fl_cell& n = gFlWorld.Cell(x + 1, y);
            return n.surface[triangle_at(n, kLeft)];
        }
    }
    return 0;
}

// Whether a cell's triangle touches its corner (cx, cy), each 0 or 1.
bool touches(const fl_cell& c, int triangle, int cx, int cy)
{
    // The two ends of the diagonal belong to both triangles, the other two corners to one each.
    if (c.diagonal == 0) {
        if ((cx == 0 && cy == 0) || (cx == 1 && cy == 1))
            return true;
        return triangle == ((cx == 1 && cy == 0) ? 0 : 1);
    }
    if ((cx == 1 && cy == 0) || (cx == 0 && cy == 1))
        return true;
    return triangle == ((cx == 0 && cy == 0) ? 0 : 1);
}

// Which surfaces share light at a vertex: sea blends with sea and shore alone, while shore blends
// with everything.
const bool kCompatible[5][5] = {
    {1, 1, 0, 0, 0},
    {1, 1, 1, 1, 1},
    {0, 1, 1, 1, 1},
    {0, 1, 1, 1, 1},
    {0, 1, 1, 1, 1},
};

void build_cells(float range)
{
    int32_t n = gFlWorld.size;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            fl_cell& c = gFlWorld.Cell(x, y);
            float h00 = gFlWorld.Height(x, y), h10 = gFlWorld.Height(x + 1, y);
            float h01 = gFlWorld.Height(x, y + 1), h11 = gFlWorld.Height(x + 1, y + 1);
            c.height = h00;
            // The fold joins the lower pair of opposite corners; a tie gives 1. Corners 00 and 11
            // at 0 with the others at 1 give 0 < 2, so diagonal 0.
            c.diagonal = h00 + h11 < h10 + h01 ? 0 : 1;
            // Empties the object lists, so objects should be unlinked before a world is built.
            c.objects = nullptr;
            c.target = kFlNoTarget;
            if (c.diagonal == 0) {
                c.surface[0] = surface_of(h00, h10, h11, range);
                c.surface[1] = surface_of(h00, h01, h11, range);
                set_normal(c.normal0, h10 - h00, h11 - h10);
                set_normal(c.normal1, h11 - h01, h01 - h00);
            } else {
                c.surface[0] = surface_of(h01, h00, h10, range);
                c.surface[1] = surface_of(h01, h11, h10, range);
                set_normal(c.normal0, h10 - h00, h01 - h00);
                set_normal(c.normal1, h11 - h01, h11 - h10);
            }
        }
    }
    // One smoothing pass, x outer and y inner, on the current values.
    for (int x = 0; x < n; x++) {
        // A triangle takes its partner's surface when an outer neighbour has it too, or else the
        // surface both outer neighbours share. Changes are made in place and seen by later cells,
        // so the loop order is part of the result.
        for (int y = 0; y < n; y++) {
            fl_cell& c = gFlWorld.Cell(x, y);
            for (int t = 0; t < 2; t++) {
                Edge a, b;
                outer_edges(c, t, &a, &b);
                int8_t na = across(x, y, a), nb = across(x, y, b);
                int8_t partner = c.surface[1 - t];
                if (na == partner || nb == partner)
                    c.surface[t] = partner;
                else if (na == nb)
                    c.surface[t] = na;
            }
        }
    }
    // Corner brightness from the normals around each vertex.
    fl_vec light = fl_normalise({-3, -2, 6});
    const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            fl_cell& c = gFlWorld.Cell(x, y);
            // Brightness is kept per cell, not per vertex, because the surfaces of the cell decide
            // which normals count. Two cells meeting at a coast can thus light the same vertex
            // differently.
            for (int k = 0; k < 4; k++) {
                int vx = x + corners[k][0], vy = y + corners[k][1];
                fl_vec sum {0, 0, 0};
                for (int dy = -1; dy <= 0; dy++) {
                    int8_t row = dy < 0 ? c.surface[0] : c.surface[1];
                    for (int dx = -1; dx <= 0; dx++) {
                        const fl_cell& around = gFlWorld.Cell(vx + dx, vy + dy);
                        for (int t = 0; t < 2; t++) {
                            // Seen from the cell at offset (-1, 0), the vertex is that cell's
                            // corner (1, 0), hence the changed signs.
                            if (!touches(around, t, -dx, -dy) || !kCompatible[row][around.surface[t]])
                                continue;
                            const float* nn = t == 0 ? around.normal0 : around.normal1;
                            sum = {sum.x + nn[0], sum.y + nn[1], sum.z + nn[2]};
                        }
                    }
                }
                float value = fl_dot(fl_normalise(sum), light);
                if (value < 0)
                    value = 0;
                // Light facing away gives 32, half light 128 and full light about 224, which stays
                // within a ramp's 256 levels.
                c.brightness[k] = int16_t(int(value * 192.0f) + 32);
            }
        }
    }
}

// Walks `steps` times to the lowest of the eight neighbours, even when that one is higher than the
// present point, then tries to put target i there. Returns false, with nothing changed, at sea
// level, in an occupied cell or on too steep a slope.
bool place_target(int i, int x, int y, int steps)
{
    const int order[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
    int mask = gFlWorld.mask;
    for (int s = 0; s < steps; s++) {
        int bx = x + order[0][0], by = y + order[0][1];
        float best = gFlWorld.Height(bx, by);
        // Equal heights keep the earlier entry of `order`, so its sequence affects where targets
        // land.
        for (int k = 1; k < 8; k++) {
            float h = gFlWorld.Height(x + order[k][0], y + order[k][1]);
            if (h < best) {
                best = h;
                bx = x + order[k][0];
                by = y + order[k][1];
            }
        }
        x = bx & mask;
        y = by & mask;
    }
    if (gFlWorld.Height(x, y) == 0.0f)
        return false;
    fl_cell& c = gFlWorld.Cell(x, y);
    if (c.target != kFlNoTarget)
        return false;
    // No other corner may rise more than 0.15 above the cell's own.
    float top = c.height + 0.15f;
    if (top < gFlWorld.Height(x + 1, y + 1) || top < gFlWorld.Height(x, y + 1) || top < gFlWorld.Height(x + 1, y))
        return false;
    c.target = uint8_t(i);
    gFlWorld.targetStates[i] = 1;
    // Scales the cell's centre to a 256 x 256 square, x in the low byte and y counted downwards in
    // the high byte. With size 32, cell (3, 10) gives 28 and 256 - 84 = 172.
    int s = gFlWorld.size == 32 ? 8 : gFlWorld.size == 64 ? 4 : 2;
    int hiByte = 256 - int((float(y) + 0.5f) * float(s));
    int loByte = int((float(x) + 0.5f) * float(s));
    gFlWorld.targetMarkers[i] = uint16_t(((hiByte & 0xFF) << 8) | (loByte & 0xFF));
    gFlWorld.targetsStanding++;
    return true;
}

}   // namespace

float fl_height_range(int32_t size)
{
    return size == 32 ? 4.0f : size == 64 ? 8.0f : 16.0f;
}

// Refuses other sizes before touching anything; mask and shift work only for powers of two. The
// hook runs last, when heights and cells are complete but the new cells hold no targets.
bool fl_build_world(int32_t size, uint32_t worldSeed)
{
    if (size != 32 && size != 64 && size != 128)
        return false;
    fl_init_math();
    gFlWorld.size = size;
    gFlWorld.mask = size - 1;
    gFlWorld.shift = size == 32 ? 5 : size == 64 ? 6 : 7;
    gFlWorld.worldSeed = worldSeed;
    srand(worldSeed);
    generate_heights(size, fl_height_range(size));
    build_cells(fl_height_range(size));
    if (fl_world_built_hook != nullptr)
        fl_world_built_hook();
    return true;
}

void fl_start_game(uint32_t gameSeed)
{
    gFlWorld.scores[0] = gFlWorld.scores[1] = 0;
    gFlWorld.targetsStanding = 0;
    gFlWorld.gameSeed = gameSeed;
    memset(gFlWorld.targetStates, 0, sizeof gFlWorld.targetStates);
    memset(gFlWorld.targetMarkers, 0, sizeof gFlWorld.targetMarkers);
    int32_t n = gFlWorld.size;
    for (int i = 0; i < n * n; i++)
        gFlWorld.cells[i].target = kFlNoTarget;
    // 12, 44 or 108 targets for the three sizes, with walks of 8, 11 or 16 steps.
    int wanted = n - 20;
    int steps = (n + 80) / 13;
    // A private generator, so other draws can't disturb the placing. The set low bit keeps it from
    // starting at 0, and makes seeds 4 and 5 give the same targets.
    uint32_t s = gameSeed | 1u;
    int misses = 0;
    while (wanted > 0) {
        s <<= 1;
        if (s & (1u << 27))
            s ^= 0x5EF037Bu;
        int x = int(s & uint32_t(gFlWorld.mask));
        int y = int((s >> 12) & uint32_t(gFlWorld.mask));
        if (place_target(wanted - 1, x, y, steps)) {
            wanted--;
            // After 33 misses in a row the walk is shortened by one step, which ends at other
            // places. When no step is left the game starts with fewer targets; as indexes are
            // filled from the top, the low ones then stay unused.
            misses = 0;
        } else if (++misses > 32) {
            if (--steps < 1)
                break;
            misses = 0;
        }
    }
}

// Solves the plane of the triangle under the point for z, starting from a corner both triangles
// share: (0,0) for diagonal 0, (1,0) for diagonal 1. With h00 = 1 and h10 = h11 = 2, the point
// (0.5, 0.25) uses normal0 and gives 1.5.
float fl_ground_height(float x, float y)
{
    float ix = std::floor(x), iy = std::floor(y);
    float fx = x - ix, fy = y - iy;
    const fl_cell& c = gFlWorld.Cell(int(ix), int(iy));
    if (c.diagonal == 0) {
        const float* n = fx <= fy ? c.normal1 : c.normal0;
        return ((0 - fx) * n[0] + (0 - fy) * n[1]) / n[2] + c.height;
    }
    const float* n = fx + fy >= 1 ? c.normal1 : c.normal0;
    float h10 = gFlWorld.Height(int(ix) + 1, int(iy));
    return ((1 - fx) * n[0] + (0 - fy) * n[1]) / n[2] + h10;
}

// Pushes a sphere of radius r at p out of a triangle and returns 1, or returns 0 and leaves p
// alone. Corners must run anticlockwise seen from the side n points to.
int fl_point_triangle(fl_vec* p, float r, const fl_vec& t0, const fl_vec& t1, const fl_vec& t2, const fl_vec& n,
    int8_t surface)
{
    auto sub = [](const fl_vec& a, const fl_vec& b) { return fl_vec {a.x - b.x, a.y - b.y, a.z - b.z}; };
    // Height of the centre above the plane; from below, or beyond r, there is no contact.
    float e = fl_dot(sub(*p, t0), n);
    if (e < 0 || e > r)
        return 0;
    const fl_vec* corners[3] = {&t0, &t1, &t2};
    float s[3];
    fl_vec c[3];
    bool inside = true;
    for (int i = 0; i < 3; i++) {
        const fl_vec& a = *corners[i];
        const fl_vec& b = *corners[(i + 1) % 3];
        // Points outwards from the edge, so s[i] is negative when the centre lies beyond that
        // edge.
        c[i] = fl_cross(sub(b, a), n);
        s[i] = fl_dot(sub(i < 2 ? t1 : t2, *p), c[i]);
        if (s[i] < 0)
            inside = false;
    }
    if (inside) {
        *p = {p->x + n.x * (r - e), p->y + n.y * (r - e), p->z + n.z * (r - e)};
    } else {
        int g = 0;
        for (int i = 0; i < 3; i++) {
            // Turns s[i] into a true distance; the small addend keeps an edge of no length from
            // dividing by zero. g becomes the edge the centre lies farthest beyond.
            s[i] *= fl_inverse_sqrt(fl_dot(c[i], c[i]) + 1e-10f);
            if (s[i] < -r)
                return 0;
            if (s[i] < s[g])
                g = i;
        }
        if (e - s[g] >= r)
            return 0;
        // The two distances are added instead of taking the root of their squares, so contact is
        // judged slightly short. With e = 0.05, s = -0.04 and r = 0.1, depth is 0.09 and k about
        // 0.11.
        float depth = e - s[g];
        if (depth < 0.0001f)
            depth = 0.0001f;
        const fl_vec& a = *corners[g];
        const fl_vec& b = *corners[(g + 1) % 3];
        fl_vec edge = sub(b, a);
        float length2 = fl_dot(edge, edge);
        fl_vec q = a;
        // q is the nearest point on the edge's line, or the corner itself when the edge is too
        // short to divide by.
        if (length2 > 0.0001f) {
            float t = fl_dot(sub(*p, a), edge) / length2;
            q = {a.x + edge.x * t, a.y + edge.y * t, a.z + edge.z * t};
        }
        float k = r / depth - 1.0f;
        *p = {p->x + (p->x - q.x) * k, p->y + (p->y - q.y) * k, p->z + (p->z - q.z) * k};
    }
    // Read by fl_destroy to choose the explosion's colour.
    gFlWorld.lastContactSurface = surface;
    return 1;
}

// Mixes byte by byte, so the order of fields and cells matters. Fields are taken singly because a
// cell also holds an object pointer, which differs between processes.
uint64_t fl_world_digest()
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; i++)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    int32_t n = gFlWorld.size;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            const fl_cell& c = gFlWorld.Cell(x, y);
            mix(&c.height, sizeof c.height);
            mix(c.brightness, sizeof c.brightness);
            mix(c.normal0, sizeof c.normal0);
            mix(c.normal1, sizeof c.normal1);
            mix(&c.diagonal, 1);
            mix(c.surface, 2);
            mix(&c.target, 1);
        }
    }
    mix(gFlWorld.targetStates, sizeof gFlWorld.targetStates);
    mix(gFlWorld.targetMarkers, sizeof gFlWorld.targetMarkers);
    return h;
}
