// The converted texture's file made beside the frame: every place of the game thread's that the
// writer could reach refuses there (and only there), a store that would need one fails whole and
// says which, and a store after the game thread's preparation makes the game thread's very bytes.
#include "TextureFixture.h"
#include "../joints/ScopedJoints.h"

#include "foundation/Heap.h"
#include "image/ImageFile.h"
#include "image/PixelFormat.h"
#include "meta/BesideFrame.h"
#include "meta/MetaJoints.h"
#include "meta/MetaMemberPlan.h"
#include "meta/MetaOperations.h"
#include "meta/SerializedVersionInfo.h"
#include "render/textures/TextureConvertWrite.h"
#include "render/textures/TextureDevice.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace beside_frame_test {

std::atomic<int> gTicks{0};
void CountTick() { ++gTicks; }
bool MakeNoMixer(MetaClassDescription*, void*) { return true; }

// Runs work on a thread of its own beside the frame, as the conversion thread does.
void Beside(const std::function<void()>& work)
{
    std::thread thread([&] {
        TextureDevice::LooseScope loose;
        work();
    });
    thread.join();
}

std::string Refused(const char* what) { return what ? what : "(nothing)"; }

class TextureConvertBesideFrameTest : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        mJoints->LoadProgressTick = &CountTick;
        mJoints->MakeAnimMixer = &MakeNoMixer;
        BesideFrame::TakeFirstRefused();
    }
    // A picture converted as TextureConvert converts it, on textures of no device.
    void Converted(ZarnTexture& texture, uint32_t width, uint32_t height)
    {
        image::Image picture;
        ASSERT_TRUE(picture.Allocate(gfx::Format::kA8R8G8B8, width, height));
        for (size_t i = 0; i < picture.mPixels.size(); ++i)
            picture.mPixels[i] = uint8_t(i * 13 + (i >> 7));
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, picture.View(), bytes, error)) << error;
        WriteHost("picture.png", bytes);
        std::string why;
        ASSERT_TRUE(ConvertPictureLoose(Host("picture.png"), texture, why)) << why;
    }
    PreparedTexture Named() const
    {
        PreparedTexture prepared;
        prepared.mStreamName = "c:\\game\\Textures\\picture.d3dtx";
        prepared.mHostPath = Host("picture.d3dtx");
        return prepared;
    }

    bool HasLine(const std::string& text) const
    {
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            if (line.text == text)
                return true;
        return false;
    }

    ScopedJoints<MetaJoints> mJoints;
};

