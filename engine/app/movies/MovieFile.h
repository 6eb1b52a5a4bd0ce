#pragma once
// A movie's bytes read through the engine's file system. Movie names come from game data, so only
// names that a folder of the file system holds are opened: never a host path.

#include "foundation/String.h"
#include "movie/MovieTypes.h"

#include <memory>

class FileInterface;

class MovieFile : public movie::MovieSource {
public:
    ~MovieFile() override;
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    // True when a directory of the file system holds the name; names that would leave its folders
    // (absolute, drive letters, "..") are refused.
    static bool CanLocate(const String& name);
    // Null when the name cannot be located or opened.
    static std::unique_ptr<MovieFile> Open(const String& name);

    int32_t Read(uint8_t* buffer, int32_t size) override;
    bool Seek(int64_t position) override;
    int64_t Size() const override { return mSize; }

private:
    explicit MovieFile(FileInterface* file);

    FileInterface* mpFile = nullptr;
    int64_t mSize = 0;
};
