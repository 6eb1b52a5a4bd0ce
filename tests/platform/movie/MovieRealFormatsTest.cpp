// Movies from ffmpeg in the pixel formats beyond 8-bit planar YUV that cameras and editors write
// (10-bit in every codec, ProRes 4:2:2, PNG and RGB H.264), and movies held on their side as a
// phone records them: each shows its colours, upright, in the planes.
#include "MovieClips.h"
#include "foundation/RealTools.h"
#include "platform/os/TempFolder.h"

#include "movie/MovieDecodeThreads.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

using namespace movie;

// What a test reads back of a movie's first picture.
struct FirstPicture {
    std::unique_ptr<FailingSource> source;
    ManualClock clock;
    std::unique_ptr<Movie> m;
    PlaneMemory memory;
    FrameBuffers fb;
    int set = 0;

    int At(Plane plane, uint32_t x, uint32_t y) const
    {
        const PlaneBuffer& buffer = fb.sets[set][int(plane)];
        return buffer.data[int64_t(y) * buffer.pitch + x];
    }
};

// Opens the file and shows its first picture; false with the reason when it cannot.
::testing::AssertionResult ShowFirst(const std::string& path, FirstPicture* out)
{
    const std::string bytes = ReadAll(path);
    out->source = std::make_unique<FailingSource>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::string error;
    out->m = Movie::Open(*out->source, ManualClock::Read, &out->clock, &error);
    if (!out->m)
        return ::testing::AssertionFailure() << "not opened: " << error;
    out->fb = out->memory.Register(*out->m);
    if (out->m->Wait() || !out->m->DoFrame())
        return ::testing::AssertionFailure() << "not shown: " << out->m->LastError();
    FrameBuffers now;
    out->m->GetFrameBuffersInfo(&now);
    out->set = now.currentSet;
    return ::testing::AssertionSuccess();
}

// Every pixel of the plane within the tolerance of one value.
::testing::AssertionResult PlaneIs(const FirstPicture& p, Plane plane, int value, int tolerance)
{
    const PlaneSize& size = p.fb.planes[int(plane)];
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
            if (std::abs(p.At(plane, x, y) - value) > tolerance)
                return ::testing::AssertionFailure() << "plane " << int(plane) << " (" << x << "," << y << ") is "
                                                     << p.At(plane, x, y) << ", not " << value;
    return ::testing::AssertionSuccess();
}

// RGB (200, 60, 100) in studio-range YCbCr, the form the planes hold.
constexpr int kY = 107, kCb = 125, kCr = 187;

TEST(MovieRealFormats, EveryPixelFormatTheDecodersGiveShowsItsColours)
{
    const struct {
        const char* file;
        const char* options;
        int alpha;  // the alpha plane's value; -1: the movie has none
    } cases[] = {
        {"h264-10.mp4", "-c:v libx264 -pix_fmt yuv420p10le", -1},
        {"hevc-10.mp4", "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error", -1},
        {"vp9-10.webm", "-c:v libvpx-vp9 -pix_fmt yuv420p10le", -1},
        {"av1-10.mkv", "-c:v libaom-av1 -cpu-used 8 -pix_fmt yuv420p10le", -1},
        {"prores-422-10.mov", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", -1},
        {"png-rgb.mov", "-c:v png -pix_fmt rgb24", -1},
        {"png-rgba.mov", "-c:v png -pix_fmt rgba", 128},
        {"h264-rgb.mkv", "-c:v libx264rgb -pix_fmt bgr0", -1},
        {"ffv1-rgb-10.mkv", "-c:v ffv1 -pix_fmt gbrp10le", -1},
        {"h264-444-10.mkv", "-c:v libx264 -pix_fmt yuv444p10le", -1},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        // The colour source keeps alpha only when asked for a format with it.
        const char* colour = c.alpha >= 0 ? "0xC83C64@0.502:size=64x48:rate=25,format=rgba" : "0xC83C64:size=64x48:rate=25";
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=" + std::string(colour) +
                                       " -t 0.2 " + c.options + " " + path,
                                   path + ".log"));
        FirstPicture picture;
        ASSERT_TRUE(ShowFirst(path, &picture));
        EXPECT_EQ(picture.fb.width, 64u);
        EXPECT_EQ(picture.fb.height, 48u);
        const int tolerance = 3;
        EXPECT_TRUE(PlaneIs(picture, Plane::kY, kY, tolerance));
        EXPECT_TRUE(PlaneIs(picture, Plane::kCb, kCb, tolerance));
        EXPECT_TRUE(PlaneIs(picture, Plane::kCr, kCr, tolerance));
        EXPECT_EQ(picture.fb.hasAlpha, c.alpha >= 0);
        if (c.alpha >= 0) {
            EXPECT_TRUE(PlaneIs(picture, Plane::kA, c.alpha, 1));
        }
        EXPECT_EQ(picture.m->OpenNote(), "");
    }
}

