// The texture script functions, through a live script state and object cache.
#include "TextureScriptFixture.h"

#include "foundation/ThreadScratch.h"
#include "image/ImageFile.h"
#include "render/textures/TextureConvertQueue.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptManager.h"
#include "script/ScriptRun.h"

namespace {

// Run by itself only queues conversions, so tests that look at converted files or refusals go
// through RunConverted, which drains the queue first. The flag, photo and export tests use Run
// directly, as their results are there when the chunk returns. Script results are read back as
// text with Global.
class TextureScripts : public TextureScriptFixture {
protected:
    // Runs a chunk and writes the conversions it asked for, as the frames after it would.
    std::string RunConverted(const std::string& chunk)
    {
        // Kept apart from the queue's outcome: the caller gets only the chunk's own error, empty
        // when it ran through.
        const std::string error = Run(chunk);
        // A non-fatal check, because a fatal one returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(TextureConvertQueue::FinishAll(300.0));
        return error;
    }
    std::string Global(const char* name) { return scripttest::GlobalText(ScriptManager::GetLuaState(), name); }
    size_t Lines(const char* channel, const std::string& fragment) const
    {
        // Counts matching lines, not occurrences: a line that holds the fragment twice still adds
        // one.
        size_t n = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            n += line.channel == channel && line.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    // The width of 6 is no power of two, so a conversion of this picture has to resize it, while
    // the height of 4 can stay.
    void WritePng(const std::string& name)
    {
        image::Image picture;
        picture.Allocate(gfx::Format::kX8R8G8B8, 6, 4);
        for (size_t i = 0; i < picture.mPixels.size(); ++i)
            picture.mPixels[i] = uint8_t(i);
        std::vector<uint8_t> png;
        std::string error;
        // A failure here leaves only this helper; the calling test goes on without the file.
        ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, picture.View(), png, error));
        WriteHost(name, png);
    }
};

TEST_F(TextureScripts, FlagsReadAndSetThroughTheCache)
{
    ZarnTexture texture;
    MakeCounting(texture);
    // Set before the write so that the flag travels in the file; the script's first read can then
    // only be true if it was loaded from there.
    texture.mbIsMipMapped = true;
    ASSERT_TRUE(Write(texture, "sign.d3dtx"));
    // The name works with and without its extension, and TextureSetFiltering without a second
    // argument switches filtering off. A missing texture and a nil name both give nil, not a
    // script error.
    EXPECT_EQ(Run("before = TextureGetMipMapping('sign')\n"
                  "TextureSetMipMapping('sign.d3dtx', false)\n"
                  "TextureSetFiltering('sign.d3dtx')\n"
                  "after = TextureGetMipMapping('sign.d3dtx')\n"
                  "missing = TextureGetMipMapping('nothing.d3dtx')\n"
                  "none = TextureGetMipMapping(nil)\n"),
              "");
    EXPECT_EQ(Global("before"), "true");
    EXPECT_EQ(Global("after"), "false");
    EXPECT_EQ(Global("missing"), "nil");
    EXPECT_EQ(Global("none"), "nil");
    // Looks the texture up by name through the object cache, so this sees the object the script
    // changed and not a fresh read of the file.
    Handle<ZarnTexture> handle(String("sign.d3dtx"));
    ASSERT_NE(handle.GetObject(), nullptr);
    EXPECT_FALSE(handle->mbIsFiltered);
}

TEST_F(TextureScripts, PhotosAreNeverThere)
{
    EXPECT_EQ(Run("used = Photo_IsSlotUsed(1)\nready = Photo_IsPhotoReady(2)\nphoto = Photo_GetPhotoTexture(3)\n"
                  "Photo_CapturePhoto(1) Photo_SavePhotos() Photo_LoadPhotos()\n"),
              "");
    EXPECT_EQ(Global("used"), "false");
    EXPECT_EQ(Global("ready"), "false");
    EXPECT_EQ(Global("photo"), "nil");
}

TEST_F(TextureScripts, ConvertWritesIntoTheTexturesFolder)
{
    WritePng("wood.png");
    // The optional second argument names the output; its extension is replaced, so 'x.png' becomes
    // x.d3dtx.
    EXPECT_EQ(RunConverted("TextureConvert('" + Host("wood.png") + "')\nTextureConvert('" + Host("wood.png") + "', 'x.png')"),
              "");
    EXPECT_TRUE(std::filesystem::exists(Host("Textures/wood.d3dtx")));
    EXPECT_TRUE(std::filesystem::exists(Host("Textures/x.d3dtx")));
    EXPECT_EQ(Lines("FileSystem", "Created \"" + Host("Textures/wood.d3dtx") + "\"."), 1u);
    ZarnTexture back;
    // The bare name is enough, although the file lies in the Textures subfolder.
    ASSERT_TRUE(Read(back, "x.d3dtx"));
    EXPECT_EQ(back.mWidth, 8u); // made to powers of two
    EXPECT_EQ(back.mD3DFormat, int32_t(gfx::Format::kDXT1));
    // 8x4, 4x2, 2x1 and 1x1 make four levels.
    EXPECT_EQ(back.mNumMipLevels, 4u);
    // The import name keeps the source path, not the output name given in the call.
    EXPECT_EQ(back.mImportName, String(Host("wood.png").c_str()));
}

