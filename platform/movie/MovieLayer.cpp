#include "movie/MovieLayer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>

namespace movie {

namespace {
std::atomic<bool> gStarted{false};
}

void StartLayer()
{
    if (gStarted.exchange(true))
        return;
    av_log_set_level(AV_LOG_QUIET);
}

bool IsLayerStarted()
{
    return gStarted.load();
}

} // namespace movie