// The file's display matrix set to a turn, as a phone writes it into the track's header; mirrored,
// the picture is mirrored left to right before it is turned (as a selfie camera's matrix says).
bool TurnTrack(const std::string& path, int clockwise, bool mirrored = false)
{
    std::string bytes = ReadAll(path);
    const size_t at = bytes.find("tkhd");
    if (at == std::string::npos || at + 80 > bytes.size() || bytes[at + 4] != 0)
        return false;
    const int32_t one = 0x10000;
    int32_t matrix[9] = {one, 0, 0, 0, one, 0, 0, 0, 0x40000000};
    if (clockwise == 90) {
        matrix[0] = 0, matrix[1] = one, matrix[3] = -one, matrix[4] = 0;
    } else if (clockwise == 180) {
        matrix[0] = -one, matrix[4] = -one;
    } else if (clockwise == 270) {
        matrix[0] = 0, matrix[1] = -one, matrix[3] = one, matrix[4] = 0;
    }
    if (mirrored)
        matrix[0] = -matrix[0], matrix[1] = -matrix[1];
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[at + 44 + size_t(i) * 4 + size_t(b)] = char(uint32_t(matrix[i]) >> (24 - 8 * b));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

TEST(MovieRealFormats, AMovieHeldOnItsSideShowsUpright)
{
    // A white picture with a red box in its top-left quarter; once mirrored and turned the box is
    // in the quarter named (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
    const struct {
        int turn;
        bool mirrored;
        int quarter;
    } turns[] = {{0, false, 0}, {90, false, 1}, {180, false, 3}, {270, false, 2},
                 {0, true, 1},  {90, true, 3},  {180, true, 2},  {270, true, 0}};
    const struct {
        const char* name;
        int width, height;
        const char* options;
    } movies[] = {
        {"phone.mp4", 64, 48, "-c:v libx264 -pix_fmt yuv420p"},
        {"odd.mov", 33, 17, "-c:v png -pix_fmt rgb24"},
        {"ten.mov", 66, 34, "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error"},
    };
    TempFolder folder;
    for (const auto& movie : movies)
        for (const auto& t : turns) {
            SCOPED_TRACE(std::string(movie.name) + " turned " + std::to_string(t.turn) + (t.mirrored ? " mirrored" : ""));
            const std::string path = folder / (std::to_string(t.turn) + (t.mirrored ? "m" : "") + movie.name);
            const std::string size = std::to_string(movie.width) + "x" + std::to_string(movie.height);
            ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=white:size=" + size +
                                           ":rate=25,format=rgb24,drawbox=x=0:y=0:w=" + std::to_string(movie.width / 2) +
                                           ":h=" + std::to_string(movie.height / 2) + ":color=red:t=fill -t 0.2 " +
                                           movie.options + " " + path,
                                       path + ".log"));
            ASSERT_TRUE(TurnTrack(path, t.turn, t.mirrored));
            FirstPicture picture;
            ASSERT_TRUE(ShowFirst(path, &picture));
            const bool sideways = t.turn == 90 || t.turn == 270;
            const uint32_t w = uint32_t(sideways ? movie.height : movie.width);
            const uint32_t h = uint32_t(sideways ? movie.width : movie.height);
            ASSERT_EQ(picture.fb.width, w);
            ASSERT_EQ(picture.fb.height, h);
            for (int quarter = 0; quarter < 4; ++quarter) {
                const uint32_t x = (quarter & 1) ? w * 3 / 4 : w / 4, y = (quarter & 2) ? h * 3 / 4 : h / 4;
                const bool red = quarter == t.quarter;
                EXPECT_NEAR(picture.At(Plane::kY, x, y), red ? 81 : 235, 6) << "quarter " << quarter;
                const PlaneSize chroma = picture.fb.planes[int(Plane::kCr)];
                const uint32_t cx = x * chroma.width / w, cy = y * chroma.height / h;
                EXPECT_NEAR(picture.At(Plane::kCr, cx, cy), red ? 240 : 128, 6) << "quarter " << quarter;
                EXPECT_NEAR(picture.At(Plane::kCb, cx, cy), red ? 90 : 128, 6) << "quarter " << quarter;
            }
        }
}

// An RGB colour in studio-range YCbCr by BT.601's matrix, the form the planes hold.
struct Ycc {
    int y, cb, cr;
};
Ycc Studio601(int r, int g, int b)
{
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    return {int(std::lround(16 + 219 * luma / 255)), int(std::lround(128 + 224 * (b - luma) / 1.772 / 255)),
            int(std::lround(128 + 224 * (r - luma) / 1.402 / 255))};
}

