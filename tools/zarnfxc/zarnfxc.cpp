// The effect compiler's command line.
//
//   zarnfxc <source.fx> <output.zarnfxb> [-D MACRO]...
//
// Reads the effect source, compiles it with the macros and writes the compiled effect resource.
// A source error names its file and line, and nothing is written.
#include "EffectCompiler.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/DirectoryWin32.h"
#include "resources/FileSysBase.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: zarnfxc <source.fx> <output.zarnfxb> [-D MACRO]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    ConsoleCapture lines;
    if (argc < 3)
        return Usage();
    std::vector<std::string> macros;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) != "-D" || i + 1 >= argc)
            return Usage();
        macros.push_back(argv[++i]);
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path sourcePath = argv[1];
    const fs::path outputPath = fs::absolute(argv[2], ec);
    std::ifstream in(sourcePath, std::ios::binary);
    if (ec || !in) {
        std::fprintf(stderr, "zarnfxc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto written = fs::last_write_time(sourcePath, ec);
    const uint64_t timestamp = ec ? 0 : uint64_t(written.time_since_epoch().count());

    InitMainThreadScratch();
    Meta::InitializeTypes();
    ZarnEffectBinary binary;
    std::string error;
    if (!EffectCompiler::CompileBinary(text.str(), sourcePath.string(), macros, timestamp, binary, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    const fs::path folder = outputPath.parent_path();
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "zarnfxc: %s is not a folder\n", folder.string().c_str());
        return 1;
    }
    FileSysBase fileSystem;
    DirectoryWin32 output(String("c:\\zarnfxc\\"), String(folder.string().c_str()));
    fileSystem.AddDirectory(&output, false);
    MetaStream stream;
    const String name = String(("c:\\zarnfxc\\" + outputPath.filename().string()).c_str());
    bool ok = stream.Open(name, MetaStream::eMode_Write);
    // Effects hold nothing secret, and a plain body loads without keying the cipher for each one.
    stream.SetPlainBody();
    ok = ok && ZarnEffectBinary::MetaOperation_Serialize(&binary, GetMetaClassDescription<ZarnEffectBinary>(), nullptr,
                                                        &stream) == eMetaOp_Succeed;
    ok = stream.Close() && ok;
    fileSystem.RemoveDirectoryA(&output);
    if (!ok) {
        fs::remove(outputPath, ec);
        std::fprintf(stderr, "zarnfxc: cannot write %s\n", argv[2]);
        for (const ConsoleCapture::Line& line : lines.Lines())
            std::fprintf(stderr, "  %s\n", line.text.c_str());
        return 1;
    }
    return 0;
}
