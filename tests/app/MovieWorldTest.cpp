// Movies as the world makes them, played by movie players through the engine's file system: the
// demo's movie padded to 1.5 GB on disk and padded in a zip, a WebM whose first picture claims a
// size far beyond its own, a movie whose file is slow to read, one cut off after a frame and movies
// reached through symbolic links.
#include "HandMovieClock.h"
#include "MoviePlayerFixture.h"
#include "platform/movie/HeldPictures.h"
#include "platform/movie/MovieDamage.h"
#include "movie/MovieDemuxer.h"
#include "meta/FileMemory.h"
#include "meta/FileSys_Directory.h"
#include "resources/ZipTestUtil.h"
#include "foundation/RealTools.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// The demo's television clip: a second of six colours, and a tone.
std::vector<uint8_t> DemoClip()
{
    const movie::ClipFrame colours[] = {{235, 128, 128, 255}, {210, 16, 146, 255}, {170, 166, 16, 255},
                                        {145, 54, 34, 255},   {106, 202, 222, 255}, {81, 90, 240, 255}};
    movie::ClipSpec spec;
    spec.soundRate = 22050;
    for (int frame = 0; frame < 25; ++frame)
        spec.frames.push_back(colours[frame * 6 / 25]);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(movie::WriteClip(spec, &bytes, nullptr));
    return bytes;
}

std::string Joined(const ConsoleCapture& capture)
{
    std::string all;
    for (const ConsoleCapture::Line& line : capture.Lines())
        all += line.text + "\n";
    return all;
}

// What the process has read from files so far (the kernel's count).
int64_t BytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

class MovieWorldTest : public movietest::MoviePlayerTest {
protected:
    void SetUp() override { mClock.OpenMoviesOnIt(); }

    // Plays movies from ffmpeg cut in half, their names begun with the prefix.
    void CutMoviesSayWhereTheyAreDamaged(const std::string& prefix);

    // Plays the named movie to its end (or 100 frames), a frame time of 40 ms each: the last frame
    // shown.
    uint32_t PlayToTheEnd(const char* name)
    {
        MoviePlayer* player = MakePlayer(name);
        Set(*player, "Movie playing", true);
        Set(*player, "Movie name", String(name));
        Frames(MoviePlayer::kOpenDelay);
        uint32_t shown = 0;
        for (int frame = 0; frame < 100 && Playing(*player); ++frame) {
            Frames(1);
            mClock.now += 40000;
            if (player->mpMovie)
                shown = player->mpMovie->CurrentFrame();
        }
        EXPECT_FALSE(Playing(*player)) << name;
        return shown;
    }

    HandMovieClock mClock;  // the movie's clock, which the test moves
};

// The demo's movie with 1.5 GB of zeros after it, as a loose file: it plays its 25 frames without
// a line, reading a bounded part of its tail, not the tail again and again.
TEST_F(MovieWorldTest, TheDemoMoviePaddedTo15GbPlaysToItsEnd)
{
    const std::vector<uint8_t> clip = DemoClip();
    ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host("padded.nut"), clip));
    const uintmax_t padded = clip.size() + (uintmax_t(1536) << 20);
    std::filesystem::resize_file(mFolder.Host("padded.nut"), padded);  // a sparse tail of zeros
    const int64_t before = BytesReadByProcess();
    EXPECT_EQ(PlayToTheEnd("padded.nut"), 25u);
    const int64_t read = BytesReadByProcess() - before;
    EXPECT_LT(read, int64_t(128) << 20) << "bytes read of a file of " << padded;
    EXPECT_FALSE(mCapture.Contains("Movie \"padded.nut\"")) << "a line about the movie";
    EXPECT_FALSE(mCapture.Contains("Cannot open movie"));
}