// Three bands (red, near white, near black) as each kind of file says them: in studio or full
// range, by BT.601's, BT.709's or BT.2020's matrix. Each shows the colours of its source.
TEST(MovieRealFormats, ColoursShowAsTheFileSaysWhateverItsRangeAndMatrix)
{
    const struct {
        const char* file;
        const char* scale;  // the conversion from RGB the file's pictures were made with
        const char* options;
    } cases[] = {
        {"bt601.mp4", "out_color_matrix=bt601:out_range=tv", "-c:v libx264 -pix_fmt yuv420p"},
        {"bt709.mp4", "out_color_matrix=bt709:out_range=tv", "-c:v libx264 -pix_fmt yuv420p -colorspace bt709"},
        {"bt2020.mkv", "out_color_matrix=bt2020:out_range=tv", "-c:v libx264 -pix_fmt yuv420p -colorspace bt2020nc"},
        {"full.mp4", "out_color_matrix=bt601:out_range=pc", "-c:v libx264 -pix_fmt yuv420p -color_range pc"},
        {"full-709.mkv", "out_color_matrix=bt709:out_range=pc",
         "-c:v libx264 -pix_fmt yuv420p -color_range pc -colorspace bt709"},
        {"full-10.mkv", "out_color_matrix=bt601:out_range=pc", "-c:v libx264 -pix_fmt yuv420p10le -color_range pc"},
        {"mjpeg.avi", "out_color_matrix=bt601:out_range=pc", "-c:v mjpeg -q:v 1 -pix_fmt yuvj420p"},
        {"bt709-10.mkv", "out_color_matrix=bt709:out_range=tv", "-c:v libx264 -pix_fmt yuv422p10le -colorspace bt709"},
        {"bt2020-10.mkv", "out_color_matrix=bt2020:out_range=tv",
         "-c:v libx265 -pix_fmt yuv420p10le -colorspace bt2020nc -x265-params log-level=error"},
    };
    const struct {
        int r, g, b;
    } bands[] = {{255, 0, 0}, {235, 235, 235}, {20, 20, 20}};
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=0xFF0000:size=96x32:rate=25 "
                                   "-vf format=rgb24,drawbox=x=32:y=0:w=32:h=32:color=0xEBEBEB:t=fill,"
                                   "drawbox=x=64:y=0:w=32:h=32:color=0x141414:t=fill,scale=" +
                                       std::string(c.scale) + " -t 0.2 " + c.options + " " + path,
                                   path + ".log"));
        FirstPicture picture;
        ASSERT_TRUE(ShowFirst(path, &picture));
        const PlaneSize chroma = picture.fb.planes[int(Plane::kCr)];
        for (int band = 0; band < 3; ++band) {
            const Ycc want = Studio601(bands[band].r, bands[band].g, bands[band].b);
            const uint32_t x = uint32_t(band * 32 + 16), y = 16;
            const uint32_t cx = x * chroma.width / picture.fb.width, cy = y * chroma.height / picture.fb.height;
            EXPECT_NEAR(picture.At(Plane::kY, x, y), want.y, 3) << "band " << band;
            EXPECT_NEAR(picture.At(Plane::kCb, cx, cy), want.cb, 4) << "band " << band;
            EXPECT_NEAR(picture.At(Plane::kCr, cx, cy), want.cr, 4) << "band " << band;
        }
    }
}

// Stripes two pixels wide in red and blue, kept losslessly in 4:4:4 and RGB: each stripe keeps its
// own colour in the planes instead of the two running together into purple.
TEST(MovieRealFormats, FullResolutionChromaKeepsEveryPixelsColour)
{
    const struct {
        const char* file;
        const char* options;
        bool alpha;
    } cases[] = {
        {"h264-444.mkv", "-c:v libx264 -qp 0 -pix_fmt yuv444p", false},
        {"h264-rgb.mkv", "-c:v libx264rgb -qp 0 -pix_fmt bgr0", false},
        {"png.mov", "-c:v png -pix_fmt rgb24", false},
        {"ffv1-gbrp.mkv", "-c:v ffv1 -pix_fmt gbrp", false},
        {"qtrle.mov", "-c:v qtrle -pix_fmt argb", true},
        {"prores-4444.mov", "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", true},
    };
    const Ycc red = Studio601(255, 0, 0), blue = Studio601(0, 0, 255);
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=black:size=32x16:rate=25 "
                                   "-vf format=rgb24,geq=r='if(lt(mod(X\\,4)\\,2)\\,255\\,0)':g=0:"
                                   "b='if(lt(mod(X\\,4)\\,2)\\,0\\,255)' -t 0.2 " +
                                       std::string(c.options) + " " + path,
                                   path + ".log"));
        FirstPicture picture;
        ASSERT_TRUE(ShowFirst(path, &picture));
        ASSERT_EQ(picture.fb.planes[int(Plane::kCr)].width, 32u);
        ASSERT_EQ(picture.fb.planes[int(Plane::kCb)].height, 16u);
        EXPECT_EQ(picture.fb.hasAlpha, c.alpha);
        for (uint32_t x = 0; x < 32; ++x) {
            const Ycc& want = x % 4 < 2 ? red : blue;
            EXPECT_NEAR(picture.At(Plane::kY, x, 8), want.y, 3) << "column " << x;
            EXPECT_NEAR(picture.At(Plane::kCb, x, 8), want.cb, 4) << "column " << x;
            EXPECT_NEAR(picture.At(Plane::kCr, x, 8), want.cr, 4) << "column " << x;
        }
    }
}

