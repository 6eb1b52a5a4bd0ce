// Whole-window pictures and screenshots: the splash screens' order and pauses, the full-window
// quad and its letterbox band, the dim selection's clamping, and the screenshot files.
#include "TextureFixture.h"

#include "foundation/Vector3.h"
#include "image/ImageFile.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace RD = RenderDevice;
using namespace gfx;

namespace {

// Mirrors the byte layout of one recorded vertex: six 4-byte fields, 24 bytes without padding.
// Quad() copies raw driver bytes onto it, so a field added, moved or widened here would shift the
// values read after it.
struct QuadVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Adds to the texture fixture an object cache, a client area of fixed size without a window, and
// hooks that record pauses and the cursor instead of acting on the machine.
class RenderDeviceScreens : public TextureFixture {
protected:
    // The hooks below are lambdas without captures, so they find the running test through this
    // pointer. It has to be set before any of them can fire.
    static inline RenderDeviceScreens* spScreens = nullptr;

    void SetUp() override
    {
        TextureFixture::SetUp();
        mCache = new ObjCacheMgr();
        spScreens = this;
        // Pauses are noted, not waited for; otherwise the two splash pauses of 2500 ms alone would
        // hold the run up for five seconds.
        RD::SetSleepForTest([](uint32_t ms) { spScreens->mSleeps.push_back(ms); });
        mRenderJoints->ShowSystemCursor = [](bool show) { spScreens->mCursorShown = show; };
        // The quad corners, clamping limits and screenshot sizes expected below rest on this
        // 800x450 area, which is exactly 16:9.
        RD::SetClientSizeWithoutWindow(800, 450);
        // Drops what was drawn during set-up, so that draw 0 is the first one a test causes
        // itself.
        mpDriver->ClearDraws();
    }
    void TearDown() override
    {
        // The cache goes before the base fixture, the reverse of the order in SetUp.
        delete mCache;
        TextureFixture::TearDown();
    }

    // A failed ASSERT in here records a fatal failure but returns only from this helper; the
    // calling test runs on.
    void WriteTexture(const char* name)
    {
        ZarnTexture texture;
        MakeCounting(texture, name);
        ASSERT_TRUE(Write(texture, name));
    }
    // Finds the texture by resource name and gives the id of its device texture, to be compared
    // with what a draw had bound. The result is 0 when there is no object or it has no device
    // texture.
    uint32_t TextureId(const char* name)
    {
        Handle<ZarnTexture> handle{String(name)};
        ZarnTexture* texture = handle.GetObject();
        return texture && texture->GetD3DTexture() ? texture->GetD3DTexture()->GetId() : 0;
    }
    // Decodes the vertices of one recorded draw; at() throws if there was no such draw. The count
    // comes from the byte size, so 144 bytes give six vertices, and bytes short of a whole vertex
    // are dropped.
    std::vector<QuadVertex> Quad(size_t draw) const
    {
        const DrawRecord& record = mpDriver->GetDraws().at(draw);
        std::vector<QuadVertex> quad(record.mVertices.size() / sizeof(QuadVertex));
        std::memcpy(quad.data(), record.mVertices.data(), quad.size() * sizeof(QuadVertex));
        return quad;
    }

