/*
 * Supplies the trigonometry table, vector and matrix operations behind the Flight code.
 * fl_init_math must run before fl_cos or fl_sin, since the table holds zeros until then. The other
 * functions work on their arguments alone.
 */
#include "FlightMath.h"

#include <cmath>
#include <cstring>

float gFlCosine[8192];

void fl_init_math()
{
    static bool done = false;
    if (done)
        return;
    for (int i = 0; i < 8192; i++)
        gFlCosine[i] = float(std::cos(double(i) * 2.0 * M_PI / 8192.0));
    done = true;
}

// Needs a positive a. Halving the exponent bits gives a guess b near the square root, and the last
// line folds two Newton steps into one division. For a = 2, b is 1.5, p 2.25, s 4.25 and d 0.25,
// so the result is 25.5 / 36.0625, about 0.70711.
float fl_inverse_sqrt(float a)
{
    uint32_t bits;
    memcpy(&bits, &a, 4);
    const uint32_t one = 0x3F800000u;
    // For a below 1 the subtraction wraps around, and the mask clears the top bit this leaves
    // behind.
    uint32_t guess = (((bits - one) >> 1) + one) & 0x7FFFFFFFu;
    float b;
    memcpy(&b, &guess, 4);
    float p = b * b;
    float s = p + a;
    float d = p - a;
    return (4.0f * b * s) / (2.0f * s * s - d * d);
}

fl_vec fl_cross(const fl_vec& a, const fl_vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float fl_dot(const fl_vec& a, const fl_vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

fl_vec fl_normalise(const fl_vec& v)
{
    float length2 = fl_dot(v, v);
    if (length2 == 0.0f)
        return v;
    float k = fl_inverse_sqrt(length2);
    return {v.x * k, v.y * k, v.z * k};
}

// Transforming by the product applies b first and then a.
fl_matrix fl_multiply(const fl_matrix& a, const fl_matrix& b)
{
    fl_matrix r {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

fl_vec fl_transform(const fl_matrix& m, const fl_vec& v)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
        m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
        m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

float fl_determinant(const fl_matrix& a)
{
    const float (*m)[3] = a.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

fl_matrix fl_inverse(const fl_matrix& a, float scale)
{
    const float (*m)[3] = a.m;
    // The determinant must not be zero, as it is the divisor for all nine elements.
    float k = scale / fl_determinant(a);
    fl_matrix r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
    return r;
}