// WebM keeps a VP8 or VP9 movie's alpha beside each picture (as ffmpeg's libvpx encoder writes it):
// the movie shows it, half covering here, and its colours.
TEST(MovieRealFormats, WebmAlphaIsShown)
{
    const Ycc want = Studio601(200, 60, 100);
    for (const char* codec : {"libvpx", "libvpx-vp9"}) {
        SCOPED_TRACE(codec);
        TempFolder folder;
        const std::string path = folder / "alpha.webm";
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=0xC83C64@0.502:size=64x48:rate=25,"
                                   "format=rgba -t 0.2 -c:v " + std::string(codec) + " -auto-alt-ref 0 -b:v 2M -pix_fmt yuva420p " + path,
                                   path + ".log"));
        FirstPicture picture;
        ASSERT_TRUE(ShowFirst(path, &picture));
        EXPECT_TRUE(picture.fb.hasAlpha);
        EXPECT_TRUE(PlaneIs(picture, Plane::kA, 128, 4));
        EXPECT_TRUE(PlaneIs(picture, Plane::kY, want.y, 4));
        EXPECT_TRUE(PlaneIs(picture, Plane::kCr, want.cr, 5));
    }
}

// A movie cut without re-encoding (ffmpeg -ss ... -c copy) starts between key frames: its MP4 has
// an edit list that hides the pictures before the cut. It plays from the cut, whole, and is not
// called damaged.
TEST(MovieRealFormats, AMovieCutWithAnEditListPlaysFromTheCut)
{
    TempFolder folder;
    const std::string whole = folder / "whole.mp4", cut = folder / "cut.mp4";
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi "
                               "-i sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -g 12 -pix_fmt yuv420p "
                               "-c:a aac " + whole + " && ffmpeg -nostdin -hide_banner -y -ss 0.7 -i " + whole +
                                   " -c copy " + cut,
                               cut + ".log"));
    const std::string bytes = ReadAll(cut);
    FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ManualClock clock;
    std::string error;
    auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->OpenNote(), "");
    EXPECT_NEAR(double(m->FrameCount()), 1.3 * 25, 1.0);
    PlaneMemory memory;
    memory.Register(*m);
    for (uint32_t i = 0; i < m->FrameCount(); ++i) {
        ASSERT_TRUE(m->DoFrame()) << "frame " << i + 1 << ": " << m->LastError();
        m->NextFrame();
    }
}

// A big movie starts after reading its headers and its first pictures, not the whole file, in
// every form: an MP4's index says what each frame is; a movie of one rate is counted by it from the
// stretch at its end (a Matroska or WebM file's Cues say where its key frames fall; an Ogg file is
// sought by its stamps); the rest (a fragmented MP4, open groups, an AVI, a NUT file, MPEG streams,
// whose stamps may start again where clips were joined, streams without a container) are counted
// as they play. Each counts every
// frame by the time it has played to its end, and plays it again from its first.
// Holds the reading thread, once it has read to the end of a movie counted as it plays, until
// let go: the count comes as late after the pictures as the test likes. Let go at the latest when
// it goes, which is before the movie does.
class CountHold {
public:
    explicit CountHold(bool hold)
    {
        if (hold)
            SetCountGateForTest(&CountHold::Gate, this);
    }
    ~CountHold()
    {
        Release();
        SetCountGateForTest(nullptr, nullptr);
    }
    bool Released()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mbReleased;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mbReleased = true;
        mReleased.notify_all();
    }

private:
    static void Gate(void* self)
    {
        auto& hold = *static_cast<CountHold*>(self);
        std::unique_lock<std::mutex> lock(hold.mLock);
        // Minutes: only a hang is caught.
        hold.mReleased.wait_for(lock, std::chrono::minutes(5), [&] { return hold.mbReleased; });
    }

    std::mutex mLock;
    std::condition_variable mReleased;
    bool mbReleased = false;
};

