// Textures on the OpenGL device: what goes up is what the levels hold, in every kind of format.
#include "GlDeviceFixture.h"

#include "gfx/GlTexture.h"
#include "image/Dxt.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace gfx;

namespace {

class GfxGlTexture : public GlDeviceFixture {
protected:
    Texture* Make(uint32_t width, uint32_t height, Format format)
    {
        Texture* texture = nullptr;
        EXPECT_EQ(mDevice->CreateTexture(width, height, 1, 0, format, Pool::kManaged, &texture), Result::kOk);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked), Result::kOk);
        const size_t size = size_t(image::LevelBytes(format, width, height));
        for (size_t i = 0; i < size; ++i)
            locked.mpBits[i] = uint8_t(i * 29 + 3);
        texture->UnlockRect(0);
        return texture;
    }

    // Level 0 of what is bound at unit 0, as OpenGL gives it back.
    static std::vector<uint8_t> Uploaded(GLenum format, GLenum type, size_t size)
    {
        std::vector<uint8_t> out(size);
        glActiveTexture(GL_TEXTURE0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, out.data());
        return out;
    }
};

TEST_F(GfxGlTexture, LevelsGoUpAsTheyAreStored)
{
    struct Case {
        Format mFormat;
        GLenum mGlFormat;
        uint32_t mBytes;
    };
    const Case cases[] = {{Format::kA8R8G8B8, GL_BGRA, 4}, {Format::kR8G8B8, GL_BGR, 3},
                          {Format::kL8, GL_RED, 1},        {Format::kA8L8, GL_RG, 2}};
    for (const Case& c : cases) {
        Texture* texture = Make(5, 3, c.mFormat);
        ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
        const std::vector<uint8_t> up = Uploaded(c.mGlFormat, GL_UNSIGNED_BYTE, 5 * 3 * c.mBytes);
        EXPECT_TRUE(std::equal(up.begin(), up.end(), texture->GetLevelData(0))) << image::FormatName(c.mFormat);
        texture->Release();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxGlTexture, CompressedLevelsReadAsTheirDecoding)
{
    Texture* texture = Make(8, 4, Format::kDXT5);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    std::vector<uint8_t> decoded(8 * 4 * 4);
    image::DecodeDxt(Format::kDXT5, texture->GetLevelData(0), 32, 8, 4, decoded.data(), 32);
    const std::vector<uint8_t> up = Uploaded(GL_BGRA, GL_UNSIGNED_BYTE, decoded.size());
    for (size_t i = 0; i < up.size(); ++i)
        EXPECT_LE(std::abs(int(up[i]) - int(decoded[i])), 1) << i;
    texture->Release();
}

TEST_F(GfxGlTexture, AChangedLevelGoesUpAtTheNextBinding)
{
    Texture* texture = Make(2, 2, Format::kA8R8G8B8);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked), Result::kOk);
    locked.mpBits[0] = 0xEE;
    texture->UnlockRect(0);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    EXPECT_EQ(Uploaded(GL_BGRA, GL_UNSIGNED_BYTE, 16)[0], 0xEE);
    texture->Release();
}

TEST_F(GfxGlTexture, ATextureOutlivesItsDeviceAndServesTheNext)
{
    Texture* texture = Make(3, 3, Format::kA8R8G8B8);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    mDevice.reset();
    CreateDevice();
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    const std::vector<uint8_t> up = Uploaded(GL_BGRA, GL_UNSIGNED_BYTE, 36);
    EXPECT_TRUE(std::equal(up.begin(), up.end(), texture->GetLevelData(0)));
    texture->Release();
}

TEST_F(GfxGlTexture, ALevelCopiedOntoTheBackBufferReadsBack)
{
    Texture* texture = Make(4, 2, Format::kA8R8G8B8);
    ASSERT_EQ(mDevice->CopyTextureToBackBuffer(*texture, 0), Result::kOk);
    Image picture;
    ASSERT_EQ(mDevice->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
    // Texel (3, 1) at the same place, red, green, blue, alpha.
    const uint8_t* stored = texture->GetLevelData(0) + (1 * 4 + 3) * 4;
    const uint8_t* p = &picture.mPixels[(1 * 16 + 3) * 4];
    EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}),
              (std::vector<uint8_t>{stored[2], stored[1], stored[0], stored[3]}));
    EXPECT_EQ(picture.mPixels[(0 * 16 + 4) * 4 + 3], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    texture->Release();
}

