#include "foundation/FloatText.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

float ReadLeadingFloat(const char* text)
{
    while (IsSpace(*text))
        ++text;
    // from_chars takes a minus but no plus, so the sign is read here; a second sign starts no
    // number for atof, though from_chars would take a minus there as the number's own.
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (*text == '+' || *text == '-')
        return 0.0f;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = std::strtod(text, nullptr);  // overflow to infinity, underflow to 0, as atof
    else if (result.ec != std::errc())
        value = 0.0;
    return static_cast<float>(negative ? -value : value);
}

}  // namespace

void ReadFloatList(const char* text, float* out, uint32_t count)
{
    if (text == nullptr)
        text = "";
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = ReadLeadingFloat(text);
        if (const char* comma = std::strchr(text, ','))
            text = comma + 1;
    }
}

String WriteFloatList(const float* values, uint32_t count)
{
    String text;
    char piece[64];  // the widest float in %f is 48 characters with its sign and comma
    for (uint32_t i = 0; i < count; ++i) {
        const int n = std::snprintf(piece, sizeof piece, i == 0 ? "%f" : ",%f", static_cast<double>(values[i]));
        if (n > 0)
            text.AppendChars(piece, static_cast<uint32_t>(n));
    }
    return text;
}
