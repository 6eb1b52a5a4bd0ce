#pragma once
// A recording device with a game folder mounted as "c:\game\" (the file system's chain and its
// user and game-data folders), and helpers that write and read ".d3dtx" files through streams.

#include "RenderDeviceFixture.h"

#include "meta/MetaStream.h"
#include "render/textures/ZarnTexture.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

#include "gfx/Texture.h"
#include "image/PixelFormat.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

class TextureFixture : public RenderDeviceFixture {
protected:
    void SetUp() override
    {
        RenderDeviceFixture::SetUp();
        CreateStarted();
        char pattern[] = "/tmp/zarn-texture-XXXXXX";
        mHost = mkdtemp(pattern);
        mDirectory = new DirectoryWin32(String("c:\\game\\"), String(mHost.c_str()));
        mFileSys.AddDirectory(mDirectory, false);
        mFileSys.SetSpecialDirectory(0, mDirectory);
        mFileSys.SetSpecialDirectory(2, mDirectory);
    }
    void TearDown() override
    {
        mFileSys.RemoveDirectoryA(mDirectory);
        delete mDirectory;
        std::error_code ec;
        std::filesystem::remove_all(mHost, ec);
        RenderDeviceFixture::TearDown();
    }

    std::string Host(const std::string& name) const { return mHost + "/" + name; }
    std::vector<uint8_t> ReadHost(const std::string& name) const
    {
        std::ifstream in(Host(name), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteHost(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(Host(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
    }

    // Writes the texture as the file name in the game folder.
    bool Write(ZarnTexture& texture, const std::string& name)
    {
        MetaStream stream;
        if (!stream.Open(String(("c:\\game\\" + name).c_str()), MetaStream::eMode_Write))
            return false;
        const bool written = texture.LoadImage(stream);
        return stream.Close() && written;
    }
    // Reads the file into the texture; false as the object cache would see it.
    bool Read(ZarnTexture& texture, const std::string& name)
    {
        MetaStream stream;
        if (!stream.Open(String(name.c_str()), MetaStream::eMode_Read))
            return false;
        const bool read = texture.LoadImage(stream);
        return stream.Close() && read;
    }
    // The file's body, deciphered: what follows the stream's header and type table.
    std::vector<uint8_t> Body(const std::string& name)
    {
        MetaStream stream;
        std::vector<uint8_t> body;
        if (!stream.Open(String(name.c_str()), MetaStream::eMode_Read))
            return body;
        body.resize(size_t(stream.GetRemainingBytes()));
        stream.ReadData(body.data(), int(body.size()));
        return body;
    }

    // A 4x4 A8R8G8B8 texture of one level, texel i = (i * 16, 255 - i * 16, i, 255 - i).
    void MakeCounting(ZarnTexture& texture, const char* name = "counting")
    {
        ASSERT_TRUE(texture.Create(4, 4, true, false));
        texture.mName = name;
        uint32_t pitch = 0;
        uint8_t* texels = texture.Lock(0, pitch);
        ASSERT_NE(texels, nullptr);
        for (int i = 0; i < 16; ++i) {
            uint8_t* t = texels + (i / 4) * pitch + (i % 4) * 4;
            t[0] = uint8_t(i * 16), t[1] = uint8_t(255 - i * 16), t[2] = uint8_t(i), t[3] = uint8_t(255 - i);
        }
        texture.Unlock(0);
    }

    // A one-level texture of the format whose level-0 texel (x, y) paint fills, its bytes in
    // memory order.
    void Paint(ZarnTexture& texture, uint32_t width, uint32_t height, gfx::Format format,
               const std::function<void(uint32_t, uint32_t, uint8_t*)>& paint)
    {
        ASSERT_TRUE(texture.CreateWithFormat(width, height, format));
        ASSERT_EQ(texture.mD3DFormat, int32_t(format));
        const uint32_t bytes = image::BytesPerTexel(format);
        uint32_t pitch = 0;
        uint8_t* texels = texture.Lock(0, pitch);
        ASSERT_NE(texels, nullptr);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                paint(x, y, texels + y * pitch + x * bytes);
        texture.Unlock(0);
    }
    // The bytes of one texel of a level, in memory order.
    static std::vector<uint8_t> Texel(const ZarnTexture& texture, uint32_t x, uint32_t y, uint32_t level = 0)
    {
        const gfx::Texture* d3d = texture.GetD3DTexture();
        gfx::LevelDesc desc;
        if (d3d == nullptr || d3d->GetLevelDesc(level, desc) != gfx::Result::kOk || x >= desc.mWidth ||
            y >= desc.mHeight)
            return {};
        const uint32_t bytes = image::BytesPerTexel(desc.mFormat);
        const uint8_t* t = d3d->GetLevelData(level) + y * image::RowPitch(desc.mFormat, desc.mWidth) + x * bytes;
        return std::vector<uint8_t>(t, t + bytes);
    }

    size_t RenderLines(const std::string& fragment) const
    {
        size_t n = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            n += line.channel == "Render" && line.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    std::string mHost;
    FileSysBase mFileSys;
    DirectoryWin32* mDirectory = nullptr;
};
