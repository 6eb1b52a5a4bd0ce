// A font's big page read over the frames after its open: the glyphs come with the open, the page's
// bytes a bounded amount a step, the whole page as written at the end; a font let go, a file cut
// beneath the read, and operations that need the texels while the read goes on.
#include "TextureFixture.h"

#include "meta/MetaOperations.h"
#include "render/text/Font.h"
#include "render/text/FontBuilder.h"
#include "render/textures/PendingImageReads.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSide = 1024;  // a 4 MB page: past what a load reads at once
constexpr int64_t kStep = int64_t(1) << 20;

class FontPageRead : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        mCache = new ObjCacheMgr();
    }
    void TearDown() override
    {
        delete mCache;
        // Nothing of one test's reads is left for the next.
        EXPECT_EQ(PendingImageReads::GetCount(), 0u);
        TextureFixture::TearDown();
    }

    // A font of a few glyphs on one page of noise, written under name (enciphered, or plain).
    void WriteBigFont(const std::string& name, bool plain)
    {
        std::vector<FontGlyphImage> glyphs(3);
        for (int32_t i = 0; i < 3; ++i) {
            glyphs[i].mCode = 'A' + i;
            glyphs[i].mWidth = glyphs[i].mHeight = 8;
            glyphs[i].mCoverage.assign(64, uint8_t(80 * i));
        }
        Font font;
        std::string error;
        ASSERT_TRUE(BuildFont(font, "big", kSide, 8.0f, 'D', glyphs, false, error)) << error;
        uint32_t pitch = 0;
        uint8_t* texels = font.mTexturePages[0].Lock(0, pitch);
        ASSERT_NE(texels, nullptr);
        uint32_t state = 12345;
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide * 4; ++x) {
                state = state * 1664525u + 1013904223u;
                texels[y * pitch + x] = uint8_t(state >> 24);
            }
        font.mTexturePages[0].Unlock(0);
        mPage.assign(size_t(kSide) * kSide * 4, 0);
        ASSERT_TRUE(font.mTexturePages[0].ReadPixels(0, mPage.data(), kSide, kSide));
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String(("c:\\game\\" + name).c_str()), MetaStream::eMode_Write));
        if (plain)
            stream.SetPlainBody();
        ASSERT_EQ(Font::MetaOperation_Serialize(&font, GetMetaClassDescription<Font>(), nullptr, &stream),
                  eMetaOp_Succeed);
        ASSERT_TRUE(stream.Close());
    }

    // As the object cache opens a font: a stream on the file, the serializer, the stream closed.
    static std::unique_ptr<Font> Open(const std::string& name)
    {
        auto font = std::make_unique<Font>();
        MetaStream stream;
        if (!stream.Open(String(name.c_str()), MetaStream::eMode_Read) ||
            Font::MetaOperation_Serialize(font.get(), GetMetaClassDescription<Font>(), nullptr, &stream) !=
                eMetaOp_Succeed)
            return nullptr;
        stream.Close();
        return font;
    }

    std::vector<uint8_t> Pixels(const ZarnTexture& page) const
    {
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4, 1);
        EXPECT_TRUE(page.ReadPixels(0, pixels.data(), kSide, kSide));
        return pixels;
    }

    // Lines that name the file, but for the cache's own "Loaded".
    size_t LinesNaming(const std::string& name) const
    {
        size_t n = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            n += line.channel != "Cache" && line.text.find(name) != std::string::npos ? 1 : 0;
        return n;
    }

    ObjCacheMgr* mCache = nullptr;
    std::vector<uint8_t> mPage;
};

