// The demo's movie: one second of a television test card that steps through six colours, encoded
// by libavcodec through the movie layer's clip writer.

#include "ResourceWriter.h"

#include "foundation/ConsoleLine.h"
#include "movie/MovieWriter.h"

#include <string>
#include <vector>

namespace {

bool WriteDemoMovie(ResourceWriterContext& context)
{
    // Y, Cb, Cr of white, yellow, cyan, green, magenta and red.
    const movie::ClipFrame kColours[] = {{235, 128, 128, 255}, {210, 16, 146, 255}, {170, 166, 16, 255},
                                         {145, 54, 34, 255},   {106, 202, 222, 255}, {81, 90, 240, 255}};
    movie::ClipSpec spec;
    spec.rateNum = 25;
    spec.soundRate = 22050;  // and a tone for its sound
    for (int frame = 0; frame < 25; ++frame)
        spec.frames.push_back(kColours[frame * 6 / 25]);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!movie::WriteClip(spec, &bytes, &error)) {
        ConsoleLine(0, nullptr) << "The demo movie cannot be encoded: " << error.c_str();
        return false;
    }
    return context.WriteBytes("demo_tv.nut", bytes);
}

ResourceWriter sDemoMovie("demo-movie", "the demo's television clip (one second, 25 frames, a tone)", &WriteDemoMovie);

} // namespace
