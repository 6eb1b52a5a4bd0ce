#pragma once
// A file on disk. Its name stays in the engine's form; the host path behind it is found by the
// platform layer (case-insensitive, separators mapped).

#include "meta/FileInterface.h"

#include "os/File.h"

#include <string>

class FileWin32 : public FileInterface {
public:
    FileWin32() = default;
    ~FileWin32() override;

    // Opens a name the engine built itself (engine or host form; drive letters are not host
    // names). Modes 1, 2 and 4 add the writable or readable flag. Failure writes console lines and
    // leaves the file closed.
    bool Open(const String& name, int mode, uint32_t flags) override;
    // The same with the host path already found; the file keeps name as its own.
    bool OpenHostPath(const String& name, const std::string& hostPath, int mode, uint32_t flags);
    bool Close() override;
    // The open file's descriptor with every byte written handed to the system; -1 on a failure.
    int FlushedDescriptor();
    int Seek(int offset, int origin) override;
    int Tell() override { return !mFile.IsOpen() ? 0 : mPosition <= INT32_MAX ? int(mPosition) : -1; }
    int GetSize() override;
    int64_t Seek64(int64_t offset, int origin) override;
    int64_t Tell64() override { return mFile.IsOpen() ? mPosition : 0; }
    int64_t GetSize64() override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    // Game-data files repeat a failed call after a media error that the file system recorded.
    bool RetryAfterError() override;

    // The host form of an engine file name: backslashes become slashes.
    static String HostName(const String& name);

    // While one lives on a thread, a failed open prints nothing: the caller names the file the
    // player knows (a stream's own file, not the temporary one it writes first).
    class QuietOpens {
    public:
        QuietOpens();
        ~QuietOpens();
        QuietOpens(const QuietOpens&) = delete;
        QuietOpens& operator=(const QuietOpens&) = delete;

    private:
        bool mbWasQuiet;
    };
    // Whether one lives on this thread: a reader that cannot make out a file it opened leaves
    // that unsaid too.
    static bool OpensAreQuiet();

private:
    // One line naming the file by its host path and the reason the system gave.
    void ReportOpenFailure(const std::string& hostPath, int mode);

    os::File mFile;
    int64_t mPosition = 0;
};