// A big texture with every level filled with its own pattern (seeded, so that a level sent twice
// or from the wrong place shows).
Texture* MakeBig(Device& device, uint32_t side, uint32_t levels, Format format, uint32_t seed)
{
    Texture* texture = nullptr;
    EXPECT_EQ(device.CreateTexture(side, side, levels, 0, format, Pool::kManaged, &texture), Result::kOk);
    if (texture == nullptr)
        return nullptr;
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(level, locked), Result::kOk);
        const uint32_t levelSide = image::LevelDimension(side, level);
        const size_t size = size_t(image::LevelBytes(format, levelSide, levelSide));
        uint32_t state = seed + level * 7919u;
        for (size_t i = 0; i < size; ++i) {
            state = state * 1664525u + 1013904223u;
            locked.mpBits[i] = uint8_t(state >> 24);
        }
        texture->UnlockRect(level);
    }
    return texture;
}

// Every level as OpenGL holds it, against what the texture stores: the bytes themselves for the
// formats that go up as they are, else the texels they decode to.
std::string LevelsDiffer(Texture& texture, bool s3tc)
{
    const Format format = texture.GetFormat();
    for (uint32_t level = 0; level < texture.GetLevelCount(); ++level) {
        const uint32_t side = image::LevelDimension(texture.GetWidth(), level);
        const uint8_t* stored = texture.GetLevelData(level);
        std::vector<uint8_t> expected, up;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (image::IsBlockCompressed(format) && s3tc) {
            expected.assign(stored, stored + image::LevelBytes(format, side, side));
            up.resize(expected.size());
            glGetCompressedTexImage(GL_TEXTURE_2D, GLint(level), up.data());
        } else if (image::IsBlockCompressed(format)) {
            expected.resize(size_t(side) * side * 4);
            image::DecodeDxt(format, stored, image::RowPitch(format, side), side, side, expected.data(), side * 4);
            up.resize(expected.size());
            glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_BGRA, GL_UNSIGNED_BYTE, up.data());
        } else if (format == Format::kX8L8V8U8) {
            std::vector<float> texels(size_t(side) * side * 4), read(texels.size());
            image::DecodeTexels(format, stored, image::RowPitch(format, side), side, side, texels.data());
            glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_RGBA, GL_FLOAT, read.data());
            for (size_t i = 0; i < read.size(); ++i)
                if (std::abs(read[i] - texels[i]) > 1.0f / 512.0f)
                    return "level " + std::to_string(level) + " texel " + std::to_string(i / 4);
            continue;
        } else {
            expected.assign(stored, stored + image::LevelBytes(format, side, side));
            up.resize(expected.size());
            glGetTexImage(GL_TEXTURE_2D, GLint(level), format == Format::kL8 ? GL_RED : GL_BGRA, GL_UNSIGNED_BYTE,
                          up.data());
        }
        if (up != expected) {
            const size_t at = size_t(std::mismatch(up.begin(), up.end(), expected.begin()).first - up.begin());
            return "level " + std::to_string(level) + " byte " + std::to_string(at);
        }
    }
    return {};
}

// How long the storage thread may take before a test calls it stuck: a hang, never a slow machine.
constexpr std::chrono::minutes kStandsStill{5};

GLint BoundBaseLevel()
{
    GLint base = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &base);
    return base;
}

struct BigCase {
    const char* mName;
    uint32_t mSide;
    uint32_t mLevels;  // 0: all
    Format mFormat;
};

const BigCase kBigCases[] = {
    {"A8R8G8B8 with levels", 2048, 0, Format::kA8R8G8B8},
    {"L8, one level", 4096, 1, Format::kL8},
    {"DXT1 with levels", 4096, 0, Format::kDXT1},
    {"DXT5, one level", 4096, 1, Format::kDXT5},
    {"X8L8V8U8 (floats) with levels", 2048, 0, Format::kX8L8V8U8},
};

