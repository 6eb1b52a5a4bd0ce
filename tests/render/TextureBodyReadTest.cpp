// A big texture's body looked up by name is read and deciphered over the frames after its open, a
// bounded number of bytes a step, and drawn only once whole; a small one still loads at once, and
// whatever needs the texels of a pending one reads the rest first.
#include "TextureFixture.h"

#include "gfx/TextureCopy.h"
#include "render/textures/PendingImageReads.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using gfx::Format;

constexpr int64_t kStep = int64_t(1) << 20;
// Past a step's bytes, a read deciphers at most what completes its last block through the
// stream's window.
constexpr int64_t kWindow = MetaStream::kCipherWindowSize;

class TextureBodyRead : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        mCache = new ObjCacheMgr();
    }
    void TearDown() override
    {
        delete mCache;
        EXPECT_EQ(PendingImageReads::GetCount(), 0u);
        TextureFixture::TearDown();
    }

    // A side x side DXT5 texture, every byte noise, written enciphered under name with all its
    // levels stored, or level 0 alone (its other levels made from it, as a load makes them);
    // mLevels keeps every level as it is meant to be read.
    void WriteNoise(const std::string& name, uint32_t side, bool levelsStored = true)
    {
        ZarnTexture texture;
        ASSERT_TRUE(texture.Create(side, side, true, true));
        ASSERT_TRUE(texture.ConvertFormat(Format::kDXT5));
        texture.mName = name.c_str();
        texture.mbEmbedMipMaps = levelsStored;
        gfx::Texture* d3d = texture.GetD3DTexture();
        ASSERT_NE(d3d, nullptr);
        mLevels.clear();
        uint32_t state = side;
        for (uint32_t level = 0; level < d3d->GetLevelCount(); ++level) {
            uint8_t* bytes = d3d->GetLevelData(level);
            const size_t size = LevelBytes(*d3d, level);
            for (size_t i = 0; i < size; ++i) {
                state = state * 1664525u + 1013904223u;
                bytes[i] = uint8_t(state >> 24);
            }
            d3d->MarkLevelChanged(level);
        }
        if (!levelsStored) {
            ASSERT_TRUE(texture.GenerateMipMaps());
        }
        for (uint32_t level = 0; level < d3d->GetLevelCount(); ++level)
            mLevels.emplace_back(d3d->GetLevelData(level), d3d->GetLevelData(level) + LevelBytes(*d3d, level));
        ASSERT_TRUE(Write(texture, name));
    }

    static size_t LevelBytes(const gfx::Texture& texture, uint32_t level)
    {
        return size_t(image::LevelBytes(texture.GetFormat(), image::LevelDimension(texture.GetWidth(), level),
                                        image::LevelDimension(texture.GetHeight(), level)));
    }

    // Whether every level of the device texture is as written (read without settling it).
    bool AsWritten(const ZarnTexture& texture) const
    {
        const gfx::Texture* d3d = texture.GetD3DTexture();
        if (d3d == nullptr || d3d->GetLevelCount() != mLevels.size())
            return false;
        for (uint32_t level = 0; level < mLevels.size(); ++level) {
            if (!std::equal(mLevels[level].begin(), mLevels[level].end(), d3d->GetLevelData(level)))
                return false;
        }
        return true;
    }

    // Operations that need the texels, each on the texture looked up and left pending.
    void OperateOnPending(bool levelsStored);

    ObjCacheMgr* mCache = nullptr;
    std::vector<std::vector<uint8_t>> mLevels;
};

} // namespace

