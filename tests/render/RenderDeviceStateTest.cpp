/*
 * Checks the render-state calls on a recording driver in two ways: by the text of the calls that
 * reached it, and by the values read back from the device. The call log shows order and absence,
 * while reading back shows what holds after a mapping, a swap or a reset. Tests that need a device
 * start one with CreateStarted and clear the log before the step they measure. A new window size
 * only takes effect at the next Present, so tests that resize call it before they look. The
 * widescreen rectangles and the packing of clear colours are plain arithmetic and are tested
 * without a device.
 */
#include "RenderDeviceFixture.h"

#include "gfx/DeviceState.h"

using namespace gfx;
namespace RD = RenderDevice;

namespace {

using RenderDeviceState = RenderDeviceFixture;

// The whole log is compared for each mode, so a missing, extra or reordered call fails.
TEST_F(RenderDeviceState, EachBlendModeSetsExactlyItsStatesInOrder)
{
    CreateStarted();
    const std::string off = "SetRenderState(AlphaTestEnable, 0)";
    // Modes that blend switch the alpha test off first, then write the operation and both factors.
    auto blend = [&](int op, int src, int dest) {
        return std::vector<std::string>{off, "SetRenderState(AlphaBlendEnable, 1)",
                                        "SetRenderState(BlendOp, " + std::to_string(op) + ")",
                                        "SetRenderState(SrcBlend, " + std::to_string(src) + ")",
                                        "SetRenderState(DestBlend, " + std::to_string(dest) + ")"};
    };
    // Modes that test alpha write the blend switch but neither operation nor factors; whatever was
    // set before stays in place.
    auto test = [](int on, int func, int ref) {
        return std::vector<std::string>{"SetRenderState(AlphaBlendEnable, " + std::to_string(on) + ")",
                                        "SetRenderState(AlphaTestEnable, 1)",
                                        "SetRenderState(AlphaFunc, " + std::to_string(func) + ")",
                                        "SetRenderState(AlphaRef, " + std::to_string(ref) + ")"};
    };
    // Indexed by mode number, so the rows must keep the order of the blend mode constants, 0 to 9.
    // The tests "greater than 127" and "less than 128" split the alpha range without overlap: 128
    // passes only the first, 127 only the second.
    const std::vector<std::vector<std::string>> expected = {
        {off, "SetRenderState(AlphaBlendEnable, 0)"},
        blend(BlendOp::kAdd, Blend::kSrcAlpha, Blend::kInvSrcAlpha),
        test(1, Compare::kGreater, 127),
        test(0, Compare::kGreater, 127),
        test(0, Compare::kLess, 128),
        blend(BlendOp::kAdd, Blend::kOne, Blend::kOne),
        blend(BlendOp::kAdd, Blend::kDestColor, Blend::kZero),
        blend(BlendOp::kAdd, Blend::kZero, Blend::kInvSrcColor),
        blend(BlendOp::kAdd, Blend::kSrcAlpha, Blend::kOne),
        blend(BlendOp::kRevSubtract, Blend::kSrcAlpha, Blend::kOne),
    };
    for (int mode = RD::kBlendNormal; mode <= RD::kBlendAlphaSubtract; ++mode) {
        // Modes 3 and 4 both expect AlphaBlendEnable 0 to be written, so a state is sent even if
        // the device already holds that value.
        mpDriver->ClearCalls();
        RD::SetBlendMode(mode);
        EXPECT_EQ(Calls(), expected[size_t(mode)]) << "mode " << mode;
    }
}

TEST_F(RenderDeviceState, AlphaAlphaTestKeepsTheBlendPairLastSet)
{
    CreateStarted();
    RD::SetBlendMode(RD::kBlendAdd);
    RD::SetBlendMode(RD::kBlendAlphaAlphaTest);
    // The factors One and One come from the additive mode set just before; the second call added
    // only the alpha test and left blending on.
    const std::pair<RenderState, uint32_t> expected[] = {
        {RenderState::kAlphaBlendEnable, 1}, {RenderState::kBlendOp, BlendOp::kAdd},
        {RenderState::kSrcBlend, Blend::kOne}, {RenderState::kDestBlend, Blend::kOne},
        {RenderState::kAlphaTestEnable, 1}, {RenderState::kAlphaFunc, Compare::kGreater},
        {RenderState::kAlphaRef, 127}};
    for (const auto& [state, value] : expected) {
        uint32_t actual = 0;
        ASSERT_TRUE(RD::GetRenderState(state, actual));
        EXPECT_EQ(actual, value) << RenderStateName(state);
    }
}

TEST_F(RenderDeviceState, DepthFunctionCodesMapToTheEightCompares)
{
    CreateStarted();
    // The position in this array is the code, so code 3 stands for less-or-equal.
    const uint32_t expected[] = {Compare::kNever,   Compare::kLess,     Compare::kEqual,        Compare::kLessEqual,
                                 Compare::kGreater, Compare::kNotEqual, Compare::kGreaterEqual, Compare::kAlways};
    for (int code = 0; code < 8; ++code) {
        RD::SetZFunc(code);
        uint32_t value = 0;
        ASSERT_TRUE(RD::GetRenderState(RenderState::kZFunc, value));
        EXPECT_EQ(value, expected[code]) << "code " << code;
    }
}

// Mirroring turns the winding of triangles round, so clockwise and counter-clockwise trade places.
// No culling has no side to swap and stays as it is.
TEST_F(RenderDeviceState, CullingSwapsWhileMirrored)
{
    CreateStarted();
    struct Case {
        bool mirrored;
        uint32_t mode;
        uint32_t expected;
    };
    const Case cases[] = {{false, Cull::kNone, Cull::kNone}, {false, Cull::kCW, Cull::kCW},
                          {false, Cull::kCCW, Cull::kCCW},   {true, Cull::kNone, Cull::kNone},
                          {true, Cull::kCW, Cull::kCCW},     {true, Cull::kCCW, Cull::kCW}};
    for (const Case& c : cases) {
        RD::SetMirrored(c.mirrored);
        RD::SetCullMode(c.mode);
        uint32_t value = 0;
        ASSERT_TRUE(RD::GetRenderState(RenderState::kCullMode, value));
        EXPECT_EQ(value, c.expected) << "mirrored " << c.mirrored << " mode " << c.mode;
    }
    // The saved mode is what the device holds, to be handed back later.
    RD::SetMirrored(false);
    // Mirroring is off here, so the mode asked for and the mode held are the same, and the saved
    // one can go back through SetCullMode unchanged.
    RD::SetCullMode(Cull::kCW);
    RD::SaveCullMode();
    RD::SetCullMode(Cull::kNone);
    RD::SetCullMode(RD::GetSavedCullMode());
    uint32_t value = 0;
    ASSERT_TRUE(RD::GetRenderState(RenderState::kCullMode, value));
    EXPECT_EQ(value, Cull::kCW);
}

TEST_F(RenderDeviceState, OutOfRangeRequestsChangeNothingAndSaySo)
{
    CreateStarted();
    // Gives the three states known values first, so that a refused request which still wrote
    // something would show up below.
    RD::SetBlendMode(RD::kBlendAdd);
    RD::SetZFunc(3);
    RD::SetCullMode(Cull::kCW);
    mpDriver->ClearCalls();
    mConsole.Clear();

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"blend mode 10", [] { RD::SetBlendMode(10); }, "unknown blend mode 10"},
        {"blend mode -1", [] { RD::SetBlendMode(-1); }, "unknown blend mode -1"},
        {"compare code 8", [] { RD::SetZFunc(8); }, "unknown compare code 8"},
        {"cull mode 0", [] { RD::SetCullMode(0); }, "unknown cull mode 0"},
        {"cull mode 4", [] { RD::SetCullMode(4); }, "unknown cull mode 4"},
        {"render state", [] { RD::SetRenderState(RenderState::kCount, 1); }, "SetRenderState refused"},
        {"render value", [] { RD::SetRenderState(RenderState::kZFunc, 9); }, "SetRenderState refused"},
        {"sampler 16", [] { RD::SetSamplerState(16, SamplerState::kMagFilter, Filter::kPoint); },
         "SetSamplerState refused"},
        {"stage 8", [] { RD::SetTextureStageState(8, TextureStageState::kColorOp, TextureOp::kModulate); },
         "SetTextureStageState refused"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message left by an earlier one cannot satisfy the check.
        mConsole.Clear();
        c.call();
        EXPECT_TRUE(RenderLine(c.message)) << c.what;
    }
    uint32_t value = 0;
    ASSERT_TRUE(RD::GetRenderState(RenderState::kZFunc, value));
    // This is code 3 from the start of the test. The refused value 9 was aimed at this same state,
    // as was compare code 8.
    EXPECT_EQ(value, Compare::kLessEqual);
    ASSERT_TRUE(RD::GetRenderState(RenderState::kCullMode, value));
    EXPECT_EQ(value, Cull::kCW);
    ASSERT_TRUE(RD::GetRenderState(RenderState::kSrcBlend, value));
    EXPECT_EQ(value, Blend::kOne);
    // Only the refused pass-throughs reached the device.
    for (const std::string& call : Calls())
        EXPECT_NE(call.find(" -> "), std::string::npos) << call;
}

