#pragma once
// The text forms in which scripts may give maths values: components separated by commas, each
// read like atof (leading blanks skipped, 0 when no number starts there). When the commas run
// out the last number read repeats, so "2" is (2, 2, 2) and "1 2 3" is (1, 1, 1).

#include "foundation/String.h"

struct Color;
struct Quaternion;
struct Vector3;

namespace ScriptTextForms {

void ReadVector3(const char* text, Vector3& out);
void ReadQuaternion(const char* text, Quaternion& out);
// "%f,%f,%f" and "%f,%f,%f,%f": six decimals, no blanks.
String WriteVector3(const Vector3& value);
String WriteQuaternion(const Quaternion& value);
String WriteColor(const Color& value);

} // namespace ScriptTextForms
