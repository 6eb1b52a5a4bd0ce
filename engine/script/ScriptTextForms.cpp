/*
 * Turns comma-separated text into vectors and quaternions, and vectors, quaternions and colours
 * into text. Each public function only maps its type's members to and from a float array, and the
 * two helpers above them do the parsing and printing for three or four components alike.
 */
#include "script/ScriptTextForms.h"

#include "foundation/Color.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void ReadComponents(const char* text, float* out, int count)
{
    if (text == nullptr)
        text = "";
    for (int i = 0; i < count; ++i) {
        out[i] = float(std::atof(text));
        // Without a further comma the pointer stays put, so the next turn reads the same number
        // again: "2,5" gives 2, 5, 5.
        if (const char* comma = std::strchr(text, ','))
            text = comma + 1;
    }
}

String WriteComponents(const float* values, int count)
{
    // Four of the longest floats, 47 characters each, and three commas take 191 characters, so
    // nothing is cut.
    char text[256];
    int length = 0;
    for (int i = 0; i < count && length < int(sizeof text); ++i)
        length += std::snprintf(text + length, sizeof text - size_t(length), i == 0 ? "%f" : ",%f", double(values[i]));
    return String(text);
}

} // namespace

namespace ScriptTextForms {

void ReadVector3(const char* text, Vector3& out)
{
    float v[3];
    ReadComponents(text, v, 3);
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
}

void ReadQuaternion(const char* text, Quaternion& out)
{
    float v[4];
    ReadComponents(text, v, 4);
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
    out.w = v[3];
}

String WriteVector3(const Vector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    return WriteComponents(v, 3);
}

String WriteQuaternion(const Quaternion& value)
{
    const float v[4] = {value.x, value.y, value.z, value.w};
    return WriteComponents(v, 4);
}

String WriteColor(const Color& value)
{
    const float v[4] = {value.r, value.g, value.b, value.a};
    return WriteComponents(v, 4);
}

} // namespace ScriptTextForms
