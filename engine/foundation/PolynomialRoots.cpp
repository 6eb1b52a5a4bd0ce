/*
 * Solves cubics and quadratics in closed form, reporting success only when all roots are real; a
 * quadratic's double root is refused as well.
 */
#include "foundation/PolynomialRoots.h"

#include <cmath>

bool SolveCubic(float a, float b, float c, float d, float& r1, float& r2, float& r3)
{
    if (std::fabs(a) < 1e-20f)
        return false;
    const float B = b / a;
    const float C = c / a;
    const float D = d / a;
    // The depressed cubic t³ + p t + q with x = t - B/3.
    const float q = D - B * C / 3.0f + 2.0f * B * B * B / 27.0f;
    const float p = C - B * B / 3.0f;
    const float delta = q * q / 4.0f + p * p * p / 27.0f;
    // A positive value means a single real root, with the other two complex.
    if (delta > 0.0f)
        return false;
    const float shift = B / 3.0f;
    const float r = std::sqrt(q * q / 4.0f - delta);
    if (r < 1e-20f) {  // a triple root
        r1 = r2 = r3 = -shift;
        return true;
    }
    const float m = std::pow(r, 0.33333334f);
    float cosine = -q / (2.0f * r);
    cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
    const float phi = std::acos(cosine) / 3.0f;
    const float cp = std::cos(phi);
    const float sp = std::sqrt(3.0f) * std::sin(phi);
    // The roots come out largest, smallest, middle. For x³ - 6x² + 11x - 6, p = -1, q = 0 and
    // shift = -2 give 3, 1, 2.
    r1 = 2.0f * m * cp - shift;
    r2 = -m * (cp + sp) - shift;
    r3 = -m * (cp - sp) - shift;
    return true;
}

bool SolveQuadratic(float a, float b, float c, float& r1, float& r2)
{
    const float discriminant = b * b - 4.0f * a * c;
    if (!(discriminant > 0.0f) || std::fabs(a) < 1e-20f)
        return false;
    // Adding the root with b's own sign avoids cancellation and keeps q nonzero for the division
    // below. For x² - 3x + 2, q = 2 gives roots 2 and 1.
    const float q = -0.5f * (b + (b > 0.0f ? 1.0f : -1.0f) * std::sqrt(discriminant));
    r1 = q / a;
    r2 = c / q;
    return true;
}