// The same movie padded with 24 MB of random junk that deflates two to one, in a zip: the entry
// passes the zip's bounds, the movie plays its 25 frames (and such of the junk as reads as more
// of them), and the zip is read about once to check the entry and little more, where every
// backward seek used to inflate it again from its start.
TEST_F(MovieWorldTest, TheDemoMoviePaddedInAZipPlaysReadingTheZipAboutOnce)
{
    const std::vector<uint8_t> padded = moviedamage::Padded(DemoClip(), 24 << 20, 4);
    ASSERT_TRUE(ziptest::WriteZip(mFolder.Host("movies.zip"), {{"padded.nut", std::string(padded.begin(), padded.end()), true, ""}}));
    mFolder.Directory().ScanSubArchives();
    const int64_t zip = int64_t(std::filesystem::file_size(mFolder.Host("movies.zip")));
    const int64_t before = BytesReadByProcess();
    EXPECT_GE(PlayToTheEnd("padded.nut"), 25u);
    const int64_t read = BytesReadByProcess() - before;
    EXPECT_LT(read, 3 * zip) << "bytes read of a zip of " << zip;
    EXPECT_FALSE(mCapture.Contains("Zip entry"));
    EXPECT_FALSE(mCapture.Contains("Cannot open movie"));
    EXPECT_LE(mCapture.Count("Movie \"padded.nut\""), 1u);
}

// A 16x12 WebM whose first picture claims 16368x15859 (as one the movie harness found): the movie
// ends there with one line and "Movie playing" false, and stays ended; it neither starts again nor
// says it again, however many frames follow.
TEST_F(MovieWorldTest, APictureThatClaimsAnotherSizeEndsTheMovieWithOneLine)
{
    movie::ClipSpec spec;
    spec.width = 16;
    spec.height = 12;
    spec.codec = movie::ClipSpec::Codec::kVp8;
    spec.container = movie::ClipSpec::Container::kWebm;
    for (int i = 0; i < 10; ++i)
        spec.frames.push_back({uint8_t(40 + 20 * i), 128, 128, 255});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(movie::WriteClip(spec, &bytes, nullptr));
    ASSERT_TRUE(moviedamage::ClaimVp8FrameSize(bytes, 16368, 15859));
    ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host("claims.webm"), bytes));

    MoviePlayer* player = MakePlayer("claims.webm");
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("claims.webm"));
    Frames(MoviePlayer::kOpenDelay + 2);
    EXPECT_FALSE(Playing(*player));
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        mClock.now += 40000;
    }
    ASSERT_TRUE(player->mpMovie);
    EXPECT_EQ(player->mpMovie->CurrentFrame(), 0u) << "a picture was shown";
    EXPECT_EQ(mCapture.Count("Movie \"claims.webm\""), 1u);
    EXPECT_EQ(mCapture.Count("Movie \"claims.webm\" cannot be read"), 1u);
}

// A directory whose one movie reads only once the test lets it: a file on a slow disk or a zip
// entry being checked.
class HeldDirectory : public FileSys_Directory {
public:
    explicit HeldDirectory(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) { SetPath(String("c:\\held\\")); }