TEST_F(RenderDeviceState, StatesWithoutADeviceAreDroppedNotFollowed)
{
    // Installs a driver but creates no device, so the calls below have nothing to act on. They
    // must fail softly: a result code, a false or a console line, and nothing in the driver's log.
    UseDriver();
    EXPECT_EQ(RD::SetRenderState(RenderState::kZEnable, 1), Result::kNotAvailable);
    EXPECT_FALSE(RD::BeginScene());
    RD::ClearTargetAndDepth();
    RD::SetBlendMode(RD::kBlendAlpha);
    EXPECT_TRUE(RenderLine("without a device"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RenderDeviceState, TextureStageDefaultsComeBackAfterAReset)
{
    CreateStarted();
    // A freshly built state object supplies the expected defaults, so no table of them has to be
    // kept here.
    const gfx::DeviceState defaults;
    RD::SetTextureStageState(0, TextureStageState::kColorOp, TextureOp::kAdd);
    RD::SetTextureStageState(1, TextureStageState::kColorOp, TextureOp::kModulate);
    RD::SetSamplerState(2, SamplerState::kAddressU, Address::kClamp);
    // Only a change of size is requested here; the Present that follows carries out the reset.
    RD::SetWindowSize(Vector2(640, 360));
    RD::Present();
    ASSERT_EQ(CountCalls("Reset("), 1u);
    // Goes through every stage and state, not just the two changed above, so a default missed by
    // the reset is found wherever it is.
    for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        for (uint32_t type = 0; type < uint32_t(TextureStageState::kCount); ++type) {
            uint32_t value = 0;
            ASSERT_TRUE(RD::GetTextureStageState(stage, TextureStageState(type), value));
            EXPECT_EQ(value, defaults.Stage(stage, TextureStageState(type)))
                << "stage " << stage << " " << TextureStageStateName(TextureStageState(type));
        }
    }
    uint32_t address = 0;
    ASSERT_TRUE(RD::GetSamplerState(2, SamplerState::kAddressU, address));
    EXPECT_EQ(address, Address::kWrap);
}

TEST_F(RenderDeviceState, BeginSceneRefusesASecondSceneUntilEndScene)
{
    CreateStarted();
    EXPECT_TRUE(RD::BeginScene());
    EXPECT_TRUE(RD::IsInScene());
    EXPECT_FALSE(RD::BeginScene());
    // The second request was turned down before it reached the driver, which saw a single
    // BeginScene.
    EXPECT_EQ(CountCalls("BeginScene"), 1u);
    RD::EndScene();
    EXPECT_FALSE(RD::IsInScene());
    EXPECT_TRUE(RD::BeginScene());
    RD::EndScene();
}

TEST_F(RenderDeviceState, WidescreenRectangleAndBars)
{
    struct Case {
        unsigned width, height;
        unsigned x, y, w, h;
        unsigned bar; // 0: no bars
    };
    // At 1280x1024 the band is 1280 * 9 / 16 = 720 high and starts at (1024 - 720) / 2 = 152; its
    // height is given as one less, 719. Screens wider than 16:9 take the width from the height
    // instead: 1080 * 16 / 9 = 1920, starting at (2560 - 1920) / 2 = 320, and 768 * 16 / 9 =
    // 1365.3, cut to 1365. These have space at the sides, so no top bar.
    const Case cases[] = {
        {1920, 1080, 0, 0, 1920, 1079, 0}, {1280, 1024, 0, 152, 1280, 719, 152}, {800, 600, 0, 75, 800, 449, 75},
        {2560, 1080, 320, 0, 1920, 1080, 0}, {1366, 768, 0, 0, 1365, 768, 0},
    };
    for (const Case& c : cases) {
        unsigned x, y, w, h;
        RD::GetWidescreenRect(c.width, c.height, x, y, w, h);
        EXPECT_EQ((std::vector<unsigned>{x, y, w, h}), (std::vector<unsigned>{c.x, c.y, c.w, c.h}))
            << c.width << "x" << c.height;
        const bool top = RD::GetWidescreenTopBar(c.width, c.height, x, y, w, h);
        EXPECT_EQ(top, c.bar != 0) << c.width << "x" << c.height;
        if (top) {
            EXPECT_EQ((std::vector<unsigned>{x, y, w, h}), (std::vector<unsigned>{0, 0, c.width, c.bar}));
        }
        // The lower bar has the height of the upper one and ends at the screen's edge: for
        // 1280x1024 it starts at 1024 - 152 = 872.
        if (RD::GetWidescreenBottomBar(c.width, c.height, x, y, w, h)) {
            EXPECT_EQ((std::vector<unsigned>{x, y, w, h}),
                      (std::vector<unsigned>{0, c.height - c.bar, c.width, c.bar}));
        }
    }
}

TEST_F(RenderDeviceState, ForcedWidescreenFramesTheSceneAndClearsOnlyRealBars)
{
    mPrefs.Set("Window Size", Vector2(1280, 1024));
    CreateStarted();
    RD::SetForce16by9(true);
    ASSERT_TRUE(RD::BeginScene());
    RD::EndScene();
    RenderDevice::Rect rect;
    RD::GetRenderRect(rect);
    // This rectangle holds edges, not a size: the bottom is 152 + 719 = 871. The viewports below
    // are given as position and size.
    EXPECT_EQ(rect, (RenderDevice::Rect{0, 152, 1280, 871}));
    mpDriver->ClearCalls();
    RD::ClearWidescreenBars();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetViewport(0, 0, 1280, 152, 0, 1)", "Clear(Target, 0x00000000, 1, 0)",
                                                 "SetViewport(0, 872, 1280, 152, 0, 1)",
                                                 "Clear(Target, 0x00000000, 1, 0)"}));

    // 1920x1080 has a one-pixel bar: nothing to clear.
    RD::SetWindowSize(Vector2(1920, 1080));
    // Brings the new size into effect; before this the bars would still be those of 1280x1024.
    RD::Present();
    mpDriver->ClearCalls();
    RD::ClearWidescreenBars();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RenderDeviceState, ClearColoursPackTruncatedAndClamped)
{
    struct Case {
        Color colour;
        uint32_t packed;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, 0x000000},          {{1, 1, 1, 1}, 0xFFFFFF},     {{0.5f, 0.25f, 1, 0}, 0x7F3FFF},
        {{0.999f, 0, 0, 1}, 0xFE0000},     {{2.0f, -1.0f, 0.1f, 1}, 0xFF0019},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RD::PackClearColor(c.colour), c.packed) << c.colour.r << " " << c.colour.g << " " << c.colour.b;
}

} // namespace
