#pragma once
// Sound files kept in memory for the audio tests, behind the audio layer's file callbacks.

#include "audio/AudioTypes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class MemoryFiles {
public:
    MemoryFiles() { Files().clear(); }
    ~MemoryFiles() { Files().clear(); }

    void Add(const std::string& name, std::vector<uint8_t> bytes) { Files()[name] = std::move(bytes); }

    // Reads deliver at most this many bytes at a time, to show short reads.
    static size_t& MaxRead()
    {
        static size_t max = ~size_t(0);
        return max;
    }

    static audio::FileCallbacks Callbacks()
    {
        audio::FileCallbacks callbacks;
        callbacks.open = Open;
        callbacks.close = Close;
        callbacks.read = Read;
        callbacks.seek = Seek;
        return callbacks;
    }

    // The bytes all reads have delivered since the count was last cleared.
    static size_t& BytesRead()
    {
        static size_t bytes = 0;
        return bytes;
    }

    // The seeks all files have had since the count was last cleared.
    static size_t& Seeks()
    {
        static size_t seeks = 0;
        return seeks;
    }

    // How many files are open now.
    static int& OpenCount()
    {
        static int count = 0;
        return count;
    }

private:
    struct Handle {
        const std::vector<uint8_t>* bytes;
        size_t position;
    };

    static std::map<std::string, std::vector<uint8_t>>& Files()
    {
        static std::map<std::string, std::vector<uint8_t>> files;
        return files;
    }

    static audio::Result Open(const char* name, uint32_t* size, void** handle, void*)
    {
        auto it = Files().find(name);
        if (it == Files().end())
            return audio::Result::kErrFileNotFound;
        *size = uint32_t(it->second.size());
        *handle = new Handle{&it->second, 0};
        ++OpenCount();
        return audio::Result::kOk;
    }

    static audio::Result Close(void* handle)
    {
        delete static_cast<Handle*>(handle);
        --OpenCount();
        return audio::Result::kOk;
    }

    static audio::Result Read(void* handle, void* buffer, uint32_t size, uint32_t* read)
    {
        Handle& h = *static_cast<Handle*>(handle);
        size_t n = std::min<size_t>(size, h.bytes->size() - h.position);
        n = std::min(n, MaxRead());
        std::memcpy(buffer, h.bytes->data() + h.position, n);
        h.position += n;
        BytesRead() += n;
        *read = uint32_t(n);
        return n == size ? audio::Result::kOk : audio::Result::kErrFileEof;
    }

    static audio::Result Seek(void* handle, uint32_t position)
    {
        Handle& h = *static_cast<Handle*>(handle);
        if (position > h.bytes->size())
            return audio::Result::kErrFileBad;
        h.position = position;
        ++Seeks();
        return audio::Result::kOk;
    }
};
