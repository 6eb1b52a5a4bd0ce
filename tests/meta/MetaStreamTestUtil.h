#pragma once
// Small builders for stream tests: files made byte by byte, a block encoder written from the
// format's rules, and a scratch folder mounted as the file system's only directory.

#include "meta/MetaStream.h"
#include "meta/Blowfish.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace streamtest {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutU64(Bytes& b, uint64_t v)
{
    PutU32(b, uint32_t(v));
    PutU32(b, uint32_t(v >> 32));
}
inline void PutString(Bytes& b, const std::string& s)
{
    PutU32(b, uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
inline uint32_t GetU32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline Bytes Pattern(size_t n, uint8_t seed = 7)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 131 + seed + (i >> 8));
    return v;
}

// Whole blocks: index multiple of cipherInterval enciphered, else not a multiple of
// invertInterval inverted, else plain; the final partial block plain.
inline Bytes EncodeBlocks(Bytes plain, int blockSize, int cipherInterval, int invertInterval)
{
    Blowfish bf;
    bf.InitDefaultKey();
    for (size_t index = 0; (index + 1) * size_t(blockSize) <= plain.size(); ++index) {
        uint8_t* block = plain.data() + index * size_t(blockSize);
        if (index % size_t(cipherInterval) == 0)
            bf.EncryptBuffer(block, uint32_t(blockSize));
        else if (index % size_t(invertInterval) != 0)
            for (int i = 0; i < blockSize; ++i)
                block[i] = uint8_t(~block[i]);
    }
    return plain;
}

inline FileMemory* MemoryFile(const Bytes& bytes)
{
    auto* file = new FileMemory();
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    return file;
}

// The file bytes of a write stream, closed into memory; empty when closing failed.
inline Bytes CloseIntoBytes(MetaStream& stream)
{
    FileMemory memory;
    if (!stream.CloseInto(memory))
        return Bytes();
    Bytes bytes(size_t(memory.GetSize()));
    memory.Seek(0, FileInterface::kSeekSet);
    memory.Read(bytes.data(), int(bytes.size()));
    return bytes;
}

// A read stream over bytes in memory.
inline bool OpenBytes(MetaStream& stream, const Bytes& bytes, int startOffset = 0)
{
    return stream.OpenRead(MemoryFile(bytes), String("test.bin"), startOffset);
}

inline Bytes ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh host folder mounted as "c:\save\" (chain and game-data special directory).
class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/zarn-meta-XXXXXX";
        mHost = mkdtemp(pattern);
        mDirectory = new DirectoryWin32(String("c:\\save\\"), String(mHost.c_str()));
        mFileSys.AddDirectory(mDirectory, false);
        mFileSys.SetSpecialDirectory(2, mDirectory);
    }
    ~ScratchFolder()
    {
        mFileSys.RemoveDirectoryA(mDirectory);
        delete mDirectory;
        std::error_code ec;
        std::filesystem::remove_all(mHost, ec);
    }
    std::string Host(const std::string& name) const { return mHost + "/" + name; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(mHost))
            names.push_back(e.path().filename().string());
        return names;
    }
    DirectoryWin32& Directory() { return *mDirectory; }
    FileSysBase& FileSys() { return mFileSys; }

private:
    std::string mHost;
    FileSysBase mFileSys;
    DirectoryWin32* mDirectory = nullptr;
};

} // namespace streamtest
