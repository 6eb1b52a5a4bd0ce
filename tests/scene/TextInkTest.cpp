// Text drawn in fonts that the font writer makes from the system's font files, against FreeType's
// own rendering of the same letters at the same size, one texel to a pixel, on OpenGL (llvmpipe):
// the ink drawn (every pixel's coverage added up) is within 2 % of FreeType's, and lies where
// FreeType puts it, for serif, sans, italic, script and URW fonts and the letters that reach past
// their cells (overhangs, "f" and "j", accents above the ascender, letters written with marks).
// A font file the system does not have is passed over with a note. Skips where the machine has no
// OpenGL 3.3.
#include "CameraFixture.h"
#include "PictureDriver.h"

#include "BitmapFont.h"
#include "meta/MetaFoundationTypes.h"
#include "render/text/RenderObject_Text.h"

#include "os/NormalForm.h"
#include "os/Utf8Decode.h"

#include <SDL.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace scenetest {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 96;
constexpr int kPixelSize = 24;
constexpr int kGrey = 0x20;

struct FontFile {
    const char* mLabel;
    const char* mPath;
};

const FontFile kFonts[] = {
    {"serif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
    {"sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"serif italic", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf"},
    {"sans oblique", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf"},
    {"script (URW)", "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf"},
    {"sans (URW)", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"},
    {"serif italic (URW)", "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf"},
    {"serif (URW)", "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf"},
    {"serif italic (Liberation)", "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf"},
};

// Italic and script lines, the serif "f" and "j", capitals with accents above the ascender, and
// letters written as a letter and its mark (drawn as the letter that holds both).
const char* const kTexts[] = {
    "fjord Waffle",
    "Lazy jiffy",
    "\xC3\x89\xC3\x85\xC3\x91\xC3\x96\xC5\xB8",
    "E\xCC\x81" "A\xCC\x8A" "e\xCC\x81t\xC3\xA9",
};

// Coverage, 0 to 1, of a picture's pixels or of what FreeType draws.
struct Ink {
    int mWidth = 0, mHeight = 0;
    std::vector<double> mCover;
    double At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= mWidth || y >= mHeight ? 0.0 : mCover[size_t(y) * mWidth + x];
    }
    double Total() const
    {
        double total = 0;
        for (double c : mCover)
            total += c;
        return total;
    }
};

std::vector<char32_t> CodePoints(const std::string& text)
{
    std::vector<char32_t> codes;
    for (size_t at = 0; at < text.size();) {
        char32_t c = static_cast<unsigned char>(text[at]);
        const size_t length = c < 0x80 ? 1 : os::DecodeUtf8At(text, at, c);
        at += length != 0 ? length : 1;
        codes.push_back(c);
    }
    return codes;
}

// FreeType's own line: each glyph rendered as the writer renders it, at the pen moved by each
// advance, on the baseline under the ascender, a margin all round; glyphs that overlap cover as
// blending does (1 - (1 - a)(1 - b)).
Ink FreeTypeLine(FT_Face face, const std::vector<char32_t>& codes, int margin)
{
    Ink ink;
    int pen = 0;
    for (char32_t code : codes) {
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_DEFAULT) == 0)
            pen += int((face->glyph->advance.x + 32) >> 6);
    }
    ink.mWidth = pen + 2 * margin;
    ink.mHeight = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6) + 2 * margin;
    ink.mCover.assign(size_t(ink.mWidth) * ink.mHeight, 0.0);
    const int ascender = int(face->size->metrics.ascender >> 6);
    pen = margin;
    for (char32_t code : codes) {
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int x = pen + face->glyph->bitmap_left + int(column);
                const int y = margin + ascender - face->glyph->bitmap_top + int(row);
                if (x < 0 || y < 0 || x >= ink.mWidth || y >= ink.mHeight)
                    continue;
                const double a = bitmap.buffer[row * unsigned(bitmap.pitch) + column] / 255.0;
                double& c = ink.mCover[size_t(y) * ink.mWidth + x];
                c = 1.0 - (1.0 - c) * (1.0 - a);
            }
        pen += int((face->glyph->advance.x + 32) >> 6);
    }
    return ink;
}

