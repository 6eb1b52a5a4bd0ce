/*
 * Reads typed values out of a string-to-string map. Each getter finds the key, converts its text
 * and returns whether the key was there, not whether the text was a number.
 */
#include "foundation/MapText.h"

#include "foundation/FloatText.h"

#include <climits>

float MapText::ToFloat(const String& text)
{
    float value = 0.0f;
    ReadFloatList(text.c_str(), &value, 1);
    return value;
}

int32_t MapText::ToInt(const String& text)
{
    const char* at = text.c_str();
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\v' || *at == '\f' || *at == '\r')
        ++at;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';
    // Digits past what an int holds saturate instead of overflowing.
    int64_t value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + (*at - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    value = negative ? -value : value;
    // The cap of 2147483648 lets "-2147483648" come out exactly; without a minus sign the same
    // digits are lowered here to 2147483647. Text without digits gives 0.
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(value);
}

// A missing key leaves out untouched, so a caller can set its default beforehand.
bool MapText::GetFloat(const Map<String, String>& map, const String& key, float& out)
{
    auto it = map.find(key);
    if (it == map.end())
        return false;
    out = ToFloat(it->second);
    return true;
}

bool MapText::GetInt(const Map<String, String>& map, const String& key, int32_t& out)
{
    auto it = map.find(key);
    if (it == map.end())
        return false;
    out = ToInt(it->second);
    return true;
}

bool MapText::GetString(const Map<String, String>& map, const String& key, String& out)
{
    auto it = map.find(key);
    if (it == map.end())
        return false;
    out = it->second;
    return true;
}
