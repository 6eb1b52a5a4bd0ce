/*
 * Writes seeds below the corpus folder and joins prefixes to files; gOut must be set before the
 * first Save, or the path is relative to the working directory.
 */
#include "SeedFiles.h"

#include "meta/MetaSerializeTestUtil.h"

#include <cstdio>

namespace fuzzseeds {

std::filesystem::path gOut;

bool Save(const char* harness, const char* name, const Bytes& bytes)
{
    const std::filesystem::path folder = gOut / harness;
    std::filesystem::create_directories(folder);
    if (!metatest::WriteHostFile((folder / name).string(), bytes)) {
        std::fprintf(stderr, "fuzz_seed_writer: cannot write %s/%s\n", harness, name);
        return false;
    }
    std::printf("%s/%s: %zu bytes\n", harness, name, bytes.size());
    return true;
}

Bytes Framed(const Bytes& prefix, const Bytes& file)
{
    Bytes out = prefix;
    // Prefix {5} and file {1, 2} give {5, 1, 2}.
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

} // namespace fuzzseeds
