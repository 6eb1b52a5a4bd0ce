// Runs a fuzz harness over every file of its corpus folder, so that the inputs found while fuzzing
// (crashes included, once fixed) are checked by every build. Every harness is linked in; the first
// argument names the one to run.
#include "FuzzHarnesses.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <harness> <corpus-folder>...\n", argv[0]);
        return 2;
    }
    const ZarnFuzzHarness* harness = FindFuzzHarness(argv[0], argv[1]);
    if (!harness)
        return 2;
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], ec)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            harness->run(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
