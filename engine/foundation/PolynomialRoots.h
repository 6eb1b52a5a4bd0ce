#pragma once
// Real roots of quadratics and cubics in 32-bit floats.

// Three real roots of a x³ + b x² + c x + d by the trigonometric method; writes nothing and
// returns false when there is only one real root, or when a is (nearly) 0.
bool SolveCubic(float a, float b, float c, float d, float& r1, float& r2, float& r3);

// The two distinct real roots of a x² + b x + c, computed without cancellation; false (nothing
// written) when the discriminant is not positive or a is (nearly) 0.
bool SolveQuadratic(float a, float b, float c, float& r1, float& r2);
