// The table of every fuzz harness, made by the build (HarnessTable.cpp), that the replay program
// and the libFuzzer program share.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZarnFuzzHarness {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};
// Ends with a row whose name is null.
extern const ZarnFuzzHarness kZarnFuzzHarnesses[];

// The harness of that name, or null after a line to stderr that lists the names there are.
const ZarnFuzzHarness* FindFuzzHarness(const char* program, const char* name);
