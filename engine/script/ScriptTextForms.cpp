#include "script/ScriptTextForms.h"

#include "foundation/Color.h"
#include "foundation/FloatText.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

// The maths types' own text forms, so that scripts and stored text read numbers alike.
namespace ScriptTextForms {

void ReadVector3(const char* text, Vector3& out)
{
    out.FromString(text);
}

void ReadQuaternion(const char* text, Quaternion& out)
{
    out.FromString(text);
}

String WriteVector3(const Vector3& value)
{
    return value.ToString();
}

String WriteQuaternion(const Quaternion& value)
{
    return value.ToString();
}

String WriteColor(const Color& value)
{
    const float v[4] = {value.r, value.g, value.b, value.a};
    return WriteFloatList(v, 4);
}

} // namespace ScriptTextForms