    void Release()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mbReleased = true;
        mReleased.notify_all();
    }
    bool WasAsked() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mbAsked;
    }

    FileInterface* OpenFile(const String& name, int mode) override
    {
        if (mode != FileInterface::kModeRead || !HasFile(name))
            return nullptr;
        auto* file = new HeldFile(*this);
        file->Write(mBytes.data(), int(mBytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
        return file;
    }
    bool HasFile(const String& name) override { return name.ToLowerCopy() == String("held.nut"); }
    bool DeleteFile(const String&) override { return false; }
    bool RenameFile(const String&, const String&) override { return false; }
    bool MakeCurrent() override { return false; }
    FileSys_Directory* CreateSubDirectory(const String&) override { return nullptr; }
    FileSys_Directory* FindDirectory(const String&) override { return nullptr; }
    bool CopyFile(const String&, const String&) override { return false; }
    String FindFirstPath(const String&) override { return String(); }
    String FindNextPath(const String&) override { return String(); }
    String FindFirstFile(const String&) override { return String(); }
    String FindNextFile(const String&) override { return String(); }
    int GetFileAccess(const String&) override { return 0; }
    bool SetFileAccess(const String&, int) override { return false; }

private:
    class HeldFile : public FileMemory {
    public:
        explicit HeldFile(HeldDirectory& owner) : mOwner(owner) {}
        int Read(void* buffer, int count) override
        {
            std::unique_lock<std::mutex> lock(mOwner.mLock);
            mOwner.mbAsked = true;
            mOwner.mReleased.wait(lock, [this] { return mOwner.mbReleased; });
            lock.unlock();
            return FileMemory::Read(buffer, count);
        }

    private:
        HeldDirectory& mOwner;
    };

    std::vector<uint8_t> mBytes;
    mutable std::mutex mLock;
    std::condition_variable mReleased;
    bool mbAsked = false;
    bool mbReleased = false;
};

// The frames after a movie starts opening go on while its file is read: the game's frames run,
// the movie plays nothing yet and "Movie playing" stays true; once the file reads, the movie opens
// and shows its first frame.
TEST_F(MovieWorldTest, AMovieOpensWhileTheFramesGoOn)
{
    HeldDirectory held(DemoClip());
    mFolder.FileSys().AddDirectory(&held, true);
    MoviePlayer* player = MakePlayer("held.nut");
    // However the test ends, the file reads and the movie closes before the directory goes.
    struct Closing {
        HeldDirectory& held;
        MoviePlayer& player;
        FileSysBase& fileSys;
        ~Closing()
        {
            held.Release();
            Set(player, "Movie name", String());
            CloseLetGoMovies(true);
            fileSys.RemoveDirectoryA(&held);
        }
    } closing{held, *player, mFolder.FileSys()};
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("held.nut"));
    // The frames here do not wait for the open, as the fixture's do.
    for (int i = 0; i <= MoviePlayer::kOpenDelay + 5; ++i) {
        MoviePlayer::UpdateAll();
        PropertySet::ProcessAllModified();
    }
    while (!held.WasAsked())
        std::this_thread::yield();
    EXPECT_TRUE(player->IsOpening());
    EXPECT_FALSE(player->IsOpen());
    EXPECT_TRUE(Playing(*player));
    held.Release();
    Frames(1);
    ASSERT_TRUE(player->IsOpen());
    EXPECT_EQ(player->mpMovie->CurrentFrame(), 1u);
    EXPECT_TRUE(Playing(*player));
}

// Movies from ffmpeg on a machine that cannot decode them in real time: the picture decoder is
// held and let go once every third frame, so it decodes a third as fast as the movie plays. Each
// frame shows the newest picture decoded that is due, late pictures give way to newer ones, and
// the decoder starts afresh at a key frame already due: the movie shows fewer pictures, in order,
// across its length, and ends at its true length on its last frame, never late. x265's default
// open groups among them, whose key frames a decoder that starts afresh shows without the
// pictures that lead them.
TEST_F(MovieWorldTest, AMovieTheMachineCannotKeepUpWithShowsFewerPicturesOverItsTrueLength)
{
    struct Case {
        const char* name;
        const char* codec;
    };
    const Case cases[] = {
        {"keys.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 15 -c:a libvorbis"},
        {"bframes.mp4", "-c:v libx264 -preset veryfast -bf 2 -g 30 -c:a aac"},
        {"opengop.mp4", "-c:v libx265 -x265-params log-level=none:keyint=30 -c:a aac"},
        {"onekey.webm", "-c:v libvpx -deadline realtime -cpu-used 8 -g 1000 -c:a libvorbis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Host(c.name);
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi "
                                   "-i sine=frequency=440:sample_rate=44100 -t 3 -pix_fmt yuv420p " +
                                       std::string(c.codec) + " " + path,
                                   path + ".log"));
        mClock = HandMovieClock();
        mCapture.Clear();
        // Free until the movie is open and has its first pictures.
        HeldPictures held(-1);
        MoviePlayer* player = MakePlayer(c.name);
        struct Closing {
            HeldPictures& held;
            MoviePlayer& player;
            ~Closing()
            {
                Set(player, "Movie name", String());
                held.Open();
                CloseLetGoMovies(true);
            }
        } closing{held, *player};
        Set(*player, "Movie playing", true);
        Set(*player, "Movie name", String(c.name));
        Frames(MoviePlayer::kOpenDelay);
        held.Hold();
        std::vector<uint32_t> shown;
        int frame = 0;
        int64_t endedAt = -1;
        for (; frame < 200 && Playing(*player); ++frame) {
            Frames(1);
            if (frame % 3 == 2)
                held.Allow();
            const uint32_t current = player->mpMovie ? player->mpMovie->CurrentFrame() : 0;
            if (current != 0 && (shown.empty() || current != shown.back()))
                shown.push_back(current);
            if (!Playing(*player))
                endedAt = mClock.now;
            mClock.now += 33333;
        }
        ASSERT_FALSE(Playing(*player));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), 90u) << "ended on its last frame";
        // The last frame is due at 2.967 s and ends at 3 s: the movie ends between the two.
        EXPECT_GE(endedAt, 2966000);
        EXPECT_LE(endedAt, 3034000) << "ended at its true length";
        EXPECT_LE(held.Passed(), 40) << "the decoder was held";
        EXPECT_LT(shown.size(), 60u) << "late pictures passed over";
        EXPECT_GE(shown.size(), 10u) << "pictures across its length, not its first and last";
        for (size_t i = 1; i < shown.size(); ++i) {
            EXPECT_LT(shown[i - 1], shown[i]);
        }
        EXPECT_EQ(mCapture.Count("cannot be read"), 0u);
        EXPECT_EQ(mCapture.Count("damaged"), 0u);
    }
}