// The width of what the bound texture draws from (its base level).
GLint BoundDrawnWidth()
{
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, BoundBaseLevel(), GL_TEXTURE_WIDTH, &width);
    return width;
}

// Bindings and presents until the texture's first upload is done; the frames that sent some of it
// (those waiting for its storage from the device's thread send nothing), or -1 when it did not
// finish within most such frames, or the storage thread stood still for minutes.
int FramesToFinish(Device& device, Texture* texture, int most)
{
    auto* gl = static_cast<GlTexture*>(texture);
    const auto deadline = std::chrono::steady_clock::now() + kStandsStill;
    int frames = 0;
    while (frames < most && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(device.Present(), Result::kOk);
        EXPECT_EQ(device.SetTexture(0, texture), Result::kOk);
        if (gl->IsWaitingForStorage()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ++frames;
        if (!gl->IsStepping())
            return frames;
    }
    return -1;
}

} // namespace

TEST_F(GfxGlTexture, ABigTextureGoesUpInStepsAndEndsAsItIsStored)
{
    auto* driver = static_cast<GlDriver*>(mDriver.get());
    if (!driver->HasTextureStorage())
        GTEST_SKIP() << "the driver cannot make a texture's storage at once";
    for (const BigCase& c : kBigCases) {
        Texture* texture = MakeBig(*mDevice, c.mSide, c.mLevels, c.mFormat, 77);
        ASSERT_NE(texture, nullptr) << c.mName;
        int64_t total = 0;
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            const uint32_t side = image::LevelDimension(c.mSide, level);
            total += int64_t(image::LevelBytes(c.mFormat, side, side));
        }
        ASSERT_GT(total, kGlUploadStepBytes) << c.mName;
        ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
        auto* gl = static_cast<GlTexture*>(texture);
        EXPECT_TRUE(gl->IsStepping()) << c.mName;
        EXPECT_TRUE(gl->HasChanges()) << c.mName;
        // Meanwhile it is drawn from smaller levels than level 0 (its own or a placeholder's).
        if (texture->GetLevelCount() > 1) {
            EXPECT_LT(BoundDrawnWidth(), GLint(c.mSide)) << c.mName;
        }
        // No frame sends much more than its budget: the upload takes at least as many frames (the
        // first binding's among them when it found the storage there already).
        const int sentAtFirst = gl->IsWaitingForStorage() ? 0 : 1;
        const int frames = FramesToFinish(*mDevice, texture, 64);
        ASSERT_GT(frames, 0) << c.mName;
        EXPECT_GE(int64_t(frames + sentAtFirst) * kGlUploadStepBytes + kGlUploadStepBytes / 4, total) << c.mName;
        EXPECT_FALSE(gl->HasChanges()) << c.mName;
        EXPECT_EQ(BoundBaseLevel(), 0) << c.mName;
        EXPECT_EQ(LevelsDiffer(*texture, driver->HasS3tc()), "") << c.mName;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.mName;
        texture->Release();
    }
}

TEST_F(GfxGlTexture, ALevelChangedWhileABigTextureGoesUpEndsAsChanged)
{
    auto* driver = static_cast<GlDriver*>(mDriver.get());
    if (!driver->HasTextureStorage())
        GTEST_SKIP() << "the driver cannot make a texture's storage at once";
    // Changed: level 0 while it goes up, level 1 once whole, level 0 before it is reached.
    struct Case {
        const char* mName;
        uint32_t mLevel;
        int mFramesBefore;
    };
    // 22 MB: its levels but 0 take 5.6 MB, so one frame's 8 MB (after the storage is there) has
    // them whole and level 0 begun.
    const Case cases[] = {{"level 0 half sent", 0, 1}, {"level 1 whole", 1, 1}, {"level 0 not reached", 0, 0}};
    for (const Case& c : cases) {
        Texture* texture = MakeBig(*mDevice, 2048, 0, Format::kA8R8G8B8, 5);
        ASSERT_NE(texture, nullptr);
        auto* gl = static_cast<GlTexture*>(texture);
        ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
        const auto deadline = std::chrono::steady_clock::now() + kStandsStill;
        for (int frame = 0; frame < c.mFramesBefore && std::chrono::steady_clock::now() < deadline;) {
            ASSERT_EQ(mDevice->Present(), Result::kOk);
            ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
            if (!gl->IsWaitingForStorage())
                ++frame;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(gl->IsStepping()) << c.mName;
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(c.mLevel, locked), Result::kOk);
        const uint32_t side = image::LevelDimension(2048, c.mLevel);
        std::memset(locked.mpBits, 0x5C, size_t(side) * side * 4);
        texture->UnlockRect(c.mLevel);
        ASSERT_GT(FramesToFinish(*mDevice, texture, 64), 0) << c.mName;
        EXPECT_EQ(LevelsDiffer(*texture, driver->HasS3tc()), "") << c.mName;
        texture->Release();
    }
}