TEST_F(FontPageRead, ABigPageIsReadInStepsAfterTheOpenAndArrivesWhole)
{
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "enciphered");
        const std::string name = plain ? "plain.font" : "enciphered.font";
        WriteBigFont(name, plain);
        Handle<Font> handle{String(name.c_str())};
        Font* font = handle.GetObject();
        ASSERT_NE(font, nullptr);
        // The glyphs are there at the open; the page is not yet.
        ASSERT_EQ(font->mGlyphInfo.GetSize(), int('D'));
        EXPECT_NE(font->GetGlyph('C')->mGlyph.right, font->GetGlyph('C')->mGlyph.left);
        ZarnTexture& page = font->mTexturePages[0];
        ASSERT_NE(page.GetD3DTexture(), nullptr);
        EXPECT_EQ(page.mWidth, kSide);
        EXPECT_TRUE(page.IsImagePending());
        int steps = 0;
        while (page.IsImagePending() && steps < 100) {
            PendingImageReads::Step(kStep, PendingImageReads::kNoCpuBound);
            ++steps;
        }
        // 4 MB a megabyte a step, less the picture's start read at the open; whole after the
        // fourth, it shows from the fifth, so that its first upload has a frame of its own.
        EXPECT_EQ(steps, 5);
        EXPECT_FALSE(page.IsImagePending());
        EXPECT_EQ(PendingImageReads::GetCount(), 0u);
        EXPECT_TRUE(Pixels(page) == mPage) << "the page read in steps differs from the page written";
        EXPECT_EQ(LinesNaming(name), 0u);
    }
}

// A step reads a chunk at a time and stops once its share of the game thread's processor time is
// spent, after one chunk at least: with none to spend, a page comes a chunk a frame, whole.
TEST_F(FontPageRead, AStepStopsAtItsShareOfTheFramesProcessorTimeAfterOneChunk)
{
    WriteBigFont("chunks.font", false);
    Handle<Font> handle{String("chunks.font")};
    Font* font = handle.GetObject();
    ASSERT_NE(font, nullptr);
    ZarnTexture& page = font->mTexturePages[0];
    int steps = 0;
    while (page.IsImagePending() && steps < 1000) {
        PendingImageReads::Step(kStep, 0);
        ++steps;
    }
    // What a megabyte a step reads in four steps (more than 3 MB), a quarter megabyte at a time,
    // and the step that shows it.
    EXPECT_GE(steps, int(3 * kStep / PendingImageReads::kChunkBytes) + 2);
    EXPECT_LE(steps, int(4 * kStep / PendingImageReads::kChunkBytes) + 1);
    EXPECT_TRUE(Pixels(page) == mPage) << "the page read a chunk a step differs from the page written";
}

TEST_F(FontPageRead, AFontLetGoWhileItsPageIsReadStopsTheRead)
{
    WriteBigFont("big.font", false);
    for (const int stepsFirst : {0, 1, 3}) {
        std::unique_ptr<Font> font = Open("big.font");
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->mTexturePages[0].IsImagePending());
        for (int i = 0; i < stepsFirst; ++i)
            PendingImageReads::Step(kStep, PendingImageReads::kNoCpuBound);
        font.reset();
        EXPECT_EQ(PendingImageReads::GetCount(), 0u) << stepsFirst;
        PendingImageReads::Step(kStep, PendingImageReads::kNoCpuBound);
    }
    // A copy of the page keeps the read going for itself when the font goes.
    std::unique_ptr<Font> font = Open("big.font");
    ASSERT_NE(font, nullptr);
    ZarnTexture kept(font->mTexturePages[0]);
    font.reset();
    EXPECT_TRUE(kept.IsImagePending());
    for (int i = 0; i < 100 && kept.IsImagePending(); ++i)
        PendingImageReads::Step(kStep, PendingImageReads::kNoCpuBound);
    EXPECT_TRUE(Pixels(kept) == mPage);
}

// The file cut beneath the read, at places the steps reach early or late: one line naming the
// file, and the page stays pending with nothing of it (never a part of the page).
TEST_F(FontPageRead, AFileCutMidReadLeavesThePageEmptyWithOneLine)
{
    for (const uintmax_t cutFromEnd : {uintmax_t(1) << 20, uintmax_t(3) << 20, uintmax_t(100)}) {
        SCOPED_TRACE(cutFromEnd);
        mConsole.Clear();
        WriteBigFont("cut.font", false);
        std::unique_ptr<Font> font = Open("cut.font");
        ASSERT_NE(font, nullptr);
        ZarnTexture& page = font->mTexturePages[0];
        ASSERT_TRUE(page.IsImagePending());
        const uintmax_t size = std::filesystem::file_size(Host("cut.font"));
        std::filesystem::resize_file(Host("cut.font"), size - cutFromEnd);
        for (int i = 0; i < 20; ++i)
            PendingImageReads::Step(kStep, PendingImageReads::kNoCpuBound);
        EXPECT_TRUE(page.IsImagePending());
        EXPECT_EQ(LinesNaming("cut.font"), 1u);
        const std::vector<uint8_t> pixels = Pixels(page);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size()));
        font.reset();
        EXPECT_EQ(PendingImageReads::GetCount(), 0u);
    }
}