// The picture decoder held for good after the movie's first picture: the game's frames go on
// (each would hang here if it waited for the decoder), the movie stays on its first picture, and
// it ends by its clock at its true length, with "Movie playing" false and no line.
TEST_F(MovieWorldTest, NoFrameWaitsForAHeldDecoder)
{
    ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host("held.nut"), DemoClip()));
    HeldPictures held(1);
    MoviePlayer* player = MakePlayer("held.nut");
    struct Closing {
        HeldPictures& held;
        MoviePlayer& player;
        ~Closing()
        {
            Set(player, "Movie name", String());
            held.Open();
            CloseLetGoMovies(true);
        }
    } closing{held, *player};
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("held.nut"));
    Frames(MoviePlayer::kOpenDelay);
    // A frame that waited for the decoder would wait for good; after a minute the decoder is let
    // go, and the test fails.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool waited = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!finished.wait_for(hold, std::chrono::minutes(5), [&] { return done; })) {
            waited = true;
            held.Open();
        }
    });
    int frames = 0;
    for (; frames < 100 && Playing(*player); ++frames) {
        Frames(1);
        mClock.now += 40000;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        finished.notify_all();
    }
    watchdog.join();
    EXPECT_FALSE(waited) << "a frame waited for the decoder";
    EXPECT_EQ(frames, 26) << "a second of frames, and the one that ends it";
    ASSERT_TRUE(player->mpMovie);
    EXPECT_EQ(player->mpMovie->CurrentFrame(), 25u);
    EXPECT_EQ(held.Passed(), 1);
    EXPECT_FALSE(Playing(*player));
    EXPECT_EQ(mCapture.Count("Movie \"held.nut\""), 0u) << Joined(mCapture);
}

// A movie from ffmpeg whose sound track's set-up header is damaged plays its pictures silent, and
// says so once, with the reason.
TEST_F(MovieWorldTest, AMovieWhoseSoundCannotBeDecodedSaysSoAndPlaysSilent)
{
    const std::string path = mFolder.Host("voice.webm");
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
                               "-i sine=frequency=440:sample_rate=44100 -t 1 -pix_fmt yuv420p -c:v libvpx "
                               "-c:a libvorbis " + path,
                               path + ".log"));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t setup = bytes.find("\x05vorbis");
    ASSERT_NE(setup, std::string::npos);
    for (size_t i = setup + 7; i < setup + 47 && i < bytes.size(); ++i)
        bytes[i] = char(0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    mCapture.Clear();
    EXPECT_EQ(PlayToTheEnd("voice.webm"), 25u);
    EXPECT_EQ(mCapture.Count("Movie \"voice.webm\": its sound track's set-up cannot be read: it plays silent"), 1u);
}

// Movies from ffmpeg cut off in the middle, in every container whose end ffmpeg marks: each plays
// the pictures it has and says once, in one line, after which frame the file is damaged, whether
// its demuxer finds the end cut short (Matroska, Ogg), its index names frames it does not hold
// (MP4, AVI) or a picture is cut in two (MP4 with B-pictures); nothing more is said of it. Then
// again with every file taken as too big to read before it plays, so that a file no index counts
// finds its damage only as it plays: the line comes then, still once.
TEST_F(MovieWorldTest, AMovieCutOffAfterAFrameSaysSoOnceAndPlaysToThere)
{
    for (const bool countedAsItPlays : {false, true}) {
        SCOPED_TRACE(countedAsItPlays ? "counted as it plays" : "counted at its open");
        movie::SetCountByRateFromBytesForTest(countedAsItPlays ? 0 : -1);
        struct Restore {
            ~Restore() { movie::SetCountByRateFromBytesForTest(-1); }
        } restore;
        CutMoviesSayWhereTheyAreDamaged(countedAsItPlays ? "late-" : "");
    }
}

