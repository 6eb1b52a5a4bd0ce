// The cursor settings kept beside the device, and the lock the cursor texture holds on its cache
// entry.
#include "TextureFixture.h"

#include "resources/HandleBase.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "render/cursor/Cursor.h"
#include "foundation/Vector3.h"

#include <limits>

namespace {

namespace RD = RenderDevice;

// Checks the cursor settings the render device keeps, the sphere-map textures it makes, and where
// and when it draws the cursor's square. Each test has a fresh object cache, into which Cached
// loads textures from files it has just written, and the lock count on a cache entry shows whether
// the device still holds that texture. The device keeps its cursor texture between calls, so
// TearDown clears it while the cache still exists. Drawing is judged from what the recording
// driver noted.
class RenderDeviceCursor : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        mCache = new ObjCacheMgr();
    }
    void TearDown() override
    {
        // An empty handle makes the device give up its lock on the cache entry. This has to come
        // before the delete, or the device would be left holding an entry of a cache that is gone.
        RD::SetCursorTexture(Handle<ZarnTexture>());
        delete mCache;
        TextureFixture::TearDown();
    }
    // A cursor texture written to the game folder and loaded through the cache.
    Handle<ZarnTexture> Cached(const char* name)
    {
        ZarnTexture texture;
        MakeCounting(texture, name);
        // EXPECT and not ASSERT here: a fatal assertion returns without a value, which a function
        // returning a handle cannot do.
        EXPECT_TRUE(Write(texture, name));
        // Braces are needed: with round brackets the line would declare a function taking a String
        // called name.
        Handle<ZarnTexture> handle{String(name)};
        EXPECT_NE(handle.GetObject(), nullptr) << name;
        return handle;
    }
    // Only for handles that have a cache entry; an empty handle has a null info, which would be
    // dereferenced here.
    static int Locks(const Handle<ZarnTexture>& handle) { return handle.GetHandleObjectInfo()->GetLockCount(); }

    ObjCacheMgr* mCache = nullptr;
};

