#pragma once
// Where the script loader finds script files. The engine reads them through the file system
// (FileSysScriptSource); a tool or a test may put another source in place with
// ScriptManager::SetScriptSource.

#include "foundation/String.h"

#include <cstdint>

class FileInterface;

// The largest script file the file system's source opens: what one read can take. A larger one
// fails to open, errno EFBIG.
constexpr uint32_t kMaxScriptBytes = 0x7FFFFFFFu;

class ScriptSource {
public:
    virtual ~ScriptSource() = default;

    // Opens the named file for reading and gives its size; null when no one holds the name.
    virtual void* Open(const String& name, uint32_t& size) = 0;
    // Why this thread's last Open gave nothing, as a reader says it (a link not followed, a
    // folder, a pipe, a file too large); empty when nothing stood at the name.
    virtual String GetOpenFailure();
    // Reads exactly size bytes from the start of an open file; false when they cannot be read.
    virtual bool Read(void* file, void* buffer, uint32_t size) = 0;
    // Why a Read of the still open file fell short.
    virtual String GetReadFailure(void* /*file*/) { return String("read failed"); }
    virtual void Close(void* file) = 0;
    virtual bool Exists(const String& name) = 0;
};

// Script files as the file system (FileSysBase) finds them; nothing when there is no file system.
class FileSysScriptSource : public ScriptSource {
public:
    void* Open(const String& name, uint32_t& size) override;
    String GetOpenFailure() override;
    bool Read(void* file, void* buffer, uint32_t size) override;
    // The damage the file found (its zip and why), which the loader's error then says in place of
    // the file.
    String GetReadFailure(void* file) override;
    void Close(void* file) override;
    bool Exists(const String& name) override;
};
