#pragma once
// Whether a movie's file was cut short, where its demuxer reads the end as an end (an Ogg file
// that stops inside a page, or after a page that does not end its stream) or cannot open it at all
// (an MP4 that keeps its index at its end, cut before it).

#include "movie/MovieTypes.h"

#include <cstdint>
#include <string>

namespace movie {

// The file's bytes up to `end` read as Ogg pages: empty when its last page is whole and ends its
// stream (or the bytes are no Ogg), else what is wrong with it. Reads at most its last two pages'
// worth of bytes.
std::string OggCutShort(MovieSource& source, int64_t end);

// Whether the Ogg page that holds a packet ending at `packetEnd` is whole and ends its stream (the
// file's last page), with no page after it within a page's length. Reads at most two pages' worth.
bool OggEndsItsStream(MovieSource& source, int64_t packetEnd);

// Whether the Ogg file's bytes up to `end` hold more than one link (files put end to end): its
// last page belongs to no stream its first link opens. Reads the first link's opening pages and
// the last two pages' worth of bytes.
bool OggChained(MovieSource& source, int64_t end);

// The file's top-level boxes read as an MP4 (or QuickTime) file's: empty when they hold the index
// (or the bytes are no such file), else why it has none. Reads a few bytes a box, at most 4096 boxes.
std::string Mp4CutShort(MovieSource& source);

// Whether the file's RIFF chunks (an AVI's first and those of its later parts) run exactly to its
// end: false for a file cut short or no AVI. At most 4096 chunks.
bool AviWhole(MovieSource& source);

} // namespace movie
