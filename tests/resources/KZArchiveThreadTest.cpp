// Archives read off the game thread, the way the sound thread reads them: opening files by names
// long enough to need String buffers while the game thread builds and frees Strings, and an
// archive destroyed while other threads still read its files. Meant for the asan preset.
#include "ArchiveTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/StringHeap.h"
#include "meta/FileSysBase.h"
#include "meta/KZArchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace archive_test;

namespace {

constexpr int kReaders = 4;

// 34 characters: longer than a String holds in place.
std::string LongName(int reader)
{
    std::string name(30, char('a' + reader));
    name += ".txt";
    return name;
}

TEST(KZArchiveThreads, ReadersOffTheGameThreadSurviveStringWorkAndADestroyedArchive)
{
    TempFolder folder;
    ConsoleCapture console;
    std::vector<SourceFile> files;
    for (int t = 0; t < kReaders; ++t)
        files.push_back({LongName(t), TextBytes(12000, uint32_t(t + 1))});
    BuildOptions options;
    options.dataMode = KZArchive::kDataModeChunked;
    options.chunkSizeKB = 1;
    options.enciphered = true;
    ASSERT_TRUE(BuildFromMemory(folder.Path("kept.kzarch"), files, options));
    ASSERT_TRUE(BuildFromMemory(folder.Path("doomed.kzarch"), files, options));
    KZArchive kept;
    kept.Open(folder.Path("kept.kzarch"));
    auto* doomed = new KZArchive();
    doomed->Open(folder.Path("doomed.kzarch"));
    ASSERT_TRUE(kept.IsOpen() && doomed->IsOpen());

    std::atomic<int> opened{0};
    std::atomic<bool> destroyed{false};
    std::vector<int> failures(kReaders, 0);
    std::vector<int> shortReads(kReaders, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&, t] {
            const Bytes& expected = files[size_t(t)].bytes;
            FileInterface* doomedFile = doomed->OpenFile(String(LongName(t).c_str()), FileInterface::kModeRead);
            ++opened;
            if (doomedFile == nullptr) {
                ++failures[size_t(t)];
                return;
            }
            uint8_t buffer[333];
            int position = 0;
            int round = 0;
            for (;;) {
                // A file of the archive that stays, opened by its long name every round.
                if (round++ % 8 == 0) {
                    FileInterface* file = kept.OpenFile(String(LongName(t).c_str()), FileInterface::kModeRead);
                    if (file == nullptr || ReadRest(*file, 500 + t) != expected)
                        ++failures[size_t(t)];
                    if (file != nullptr)
                        kept.CloseAndDeleteFile(file);
                }
                const bool gone = destroyed.load();
                const int n = doomedFile->Read(buffer, int(sizeof buffer));
                if (n > 0) {
                    if (!std::equal(buffer, buffer + n, expected.begin() + position))
                        ++failures[size_t(t)];
                    position += n;
                    continue;
                }
                if (gone) {
                    // The archive went away under the file: the read ends short, for good.
                    shortReads[size_t(t)] += doomedFile->Read(buffer, 1) == 0 && doomedFile->GetSize() == 0;
                    break;
                }
                position = doomedFile->Seek(0, FileInterface::kSeekSet);
            }
            doomedFile->Close();
            delete doomedFile;
        });
    }

    // The game thread meanwhile builds and frees Strings of every size, and lets the archive go.
    while (opened.load() < kReaders)
        std::this_thread::yield();
    size_t total = 0;
    for (int i = 0; i < 20000; ++i) {
        String text("a name that needs a buffer of its own, number ");
        text += String::ConstructFromInt(i);
        total += text.ToLowerCopy().Length();
        if (i == 10000) {
            delete doomed;
            destroyed = true;
        }
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GT(total, 0u);
    EXPECT_EQ(failures, std::vector<int>(kReaders, 0));
    EXPECT_EQ(shortReads, std::vector<int>(kReaders, 1));
}

TEST(KZArchiveThreads, StringsLiveAndDieOnAnyThread)
{
    ASSERT_TRUE(StringHeap::IsPoolThread());
    std::vector<String> madeHere;
    for (int i = 0; i < 64; ++i)
        madeHere.push_back(String(LongName(i % 26).c_str()));
    ASSERT_TRUE(StringHeap::InRegion(madeHere[0].CStr()));
    std::vector<String> madeThere;
    std::thread worker([&] {
        EXPECT_FALSE(StringHeap::IsPoolThread());
        // Buffers made on the game thread die here and go back to its pool.
        madeHere.clear();
        for (int i = 0; i < 64; ++i)
            madeThere.push_back(String(LongName(i % 26).c_str()));
    });
    worker.join();
    // Buffers another thread made come from the engine heap and die here just as well.
    EXPECT_FALSE(StringHeap::InRegion(madeThere[0].CStr()));
    EXPECT_EQ(madeThere[63], LongName(63 % 26).c_str());
    madeThere.clear();
    // The game thread takes the returned blocks back on its next call and keeps going.
    std::vector<String> again;
    for (int i = 0; i < 64; ++i)
        again.push_back(String(LongName(i % 26).c_str()));
    EXPECT_TRUE(StringHeap::InRegion(again[0].CStr()));
}

} // namespace