TEST_F(RenderDeviceCursor, SettingsStartAtTheirDefaultsAndKeepWhatIsSet)
{
    EXPECT_EQ(RD::GetCursorOffset(), Vector2(1, 1));
    EXPECT_EQ(RD::GetCursorSize(), 24.0f);
    EXPECT_EQ(RD::GetCursorColor(), Color(1, 1, 1, 1));
    EXPECT_EQ(RD::GetCursorTexture().GetHandleObjectInfo(), nullptr);

    RD::SetCursorOffset(-3, 7.5f);
    RD::SetCursorSize(32);
    RD::SetCursorColor(Color(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(RD::GetCursorOffset(), Vector2(-3, 7.5f));
    EXPECT_EQ(RD::GetCursorSize(), 32.0f);
    EXPECT_EQ(RD::GetCursorColor(), Color(0.5f, 0.25f, 0, 1));

    // Values that are not numbers would place and size the cursor nowhere.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The offset is refused as a pair: the 0 given for y is a good number, yet y must still read
    // 7.5 afterwards.
    RD::SetCursorOffset(nan, 0);
    RD::SetCursorSize(INFINITY);
    EXPECT_EQ(RD::GetCursorOffset(), Vector2(-3, 7.5f));
    EXPECT_EQ(RD::GetCursorSize(), 32.0f);
    EXPECT_TRUE(RenderLine("SetCursorSize: inf is not a number, the cursor is kept"));
}

TEST_F(RenderDeviceCursor, TheCursorTextureMovesTheLock)
{
    const Handle<ZarnTexture> arrow = Cached("arrow.d3dtx"), hand = Cached("hand.d3dtx");
    // Loading alone takes no lock, so the counts below are the cursor's own.
    ASSERT_EQ(Locks(arrow), 0);

    RD::SetCursorTexture(arrow);
    EXPECT_EQ(Locks(arrow), 1);
    EXPECT_TRUE(RD::GetCursorTexture() == arrow);
    // The same texture again: one unlock, one lock.
    RD::SetCursorTexture(arrow);
    EXPECT_EQ(Locks(arrow), 1);

    RD::SetCursorTexture(hand);
    EXPECT_EQ(Locks(arrow), 0);
    EXPECT_EQ(Locks(hand), 1);
    EXPECT_TRUE(RD::GetCursorTexture() == hand);

    // Shutdown lets the texture go before the cache is purged, and so does letting the device go.
    RD::ReleaseCursor();
    EXPECT_EQ(Locks(hand), 0);
    EXPECT_EQ(RD::GetCursorTexture().GetHandleObjectInfo(), nullptr);
    // Set again so that ReleaseDevice has a lock to drop; after ReleaseCursor the count is already
    // 0 and the check would prove nothing.
    RD::SetCursorTexture(hand);
    RD::ReleaseDevice();
    EXPECT_EQ(Locks(hand), 0);
    EXPECT_EQ(RD::GetCursorTexture().GetHandleObjectInfo(), nullptr);
}

// A texel's grey runs from 127 - contrast outside the disc up towards 127 + contrast at its
// centre. Contrast 40 gives 87 at the bottom and 166, one short of 167, at the top; contrast 0
// leaves a flat 127.
TEST_F(RenderDeviceCursor, SphereMapIsAShadedDiscWithinTheContrastsRange)
{
    struct Case {
        unsigned mContrast;
        int mLowest, mHighest;
    };
    // The four centre texels lie just off the exact centre, so the top is short of 127 + contrast.
    const Case cases[] = {{127, 0, 253}, {40, 87, 166}, {0, 127, 127}};
    for (const Case& c : cases) {
        // The texture belongs to the caller, who deletes it at the end of each round.
        ZarnTexture* sphere = RD::CreateSphereMapTexture(128, c.mContrast);
        ASSERT_NE(sphere, nullptr) << c.mContrast;
        EXPECT_EQ(sphere->mWidth, 128u);
        EXPECT_EQ(sphere->mHeight, 128u);
        EXPECT_EQ(sphere->mNumMipLevels, 1u);
        EXPECT_EQ(sphere->mD3DFormat, int32_t(gfx::Format::kX8R8G8B8));
        // Started at the opposite ends of a byte, so the first texel replaces both.
        int lowest = 255, highest = 0;
        for (uint32_t y = 0; y < 128; ++y) {
            for (uint32_t x = 0; x < 128; ++x) {
                const std::vector<uint8_t> t = Texel(*sphere, x, y);
                ASSERT_EQ(t.size(), 4u);
                // Grey means three equal colour bytes; the fourth, which X8R8G8B8 does not use, is
                // left at 0.
                EXPECT_TRUE(t[0] == t[1] && t[1] == t[2] && t[3] == 0) << x << ", " << y;
                lowest = std::min<int>(lowest, t[0]);
                highest = std::max<int>(highest, t[0]);
            }
        }
        EXPECT_EQ(lowest, c.mLowest) << c.mContrast;
        EXPECT_EQ(highest, c.mHighest) << c.mContrast;
        EXPECT_EQ(Texel(*sphere, 0, 0)[0], c.mLowest) << "outside the disc";
        EXPECT_EQ(Texel(*sphere, 63, 64)[0], c.mHighest) << "beside the centre";
        delete sphere;
    }
}

TEST_F(RenderDeviceCursor, SphereMapOfAFewTexelsWorkedByHand)
{
    // Size 3: the corners and sides lie on or beyond the rim, the centre is the top of the disc.
    ZarnTexture* sphere = RD::CreateSphereMapTexture(3, 100);
    ASSERT_NE(sphere, nullptr);
    // An odd size has a texel on the exact centre, so the top is reached in full: 127 + 100 = 227,
    // and 127 - 100 = 27 around it.
    const uint8_t expected[3][3] = {{27, 27, 27}, {27, 227, 27}, {27, 27, 27}};
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(Texel(*sphere, x, y), (std::vector<uint8_t>{expected[y][x], expected[y][x], expected[y][x], 0}))
                << x << ", " << y;
    delete sphere;

    EXPECT_EQ(RD::CreateSphereMapTexture(0, 10), nullptr);
    EXPECT_EQ(RD::CreateSphereMapTexture(-4, 10), nullptr);
    // Contrast 127 is the largest that fits a byte; 128 would put the bottom at 127 - 128 = -1.
    EXPECT_EQ(RD::CreateSphereMapTexture(8, 128), nullptr);
    EXPECT_TRUE(RenderLine("CreateSphereMapTexture: size 0 and contrast 10 make no sphere map"));
}

// The mouse counts y down from the top and the square's corner counts up from the bottom. For the
// mouse at 100, 50 the left is 100 + 2 = 102 and the bottom 480 - 50 - 32 - 3 = 395. Only the
// mouse is clamped, not the square: at -40, 900 it becomes 0, 480 and the bottom is -35, below the
// picture.
TEST_F(RenderDeviceCursor, TheSquareHangsBelowAndRightOfTheMouseClampedToThePicture)
{
    Vector2 screen;
    Vector3 at;
    EXPECT_FALSE(RD::GetCursorBillboard(10, 10, screen, at)) << "no game window";
    RD::SetClientSizeWithoutWindow(640, 480);
    RD::SetCursorSize(32);
    RD::SetCursorOffset(2, -3);
    const struct {
        int mX, mY;
        float mLeft, mBottom;
    } cases[] = {
        {100, 50, 102, 480 - 50 - 32 - 3},
        {0, 0, 2, 480 - 32 - 3},
        {-40, 900, 2, -32 - 3},        // outside: clamped to the client area
        {700, -5, 642, 480 - 32 - 3},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(RD::GetCursorBillboard(c.mX, c.mY, screen, at));
        EXPECT_EQ(screen, Vector2(640, 480));
        EXPECT_EQ(at, Vector3(c.mLeft, c.mBottom, 0)) << c.mX << ", " << c.mY;
    }
    // With the forced 16:9 picture the mouse is taken against the picture's corner and clamped
    // to it.
    RD::SetForce16by9(true);
    RD::Rect frame;
    RD::GetRenderRect(frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Ten right of the picture's corner gives 10 + 2 = 12; twenty above it clamps to the top edge,
    // so y adds nothing to the bottom. The screen size handed back is the picture's, not the
    // window's.
    ASSERT_TRUE(RD::GetCursorBillboard(frame.left + 10, frame.top - 20, screen, at));
    EXPECT_EQ(screen, Vector2(float(width), float(height)));
    EXPECT_EQ(at, Vector3(12, float(height - 32 - 3), 0));
    RD::SetForce16by9(false);
}

TEST_F(RenderDeviceCursor, UpdateDrawsOnlyWhileShownWithTheMouseInsideAndATexture)
{
    const Handle<ZarnTexture> arrow = Cached("arrow.d3dtx");
    RD::InitStaticResources();  // the billboard's quad
    // Static because the mouse joint below captures nothing: a lambda without captures can still
    // read a static local, and the test switches it between updates.
    static bool inside;
    inside = true;
    RD::SetClientSizeWithoutWindow(320, 240);
    mRenderJoints->GetMouseClientPos = [](int& x, int& y) {
        x = 5, y = 6;
        return inside;
    };
    // Counts the draws of one update alone, since the list is emptied first.
    const auto draws = [&] {
        mpDriver->ClearDraws();
        RD::UpdateCursor();
        return mpDriver->GetDraws().size();
    };
    RD::SetCursorTexture(arrow);
    Cursor::SetShown(false);
    EXPECT_EQ(draws(), 0u) << "hidden";
    Cursor::SetShown(true);
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(mpDriver->GetDraws()[0].mType, gfx::PrimitiveType::kTriangleFan);
    // The texture must be bound as well; a draw alone would not show that the cursor's picture is
    // used.
    EXPECT_NE(mpDriver->GetDraws()[0].mTextures[0], 0u);
    inside = false;
    EXPECT_EQ(draws(), 0u) << "mouse outside";
    inside = true;
    RD::SetCursorTexture(Handle<ZarnTexture>());
    EXPECT_EQ(draws(), 0u) << "no texture";
    // No such file was written, so the handle has a name but no object, unlike the empty handle
    // above.
    RD::SetCursorTexture(Handle<ZarnTexture>(String("missing.d3dtx")));
    EXPECT_EQ(draws(), 0u) << "a texture that does not load";
    // The shown flag is kept by Cursor and not by the device, so it is put back here.
    Cursor::SetShown(false);
}

} // namespace
