#pragma once
// The pages of an Ogg file as its headers lay them out, for the Vorbis decoder: where the data
// ends, the recordings chained in it with the layout and length each declares, and whether the
// pages at its two ends are whole.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

class SoundFile;

// One recording of a chain: from a page that begins streams to the next such page.
struct OggLink {
    uint32_t start = 0;  // its first page
    uint32_t end = 0;    // past its last page
    bool vorbis = false;  // whether one of its streams is Vorbis; the rest describe that stream
    uint32_t serial = 0;
    int32_t channels = 0;
    uint32_t rate = 0;
    int64_t lastGranule = -1;  // of its last whole page, the frames it declares
};

struct OggPageWalk {
    uint32_t dataEnd = 0;  // past the last page of the run from the start
    std::vector<OggLink> links;
    bool tooManyLinks = false;  // the walk stopped at kMaxLinks
};

// More recordings than any sound is made of: a chain beyond this is refused, not listed.
constexpr size_t kMaxOggLinks = 65536;

// Walks the pages from the start by their headers alone, in large reads. A page that does not
// follow the last one is looked for within kResyncBytes (a damaged stretch the decoder can pass);
// past that the data has ended, whatever follows: a padded tail, a hole of zeros or a copy of a
// page behind them is no part of the sound, and the decoder, which would search across it (back
// and forth, when it seeks), never sees it.
OggPageWalk WalkOggPages(SoundFile& file);

// The header pages of the Vorbis recording at [start, end) rebuilt with an empty comment packet,
// when its comments are large (a picture in them, which the decoder would copy and unpack byte by
// byte on every open): the identification page as it stands, the comment and setup packets in
// pages of their own, and pages with no packet that keep the numbers of those they stand for, so
// that the pages of sound follow on. headEnd: where, from start, the pages of sound begin. False,
// and nothing given, when the comments are small or the pages are not laid out as a lone Vorbis
// stream lays them out; the decoder then reads the recording as it stands.
bool SlimOggHead(SoundFile& file, uint32_t start, uint32_t end, std::vector<uint8_t>& head, uint32_t& headEnd);

// Whether the pages from the start run on without a skipped byte, a failed checksum or a missing
// number up to the first page of sound (a lost first page of sound leaves no gap the decoder sees).
// head: header pages that stand for the file's first headEnd bytes (see SlimOggHead), or none.
bool OggHeadIsWhole(SoundFile& file, const std::vector<uint8_t>* head = nullptr, uint32_t headEnd = 0);
// Whether the file ends with a whole last page that ends its stream, after no skipped byte.
// notBefore: where the pages already checked end (header pages rebuilt by SlimOggHead).
bool OggTailIsWhole(SoundFile& file, uint32_t notBefore = 0);

} // namespace audio