    ObjCacheMgr* mCache = nullptr;
    std::vector<uint32_t> mSleeps;
    // Starts as true, so a false can only come from the cursor hook.
    bool mCursorShown = true;
};

TEST_F(RenderDeviceScreens, SplashScreensShowInStringOrderAndSkipWhatDoesNotLoad)
{
    WriteTexture("kzg_splash2.d3dtx");
    WriteTexture("kzg_splash10.d3dtx");
    WriteHost("kzg_splash5.d3dtx", {1, 2, 3}); // damaged: skipped without a pause
    mpDriver->ClearCalls();

    RD::ShowSplashScreens();

    EXPECT_FALSE(mCursorShown);
    EXPECT_EQ(mSleeps, (std::vector<uint32_t>{2500, 2500}));
    EXPECT_EQ(CountCalls("Present"), 2u);
    ASSERT_EQ(mpDriver->GetDraws().size(), 2u);
    // Names compare as text, not by number: '1' sorts before '2', so splash10 is drawn ahead of
    // splash2.
    EXPECT_EQ(mpDriver->GetDraws()[0].mTextures[0], TextureId("kzg_splash10.d3dtx"));
    EXPECT_EQ(mpDriver->GetDraws()[1].mTextures[0], TextureId("kzg_splash2.d3dtx"));
    // Blended over the back buffer, never cleared first.
    EXPECT_EQ(CountCalls("Clear"), 0u);
    EXPECT_EQ(CountCalls("SetRenderState(AlphaBlendEnable, 1)"), 2u);
    const std::vector<QuadVertex> quad = Quad(0);
    // Two triangles without shared vertices. Vertex 2 is the corner at the full width and height,
    // and the opaque white colour leaves the texture's own colours unchanged when the two are
    // multiplied.
    ASSERT_EQ(quad.size(), 6u);
    EXPECT_EQ(quad[2].x, 800.0f);
    EXPECT_EQ(quad[2].y, 450.0f);
    EXPECT_EQ(quad[0].v, 1.0f);
    EXPECT_EQ(quad[0].colour, 0xFFFFFFFFu);
    EXPECT_FALSE(RD::IsInScene());
}

TEST_F(RenderDeviceScreens, WithoutSplashFilesNothingIsDrawnOrPresented)
{
    mpDriver->ClearCalls();
    RD::ShowSplashScreens();
    // The cursor is hidden even when there is no picture to show.
    EXPECT_FALSE(mCursorShown);
    EXPECT_TRUE(mSleeps.empty());
    EXPECT_EQ(CountCalls("BeginScene"), 0u);
    EXPECT_EQ(CountCalls("Present"), 0u);
}

// Sixteen by nine at a width of 1280 is 720 high, which leaves 1024 - 720 = 304 rows, 152 on each
// side. The band therefore runs from 152 to 872. An area of 800x450 already has the shape and
// loses nothing.
TEST_F(RenderDeviceScreens, TheLetterboxBandKeepsSixteenByNine)
{
    struct Case {
        bool windowed;
        bool letterbox;
        float width, height, bottom, top;
    } const cases[] = {
        {false, true, 1280, 1024, 152, 872}, // the back buffer's size in full screen
        {false, false, 1280, 1024, 0, 1024},
        {true, true, 800, 450, 0, 450}, // the client area when windowed
    };
    for (const Case& c : cases) {
        // Each case builds its device anew, since windowed mode and size are taken from the
        // preferences at creation. The client size is given again after the reset.
        RD::ResetState();
        RD::SetClientSizeWithoutWindow(800, 450);
        std::vector<RecordingAdapter> adapters{RecordingAdapter::Typical()};
        // Puts the full-screen size asked for below among the modes the adapter reports.
        adapters[0].mModes.push_back({1280, 1024, 60, Format::kX8R8G8B8});
        UseDriver(adapters);
        mPrefs.Set("Windowed", c.windowed);
        mPrefs.Set("Window Size", Vector2(800, 450));
        mPrefs.Set("Fullscreen Size", Vector2(1280, 1024));
        GameClock::SetForTest(3, 0.0f);
        ASSERT_TRUE(RD::CreateDevice(nullptr));
        float width = 0, height = 0, bottom = 0, top = 0;
        ASSERT_TRUE(RD::GetFullscreenTextureRect(c.letterbox, width, height, bottom, top));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(bottom, c.bottom);
        EXPECT_EQ(top, c.top);

        mpDriver->ClearDraws();
        ASSERT_TRUE(RD::BeginScene());
        // A null texture still yields a draw, so the geometry can be read without loading a
        // picture.
        RD::DrawFullscreenTexture(nullptr, c.letterbox);
        RD::EndScene();
        ASSERT_EQ(mpDriver->GetDraws().size(), 1u);
        const std::vector<QuadVertex> quad = Quad(0);
        // Vertices 0 and 1 carry the lower and upper edge of the band, and vertex 4 the right
        // edge.
        EXPECT_EQ(quad[0].y, c.bottom);
        EXPECT_EQ(quad[1].y, c.top);
        EXPECT_EQ(quad[4].x, c.width);
    }
}

TEST_F(RenderDeviceScreens, AFullWindowTextureNeedsAGameWindowAndFallsBackToTheDefault)
{
    // A size of -1 by -1 acts as having no game window: the rectangle is refused and the draw call
    // does nothing.
    RD::SetClientSizeWithoutWindow(-1, -1);
    float width, height, bottom, top;
    EXPECT_FALSE(RD::GetFullscreenTextureRect(false, width, height, bottom, top));
    RD::DrawFullscreenTexture(nullptr, false);
    EXPECT_TRUE(mpDriver->GetDraws().empty());

    RD::SetClientSizeWithoutWindow(800, 450);
    ZarnTexture fallback;
    MakeCounting(fallback, "fallback");
    RD::SetDefaultTexture(&fallback);
    RD::DrawFullscreenTexture(nullptr, false);
    ASSERT_EQ(mpDriver->GetDraws().size(), 1u);
    EXPECT_EQ(mpDriver->GetDraws()[0].mTextures[0], fallback.GetD3DTexture()->GetId());
    EXPECT_EQ(mpDriver->GetDraws()[0].mFvf, 0x142u);
    // The default is set by address and the texture is a local, so it is taken back before the
    // local ends.
    RD::SetDefaultTexture(nullptr);
}

TEST_F(RenderDeviceScreens, TheDimSelectionIsClampedToTheClientArea)
{
    struct Case {
        int x, y, height;
        float px, py;
    } const cases[] = {
        {-10, 20, 30, 0, 400},   // 450 - 20 - 30
        {900, -5, 30, 800, 420}, // past the right edge, above the top
        {100, 500, 10, 100, -10},
    };
    // x is held within 0 to 800. y is held within 0 to 450 and then turned to count from the
    // bottom, 450 - y - height. So y -5 becomes 0 and gives 450 - 0 - 30 = 420, while y 500
    // becomes 450 and gives 450 - 450 - 10 = -10: the result itself is not clamped.
    for (const Case& c : cases) {
        Vector2 screen;
        Vector3 position;
        RD::GetDimSelectionBillboard(c.x, c.y, c.height, screen, position);
        EXPECT_EQ(screen.x, 800.0f);
        EXPECT_EQ(screen.y, 450.0f);
        EXPECT_EQ(position.x, c.px) << c.x;
        EXPECT_EQ(position.y, c.py) << c.y;
    }
    // The forced 16:9 frame takes the render rectangle and the position as given.
    RD::SetForce16by9(true);
    Vector2 screen;
    Vector3 position;
    RD::GetDimSelectionBillboard(-10, 0, 10, screen, position);
    EXPECT_EQ(position.x, -10.0f);
    RD::SetForce16by9(false);

    WriteTexture("DimSelection.d3dtx");
    RD::DrawDimSelection(0, 0, 10, 10);
    ASSERT_NE(RD::GetBoundTexture(0), nullptr);
    EXPECT_EQ(RD::GetBoundTexture(0)->GetId(), TextureId("DimSelection.d3dtx"));
}

TEST_F(RenderDeviceScreens, AMissingDimSelectionTextureIsReportedOnceAndLoadsOnceItIsThere)
{
    ZarnTexture fallback;
    MakeCounting(fallback, "fallback");
    RD::SetDefaultTexture(&fallback);
    const auto reports = [this] {
        size_t n = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            n += line.text.find("Unable to open") != std::string::npos ? 1 : 0;
        return n;
    };
    // Each frame's sweep lets go of the failed entry, as the frame loop's does.
    for (int frame = 0; frame < 3; ++frame) {
        RD::DrawDimSelection(0, 0, 10, 10);
        ASSERT_NE(RD::GetBoundTexture(0), nullptr);
        EXPECT_EQ(RD::GetBoundTexture(0)->GetId(), fallback.GetD3DTexture()->GetId()) << frame;
        mCache->ManageMemoryAndSweep();
    }
    // Three failed loads give one line. The failure is still not final: the next draw after the
    // file appears binds the real texture.
    EXPECT_EQ(reports(), 1u);
    WriteTexture("DimSelection.d3dtx");
    RD::DrawDimSelection(0, 0, 10, 10);
    ASSERT_NE(RD::GetBoundTexture(0), nullptr);
    EXPECT_EQ(RD::GetBoundTexture(0)->GetId(), TextureId("DimSelection.d3dtx"));
    RD::SetDefaultTexture(nullptr);
}

// The extension selects the format and is matched by case, so "PNG" is refused although "png"
// works. A name without an extension gets ".bmp" added.
TEST_F(RenderDeviceScreens, AScreenShotIsWrittenInTheFormatOfItsExtension)
{
    struct Case {
        const char* name;
        const char* file; // null: nothing written
        image::FileKind kind;
    } const cases[] = {
        {"shot.png", "shot.png", image::FileKind::kPng},   {"shot.bmp", "shot.bmp", image::FileKind::kBmp},
        {"shot.tga", "shot.tga", image::FileKind::kTga},   {"shot.jpg", "shot.jpg", image::FileKind::kJpeg},
        {"shot.dds", "shot.dds", image::FileKind::kDds},   {"plain", "plain.bmp", image::FileKind::kBmp},
        {"shot.PNG", nullptr, image::FileKind::kUnknown},
    };
    RD::ClearTarget(false, Color(1, 0, 0, 1));
    for (const Case& c : cases) {
        const bool written = RD::TakeScreenShot(String(c.name));
        EXPECT_EQ(written, c.file != nullptr) << c.name;
        if (c.file == nullptr)
            continue;
        const std::vector<uint8_t> bytes = ReadHost(c.file);
        image::Image storage;
        image::ImageView view;
        image::ImageInfo info;
        std::string error;
        // The reader receives only bytes, not the name, so the kind it reports proves the content
        // and not just the extension.
        ASSERT_TRUE(image::ReadImage(bytes.data(), bytes.size(), storage, view, info, error)) << c.name << error;
        EXPECT_EQ(info.mKind, c.kind) << c.name;
        EXPECT_EQ(info.mWidth, 800u);
        EXPECT_EQ(info.mHeight, 450u);
    }
    EXPECT_EQ(RenderLines("ERROR: Unknown file type \"PNG.\""), 1u);
    EXPECT_FALSE(std::filesystem::exists(Host("shot.PNG")));
}

TEST_F(RenderDeviceScreens, APngScreenShotHoldsTheOpaqueBackBuffer)
{
    RD::ClearTarget(false, Color(0, 1, 0, 1));
    ASSERT_TRUE(RD::TakeScreenShot(String("green.png")));
    const std::vector<uint8_t> bytes = ReadHost("green.png");
    image::Image storage;
    image::ImageView view;
    image::ImageInfo info;
    std::string error;
    ASSERT_TRUE(image::ReadImage(bytes.data(), bytes.size(), storage, view, info, error)) << error;
    ASSERT_EQ(storage.mFormat, gfx::Format::kA8R8G8B8);
    // A8R8G8B8 keeps alpha in the highest byte of a 32-bit value, so in little-endian memory the
    // bytes run blue, green, red, alpha.
    const uint8_t* texel = storage.mPixels.data();
    EXPECT_EQ(texel[0], 0);   // blue
    EXPECT_EQ(texel[1], 255); // green
    EXPECT_EQ(texel[2], 0);   // red
    EXPECT_EQ(texel[3], 255); // alpha: the screen shows none, so the file is opaque
}

TEST_F(RenderDeviceScreens, AScreenShotNameOutsideTheFolderIsRefused)
{
    for (const char* name : {"../escape.png", "..\\escape.png", "/tmp/escape.png", "c:\\escape.png", "sub/x.png"}) {
        RD::SetScreenShotName(String(name));
        EXPECT_FALSE(RD::HasPendingScreenShot()) << name;
        EXPECT_FALSE(RD::TakeScreenShot(String(name))) << name;
    }
    // Five names, each refused twice: once when set as pending and once when taken directly.
    EXPECT_EQ(RenderLines("is not a bare file name"), 10u);
    EXPECT_FALSE(std::filesystem::exists(mHost + "/../escape.png"));
}

// A full path is accepted if its folder is exactly the registered user folder. The refused
// "x/x.png" case begins with the same characters as that folder, so a bare prefix comparison would
// wrongly let it through.
TEST_F(RenderDeviceScreens, AScreenShotNamedByTheUserDataFolderIsWrittenThere)
{
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/zarn-user-XXXXXX";
    const std::string userHost = mkdtemp(pattern);
    DirectoryWin32 user(String("c:\\user\\"), String(userHost.c_str()));
    mFileSys.AddDirectory(&user, false);
    mFileSys.SetSpecialDirectory(0, &user);
    const std::string name = userHost + "/kept.png";
    RD::SetScreenShotName(String(name.c_str()));
    EXPECT_TRUE(RD::HasPendingScreenShot());
    EXPECT_TRUE(RD::TakeScreenShot(String(name.c_str())));
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_FALSE(std::filesystem::exists(Host("kept.png")));
    // Only the folder itself: a folder below it, or beside it, is refused.
    for (const std::string& refused : {userHost + "/sub/x.png", userHost + "x/x.png", userHost + "/../x.png"})
        EXPECT_FALSE(RD::TakeScreenShot(String(refused.c_str()))) << refused;
    // The special directory is pointed back at the fixture's own before the local one is removed
    // and destroyed, so that no pointer to it stays behind.
    mFileSys.SetSpecialDirectory(0, mDirectory);
    mFileSys.RemoveDirectoryA(&user);
    // The error_code overload keeps a failed clean-up from throwing out of the test.
    std::error_code ec;
    std::filesystem::remove_all(userHost, ec);
}

TEST_F(RenderDeviceScreens, TheScreenShotFrameIsNotPresented)
{
    RD::SetScreenShotName(String("frame.bmp"));
    mpDriver->ClearCalls();
    // The pending name uses up this frame: the file is written, the name is cleared and the driver
    // sees no Present. The next call presents normally.
    RD::Present();
    EXPECT_EQ(CountCalls("Present"), 0u);
    EXPECT_TRUE(std::filesystem::exists(Host("frame.bmp")));
    EXPECT_FALSE(RD::HasPendingScreenShot());
    RD::Present();
    EXPECT_EQ(CountCalls("Present"), 1u);
}

TEST_F(RenderDeviceScreens, AFailedWriteSaysSoAndLeavesNoFile)
{
    // A folder in the file's place: the rename cannot land.
    std::filesystem::create_directory(Host("blocked.bmp"));
    // An empty folder could be deleted to make room for the file; one with content cannot be
    // removed by a plain remove.
    std::filesystem::create_directory(Host("blocked.bmp") + "/inside");
    EXPECT_FALSE(RD::TakeScreenShot(String("blocked.bmp")));
    EXPECT_EQ(RenderLines("could not be written"), 1u);
    // Counts names in the top folder that begin with "blocked", so a temporary named after the
    // target would raise it to 2. The iterator does not descend, so "inside" is not counted.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mHost))
        entries += entry.path().filename().string().rfind("blocked", 0) == 0 ? 1 : 0;
    EXPECT_EQ(entries, 1u); // the folder only, no temporary left behind
}

} // namespace
