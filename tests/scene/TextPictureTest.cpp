// Text drawn on OpenGL (llvmpipe) into a small hidden window and compared with expected pictures
// in tests/fixtures/render within one level per channel: centred, wrapped, shadowed and framed
// text. ZARN_WRITE_REFERENCES=1 writes the pictures instead (only on purpose, with the reason in
// the commit). Skips where the machine has no OpenGL 3.3.
#include "CameraFixture.h"
#include "PictureDriver.h"
#include "render/ExpectPicture.h"

#include "image/ImageFile.h"
#include "meta/MetaFoundationTypes.h"
#include "image/PixelFormat.h"
#include "render/text/FontBuilder.h"
#include "render/text/RenderObject_Text.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace scenetest {
namespace {

constexpr int kTextWidth = 160;
constexpr int kTextHeight = 90;

class TextPictures : public CameraFixture {
protected:
    void SetUp() override
    {
        UseClientArea(kTextWidth, kTextHeight);
        const std::string why = StartPictureDriver("text", kTextWidth, kTextHeight, mWindow);
        if (!why.empty())
            GTEST_SKIP() << why;
        mPrefs.Set("Window Size", Vector2(float(kTextWidth), float(kTextHeight)));
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));

        RenderObject_Text::InstallModuleSeams();
        ASSERT_TRUE(RenderObject_Text::WriteModuleDefaults());
        mTextClass = MakeSet("text_class.prop", {AgentModules::GetModuleProps(AgentModules::eText)});
        // Glyph 1 a solid block, 2 a hollow box, 3 a diagonal, each 4 x 4 texels.
        const uint8_t patterns[3][16] = {
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255},
            {255, 0, 0, 0, 128, 255, 0, 0, 0, 128, 255, 0, 0, 0, 128, 255},
        };
        std::vector<FontGlyphImage> glyphs;
        for (int32_t code = 0; code < 4; ++code) {
            FontGlyphImage glyph;
            glyph.mCode = code;
            glyph.mWidth = 4;
            glyph.mHeight = 4;
            glyph.mCoverage.assign(patterns[code == 0 ? 0 : code - 1], patterns[code == 0 ? 0 : code - 1] + 16);
            glyphs.push_back(glyph);
        }
        auto* font = new Font();
        std::string error;
        ASSERT_TRUE(BuildFont(*font, "pictures.font", 16, 5.0f, 4, glyphs, false, error)) << error;
        mCache->AddCachedObject<Font>(String("pictures.font"), font);

        Scene* room = ActiveRoom();
        Camera* camera = MakeCamera(room, "Cam", Vector3(0, 0, -10));
        ASSERT_NE(camera, nullptr);
        room->PushCamera(camera);
        mAgent = room->CreateAgent(String("Label"), mTextClass, Vector3(), Quaternion(), false);
        ASSERT_TRUE(mAgent);
        Set("Text Font", Handle<Font>(String("pictures.font")));
        Set("Text Scale", 3.0f);
        Set("Text Reference Screen Size", Vector2(float(kTextWidth), float(kTextHeight)));
        Set("Text Shadow Height", 0.0f);
    }
    void TearDown() override
    {
        mAgent = nullptr;
        Scene::RemoveAll();
        RenderDevice::ReleaseDevice();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
    }

    template <class V>
    void Set(const char* key, const V& value)
    {
        mAgent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }

    void Draw()
    {
        RenderObject_Text* text = RenderObject_Text::Find(mAgent.Get());
        ASSERT_NE(text, nullptr);
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
        text->Prepare();
        text->Draw(1);
    }

    void ExpectPicture(const std::string& name) { ExpectBackBufferPicture(name, kTextWidth, kTextHeight); }

    SDL_Window* mWindow = nullptr;
    Handle<PropertySet> mTextClass;
    Ptr<Agent> mAgent;
};

TEST_F(TextPictures, CentredWrappedShadowedAndFramedText)
{
    const auto alignment = [](int32_t value) { return TextAlignmentType{value}; };
    // Centred in the middle of the picture, in its colour.
    Set("Text String", String("\x01\x02\x03\x02\x01"));
    Set("Text Color", Color(1.0f, 0.8f, 0.2f, 1.0f));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignCentered));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignMiddle));
    Draw();
    ExpectPicture("text_centred");

    // Left-justified and wrapped at 12 texels: three lines hanging from the anchor.
    Set("Text String", String("\x01\x01 \x02\x02 \x03\x03"));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignLeft));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignTop));
    Set("Text Width", 0.12f);
    Draw();
    ExpectPicture("text_wrapped");

    // A blue shadow three units to the right and below, half as opaque as the text.
    Set("Text Width", 0.0f);
    Set("Text String", String("\x02\x03\x01"));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignCentered));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignMiddle));
    Set("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    Set("Text Shadow Color", Color(0.2f, 0.3f, 1.0f, 0.5f));
    Set("Text Shadow Height", 3.0f);
    Draw();
    ExpectPicture("text_shadowed");

    // A translucent frame with cut corners, wider than the text.
    Set("Text Shadow Height", 0.0f);
    Set("Text Background", true);
    Set("Text Background Color", Color(0.3f, 0.45f, 0.85f, 0.75f));
    Set("Text Min Width", 0.2f);
    Set("Text Extrude X", 3.0f);
    Set("Text Extrude Y", 2.0f);
    Draw();
    ExpectPicture("text_framed");
}

} // namespace
} // namespace scenetest