TEST_F(TextureScripts, ConvertRefusesWhatScriptsMayNotReachAndPicturesThatDoNotLoad)
{
    WritePng("wood.png");
    // Only the first four of the eight signature bytes of a PNG, so the kind is not recognised.
    WriteHost("broken.png", {0x89, 'P', 'N', 'G'});
    WriteHost("scan.tif", {1, 2, 3});
    // A BMP header of a picture 8193 pixels wide.
    std::vector<uint8_t> wide(14 + 40, 0);
    wide[0] = 'B', wide[1] = 'M', wide[10] = 54, wide[14] = 40, wide[26] = 1, wide[28] = 24;
    // The width is little-endian: 0x01 + 0x20 * 256 = 8193, one more than the limit. The height is
    // 1, and no pixels follow the header, so the refusal has to come from the header's sizes.
    wide[18] = 0x01, wide[19] = 0x20, wide[22] = 1;
    WriteHost("wide.bmp", wide);
    // A folder beside the mounted one, holding a copy of a picture that does convert, so that its
    // place is the only ground for refusal.
    char pattern[] = "/tmp/zarn-outside-XXXXXX";
    const std::string outside = mkdtemp(pattern);
    std::filesystem::copy_file(Host("wood.png"), outside + "/wood.png");
    struct Case {
        std::string mCall;
        std::string mLine;
    };
    // Four backslashes here reach Lua as two, which it reads as one, so the name tried is
    // ..\evil.png. The broken picture appears twice to check both the path and the reason in its
    // message. The number 7 is refused like a path out of reach.
    const Case cases[] = {
        {"TextureConvert('" + outside + "/wood.png')", "scripts may not read"},
        {"TextureConvert('" + Host("wood.png") + "', '..\\\\evil.png')", "is not a bare file name"},
        {"TextureConvert('" + Host("wood.png") + "', 'c:evil.png')", "is not a bare file name"},
        {"TextureConvert('" + Host("wood.png") + "', 'sub/evil.png')", "is not a bare file name"},
        {"TextureConvert('" + Host("broken.png") + "')", "the image \"" + Host("broken.png") + "\" could not"},
        {"TextureConvert('" + Host("broken.png") + "')", "could not be converted (not a picture file of a known kind)"},
        {"TextureConvert('" + Host("scan.tif") + "')", "could not be converted (TIFF pictures are not read)"},
        {"TextureConvert('" + Host("missing.png") + "')", "could not be converted (the file cannot be opened)"},
        {"TextureConvert('" + Host("wide.bmp") + "')",
         "(the BMP picture is 8193x1 pixels; pictures of at most 8192 pixels a side are read)"},
        {"TextureConvert(7)", "scripts may not read"},
    };
    for (const Case& c : cases) {
        // Without this the counts below would include the lines of earlier cases.
        mConsole.Clear();
        EXPECT_EQ(RunConverted(c.mCall), "") << c.mCall;
        EXPECT_EQ(Lines("FileSystem", c.mLine), 1u) << c.mCall;
        EXPECT_EQ(mConsole.Lines().size(), 1u) << c.mCall << ": the refusal is said once";
        EXPECT_EQ(Lines("FileSystem", "Created"), 0u) << c.mCall;
    }
    // Refused conversions must not even leave the output folder behind.
    EXPECT_FALSE(std::filesystem::exists(Host("Textures")));
    EXPECT_FALSE(std::filesystem::exists(outside + "/wood.d3dtx"));
    std::error_code ec;
    std::filesystem::remove_all(outside, ec);
}

TEST_F(TextureScripts, ExportWritesADdsIntoTheGameFolder)
{
    ZarnTexture texture;
    MakeCounting(texture);
    ASSERT_TRUE(Write(texture, "sign.d3dtx"));
    // Exporting a texture that does not exist raises no script error; the check at the end shows
    // that it writes no file either.
    EXPECT_EQ(Run("TextureExport('sign')\nTextureExport('nothing')"), "");
    const std::vector<uint8_t> file = ReadHost("sign.dds");
    // Fatal, since the next line reads four bytes from the start.
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ");
    EXPECT_FALSE(std::filesystem::exists(Host("nothing.dds")));
}

} // namespace
