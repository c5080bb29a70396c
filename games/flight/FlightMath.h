#pragma once
// The small 3-D math the Flight world, simulation and renderer share: the
// cosine table (angles in 1/8192 of a turn), 3 x 3 matrices and vectors,
// and the inverse square root every normalisation uses.

#include <cstdint>

struct fl_vec {
    float x, y, z;
};

struct fl_matrix {
    float m[3][3];   // rows
};

extern float gFlCosine[8192];
// Fills the cosine table (once; later calls do nothing).
void fl_init_math();
inline float fl_cos(int32_t a)
{
    return gFlCosine[a & 8191];
}
inline float fl_sin(int32_t a)
{
    return gFlCosine[(a - 2048) & 8191];
}

float fl_inverse_sqrt(float a);
fl_vec fl_cross(const fl_vec& a, const fl_vec& b);
float fl_dot(const fl_vec& a, const fl_vec& b);
// Scales v to length 1; a zero vector stays zero.
fl_vec fl_normalise(const fl_vec& v);
fl_matrix fl_multiply(const fl_matrix& a, const fl_matrix& b);
fl_vec fl_transform(const fl_matrix& m, const fl_vec& v);
float fl_determinant(const fl_matrix& m);
// The inverse times `scale`: scale / D times the transposed cofactors.
fl_matrix fl_inverse(const fl_matrix& m, float scale = 1.0f);
