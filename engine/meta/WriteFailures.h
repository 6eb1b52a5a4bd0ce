#pragma once
// What the engine has told of failed writes that it repeats on its own (the preference file at
// every save and at exit). Such a write that keeps failing the same way is told once, and told
// again only after the file has been written; every try is still made, so that a passing fault
// (a full disk freed) lets the next one land. Writes a player or a script asks for are told each
// time.

#include "foundation/String.h"

#include <string_view>

namespace WriteFailures {

// While one lives, this thread's writes are ones the engine repeats on its own.
class RepeatedWrite {
public:
    RepeatedWrite();
    ~RepeatedWrite();
    RepeatedWrite(const RepeatedWrite&) = delete;
    RepeatedWrite& operator=(const RepeatedWrite&) = delete;
};

// True when this failure of the file is to be told: always outside a RepeatedWrite; inside one,
// when no failure for this reason was told of it since it was last written. The file is its path
// in the engine's form (any case).
bool ShouldTell(const String& file, std::string_view reason);

// The file was written: true when a failure of it had been told (the writer may say it landed).
bool NoteWritten(const String& file);

} // namespace WriteFailures
