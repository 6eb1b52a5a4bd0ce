/*
 * Makes, locks and releases the plane textures a movie decodes into, and keeps the two frame
 * programs. The programs are shared by all movies through two pointers here, while the textures,
 * addresses and sizes live in the caller's MovieFrameBuffers. CreateMovieTextures comes first,
 * then LockMovieTextures and UnlockMovieTextures around each use of the plane addresses, and
 * ReleaseMovieTextures last. A failure part way undoes the work already done, through the same
 * unlock and release functions used in normal running.
 */
#include "render/movie/MovieTextures.h"

#include "render/device/RenderDevice.h"

#include "gfx/Device.h"
#include "gfx/MoviePrograms.h"

const char* const kMovieShaderText = gfx::kMovieProgramText;
const char* const kMovieAlphaShaderText = gfx::kMovieAlphaProgramText;

namespace {

gfx::PixelShader* gpMovieShader = nullptr;
gfx::PixelShader* gpMovieAlphaShader = nullptr;

// False only when the device refused a program it knows; an unknown text leaves it absent.
bool CreateShader(gfx::Device* device, const char* text, gfx::PixelShader*& out)
{
    // A program already made is kept, so a repeated call makes just what is absent.
    if (out != nullptr || gfx::FindPixelProgramGlsl(text) == nullptr)
        return true;
    return device->CreatePixelShader(text, &out) == gfx::Result::kOk && out != nullptr;
}

} // namespace

bool CreateMovieShaders(gfx::Device* device)
{
    if (device == nullptr)
        return false;
    // The pre-transformed quad of a full-screen movie is the device's XYZRHW | TEX1 vertex format,
    // which needs nothing made beforehand.
    if (!CreateShader(device, kMovieShaderText, gpMovieShader) ||
        !CreateShader(device, kMovieAlphaShaderText, gpMovieAlphaShader)) {
        // If the second program is refused, the first is let go as well, even one made by an
        // earlier call.
        ReleaseMovieShaders();
        return false;
    }
    return true;
}

void ReleaseMovieShaders()
{
    // The loop goes over the addresses of the two pointers so that it can null them; CreateShader
    // would otherwise take a released program for a live one.
    for (gfx::PixelShader** shader : {&gpMovieShader, &gpMovieAlphaShader}) {
        if (*shader != nullptr)
            (*shader)->Release();
        *shader = nullptr;
    }
}

gfx::PixelShader* GetMovieShader(bool alpha)
{
    return alpha ? gpMovieAlphaShader : gpMovieShader;
}

