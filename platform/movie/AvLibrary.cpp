/*
 * Opens the video libraries with dlopen and fills a table of function pointers, once per process.
 * LoadAvLibrary runs Load under a once flag and publishes the result through an atomic pointer,
 * which IsAvLibraryLoaded and Av read without starting a load. A failure is kept as well, so later
 * calls report the same error.
 */
#include "movie/AvLibrary.h"

#include "movie/MovieLayer.h"

#include <dlfcn.h>

#include <atomic>
#include <iterator>
#include <mutex>

namespace movie {

namespace {

// AV_STRINGIFY expands the version macro before quoting it: avutil with major 58 gives
// libavutil.so.58.
#define ZARN_AV_SONAME(library, major) "lib" #library ".so." AV_STRINGIFY(major)

// The major versions the headers were built against: another major is another interface.
constexpr const char* kLibraries[] = {
    ZARN_AV_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
    ZARN_AV_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
    ZARN_AV_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR),
    ZARN_AV_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),
};

struct Loaded {
    AvLibrary library;
    bool ok = false;
    std::string error;
};

Loaded Load()
{
    Loaded loaded;
    void* handles[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i) {
        // Never closed: decoders and their threads may outlive any owner we could name.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            const char* why = dlerror();
            loaded.error = std::string("cannot load ") + kLibraries[i] + (why ? std::string(": ") + why : "");
            return loaded;
        }
    }
    const auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name))
                return symbol;
        // Only the first missing name is reported; the remaining lookups still run, and an error
        // left empty is what marks success.
        if (loaded.error.empty())
            loaded.error = std::string("the video libraries lack ") + name;
        return nullptr;
    };
#define ZARN_AV_RESOLVE(name) \
    loaded.library.name = reinterpret_cast<decltype(loaded.library.name)>(find(#name));
    ZARN_AV_FUNCTIONS(ZARN_AV_RESOLVE)
#undef ZARN_AV_RESOLVE
    loaded.ok = loaded.error.empty();
    return loaded;
}

std::once_flag gOnce;
std::atomic<Loaded*> gLoaded{nullptr};

} // namespace

bool LoadAvLibrary(std::string* error)
{
    std::call_once(gOnce, [] {
        static Loaded sLoaded = Load();
        // Stored once Load has finished, so other threads see either null or a complete result.
        gLoaded.store(&sLoaded);
        if (sLoaded.ok)
            QuietLayerLog();
    });
    const Loaded* loaded = gLoaded.load();
    if (!loaded->ok && error)
        *error = loaded->error;
    return loaded->ok;
}

bool IsAvLibraryLoaded()
{
    const Loaded* loaded = gLoaded.load();
    return loaded != nullptr && loaded->ok;
}

const AvLibrary& Av()
{
    return gLoaded.load()->library;
}

} // namespace movie
