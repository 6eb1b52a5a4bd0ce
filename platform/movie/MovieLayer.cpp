/*
 * Silences the decoder library's log once the start flag is set and the library is loaded, in
 * either order.
 */
#include "movie/MovieLayer.h"

#include "movie/AvLibrary.h"

#include <atomic>

namespace movie {

namespace {
std::atomic<bool> gStarted{false};
}

void StartLayer()
{
    if (gStarted.exchange(true))
        return;
    QuietLayerLog();
}

void QuietLayerLog()
{
    if (gStarted.load() && IsAvLibraryLoaded())
        Av().av_log_set_level(AV_LOG_QUIET);
}

} // namespace movie
