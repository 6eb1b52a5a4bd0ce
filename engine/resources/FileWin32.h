#pragma once
// A file on disk. Names arrive in the engine's form (backslashes allowed) and are mapped to the
// host's separators here.

#include "resources/FileInterface.h"

#include <cstdio>

class FileWin32 : public FileInterface {
public:
    FileWin32() = default;
    ~FileWin32() override;

    // Modes: 1 create or truncate for writing, 2 read an existing file, 4 append (created when
    // missing, positioned at the end). Failure writes a console line and leaves the file closed.
    bool Open(const String& name, int mode, uint32_t flags) override;
    bool Close() override;
    int Seek(int offset, int origin) override;
    int Tell() override { return mpHandle ? mPosition : 0; }
    int GetSize() override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;

    // The host form of an engine file name: backslashes become slashes.
    static String HostName(const String& name);

private:
    std::FILE* mpHandle = nullptr;
    int mPosition = 0;
};