// The open deciphers no more than the picture's start; each step no more than its share (its
// bytes, or one chunk when it has no processor time to spend); levels the file lacks are made a
// band of rows a step at the least; the texture draws nothing of itself until the step after its
// last bytes and levels, and then draws as written.
TEST_F(TextureBodyRead, ABigTextureIsDecipheredAShareAStepAndDrawsOnceWhole)
{
    struct Case {
        const char* mpWhat;
        bool mbLevelsStored;
        int64_t mCpuNs;
        int64_t mMostAStep;
    };
    const Case cases[] = {
        {"a megabyte a step", true, PendingImageReads::kNoCpuBound, kStep + kWindow},
        {"no processor time to spend", true, 0, PendingImageReads::kChunkBytes + kWindow},
        {"level 0 alone, a megabyte a step", false, PendingImageReads::kNoCpuBound, kStep + kWindow},
        {"level 0 alone, no processor time to spend", false, 0, PendingImageReads::kChunkBytes + kWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        WriteNoise("big.d3dtx", 2048, c.mbLevelsStored);
        mConsole.Clear();
        const int64_t beforeOpen = MetaStream::GetDecipheredBytes();
        Handle<ZarnTexture> handle{String("big.d3dtx")};
        ZarnTexture* texture = handle.GetObject();
        ASSERT_NE(texture, nullptr);
        // The description and the picture's start: a window and the block before it at most.
        EXPECT_LE(MetaStream::GetDecipheredBytes() - beforeOpen, PendingImageReads::kChunkBytes);
        ASSERT_NE(texture->GetD3DTexture(), nullptr);
        EXPECT_EQ(texture->mWidth, 2048u);
        EXPECT_EQ(texture->GetLevelCount(), uint32_t(mLevels.size()));
        EXPECT_TRUE(texture->IsImagePending());
        EXPECT_EQ(texture->GetDrawnD3DTexture(), nullptr);

        int steps = 0;
        int64_t most = 0, total = 0;
        while (texture->IsImagePending() && steps < 1000) {
            EXPECT_EQ(texture->GetDrawnD3DTexture(), nullptr) << "step " << steps;
            const int64_t before = MetaStream::GetDecipheredBytes();
            PendingImageReads::Step(kStep, c.mCpuNs);
            const int64_t deciphered = MetaStream::GetDecipheredBytes() - before;
            most = std::max(most, deciphered);
            total += deciphered;
            ++steps;
        }
        EXPECT_LE(most, c.mMostAStep);
        // The whole image went through the steps, not through the open.
        EXPECT_GE(total, int64_t(mLevels[0].size()) - PendingImageReads::kChunkBytes);
        EXPECT_GE(steps, int(total / c.mMostAStep));
        if (!c.mbLevelsStored && c.mCpuNs == 0) {
            // A band of a made level's rows a step, after the chunks.
            int bands = 0;
            for (uint32_t level = 1; level < mLevels.size(); ++level)
                bands += int((image::LevelDimension(2048, level) + gfx::kFilterBandRows - 1) / gfx::kFilterBandRows);
            EXPECT_GE(steps, int(total / c.mMostAStep) + bands);
        }
        EXPECT_FALSE(texture->IsImagePending());
        EXPECT_EQ(texture->GetDrawnD3DTexture(), texture->GetD3DTexture());
        EXPECT_TRUE(AsWritten(*texture));
        EXPECT_EQ(RenderLines("big.d3dtx"), 0u);
        handle = Handle<ZarnTexture>();
        delete mCache;
        mCache = new ObjCacheMgr();
    }
}

// Under the size read in place a texture is whole at its open.
TEST_F(TextureBodyRead, ASmallTextureLoadsAtOnce)
{
    WriteNoise("small.d3dtx", 256);
    Handle<ZarnTexture> handle{String("small.d3dtx")};
    ZarnTexture* texture = handle.GetObject();
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsImagePending());
    EXPECT_EQ(PendingImageReads::GetCount(), 0u);
    EXPECT_NE(texture->GetDrawnD3DTexture(), nullptr);
    EXPECT_TRUE(AsWritten(*texture));
}

// Whatever needs the texels of a pending texture reads the rest first and sees it whole.
TEST_F(TextureBodyRead, OperationsOnAPendingTextureSeeItWhole)
{
    for (const bool levelsStored : {true, false}) {
        SCOPED_TRACE(levelsStored ? "levels stored" : "level 0 alone");
        WriteNoise("big.d3dtx", 2048, levelsStored);
        OperateOnPending(levelsStored);
    }
}

void TextureBodyRead::OperateOnPending(bool levelsStored)
{
    const std::function<bool(ZarnTexture&)> operations[] = {
        [&](ZarnTexture& t) {
            ZarnTexture copy;
            return copy.CopyFrom(t, Format::kDXT5) && AsWritten(copy);
        },
        [&](ZarnTexture& t) {
            uint32_t pitch = 0;
            const uint8_t* texels = t.Lock(0, pitch);
            const bool whole = texels != nullptr && std::equal(mLevels[0].begin(), mLevels[0].end(), texels);
            t.Unlock(0);
            return whole;
        },
        [&](ZarnTexture& t) {
            ZarnTexture again;
            return Write(t, "again.d3dtx") && Read(again, "again.d3dtx") && AsWritten(again);
        },
    };
    int index = 0;
    for (const auto& operation : operations) {
        SCOPED_TRACE(index++);
        Handle<ZarnTexture> handle{String("big.d3dtx")};
        ZarnTexture* texture = handle.GetObject();
        ASSERT_NE(texture, nullptr);
        // Part of the image read and, for a file of level 0 alone, some of its levels made.
        for (int i = 0; i < (levelsStored ? 1 : 4); ++i)
            PendingImageReads::Step(kStep, PendingImageReads::kNoCpuBound);
        for (int i = 0; i < (levelsStored ? 0 : 5); ++i)
            PendingImageReads::Step(kStep, 0);
        ASSERT_TRUE(texture->IsImagePending());
        EXPECT_TRUE(operation(*texture));
        EXPECT_FALSE(texture->IsImagePending());
        handle = Handle<ZarnTexture>();
        delete mCache;
        mCache = new ObjCacheMgr();
    }
}