TEST(MovieRealFormats, ABigMovieStartsAfterReadingWhatItsFirstPicturesNeed)
{
    constexpr const char* kH264 = "-c:v libx264 -preset ultrafast -qp 0 -g 25 -bf 2 -pix_fmt yuv420p -c:a aac";
    const struct {
        const char* file;
        const char* options;
        bool countedAhead;  // the count is known at the open
        uint32_t seconds = 30;
        uint32_t frames = 0;  // when not 25 a second
        // The count is handed over only once the last picture has been shown and the movie moved
        // on past it, as a busy machine may hand it.
        bool countLate = false;
    } cases[] = {
        {"index-last.mp4", kH264, true},
        {"index-first.mp4", "-c:v libx264 -preset ultrafast -qp 0 -g 25 -bf 2 -pix_fmt yuv420p -c:a aac -movflags +faststart", true},
        {"index-last.mov", kH264, true},
        {"fragments.mp4", "-c:v libx264 -preset ultrafast -qp 0 -g 25 -bf 2 -pix_fmt yuv420p -c:a aac -movflags frag_keyframe+empty_moov", false},
        {"b-frames.mkv", "-c:v libx264 -preset ultrafast -qp 1 -x264opts bframes=2:b-adapt=0 -g 25 -pix_fmt yuv420p -c:a aac", true},
        // Pictures stored after a key frame that show before it: its packet is not known from the Cues.
        {"open-groups.mkv", "-c:v mpeg4 -bf 2 -q:v 1 -g 25 -c:a aac", false},
        {"open-groups-hevc.mkv", "-c:v libx265 -x265-params lossless=1:keyint=25:log-level=error -c:a aac", false},
        {"open-groups-mpeg2.mkv", "-c:v mpeg2video -q:v 1 -g 25 -bf 2 -c:a mp2", false},
        {"open-groups-mpeg2.ts", "-c:v mpeg2video -q:v 1 -g 25 -bf 2 -c:a mp2", false},
        {"vp8.webm", "-c:v libvpx -deadline realtime -cpu-used 16 -qmin 0 -qmax 0 -b:v 20M -g 25 -c:a libvorbis", true},
        {"vp9.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -lossless 1 -g 25 -c:a libopus", true},
        // Their stamps may start again at a clip or link joined on, so they are counted as they play.
        {"theora.ogv", "-c:v libtheora -q:v 10 -g 25 -c:a libvorbis", false, 60},
        {"h264.ts", kH264, false, 60},
        {"mpeg2.mpg", "-c:v mpeg2video -q:v 1 -g 25 -bf 2 -c:a mp2", false},
        // Its timing holds an empty chunk as its second frame: the first picture stands for it.
        {"mpeg4.avi", "-c:v mpeg4 -q:v 1 -g 25 -c:a mp3", false, 30, 751},
        {"mjpeg.avi", "-c:v mjpeg -q:v 1 -c:a pcm_s16le", false},
        {"ffv1.nut", "-c:v ffv1 -g 25 -c:a pcm_s16le", false},
        {"h264.flv", "-c:v libx264 -preset ultrafast -qp 0 -g 25 -bf 2 -pix_fmt yuv420p -c:a aac", false},
        {"wmv2.wmv", "-c:v wmv2 -q:v 1 -g 25 -c:a wmav2", false},
        // Pictures alone, with no container to say how long they last.
        {"raw.y4m", "-pix_fmt yuv420p -an", true},
        {"raw.h264", "-c:v libx264 -preset ultrafast -qp 0 -g 25 -bf 2 -pix_fmt yuv420p -an", false},
        {"late.h264", "-c:v libx264 -preset ultrafast -qp 0 -g 25 -bf 2 -pix_fmt yuv420p -an", false, 30, 0, true},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        // Noise kept losslessly: every frame is large, the headers small beside them.
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i nullsrc=size=128x96:rate=25,"
                                   "geq=lum='random(1)*255':cb=128:cr=128 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                                   "-t " + std::to_string(c.seconds) + " " + c.options + " " + path,
                                   path + ".log"));
        const std::string bytes = ReadAll(path);
        ASSERT_GT(bytes.size(), size_t(8) << 20);
        FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ManualClock clock;
        std::string error;
        std::unique_ptr<Movie> m;
        CountHold hold(c.countLate);
        m = Movie::Open(source, ManualClock::Read, &clock, &error);
        ASSERT_TRUE(m) << error;
        const uint32_t frames = c.frames ? c.frames : c.seconds * 25;
        EXPECT_EQ(m->FrameCountSettled(), c.countedAhead);
        if (c.countedAhead) {
            EXPECT_EQ(m->FrameCount(), frames);
        }
        // The headers, the streams' probe (4 MB at most), the pictures and sound read ahead, and a
        // stretch at the end at most: however big the file.
        EXPECT_LT(source.mBytesRead, int64_t(6) << 20) << "of " << bytes.size();
        EXPECT_EQ(m->OpenNote(), "");
        PlaneMemory memory;
        memory.Register(*m);
        // Played to its end as the player plays it: the end is the frame shown that the count says
        // is the last. Counted as it plays, the count is never at the frame shown before then.
        uint32_t shown = 0;
        for (uint32_t i = 0; i < 2 * frames && !(m->CurrentFrame() == m->FrameCount() && shown > 0); ++i) {
            ASSERT_TRUE(m->DoFrame()) << "frame " << i + 1 << ": " << m->LastError();
            ASSERT_GE(m->CurrentFrame(), shown) << "frames in turn";
            shown = m->CurrentFrame();
            if (m->CurrentFrame() != m->FrameCount())
                m->NextFrame();
            if (c.countLate && shown == frames && !hold.Released()) {
                EXPECT_FALSE(m->FrameCountSettled()) << "the count is held";
                hold.Release();
            }
        }
        EXPECT_TRUE(m->FrameCountSettled());
        EXPECT_EQ(m->FrameCount(), frames);
        EXPECT_EQ(m->CurrentFrame(), frames);
        // The next pass starts at the first frame, once the clock has passed the end of the last
        // picture and of the sound.
        m->NextFrame();
        clock.now += int64_t(c.seconds + 1) * 1000000;
        // (Its sound, read two seconds ahead so far, is read to its end first; the bound is a hang's.)
        for (int wait = 0; wait < 60 && !m->WaitForDecoding(); ++wait) {
        }
        ASSERT_TRUE(m->DoFrame()) << m->LastError();
        EXPECT_EQ(m->CurrentFrame(), 1u);
    }
}

