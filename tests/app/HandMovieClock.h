#pragma once
// A movie clock the test moves by hand (in microseconds), so that which frame shows is the test's
// choice and never the machine's speed.

#include "app/movies/MovieLibrary.h"

#include <cstdint>

struct HandMovieClock {
    int64_t now = 0;
    static int64_t Read(void* self) { return static_cast<HandMovieClock*>(self)->now; }
    // Every movie the library opens from now on runs on this clock.
    void OpenMoviesOnIt()
    {
        MovieLibrary::SetOpenerForTest([this](const String& name, String* error) {
            return OpenLibraryMovie(name, error, &HandMovieClock::Read, this);
        });
    }
};