void MovieWorldTest::CutMoviesSayWhereTheyAreDamaged(const std::string& prefix)
{
    const struct {
        const char* name;
        const char* codecs;
    } cases[] = {
        {"cut.webm", "-c:v libvpx -c:a libvorbis"},
        {"cut.mkv", "-c:v libx264 -c:a aac"},
        {"cut.ogv", "-c:v libtheora -c:a libvorbis"},
        {"cut.mp4", "-c:v mpeg4 -movflags +faststart"},
        {"cutb.mp4", "-c:v libx264 -bf 2 -c:a aac -movflags +faststart"},
        {"cut.avi", "-c:v mpeg4 -c:a pcm_s16le"},
    };
    for (const auto& c : cases) {
        const std::string name = prefix + c.name;
        SCOPED_TRACE(name);
        const std::string path = mFolder.Host(name);
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
                                   "-i sine=frequency=440:sample_rate=44100 -t 2 -pix_fmt yuv420p " +
                                       std::string(c.codecs) + " " + path,
                                   path + ".log"));
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
        mClock = HandMovieClock();
        mCapture.Clear();
        const uint32_t shown = PlayToTheEnd(name.c_str());
        const std::string said = "Movie \"" + name + "\": the file is damaged after frame ";
        ASSERT_EQ(mCapture.Count(said), 1u) << Joined(mCapture);
        std::string line;
        for (const ConsoleCapture::Line& text : mCapture.Lines()) {
            if (text.text.find(said) != std::string::npos)
                line = text.text;
        }
        const uint32_t frames = uint32_t(std::atoi(line.c_str() + line.find("after frame ") + 12));
        EXPECT_GT(frames, 10u);
        EXPECT_LT(frames, 40u);
        EXPECT_NE(line.find("; it plays to there"), std::string::npos) << line;
        EXPECT_EQ(shown, frames);
        EXPECT_EQ(mCapture.Count("ovie \"" + name + "\""), 1u) << Joined(mCapture);
    }
}

// An MP4 from ffmpeg keeps its index at its end: cut before it, the file cannot be opened, and the
// line says it was cut short and where, not that it is no movie.
TEST_F(MovieWorldTest, AnMp4CutBeforeItsIndexIsNamedACutFile)
{
    const std::string whole = mFolder.Host("whole.mp4");
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
                               "-i sine=frequency=440:sample_rate=44100 -t 2 -pix_fmt yuv420p -c:v libx264 -c:a aac " +
                                   whole,
                               whole + ".log"));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t index = bytes.find("moov");
    ASSERT_NE(index, std::string::npos);
    ASSERT_GT(index, bytes.size() / 2) << "ffmpeg put the index first";
    const struct {
        const char* name;
        size_t keep;
        const char* why;
    } cases[] = {
        {"half.mp4", bytes.size() / 2, "it ends inside its \"mdat\" box, before its index"},
        {"noindex.mp4", index - 4, "it has no index"},
        {"header.mp4", index, "it ends inside a box's header, before its index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(mFolder.Host(c.name), std::ios::binary) << bytes.substr(0, c.keep);
        mClock = HandMovieClock();
        mCapture.Clear();
        EXPECT_EQ(PlayToTheEnd(c.name), 0u);
        EXPECT_EQ(mCapture.Count("Cannot open movie \"" + std::string(c.name) + "\": the file is cut short (" + c.why +
                                 ")"),
                  1u)
            << Joined(mCapture);
        EXPECT_EQ(mCapture.Count("not a movie"), 0u);
    }
}

