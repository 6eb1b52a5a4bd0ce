#pragma once
// Whether a movie's file was cut short, where its demuxer reads the end as an end: an Ogg file
// that stops inside a page, or after a page that does not end its stream.

#include "movie/MovieTypes.h"

#include <cstdint>
#include <string>

namespace movie {

// The file's bytes up to `end` read as Ogg pages: empty when its last page is whole and ends its
// stream (or the bytes are no Ogg), else what is wrong with it. Reads at most its last two pages'
// worth of bytes.
std::string OggCutShort(MovieSource& source, int64_t end);

} // namespace movie