class TextInk : public CameraFixture {
protected:
    void SetUp() override
    {
        UseClientArea(kWidth, kHeight);
        const std::string why = StartPictureDriver("ink", kWidth, kHeight, mWindow);
        if (!why.empty())
            GTEST_SKIP() << why;
        mPrefs.Set("Window Size", Vector2(float(kWidth), float(kHeight)));
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));
        ASSERT_TRUE(RenderObject_Text::WriteModuleDefaults());
        mTextClass = MakeSet("text_class.prop", {AgentModules::GetModuleProps(AgentModules::eText)});
        Scene* room = ActiveRoom();
        Camera* camera = MakeCamera(room, "Cam", Vector3(0, 0, -10));
        ASSERT_NE(camera, nullptr);
        room->PushCamera(camera);
        mAgent = room->CreateAgent(String("Line"), mTextClass, Vector3(), Quaternion(), false);
        ASSERT_TRUE(mAgent);
        const auto alignment = [](int32_t value) { return TextAlignmentType{value}; };
        Set("Text Scale", 1.0f);
        Set("Text Reference Screen Size", Vector2(float(kWidth), float(kHeight)));
        Set("Text Shadow Height", 0.0f);
        Set("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
        // From the middle of the picture rightwards, hanging below it: whole texels, no filtering
        // between them.
        Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignLeft));
        Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignTop));
        ASSERT_EQ(FT_Init_FreeType(&mLibrary), 0);
    }
    void TearDown() override
    {
        if (mFace != nullptr)
            FT_Done_Face(mFace);
        if (mLibrary != nullptr)
            FT_Done_FreeType(mLibrary);
        mAgent = nullptr;
        Scene::RemoveAll();
        RenderDevice::ReleaseDevice();
        ZarnEffect::DestroyAll();
        ZarnEffect::Shutdown();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
    }

    template <class V>
    void Set(const char* key, const V& value)
    {
        mAgent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }

    // The font file made into a font by the writer, with every character of the texts; false
    // (noted) when the system has no such file.
    bool UseFont(const FontFile& file, const std::string& name)
    {
        if (access(file.mPath, R_OK) != 0)
            return false;
        std::set<int32_t> further;
        for (const char* text : kTexts)
            for (char32_t code : CodePoints(os::ComposeUtf8(text)))
                further.insert(int32_t(code));
        auto* font = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
        std::vector<int32_t> missing;
        std::string error;
        if (!BuildBitmapFont(file.mPath, kPixelSize, name.c_str(), further, *font, missing, error)) {
            ADD_FAILURE() << file.mLabel << ": " << error;
            GetMetaClassDescription<Font>()->Delete(font);
            return false;
        }
        EXPECT_TRUE(missing.empty()) << file.mLabel << " lacks some of the texts' letters";
        mCache->AddCachedObject<Font>(String(name.c_str()), font);
        Set("Text Font", Handle<Font>(String(name.c_str())));
        if (mFace != nullptr)
            FT_Done_Face(mFace);
        mFace = nullptr;
        return FT_New_Face(mLibrary, file.mPath, 0, &mFace) == 0 && FT_Set_Pixel_Sizes(mFace, 0, kPixelSize) == 0;
    }

    Ink Drawn(const char* text)
    {
        Set("Text String", String(text));
        RenderObject_Text* object = RenderObject_Text::Find(mAgent.Get());
        Ink ink;
        if (object == nullptr) {
            ADD_FAILURE() << "no text object";
            return ink;
        }
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
        object->Prepare();
        object->Draw(1);
        gfx::Image picture;
        EXPECT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
        ink.mWidth = int(picture.mWidth);
        ink.mHeight = int(picture.mHeight);
        ink.mCover.resize(size_t(ink.mWidth) * ink.mHeight);
        for (size_t i = 0; i < ink.mCover.size(); ++i)
            ink.mCover[i] = std::max(0, int(picture.mPixels[i * 4 + 1]) - kGrey) / double(255 - kGrey);
        return ink;
    }

    SDL_Window* mWindow = nullptr;
    Handle<PropertySet> mTextClass;
    Ptr<Agent> mAgent;
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

// Where FreeType's line, laid on the picture, matches it best (the least ink out of place), and
// how much ink is out of place there.
// The line starts at the middle of the picture, its top there too; margin is FreeType's line's.
double BestMisplaced(const Ink& drawn, const Ink& expected, int margin, int& bestX, int& bestY)
{
    double best = 1e30;
    for (int oy = kHeight / 2 - margin - 12; oy <= kHeight / 2 - margin + 12; ++oy)
        for (int ox = kWidth / 2 - margin - 12; ox <= kWidth / 2 - margin + 12; ++ox) {
            double misplaced = 0;
            for (int y = 0; y < expected.mHeight && misplaced < best; ++y)
                for (int x = 0; x < expected.mWidth; ++x)
                    misplaced += std::abs(drawn.At(ox + x, oy + y) - expected.At(x, y));
            if (misplaced < best)
                best = misplaced, bestX = ox, bestY = oy;
        }
    return best;
}

TEST_F(TextInk, EveryLetterDrawsTheInkFreeTypeGivesItWhereFreeTypePutsIt)
{
    int fonts = 0;
    for (const FontFile& file : kFonts) {
        if (!UseFont(file, std::string("ink") + std::to_string(fonts) + ".font")) {
            std::printf("[ note ] %s: %s is not on this system, passed over\n", file.mLabel, file.mPath);
            continue;
        }
        ++fonts;
        for (const char* text : kTexts) {
            const Ink drawn = Drawn(text);
            // The letters as FreeType draws them: a letter and its mark as the letter that holds both.
            constexpr int kMargin = 16;
            const Ink expected = FreeTypeLine(mFace, CodePoints(os::ComposeUtf8(text)), kMargin);
            ASSERT_GT(expected.Total(), 50.0) << file.mLabel;
            const double ratio = drawn.Total() / expected.Total();
            EXPECT_NEAR(ratio, 1.0, 0.02) << file.mLabel << ", \"" << text << "\": of FreeType's ink, " << ratio
                                          << " is drawn";
            int x = 0, y = 0;
            const double misplaced = BestMisplaced(drawn, expected, kMargin, x, y) / expected.Total();
            EXPECT_LE(misplaced, 0.02) << file.mLabel << ", \"" << text << "\": " << misplaced
                                       << " of the ink is not where FreeType puts it (best at " << x << ", " << y << ")";
        }
    }
    EXPECT_GE(fonts, 4) << "too few of the fonts are on this system to say much";
}

} // namespace
} // namespace scenetest