// A Matroska movie counted by its Cues that leaves frames out between its key frames (an encoder
// that drops repeated frames): the picture before the hole stands for the frames it leaves out, each
// picture shows at its own time, a skip past a key frame placed by the rate lands on a key frame
// the file holds, and the movie ends on its last frame.
TEST(MovieRealFormats, AMatroskaMovieMissingFramesShowsEachPictureAtItsTime)
{
    TempFolder folder;
    const std::string path = folder / "holes.webm";
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i \"nullsrc=size=128x96:rate=25,"
                               "geq=lum='16+mod(N\\,100)*2':cb='random(1)*255':cr=128,select='not(between(n\\,310\\,319))'\" "
                               "-t 30 -fps_mode passthrough -c:v libvpx -deadline realtime -cpu-used 16 -b:v 3M -g 25 " + path,
                               path + ".log"));
    const std::string bytes = ReadAll(path);
    FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ManualClock clock;
    std::string error;
    auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
    ASSERT_TRUE(m) << error;
    // The frames the rate counts to the last picture's, the ten left out among them.
    ASSERT_EQ(m->FrameCount(), 750u);
    PlaneMemory memory;
    memory.Register(*m);
    const auto luma = [&] {
        FrameBuffers now;
        m->GetFrameBuffersInfo(&now);
        return int(memory.memory[now.currentSet][int(Plane::kY)][0]);
    };
    // The picture of source frame n (0-based) shows 16 + 2 (n mod 100).
    const auto lumaOf = [](uint32_t n) { return 16 + int(n % 100) * 2; };
    const int64_t start = clock.now;
    // A game frame at each frame's time: wait, show what is due, move on.
    const auto playAt = [&](uint32_t slot) {
        clock.now = start + int64_t(slot - 1) * 40000;
        if (!m->Wait()) {
            if (!m->DoFrame())
                return false;
            m->NextFrame();
        }
        return true;
    };
    for (uint32_t slot = 1; slot <= 400; ++slot) {
        ASSERT_TRUE(playAt(slot)) << "frame " << slot << ": " << m->LastError();
        const uint32_t shown = slot > 310 && slot <= 320 ? 310 : slot;
        ASSERT_NEAR(luma(), lumaOf(shown - 1), 3) << "at frame " << slot;
    }
    // Behind by two hundred frames: the movie goes on from a key frame, each picture the frame it is.
    clock.now = start + 599 * 40000;
    ASSERT_TRUE(m->SkipToDueKey());
    uint32_t last = 0;
    for (uint32_t slot = 600; slot <= 750; ++slot) {
        ASSERT_TRUE(playAt(slot)) << "frame " << slot << ": " << m->LastError();
        if (m->CurrentFrame() != last) {
            last = m->CurrentFrame();
            ASSERT_NEAR(luma(), lumaOf(last - 1), 3) << "frame " << last << " at " << slot;
        }
    }
    EXPECT_EQ(m->CurrentFrame(), 750u);
    EXPECT_EQ(m->FrameCount(), 750u);
    EXPECT_FALSE(m->ReadError()) << m->LastError();
    EXPECT_GT(last, 600u) << "the skip moved on";
}

} // namespace

namespace {

struct StereoSink : movie::SoundSink {
    std::vector<int16_t> samples;
    int32_t channels = 0;
    int32_t rate = 0;
    void Write(const int16_t* data, uint32_t frames, int32_t channelCount, int32_t sampleRate) override
    {
        samples.insert(samples.end(), data, data + size_t(frames) * size_t(channelCount));
        channels = channelCount;
        rate = sampleRate;
    }
    int Peak(int side) const
    {
        int peak = 0;
        for (size_t i = size_t(side); i < samples.size(); i += 2)
            peak = std::max(peak, std::abs(int(samples[i])));
        return peak;
    }
};

// Sound of five, six and eight channels from ffmpeg with a tone in one of them: the sink gets
// stereo that holds it where a listener would place it, the centre (a film's dialogue) on both sides.
TEST(MovieRealFormats, SurroundSoundIsMixedDownWithEveryChannelButTheLowFrequencies)
{
    // ffmpeg's tone peaks at 4096; a channel mixed in at all is heard at a fifth of that at least.
    constexpr int kHeard = 4096 / 5, kSilent = 40;
    const struct {
        const char* file;
        const char* pan;
        const char* codec;
        bool left, right;
    } cases[] = {
        {"centre.mkv", "5.1|FC=c0", "ac3", true, true},
        {"front-right.mkv", "5.1|FR=c0", "ac3", false, true},
        {"surround-left.mp4", "5.1(side)|SL=c0", "aac", true, false},
        {"back-left.mkv", "5.1|BL=c0", "flac", true, false},
        {"low.mkv", "5.1|LFE=c0", "ac3", false, false},
        {"seven-back-right.mkv", "7.1|BR=c0", "flac", false, true},
        {"seven-centre.mov", "7.1|FC=c0", "pcm_s16le", true, true},
        {"five-centre.mkv", "5.0|FC=c0", "flac", true, true},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=gray:size=32x32:rate=25 -f lavfi "
                                   "-i sine=frequency=440:sample_rate=48000 -t 1 -af \"pan=" + std::string(c.pan) +
                                       "\" -c:v libx264 -pix_fmt yuv420p -c:a " + c.codec + " " + path,
                                   path + ".log"));
        const std::string bytes = ReadAll(path);
        FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ManualClock clock;
        std::string error;
        auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
        ASSERT_TRUE(m) << error;
        ASSERT_TRUE(m->HasSound());
        StereoSink sink;
        m->SetSoundSink(&sink);
        PlaneMemory memory;
        memory.Register(*m);
        for (uint32_t i = 0; i < m->FrameCount(); ++i) {
            ASSERT_TRUE(m->DoFrame()) << m->LastError();
            m->NextFrame();
        }
        EXPECT_EQ(sink.channels, 2);
        EXPECT_GE(sink.samples.size(), size_t(48000 * 2 * 9 / 10));
        const int left = sink.Peak(0), right = sink.Peak(1);
        EXPECT_TRUE(c.left ? left >= kHeard : left <= kSilent) << "left peaks at " << left;
        EXPECT_TRUE(c.right ? right >= kHeard : right <= kSilent) << "right peaks at " << right;
        if (c.left && c.right) {
            EXPECT_NEAR(left, right, 64) << "the centre sits between the sides";
        }
    }
}