TEST_F(GfxGlTexture, ABigTextureBoundForACopyGoesUpWhole)
{
    // A copy onto a texture's level needs the level in full, whatever the frame has spent.
    auto* driver = static_cast<GlDriver*>(mDriver.get());
    Texture* texture = MakeBig(*mDevice, 2048, 1, Format::kA8R8G8B8, 9);
    ASSERT_NE(texture, nullptr);
    auto* gl = static_cast<GlTexture*>(texture);
    glActiveTexture(GL_TEXTURE0);
    const auto context = std::make_shared<int>(0);
    gl->Prepare(context, GlUpload{driver->HasS3tc(), driver->HasTextureStorage(), nullptr});
    EXPECT_FALSE(gl->IsStepping());
    EXPECT_FALSE(gl->HasChanges());
    EXPECT_EQ(LevelsDiffer(*texture, driver->HasS3tc()), "");
    texture->Release();
}

namespace {

// Waits until what is asked holds; the storage thread answers on its own time, which a busy
// machine stretches (only a thread that stands still for minutes is a failure).
template <typename Done>
bool Eventually(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + kStandsStill;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Each level of the bound texture (a placeholder) against the stored level of the same size.
std::string PlaceholderDiffers(const Texture& texture)
{
    const GLint width = BoundDrawnWidth();
    uint32_t first = 0;
    while (first < texture.GetLevelCount() && GLint(image::LevelDimension(texture.GetWidth(), first)) != width)
        ++first;
    if (first == texture.GetLevelCount())
        return "no level is " + std::to_string(width) + " wide";
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (uint32_t level = first; level < texture.GetLevelCount(); ++level) {
        const uint32_t side = image::LevelDimension(texture.GetWidth(), level);
        const size_t size = size_t(image::LevelBytes(texture.GetFormat(), side, side));
        std::vector<uint8_t> up(size);
        glGetTexImage(GL_TEXTURE_2D, GLint(level - first), GL_BGRA, GL_UNSIGNED_BYTE, up.data());
        if (!std::equal(up.begin(), up.end(), texture.GetLevelData(level)))
            return "level " + std::to_string(level);
    }
    return {};
}

GlStorageThread* StorageThreadOf(Device& device) { return static_cast<GlDevice&>(device).GetStorageThread(); }

} // namespace

TEST_F(GfxGlTexture, ABigTexturesStorageIsMadeBesideTheFrameWhileItsSmallestLevelsDraw)
{
    GlStorageThread* thread = StorageThreadOf(*mDevice);
    if (thread == nullptr)
        GTEST_SKIP() << "the driver cannot make a texture's storage at once";
    Texture* texture = MakeBig(*mDevice, 4096, 0, Format::kA8R8G8B8, 31);
    ASSERT_NE(texture, nullptr);
    auto* gl = static_cast<GlTexture*>(texture);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    // Its 85 MB of storage (fresh memory, too big for the allocator to reuse) take the thread far
    // longer than the binding took.
    ASSERT_TRUE(gl->IsWaitingForStorage()) << mDevice->TakeNotice();
    EXPECT_LT(BoundDrawnWidth(), 4096);
    EXPECT_EQ(PlaceholderDiffers(*texture), "");
    ASSERT_GT(FramesToFinish(*mDevice, texture, 64), 0);
    EXPECT_EQ(thread->GetMade(), 1u);
    EXPECT_EQ(BoundBaseLevel(), 0);
    EXPECT_EQ(LevelsDiffer(*texture, static_cast<GlDriver*>(mDriver.get())->HasS3tc()), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    texture->Release();
    EXPECT_EQ(thread->GetDeletedUntaken(), 0u);
    // The storage thread said nothing; a frame a busy machine drew past the device's fence deadline
    // may have been said, which is the device's notice, not the thread's.
    EXPECT_EQ(mDevice->TakeNotice().find("big textures"), std::string::npos);
}

TEST_F(GfxGlTexture, ABigTextureOrItsDeviceLetGoWhileItsStorageIsMadeLeavesNothingBehind)
{
    if (StorageThreadOf(*mDevice) == nullptr)
        GTEST_SKIP() << "the driver cannot make a texture's storage at once";
    enum class Gone { kTexture, kDevice };
    struct Case {
        const char* mName;
        Gone mGone;
        bool mAfterMade; // let go once the thread made the storage (not yet taken), else at once
    };
    const Case cases[] = {{"texture, at once", Gone::kTexture, false},
                          {"texture, storage made", Gone::kTexture, true},
                          {"device, at once", Gone::kDevice, false},
                          {"device, storage made", Gone::kDevice, true}};
    for (const Case& c : cases) {
        GlStorageThread* thread = StorageThreadOf(*mDevice);
        Texture* texture = MakeBig(*mDevice, 2048, 0, Format::kA8R8G8B8, 3);
        ASSERT_NE(texture, nullptr) << c.mName;
        ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk) << c.mName;
        const bool waiting = static_cast<GlTexture*>(texture)->IsWaitingForStorage();
        if (c.mAfterMade) {
            ASSERT_TRUE(Eventually([&] { return thread->GetMade() == 1; })) << c.mName;
        }
        if (c.mGone == Gone::kTexture) {
            ASSERT_EQ(mDevice->SetTexture(0, nullptr), Result::kOk);
            texture->Release();
            // What it made the texture took (and deleted with it), or the thread deleted;
            // nothing is made after.
            const auto accounted = [&] { return thread->GetTaken() + thread->GetDeletedUntaken(); };
            EXPECT_TRUE(Eventually([&] { return thread->GetUnsettled() == 0 && accounted() == thread->GetMade(); }))
                << c.mName;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(accounted(), thread->GetMade()) << c.mName;
            // Made and never taken: the thread deleted it.
            if (c.mAfterMade && waiting) {
                EXPECT_EQ(thread->GetDeletedUntaken(), 1u) << c.mName;
            }
        } else {
            // The device ends its thread with the storage in flight; the next device serves.
            mDevice.reset();
            CreateDevice();
            const int frames = FramesToFinish(*mDevice, texture, 64);
            EXPECT_GT(frames, 0) << c.mName;
            EXPECT_EQ(LevelsDiffer(*texture, static_cast<GlDriver*>(mDriver.get())->HasS3tc()), "") << c.mName;
            ASSERT_EQ(mDevice->SetTexture(0, nullptr), Result::kOk);
            texture->Release();
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.mName;
        // Each case on a device of its own.
        mDevice.reset();
        CreateDevice();
    }
}

TEST_F(GfxGlTexture, WithoutAStorageThreadABigTextureIsMadeOnTheFrameSayingWhyOnce)
{
    auto* driver = static_cast<GlDriver*>(mDriver.get());
    if (!driver->HasTextureStorage())
        GTEST_SKIP() << "the driver cannot make a texture's storage at once";
    // A thread given no device context refuses to start rather than share with the wrong one.
    GlStorageThread thread(mWindow, nullptr);
    EXPECT_EQ(thread.Request(1, GL_RGBA8, 4, 4), nullptr);
    const std::string notice = thread.TakeNotice();
    EXPECT_NE(notice.find("on the frame"), std::string::npos) << notice;
    EXPECT_EQ(thread.TakeNotice(), "");
    Texture* texture = MakeBig(*mDevice, 2048, 0, Format::kA8R8G8B8, 8);
    ASSERT_NE(texture, nullptr);
    auto* gl = static_cast<GlTexture*>(texture);
    glActiveTexture(GL_TEXTURE0);
    const auto context = std::make_shared<int>(0);
    int64_t budget = kGlUploadStepBytes;
    gl->Prepare(context, GlUpload{driver->HasS3tc(), true, &budget, &thread});
    EXPECT_FALSE(gl->IsWaitingForStorage());
    EXPECT_TRUE(gl->IsStepping());
    for (int frame = 0; frame < 64 && gl->IsStepping(); ++frame) {
        budget = kGlUploadStepBytes;
        gl->Prepare(context, GlUpload{driver->HasS3tc(), true, &budget, &thread});
    }
    EXPECT_FALSE(gl->IsStepping());
    EXPECT_EQ(LevelsDiffer(*texture, driver->HasS3tc()), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    texture->Release();
}

// Big textures bound, drawn, changed and let go at random moments of their storage's making,
// beside device resets and devices ending with storage in flight: every texture that stays ends
// as it is stored, and every storage the last device's thread made is taken by its texture or
// deleted.
TEST_F(GfxGlTexture, BigTexturesComingAndGoingAroundTheStorageThreadStayWhole)
{
    auto* driver = static_cast<GlDriver*>(mDriver.get());
    if (!driver->HasTextureStorage())
        GTEST_SKIP() << "the driver cannot make a texture's storage at once";
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<Texture*> textures;
    for (int step = 0; step < 120; ++step) {
        const uint32_t what = random() % 100;
        if (what < 20 && textures.size() < 4) {
            // 12.6 MB with levels or 9.4 MB without: both above a frame's budget.
            Texture* texture = MakeBig(*mDevice, 1536, random() % 2, Format::kA8R8G8B8, random());
            ASSERT_NE(texture, nullptr);
            textures.push_back(texture);
        } else if (what < 70 && !textures.empty()) {
            Texture* texture = textures[random() % textures.size()];
            ASSERT_EQ(mDevice->SetTexture(random() % 2, texture), Result::kOk);
            if (random() % 4 == 0) {
                LockedRect locked;
                const uint32_t level = random() % texture->GetLevelCount();
                ASSERT_EQ(texture->LockRect(level, locked), Result::kOk);
                locked.mpBits[0] ^= 0xFF;
                texture->UnlockRect(level);
            }
        } else if (what < 85 && !textures.empty()) {
            const size_t at = random() % textures.size();
            ASSERT_EQ(mDevice->SetTexture(0, nullptr), Result::kOk);
            ASSERT_EQ(mDevice->SetTexture(1, nullptr), Result::kOk);
            textures[at]->Release();
            textures.erase(textures.begin() + std::ptrdiff_t(at));
        } else if (what < 92) {
            const PresentParameters p = mDevice->GetPresentParameters();
            ASSERT_EQ(mDevice->Reset(p), Result::kOk);
        } else if (what < 96) {
            mDevice.reset();
            CreateDevice();
        }
        ASSERT_EQ(mDevice->Present(), Result::kOk);
        if (random() % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 8));
    }
    for (Texture* texture : textures) {
        ASSERT_GT(FramesToFinish(*mDevice, texture, 64), 0);
        EXPECT_EQ(LevelsDiffer(*texture, driver->HasS3tc()), "");
    }
    ASSERT_EQ(mDevice->SetTexture(0, nullptr), Result::kOk);
    ASSERT_EQ(mDevice->SetTexture(1, nullptr), Result::kOk);
    for (Texture* texture : textures)
        texture->Release();
    GlStorageThread* thread = StorageThreadOf(*mDevice);
    EXPECT_TRUE(Eventually([&] { return thread->GetMade() == thread->GetTaken() + thread->GetDeletedUntaken(); }))
        << thread->GetMade() << " made, " << thread->GetTaken() << " taken, " << thread->GetDeletedUntaken()
        << " deleted";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
