// TextureConvert beside the frame: what the conversion thread makes is what a conversion in the
// frame would have written, the frame writes it later in the order asked, and a conversion
// dropped or looked up early writes nothing half-made.
#include "HeldConversions.h"
#include "TextureScriptFixture.h"
#include "../joints/ScopedJoints.h"

#include "foundation/ThreadScratch.h"
#include "image/ImageFile.h"
#include "meta/MetaJoints.h"
#include "render/textures/TextureConvertQueue.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptManager.h"
#include "script/ScriptRun.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

namespace TCQ = TextureConvertQueue;

std::atomic<int> gTicksElsewhere{0};
std::thread::id gGameThread;
void CountTickElsewhere()
{
    if (std::this_thread::get_id() != gGameThread)
        ++gTicksElsewhere;
}

class TextureConvertQueueTest : public TextureScriptFixture {
protected:
    std::string Convert(const std::string& picture, const std::string& target = "")
    {
        return Run("TextureConvert('" + Host(picture) + "'" + (target.empty() ? "" : ", '" + target + "'") + ")");
    }
    size_t Lines(const std::string& fragment) const
    {
        size_t n = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            n += line.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    // A picture of the kind and size, its texels a pattern seeded by seed.
    void WritePicture(const std::string& name, image::FileKind kind, gfx::Format format, uint32_t width,
                      uint32_t height, uint32_t seed = 1)
    {
        image::Image picture;
        ASSERT_TRUE(picture.Allocate(format, width, height));
        for (size_t i = 0; i < picture.mPixels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            picture.mPixels[i] = uint8_t((i * 7) ^ (seed >> 27));
        }
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(image::WriteImage(kind, picture.View(), bytes, error)) << error;
        WriteHost(name, bytes);
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Host("Textures/" + name)); }
    // Hands over frame after frame until nothing is pending (a deadline names a stall).
    void HandOverUntilDone()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (TCQ::GetPendingCount() > 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the conversions stand still";
            TCQ::HandOver();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The file's width as read back.
    uint32_t WidthOf(const std::string& name)
    {
        ZarnTexture back;
        return Read(back, name) ? back.mWidth : 0;
    }
};

// Each kind of picture becomes, through the thread, the very file the frame's own conversion
// (the device's textures) writes: whether the thread stores and writes it beside the frame or a
// lookup finishes it.
TEST_F(TextureConvertQueueTest, TheThreadWritesWhatAConversionInTheFrameWrites)
{
    const struct {
        const char* name;
        image::FileKind kind;
        gfx::Format format;
        uint32_t width, height;
    } pictures[] = {
        {"rgb.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 37, 20},
        {"alpha.png", image::FileKind::kPng, gfx::Format::kA8R8G8B8, 64, 64},
        {"grey.png", image::FileKind::kPng, gfx::Format::kL8, 9, 30},
        {"photo.jpg", image::FileKind::kJpeg, gfx::Format::kX8R8G8B8, 50, 33},
        {"paint.bmp", image::FileKind::kBmp, gfx::Format::kX8R8G8B8, 16, 5},
        {"art.tga", image::FileKind::kTga, gfx::Format::kA8R8G8B8, 3, 3},
    };
    for (const bool beside : {true, false}) {
        for (const auto& p : pictures) {
            SCOPED_TRACE(std::string(p.name) + (beside ? ", stored beside the frame" : ", finished by a lookup"));
            WritePicture(p.name, p.kind, p.format, p.width, p.height);
            ZarnTexture inFrame;
            std::string why;
            ASSERT_TRUE(inFrame.ImportFromFile(Host(p.name).c_str(), true, true, false, &why)) << why;
            // TextureConvert's file carries the levels it made.
            inFrame.mbEmbedMipMaps = true;
            ASSERT_TRUE(Write(inFrame, std::string("frame-") + p.name + ".d3dtx"));
            ASSERT_EQ(Convert(p.name), "");
            if (beside)
                HandOverUntilDone();
            ASSERT_TRUE(TCQ::FinishAll(300.0));
            std::string written = p.name;
            written = written.substr(0, written.find('.')) + ".d3dtx";
            const std::vector<uint8_t> thread = Body(written), frame = Body(std::string("frame-") + p.name + ".d3dtx");
            ASSERT_FALSE(thread.empty());
            EXPECT_TRUE(thread == frame) << "the thread's file differs from the frame's";
            std::filesystem::remove(Host("Textures/" + written));
        }
    }
}

// The call writes nothing itself; the frame steps after it write the file with its one line, and
// a frame step never waits for the thread.
TEST_F(TextureConvertQueueTest, TheFileAndItsLineComeFromALaterFrame)
{
    WritePicture("big.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 512, 512);
    ASSERT_EQ(Convert("big.png"), "");
    EXPECT_FALSE(Exists("big.d3dtx"));
    EXPECT_EQ(Lines("Created"), 0u);
    EXPECT_EQ(TCQ::GetPendingCount(), 1u);
    HandOverUntilDone();
    EXPECT_EQ(WidthOf("big.d3dtx"), 512u);
    EXPECT_EQ(Lines("Created \"" + Host("Textures/big.d3dtx") + "\"."), 1u);
}

// Conversions into one name are written in the order asked: the last one's picture stays, each
// says its line, whether the frame writes them or a lookup finishes them first.
TEST_F(TextureConvertQueueTest, TwoConversionsIntoOneNameLeaveTheLastOnesPicture)
{
    WritePicture("small.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 8, 8);
    WritePicture("large.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 128, 64);
    for (const bool lookup : {false, true}) {
        SCOPED_TRACE(lookup ? "finished by a lookup" : "written by the frames");
        mConsole.Clear();
        ASSERT_EQ(Convert("large.png", "same.png"), "");
        ASSERT_EQ(Convert("small.png", "same.png"), "");
        ASSERT_EQ(Convert("large.png", "other.png"), "");
        if (lookup) {
            ASSERT_TRUE(TCQ::FinishFor(String("SAME.D3DTX"), 60.0));
            EXPECT_EQ(WidthOf("same.d3dtx"), 8u) << "the lookup found the file unfinished";
        }
        HandOverUntilDone();
        EXPECT_EQ(WidthOf("same.d3dtx"), 8u);
        EXPECT_EQ(WidthOf("other.d3dtx"), 128u);
        EXPECT_EQ(Lines("Created \"" + Host("Textures/same.d3dtx") + "\"."), 2u);
        std::filesystem::remove(Host("Textures/same.d3dtx"));
    }
}

// A lookup of one name finishes the conversions into it and leaves the others to the frames.
TEST_F(TextureConvertQueueTest, ALookupFinishesOnlyItsName)
{
    WritePicture("a.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 256, 256);
    WritePicture("b.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 16, 16);
    ASSERT_EQ(Convert("a.png"), "");
    ASSERT_EQ(Convert("b.png"), "");
    ASSERT_TRUE(TCQ::FinishFor(String("b.d3dtx"), 60.0));
    EXPECT_TRUE(Exists("b.d3dtx"));
    EXPECT_FALSE(Exists("a.d3dtx"));
    EXPECT_EQ(TCQ::GetPendingCount(), 1u);
    EXPECT_TRUE(TCQ::FinishFor(String("none.d3dtx"), 0.0));
}

// Dropped conversions (a removal of the player's files, a restart, the end) write nothing, ever,
// whether waiting, being made or made; one line says how many.
TEST_F(TextureConvertQueueTest, DroppedConversionsNeverWrite)
{
    WritePicture("p.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 256, 128);
    for (int made = 0; made < 3; ++made) {
        SCOPED_TRACE(made);
        mConsole.Clear();
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(Convert("p.png", "p" + std::to_string(i) + ".png"), "");
        // Let the thread get as far as this round wants: nothing, one, or its limit made.
        if (made > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(made == 1 ? 5 : 300));
        TCQ::Drop("the player's files were removed");
        EXPECT_EQ(Lines("6 conversions (the first into \"p0.d3dtx\") not yet written were dropped (the player's files "
                        "were removed)"),
                  1u);
        EXPECT_EQ(TCQ::GetPendingCount(), 0u);
        for (int frame = 0; frame < 20; ++frame) {
            TCQ::HandOver();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(TCQ::FinishAll(300.0));
        EXPECT_FALSE(std::filesystem::exists(Host("Textures"))) << "a dropped conversion wrote";
    }
    ASSERT_EQ(Convert("p.png"), "");
    HandOverUntilDone();
    EXPECT_TRUE(Exists("p.d3dtx")) << "the queue works on after a drop";
}

// However many pictures a script asks for at once, the thread keeps at most kMaxFinished made and
// unwritten; the frames then write them all.
TEST_F(TextureConvertQueueTest, MadeTexturesWaitingAreBounded)
{
    WritePicture("m.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 32, 32);
    ASSERT_EQ(Run("for i = 1, 40 do TextureConvert('" + Host("m.png") + "', 'm' .. i .. '.png') end"), "");
    EXPECT_EQ(TCQ::GetPendingCount(), 40u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (TCQ::GetFinishedCount() < TCQ::kMaxFinished)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(TCQ::GetFinishedCount(), TCQ::kMaxFinished);
    HandOverUntilDone();
    for (int i = 1; i <= 40; ++i)
        EXPECT_TRUE(Exists("m" + std::to_string(i) + ".d3dtx")) << i;
}

// The thread racing the frame: conversions asked, written, looked up and dropped at random while
// the thread makes others, some into one name, some of pictures that do not load.
TEST_F(TextureConvertQueueTest, TheFrameAndTheThreadRace)
{
    WritePicture("r1.png", image::FileKind::kPng, gfx::Format::kA8R8G8B8, 64, 48);
    WritePicture("r2.jpg", image::FileKind::kJpeg, gfx::Format::kX8R8G8B8, 40, 40);
    WriteHost("r3.png", {0x89, 'P', 'N', 'G'});
    const char* pictures[] = {"r1.png", "r2.jpg", "r3.png", "missing.png"};
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int step = 0; step < 300; ++step) {
        switch (next(8)) {
        case 0: TCQ::Drop("a test drops them"); break;
        case 1: ASSERT_TRUE(TCQ::FinishFor(String(("t" + std::to_string(next(4)) + ".d3dtx").c_str()), 60.0)); break;
        case 2: TCQ::HandOver(); break;
        default:
            ASSERT_EQ(Convert(pictures[next(4)], "t" + std::to_string(next(4)) + ".png"), "");
            break;
        }
    }
    ASSERT_TRUE(TCQ::FinishAll(300.0));
    EXPECT_EQ(TCQ::GetPendingCount(), 0u);
    for (int i = 0; i < 4; ++i) {
        const std::string name = "t" + std::to_string(i) + ".d3dtx";
        if (Exists(name)) {
            EXPECT_NE(WidthOf(name), 0u) << name << " is not a whole texture";
        }
    }
}

// A lookup of a name whose conversion waits behind another, which takes its time, is answered
// with what the folders hold (nothing yet) and one line, however often it is asked; the frame
// converts nothing, and the thread writes it next, before conversions asked earlier.
TEST_F(TextureConvertQueueTest, ALookupOfANameQueuedBehindAnotherLeavesItsConversionToTheThread)
{
    HeldConversions held;
    WritePicture("held.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 64, 64);
    WritePicture("quick.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 16, 16);
    WritePicture("later.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 8, 8);
    ASSERT_EQ(Convert("held.png"), "");
    ASSERT_EQ(Convert("later.png"), "");
    ASSERT_EQ(Convert("quick.png"), "");
    ASSERT_TRUE(held.WaitUntilHeld());
    for (int frame = 0; frame < 3; ++frame) {
        TCQ::FinishForLookup(String("Textures\\QUICK.d3dtx"));
        TCQ::HandOver();
    }
    EXPECT_FALSE(Exists("quick.d3dtx"));
    EXPECT_EQ(Lines("\"quick.d3dtx\" is still being converted beside the frame"), 1u);
    EXPECT_EQ(TCQ::GetPendingCount(), 3u);
    held.Release();
    // The lookup's conversion is the thread's next: written while the one asked before it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!Exists("quick.d3dtx")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the conversion stands still";
        TCQ::FinishForLookup(String("quick.d3dtx"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(Exists("later.d3dtx"));
    HandOverUntilDone();
    EXPECT_EQ(WidthOf("quick.d3dtx"), 16u);
    EXPECT_EQ(WidthOf("later.d3dtx"), 8u);
    const std::vector<std::thread::id> threads = held.Threads();
    ASSERT_EQ(threads.size(), 3u);
    for (const std::thread::id& thread : threads)
        EXPECT_NE(thread, std::this_thread::get_id()) << "the frame converted a picture";
}

// A conversion dropped while the thread makes it stops where it is: the thread lets its texture
// go and serves the next conversion; no other thread is started, nothing of it is kept. The end
// of the queue ends the thread the same way, without waiting out its deadline.
TEST_F(TextureConvertQueueTest, ADroppedConversionStopsAndTheThreadGoesOn)
{
    WritePicture("held.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 64, 64);
    WritePicture("next.png", image::FileKind::kPng, gfx::Format::kX8R8G8B8, 16, 16);
    const size_t before = TCQ::GetThreadCount();
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "the queue ends" : "dropped");
        mConsole.Clear();
        HeldConversions held;
        ASSERT_EQ(Convert("held.png"), "");
        ASSERT_TRUE(held.WaitUntilHeld());
        if (shutdown)
            TCQ::Shutdown("a test ends it", 600.0);
        else
            TCQ::Drop("a test drops it");
        EXPECT_EQ(Lines("1 conversion (the first into \"held.d3dtx\") not yet written were dropped"), 1u);
        ASSERT_TRUE(held.WaitUntilLeft());
        EXPECT_EQ(held.Stopped(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (TCQ::GetKeptCount() > 0)
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the dropped texture is kept";
        EXPECT_EQ(Lines("did not stop in time"), 0u);
        EXPECT_EQ(TCQ::GetThreadCount(), before + (shutdown ? 0u : 1u));
        ASSERT_EQ(Convert("next.png"), "");
        HandOverUntilDone();
        EXPECT_EQ(WidthOf("next.d3dtx"), 16u);
        EXPECT_EQ(TCQ::GetThreadCount(), before + 1u) << "another thread was started";
        EXPECT_FALSE(Exists("held.d3dtx"));
        const std::vector<std::thread::id> threads = held.Threads();
        ASSERT_EQ(threads.size(), 2u);
        if (!shutdown) {
            EXPECT_EQ(threads[0], threads[1]) << "the next conversion went to another thread";
        }
    }
}

// The thread makes each file's bytes beside the frame: nothing it runs calls up to the rooms above
// (a load's progress tick would reach the object cache and the game's loading call), and what the
// writer builds on first use is built by the frame's hand-over before the thread needs it, even
// when it was forgotten since.
TEST_F(TextureConvertQueueTest, TheThreadStoresWithNothingOfTheGameThreads)
{
    ScopedJoints<MetaJoints> joints;
    joints->LoadProgressTick = &CountTickElsewhere;
    gGameThread = std::this_thread::get_id();
    gTicksElsewhere = 0;
    WritePicture("s.png", image::FileKind::kPng, gfx::Format::kA8R8G8B8, 128, 64);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Meta::DeleteMemberPlan(*GetMetaClassDescription<ZarnTexture>());
        ASSERT_EQ(Convert("s.png", "s" + std::to_string(round) + ".png"), "");
        HandOverUntilDone();
        EXPECT_EQ(Lines("could not be stored"), 0u);
        EXPECT_EQ(WidthOf("s" + std::to_string(round) + ".d3dtx"), 128u);
    }
    EXPECT_EQ(gTicksElsewhere, 0) << "the thread called up to the rooms above";
}

} // namespace