// A second of pictures over a sound whose stamps leap an hour ahead after 1.5 s (a damaged stamp,
// two recordings joined): the sound after the last picture runs on only as one stretch, so the
// movie ends with that stretch, not an hour later over silence.
TEST(MovieRealFormats, ASoundThatLeapsFarPastTheLastPictureEndsThere)
{
    TempFolder folder;
    const std::string path = folder / "leap.mkv";
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=gray:size=32x32:rate=25:duration=1 "
                               "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                               "-af \"asetpts='PTS+gte(T\\,1.5)*3600/TB'\" -c:v libx264 -pix_fmt yuv420p -c:a flac " +
                                   path,
                               path + ".log"));
    const std::string bytes = ReadAll(path);
    FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ManualClock clock;
    const int64_t start = clock.now;
    std::string error;
    auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
    ASSERT_TRUE(m) << error;
    StereoSink sink;
    m->SetSoundSink(&sink);
    PlaneMemory memory;
    memory.Register(*m);
    for (uint32_t i = 0; i < m->FrameCount(); ++i) {
        ASSERT_TRUE(m->DoFrame()) << m->LastError();
        m->NextFrame();
    }
    clock.now = start + 1400000;
    EXPECT_TRUE(m->WaitForDecoding());
    EXPECT_TRUE(m->Wait()) << "the last picture stands while the sound plays";
    EXPECT_FALSE(m->Over());
    clock.now = start + 1600000;
    EXPECT_TRUE(m->WaitForDecoding());
    m->Wait();
    EXPECT_TRUE(m->Over()) << "the movie stands on past its sound";
    ASSERT_GT(sink.channels, 0);
    EXPECT_NEAR(double(sink.samples.size() / size_t(sink.channels)), 1.5 * 48000, 48000 * 0.1);
}

// A movie's sound at any rate the mixer plays reaches the sink at its own rate and pitch, every
// sample of it: a 1,000 Hz tone at 44.1, 96, 100 and 192 kHz.
TEST(MovieRealFormats, SoundAtEveryRateKeepsItsPitch)
{
    for (const int rate : {44100, 96000, 100000, 192000}) {
        SCOPED_TRACE(rate);
        TempFolder folder;
        const std::string path = folder / "tone.mkv";
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=gray:size=32x32:rate=25 -f lavfi "
                                   "-i sine=frequency=1000:sample_rate=" + std::to_string(rate) +
                                       " -t 2 -c:v libx264 -pix_fmt yuv420p -c:a flac -ac 2 " + path,
                                   path + ".log"));
        const std::string bytes = ReadAll(path);
        FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ManualClock clock;
        std::string error;
        auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
        ASSERT_TRUE(m) << error;
        StereoSink sink;
        m->SetSoundSink(&sink);
        PlaneMemory memory;
        memory.Register(*m);
        for (uint32_t i = 0; i < m->FrameCount(); ++i) {
            ASSERT_TRUE(m->DoFrame()) << m->LastError();
            m->NextFrame();
        }
        ASSERT_EQ(sink.channels, 2);
        EXPECT_EQ(sink.rate, rate);
        const size_t frames = sink.samples.size() / 2;
        EXPECT_NEAR(double(frames), 2.0 * rate, rate * 0.01);
        // Rising zero crossings of the left side over the whole track: its frequency.
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = 1; i < frames; ++i) {
            if (sink.samples[2 * (i - 1)] < 0 && sink.samples[2 * i] >= 0) {
                if (crossings++ == 0)
                    first = i;
                last = i;
            }
        }
        ASSERT_GT(crossings, 100);
        const double hz = double(crossings - 1) * rate / double(last - first);
        EXPECT_NEAR(hz, 1000.0, 0.5);
    }
}

} // namespace