bool CreateMoviePlaneTexture(gfx::Device* device, int width, int height, int usage, int format, int pool,
                             int bytesPerPixel, gfx::Texture** texture, uint8_t** address, int32_t* pitch,
                             uint32_t* byteSize)
{
    // A bad argument returns before *texture is touched; a later failure leaves it null.
    if (device == nullptr || texture == nullptr || width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return false;
    *texture = nullptr;
    gfx::Texture* made = nullptr;
    if (device->CreateTexture(uint32_t(width), uint32_t(height), 1, uint32_t(usage), gfx::Format(format),
                              gfx::Pool(pool), &made) != gfx::Result::kOk ||
        made == nullptr) {
        if (made != nullptr)
            made->Release();
        return false;
    }
    // Both outputs must be asked for: with just one of them given, no lock is taken and neither is
    // written.
    if (address != nullptr && pitch != nullptr) {
        gfx::LockedRect locked;
        if (made->LockRect(0, locked, 0) != gfx::Result::kOk) {
            made->Release();
            return false;
        }
        *address = locked.mpBits;
        *pitch = int32_t(locked.mPitch);
        made->UnlockRect(0);
    }
    *texture = made;
    // Counts the pixels alone, not the pitch: 640 by 480 at 1 byte gives 307,200, even where the
    // rows are padded.
    if (byteSize != nullptr)
        *byteSize = uint32_t(width) * uint32_t(height) * uint32_t(bytesPerPixel);
    return true;
}

// The texture slots must be empty on entry, since each is overwritten without a release.
bool CreateMovieTextures(gfx::Device* device, MovieFrameBuffers& buffers)
{
    const movie::FrameBuffers& info = buffers.mInfo;
    for (int s = 0; s < movie::kFrameBufferSets; ++s) {
        for (int p = 0; p < movie::kPlaneCount; ++p) {
            const movie::PlaneSize& size = info.planes[p];
            // Without alpha the A plane's slot stays null; locking passes over it, and BindForDraw
            // takes the null as the sign to use the plain program.
            const bool present = p != int(movie::Plane::kA) || info.hasAlpha;
            if (!present || size.width == 0 || size.height == 0)
                continue;
            movie::PlaneBuffer& plane = buffers.mInfo.sets[s][p];
            if (!CreateMoviePlaneTexture(device, int(size.width), int(size.height), 0, int(gfx::Format::kA8),
                                         int(gfx::Pool::kManaged), 1, &buffers.mpPlaneTextures[s][p], &plane.data,
                                         &plane.pitch, &buffers.mPlaneBytes[s][p])) {
                ReleaseMovieTextures(buffers);
                return false;
            }
            // Known again only while locked.
            plane.data = nullptr;
        }
    }
    return true;
}

bool LockMovieTextures(MovieFrameBuffers& buffers)
{
    for (int s = 0; s < movie::kFrameBufferSets; ++s) {
        const uint32_t flags = s == buffers.mWriteSet ? 0u : uint32_t(gfx::LockFlag::kReadOnly);
        for (int p = 0; p < movie::kPlaneCount; ++p) {
            gfx::Texture* texture = buffers.mpPlaneTextures[s][p];
            if (texture == nullptr)
                continue;
            gfx::LockedRect locked;
            if (texture->LockRect(0, locked, flags) != gfx::Result::kOk) {
                // Lets go the planes locked before this one, so the caller has nothing to undo.
                UnlockMovieTextures(buffers);
                return false;
            }
            buffers.mInfo.sets[s][p] = {locked.mpBits, int32_t(locked.mPitch)};
        }
    }
    return true;
}

// The pitch stays in the description; only the address goes, as it holds no longer than the lock.
void UnlockMovieTextures(MovieFrameBuffers& buffers)
{
    for (int s = 0; s < movie::kFrameBufferSets; ++s)
        for (int p = 0; p < movie::kPlaneCount; ++p) {
            gfx::Texture* texture = buffers.mpPlaneTextures[s][p];
            // Asking first lets this run after a partial lock, or when nothing is locked at all.
            if (texture != nullptr && texture->IsLocked(0))
                texture->UnlockRect(0);
            buffers.mInfo.sets[s][p].data = nullptr;
        }
}

// Can be called on half-made or already released buffers, as null slots are passed over. The plane
// sizes in mInfo.planes are kept, so CreateMovieTextures can run again from them.
void ReleaseMovieTextures(MovieFrameBuffers& buffers)
{
    UnlockMovieTextures(buffers);
    for (int s = 0; s < movie::kFrameBufferSets; ++s)
        for (int p = 0; p < movie::kPlaneCount; ++p) {
            if (buffers.mpPlaneTextures[s][p] != nullptr)
                buffers.mpPlaneTextures[s][p]->Release();
            buffers.mpPlaneTextures[s][p] = nullptr;
            buffers.mPlaneBytes[s][p] = 0;
            buffers.mInfo.sets[s][p] = {};
        }
    // Nothing is left to draw.
    buffers.mbOpen = false;
}

// Success hangs on the plain program alone; when only the alpha program is absent this still gives
// true, and BindForDraw draws without alpha. While the plain program is absent, each call tries to
// create it again.
bool MovieTextures::EnsureShaders()
{
    gfx::Device* device = RenderDevice::GetDevice();
    if (device == nullptr)
        return false;
    if (GetMovieShader(false) == nullptr && !CreateMovieShaders(device))
        return false;
    return GetMovieShader(false) != nullptr;
}