// Whatever needs the page's texels while it is read gets them whole: the rest is read first.
TEST_F(FontPageRead, OperationsOnAPendingPageSeeItWhole)
{
    WriteBigFont("big.font", false);
    struct Case {
        const char* mpWhat;
        std::function<std::vector<uint8_t>(Font&)> mOperation;
    };
    const Case cases[] = {
        {"read its pixels", [&](Font& font) { return Pixels(font.mTexturePages[0]); }},
        {"copy the font",
         [&](Font& font) {
             Font copy(font);
             return Pixels(copy.mTexturePages[0]);
         }},
        {"lock the page",
         [&](Font& font) {
             uint32_t pitch = 0;
             const uint8_t* texels = font.mTexturePages[0].Lock(0, pitch);
             std::vector<uint8_t> pixels(texels, texels + size_t(kSide) * kSide * 4);
             font.mTexturePages[0].Unlock(0);
             return pixels;
         }},
        {"write the font and open it again",
         [&](Font& font) {
             MetaStream stream;
             EXPECT_TRUE(stream.Open(String("c:\\game\\again.font"), MetaStream::eMode_Write));
             EXPECT_EQ(Font::MetaOperation_Serialize(&font, GetMetaClassDescription<Font>(), nullptr, &stream),
                       eMetaOp_Succeed);
             EXPECT_TRUE(stream.Close());
             std::unique_ptr<Font> again = Open("again.font");
             return again ? Pixels(again->mTexturePages[0]) : std::vector<uint8_t>();
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Font> font = Open("big.font");
        ASSERT_NE(font, nullptr);
        PendingImageReads::Step(kStep, PendingImageReads::kNoCpuBound);
        ASSERT_TRUE(font->mTexturePages[0].IsImagePending()) << c.mpWhat;
        EXPECT_TRUE(c.mOperation(*font) == mPage) << c.mpWhat;
        EXPECT_FALSE(font->mTexturePages[0].IsImagePending()) << c.mpWhat;
    }
}

// A font inside a longer stream leaves the stream to its owner: its page is read at the open, and
// what follows the font reads on as written.
TEST_F(FontPageRead, AFontFollowedByMoreDataReadsItsPageAtTheOpen)
{
    WriteBigFont("big.font", false);
    std::unique_ptr<Font> font = Open("big.font");
    ASSERT_NE(font, nullptr);
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\game\\longer.bin"), MetaStream::eMode_Write));
    ASSERT_EQ(Font::MetaOperation_Serialize(font.get(), GetMetaClassDescription<Font>(), nullptr, &out), eMetaOp_Succeed);
    const char tail[] = "what follows the font";
    ASSERT_EQ(out.WriteData(tail, int(sizeof tail)), int(sizeof tail));
    ASSERT_TRUE(out.Close());

    Font read;
    MetaStream in;
    ASSERT_TRUE(in.Open(String("longer.bin"), MetaStream::eMode_Read));
    ASSERT_EQ(Font::MetaOperation_Serialize(&read, GetMetaClassDescription<Font>(), nullptr, &in), eMetaOp_Succeed);
    EXPECT_FALSE(read.mTexturePages[0].IsImagePending());
    char back[sizeof tail] = {};
    EXPECT_EQ(in.ReadData(back, int(sizeof back)), int(sizeof back));
    EXPECT_STREQ(back, tail);
    EXPECT_TRUE(in.Close());
    EXPECT_TRUE(Pixels(read.mTexturePages[0]) == mPage);
}

} // namespace