namespace {

// Clips joined into one movie: MPEG-TS files put end to end (their packet counters start again
// at the join, which the demuxer marks as a break; their times going on or starting again) and
// WebM clips joined by ffmpeg's concat. Every picture of both plays in turn, rather than the file
// being called damaged; a second clip of another size is fitted whole into the first's, keeping
// its shape between black bars, as a player keeps its window.
TEST(MovieRealFormats, ClipsJoinedPlayOnFittedIntoTheFirstSize)
{
    TempFolder folder;
    // One second of a colour at the size, its stamps starting `offset` seconds on.
    const auto clip = [&](const std::string& name, const char* colour, const char* size, const char* codec,
                          const char* offset) {
        const std::string path = folder / name;
        return realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=" + std::string(colour) +
                                  ":size=" + size + ":rate=25 -t 1 -pix_fmt yuv420p " + codec +
                                  " -output_ts_offset " + offset + " " + path,
                              path + ".log");
    };
    const auto join = [&](const char* first, const char* second, const char* name) {
        return realtools::Run("cat " + (folder / first) + " " + (folder / second) + " > " + (folder / name));
    };
    const auto concat = [&](const char* first, const char* second, const char* name) {
        {
            std::ofstream list(folder / "list.txt");
            list << "file '" << (folder / first) << "'\nfile '" << (folder / second) << "'\n";
        }
        const std::string path = folder / name;
        return realtools::Run("ffmpeg -nostdin -hide_banner -y -f concat -safe 0 -i " + (folder / "list.txt") +
                                  " -c copy " + path,
                              path + ".log");
    };
    const char* h264 = "-c:v libx264 -f mpegts";
    const char* vp8 = "-c:v libvpx -deadline realtime";
    ASSERT_TRUE(clip("a.ts", "gray", "128x96", h264, "0"));
    ASSERT_TRUE(clip("b.ts", "white", "128x96", h264, "1.08"));  // its stamps go on from the first's
    ASSERT_TRUE(clip("larger.part.ts", "white", "160x120", h264, "1.08"));
    ASSERT_TRUE(clip("again.part.ts", "white", "160x120", h264, "0"));
    ASSERT_TRUE(clip("taller.part.ts", "white", "64x96", h264, "1.08"));
    ASSERT_TRUE(clip("wider.part.ts", "white", "256x96", h264, "1.08"));
    ASSERT_TRUE(clip("a.webm", "gray", "128x96", vp8, "0"));
    ASSERT_TRUE(clip("larger.part.webm", "white", "160x120", vp8, "0"));
    ASSERT_TRUE(clip("taller.part.webm", "white", "64x96", vp8, "0"));
    ASSERT_TRUE(join("a.ts", "b.ts", "same.ts"));
    ASSERT_TRUE(join("a.ts", "larger.part.ts", "larger.ts"));
    ASSERT_TRUE(join("a.ts", "again.part.ts", "restarted.ts"));
    ASSERT_TRUE(join("a.ts", "taller.part.ts", "taller.ts"));
    ASSERT_TRUE(join("a.ts", "wider.part.ts", "wider.ts"));
    ASSERT_TRUE(concat("a.webm", "larger.part.webm", "larger.webm"));
    ASSERT_TRUE(concat("a.webm", "taller.part.webm", "taller.webm"));
    constexpr int kWhite = 235, kBlack = 16, kSlack = 4;
    const struct {
        const char* name;
        int barX, barY;  // a point of a black bar beside the fitted picture, or -1
    } cases[] = {
        {"same.ts", -1, -1},    {"larger.ts", -1, -1},  {"larger.webm", -1, -1}, {"restarted.ts", -1, -1},
        {"taller.ts", 10, 48},  {"taller.webm", 10, 48}, {"wider.ts", 64, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = ReadAll(folder / c.name);
        FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ManualClock clock;
        std::string error;
        auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->FrameCount(), 50u);
        EXPECT_EQ(m->OpenNote(), "");
        PlaneMemory memory;
        const FrameBuffers fb = memory.Register(*m);
        ASSERT_EQ(fb.width, 128u);
        ASSERT_EQ(fb.height, 96u);
        const int64_t start = clock.now;
        uint32_t shown = 0;
        for (int64_t at = 0; at < 3000000 && shown < 50; at += 10000) {
            clock.now = start + at;
            if (m->Wait())
                continue;
            ASSERT_TRUE(m->DoFrame()) << m->LastError();
            m->NextFrame();
            if (m->CurrentFrame() != shown) {
                ASSERT_EQ(m->CurrentFrame(), shown + 1) << "at " << at << " us";
                shown = m->CurrentFrame();
            }
            if (shown != 26)
                continue;
            FrameBuffers now;
            m->GetFrameBuffersInfo(&now);
            const PlaneBuffer& luma = fb.sets[now.currentSet][int(Plane::kY)];
            const auto y = [&](int x, int row) { return int(luma.data[int64_t(row) * luma.pitch + x]); };
            EXPECT_NEAR(y(64, 48), kWhite, kSlack) << "the second clip's middle";
            if (c.barX >= 0) {
                EXPECT_NEAR(y(c.barX, c.barY), kBlack, kSlack) << "a bar";
                EXPECT_NEAR(y(127 - c.barX, 95 - c.barY), kBlack, kSlack) << "the other bar";
            } else {
                EXPECT_NEAR(y(2, 2), kWhite, kSlack) << "a corner";
            }
        }
        EXPECT_EQ(shown, 50u);
        EXPECT_EQ(m->LastError(), "");
    }
}

} // namespace
