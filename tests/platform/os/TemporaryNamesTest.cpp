// A name of the form the engine's temporaries take is made only fresh, by the engine's own
// temporary makers: every other writer refuses it, so the sweep at the next start removes nothing
// but what the engine left.
#include "TempFolder.h"

#include "os/AtomicFile.h"
#include "os/File.h"
#include "os/FileOps.h"
#include "os/HeldFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

using os::OsError;

namespace {

const char* const kTemporaryForm = ".notes.0123456789abcdef01234567.tmp";

}  // namespace

TEST(TemporaryNames, NoWriterButTheTemporaryMakersTakesTheTemporariesForm)
{
    const struct {
        const char* writer;
        std::function<OsError(const TempFolder&, const std::string& path)> write;
    } writers[] = {
        {"a rewrite", [](const TempFolder&, const std::string& path) { return os::WriteFileAtomically(path, "x", 1); }},
        {"an open to write", [](const TempFolder&, const std::string& path) {
             os::File file;
             return file.Open(path, os::FileMode::CreateTruncate);
         }},
        {"an open to append", [](const TempFolder&, const std::string& path) {
             os::File file;
             return file.Open(path, os::FileMode::OpenAlwaysAtEnd);
         }},
        {"an open of the descriptor", [](const TempFolder&, const std::string& path) {
             int fd = -1;
             const OsError error = os::OpenFileForWriting(path, O_RDWR | O_CREAT | O_APPEND, fd);
             if (fd >= 0)
                 close(fd);
             return error;
         }},
        {"a copy", [](const TempFolder& root, const std::string& path) {
             return os::CopyFile(root.Write("source.txt", "x"), path, true);
         }},
        {"a rename", [](const TempFolder& root, const std::string& path) {
             return os::RenameFile(root.Write("source.txt", "x"), path, true);
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        TempFolder root;
        ASSERT_EQ(os::HoldFolder(root.Path()), OsError::Ok);
        const std::string path = root / kTemporaryForm;
        EXPECT_EQ(w.write(root, path), OsError::TemporaryName);
        EXPECT_FALSE(std::filesystem::exists(path));
        // One there already (an earlier version's, another program's) is not written either.
        root.Write(kTemporaryForm, "theirs");
        EXPECT_EQ(w.write(root, path), OsError::TemporaryName);
        EXPECT_EQ(ReadAll(path), "theirs");
        os::ReleaseFolder(root.Path());
    }
    // The makers of temporaries make them fresh, and a file of any other name is written as before.
    TempFolder root;
    os::File fresh;
    EXPECT_EQ(fresh.Open(root / kTemporaryForm, os::FileMode::CreateNew), OsError::Ok);
    os::File again;
    EXPECT_EQ(again.Open(root / kTemporaryForm, os::FileMode::CreateNew), OsError::AlreadyExists);
    EXPECT_EQ(os::WriteFileAtomically(root / "notes.0123456789abcdef01234567.tmp", "x", 1), OsError::Ok);
    EXPECT_EQ(os::WriteFileAtomically(root / ".notes.tmp", "x", 1), OsError::Ok);
}