// Each place of the game thread's the writer can reach: beside the frame it does nothing of the
// game thread's and names itself (the progress tick is skipped without a name); on the game thread
// it does its work.
TEST_F(TextureConvertBesideFrameTest, EveryPlaceOfTheGameThreadsRefusesBesideTheFrameOnly)
{
    MetaClassDescription* texture = GetMetaClassDescription<ZarnTexture>();
    const struct {
        const char* refused;                  // what it names beside the frame
        std::function<void()> forget;         // on the game thread first: what is built on first use
        std::function<bool()> reach;          // true when it did the game thread's work
    } places[] = {
        {"the file system", [] {}, [] { return FileSysBase::Get() != nullptr; }},
        {"the render device", [] {}, [] { return TextureDevice::Get("a test") != nullptr; }},
        {"an animation mixer", [] {},
         [] {
             void* mixer = nullptr;
             return Meta::MakeAnimMixer(GetMetaClassDescription<float>(), &mixer);
         }},
        {nullptr, [] {},
         [] {
             const int before = gTicks;
             Meta::LoadProgressTick();
             return gTicks != before;
         }},
        {"a member's type", [] {},
         [] {
             MetaMemberDescription member;
             member.mpMemberDescGetter = &GetMetaClassDescription<int>;
             return member.GetMemberClassDescription() != nullptr;
         }},
        {"a type's version record",
         [texture] {
             delete texture->mpCompiledVersionInfo;
             texture->mpCompiledVersionInfo = nullptr;
         },
         [texture] { return SerializedVersionInfo::GetCompiled(texture) != nullptr; }},
        {"a type's member plan", [texture] { Meta::DeleteMemberPlan(*texture); },
         [texture] { return MetaPlan::GetMemberPlan(texture) != nullptr; }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(Refused(place.refused));
        place.forget();
        bool reached = true;
        const char* refused = nullptr;
        Beside([&] {
            reached = place.reach();
            refused = BesideFrame::TakeFirstRefused();
        });
        EXPECT_FALSE(reached) << "beside the frame it did the game thread's work";
        EXPECT_EQ(Refused(refused), Refused(place.refused));
        EXPECT_TRUE(place.reach()) << "on the game thread it did nothing";
        EXPECT_EQ(BesideFrame::TakeFirstRefused(), nullptr);
    }
}

// What a store beside the frame would need of the game thread fails it whole, named in its line,
// and nothing is written; once the game thread has prepared, the same store goes through.
TEST_F(TextureConvertBesideFrameTest, AStoreThatWouldNeedTheGameThreadFailsAndSaysWhy)
{
    MetaClassDescription* description = GetMetaClassDescription<ZarnTexture>();
    const struct {
        const char* needs;
        std::function<void()> forget;
    } forgotten[] = {
        {"a type's version record",
         [description] {
             delete description->mpCompiledVersionInfo;
             description->mpCompiledVersionInfo = nullptr;
         }},
        {"a type's member plan", [description] { Meta::DeleteMemberPlan(*description); }},
    };
    ZarnTexture texture;
    Converted(texture, 16, 8);
    for (const auto& row : forgotten) {
        SCOPED_TRACE(row.needs);
        mConsole.Clear();
        row.forget();
        PreparedTexture prepared = Named();
        bool stored = true;
        os::OsError put = os::OsError::Ok;
        Beside([&] {
            stored = StoreConvertedTexture(texture, prepared);
            put = PutPreparedTexture(prepared);
        });
        EXPECT_FALSE(stored);
        EXPECT_NE(put, os::OsError::Ok);
        EXPECT_FALSE(std::filesystem::exists(Host("picture.d3dtx"))) << "a store that failed wrote";
        ReportPreparedTexture(prepared, put);
        EXPECT_TRUE(HasLine("Cannot write \"" + Host("picture.d3dtx") +
                            "\": the texture could not be stored beside the frame (it needs " + row.needs + ")"));

        PrepareStoreBesideFrame();
        Beside([&] {
            stored = StoreConvertedTexture(texture, prepared);
            put = PutPreparedTexture(prepared);
        });
        EXPECT_TRUE(stored) << Refused(prepared.mpRefused);
        EXPECT_EQ(put, os::OsError::Ok);
        std::filesystem::remove(Host("picture.d3dtx"));
    }
}

// Every part a texture's file can carry: stored beside the frame after the game thread's
// preparation, the file is byte for byte the one the game thread stores, nothing is refused and
// no progress tick reaches the rooms above.
TEST_F(TextureConvertBesideFrameTest, AStoreBesideTheFrameMakesTheGameThreadsBytes)
{
    const struct {
        const char* name;
        std::function<void(ZarnTexture&)> shape;
    } shapes[] = {
        {"a converted picture", [](ZarnTexture&) {}},
        {"enciphered", [](ZarnTexture& t) { t.mbEncrypted = true; }},
        {"level 0 alone", [](ZarnTexture& t) { t.mbEmbedMipMaps = false; }},
        {"with data sections",
         [](ZarnTexture& t) {
             t.mTextureDataFormats.Set(ZarnTexture::eTxDataTpl | ZarnTexture::eTxDataJpeg | ZarnTexture::eTxDataTplAlpha);
             t.mTplTexutreDataSize = 24;
             t.mpTplTextureData = static_cast<uint8_t*>(GetHeap().Alloc(24));
             std::memset(t.mpTplTextureData, 0x5A, 24);
             t.mJPEGTextureDataSize = 7;
             t.mpJPEGTextureData = static_cast<uint8_t*>(GetHeap().Alloc(7));
             std::memset(t.mpJPEGTextureData, 0xC3, 7);
             t.mTplAlphaDataSize = 3;  // its bytes missing: written as zeros
         }},
        {"with derived maps",
         [](ZarnTexture& t) {
             t.mTextureDataFormats.Set(ZarnTexture::eTxDataNormalMap | ZarnTexture::eTxDataEnvBumpMap |
                                       ZarnTexture::eTxDataDetailMap);
             t.mpNormalMap = new ZarnTexture();
             t.mpNormalMap->mName = "normal";
             t.mpNormalMap->mTextureDataFormats = Flags(0);
             t.mDetailMapBrightness = 0.5f;
             t.mDetailMaps[0.5f] = new ZarnTexture();
             t.mDetailMaps[0.5f]->mTextureDataFormats = Flags(0);
         }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        ZarnTexture texture;
        Converted(texture, 64, 32);
        shape.shape(texture);
        PreparedTexture onGameThread = Named();
        ASSERT_TRUE(StoreConvertedTexture(texture, onGameThread)) << Refused(onGameThread.mpRefused);

        PrepareStoreBesideFrame();
        PreparedTexture beside = Named();
        bool stored = false;
        const int ticks = gTicks;
        Beside([&] { stored = StoreConvertedTexture(texture, beside); });
        EXPECT_TRUE(stored) << Refused(beside.mpRefused);
        EXPECT_EQ(gTicks, ticks) << "a progress tick reached the rooms above from beside the frame";
        EXPECT_GT(beside.mBytes.size(), 64u * 32u / 2u);
        EXPECT_TRUE(beside.mBytes == onGameThread.mBytes) << "beside the frame the file differs";
    }
}

// The converted file carries every level the conversion made, as made: a load copies them and
// builds none of its own.
TEST_F(TextureConvertBesideFrameTest, TheConvertedFileCarriesItsLevels)
{
    ZarnTexture texture;
    Converted(texture, 300, 200);
    gfx::Texture* made = texture.GetD3DTexture();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetLevelCount(), image::FullLevelCount(made->GetWidth(), made->GetHeight()));
    PrepareStoreBesideFrame();
    PreparedTexture prepared = Named();
    bool stored = false;
    Beside([&] { stored = StoreConvertedTexture(texture, prepared); });
    ASSERT_TRUE(stored) << Refused(prepared.mpRefused);
    ASSERT_EQ(PutPreparedTexture(prepared), os::OsError::Ok);

    ZarnTexture read;
    ASSERT_TRUE(Read(read, "picture.d3dtx"));
    EXPECT_TRUE(read.mbEmbedMipMaps);
    const gfx::Texture* got = read.GetD3DTexture();
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->GetLevelCount(), made->GetLevelCount());
    for (uint32_t level = 0; level < made->GetLevelCount(); ++level) {
        const size_t size = size_t(image::LevelBytes(made->GetFormat(), image::LevelDimension(made->GetWidth(), level),
                                                     image::LevelDimension(made->GetHeight(), level)));
        EXPECT_EQ(std::memcmp(got->GetLevelData(level), made->GetLevelData(level), size), 0) << "level " << level;
    }
}

} // namespace beside_frame_test
