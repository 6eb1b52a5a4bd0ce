/*
 * Scans the table row by row for an exact, case-sensitive match, so the first of two equal names
 * wins and the null-named last row ends both loops.
 */
#include "FuzzHarnesses.h"

#include <cstdio>
#include <cstring>

const ZarnFuzzHarness* FindFuzzHarness(const char* program, const char* name)
{
    for (const ZarnFuzzHarness* h = kZarnFuzzHarnesses; h->name; ++h) {
        if (std::strcmp(h->name, name) == 0)
            return h;
    }
    std::fprintf(stderr, "%s: no harness named \"%s\"; there are:", program, name);
    for (const ZarnFuzzHarness* h = kZarnFuzzHarnesses; h->name; ++h)
        std::fprintf(stderr, " %s", h->name);
    std::fprintf(stderr, "\n");
    return nullptr;
}