// AVIs from ffmpeg whose header counts a frame more than they hold (as it does with MP3 sound)
// play to their last frame with no word of damage.
TEST_F(MovieWorldTest, AnIntactAviFromFfmpegPlaysToItsEndWithoutALine)
{
    const struct {
        const char* name;
        int rate;
        int seconds;
    } cases[] = {{"a25.avi", 25, 2}, {"a24.avi", 24, 1}, {"a30.avi", 30, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Host(c.name);
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=160x120:rate=" +
                                       std::to_string(c.rate) +
                                       " -f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
                                       std::to_string(c.seconds) + " " + path,
                                   path + ".log"));
        mClock = HandMovieClock();
        mCapture.Clear();
        EXPECT_EQ(PlayToTheEnd(c.name), uint32_t(c.rate * c.seconds));
        EXPECT_EQ(mCapture.Count("ovie \"" + std::string(c.name) + "\""), 0u) << Joined(mCapture);
    }
}

// A movie from ffmpeg reached through a symbolic link: a link that stays inside the game's folder
// plays as its target does; one that leads out of it, or a folder of the game that does, is
// refused with one line that says why.
TEST_F(MovieWorldTest, AMovieThroughALinkPlaysInsideTheFolderAndIsRefusedWithItsReasonOutside)
{
    namespace fs = std::filesystem;
    const std::string path = mFolder.Host("real.webm");
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=160x120:rate=25 -t 1 "
                               "-pix_fmt yuv420p -c:v libvpx " + path,
                               path + ".log"));
    fs::create_symlink("real.webm", mFolder.Host("inside.webm"));
    const fs::path outside = fs::path(mFolder.Host("")).parent_path().string() + "-outside";
    fs::create_directories(outside);
    struct Removed {
        fs::path path;
        ~Removed()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removed{outside};
    fs::copy_file(path, outside / "away.webm");
    fs::create_symlink(outside / "away.webm", mFolder.Host("outside.webm"));

    mCapture.Clear();
    EXPECT_EQ(PlayToTheEnd("inside.webm"), 25u);
    EXPECT_EQ(mCapture.Count("ovie \"inside.webm\""), 0u) << Joined(mCapture);

    mCapture.Clear();
    EXPECT_EQ(PlayToTheEnd("outside.webm"), 0u);
    EXPECT_EQ(mCapture.Count("ovie \"outside.webm\""), 1u) << Joined(mCapture);
    EXPECT_EQ(mCapture.Count("Failed to set movie \"outside.webm\": it is reached through a link that leads out of the "
                             "game's folders."),
              1u)
        << Joined(mCapture);

    // A folder of the game that is a link out of it: not searched, and a movie in it is refused
    // for that reason, as a linked file is.
    fs::copy_file(path, outside / "beyond.webm");
    fs::create_directory_symlink(outside, mFolder.Host("linked"));
    mFolder.Directory().ScanSubFolders();
    mCapture.Clear();
    EXPECT_EQ(PlayToTheEnd("beyond.webm"), 0u);
    EXPECT_EQ(mCapture.Count("ovie \"beyond.webm\""), 1u) << Joined(mCapture);
    EXPECT_EQ(mCapture.Count("Failed to set movie \"beyond.webm\": it is reached through a link that leads out of the "
                             "game's folders."),
              1u)
        << Joined(mCapture);
}

// A movie let go of (its name cleared) while its file is still being read does not wait for the
// read: the frames go on at once, and the open is closed once the read has ended.
TEST_F(MovieWorldTest, AMovieLetGoOfWhileItOpensDoesNotHoldTheFrames)
{
    HeldDirectory held(DemoClip());
    mFolder.FileSys().AddDirectory(&held, true);
    struct Closing {
        HeldDirectory& held;
        FileSysBase& fileSys;
        ~Closing()
        {
            held.Release();
            CloseLetGoMovies(true);
            fileSys.RemoveDirectoryA(&held);
        }
    } closing{held, mFolder.FileSys()};
    MoviePlayer* player = MakePlayer("held.nut");
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("held.nut"));
    for (int i = 0; i <= MoviePlayer::kOpenDelay; ++i) {
        MoviePlayer::UpdateAll();
        PropertySet::ProcessAllModified();
    }
    while (!held.WasAsked())
        std::this_thread::yield();
    Set(*player, "Movie name", String());  // returns while the read is held
    EXPECT_FALSE(player->IsOpening());
    EXPECT_FALSE(player->IsOpen());
    MoviePlayer::UpdateAll();
    held.Release();
}

} // namespace
