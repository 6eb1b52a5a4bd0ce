#pragma once
// The engine's texture resource (".d3dtx"): one device texture with the description saved with
// it, the opaque data sections carried through load and save, and the textures derived from it
// (normal, environment-bump and detail maps), all owned. Textures arrive three ways: loaded by the
// object cache through the serialize operation, imported from a picture file, or made by the
// engine (solid colours, ramps, blank textures, render targets, the save game's thumbnail).
//
// Failures leave the device texture null with one console line on "Render"; nothing throws.
// Main thread only.

#include "foundation/Color.h"
#include "foundation/Flags.h"
#include "foundation/Map.h"
#include "foundation/String.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaType.h"

#include "gfx/Format.h"

#include <cstdint>
#include <string>

class MetaStream;

namespace gfx {
class Texture;
}

class ZarnTexture {
public:
    enum AlphaMode : int32_t { eTxAlphaUnkown = -1, eTxNoAlpha = 0, eTxAlphaTest = 1, eTxAlphaBlend = 2 };
    enum ColorMode : int32_t { eTxColorUnknown = -1, eTxColorFull = 0, eTxColorGrey = 1, eTxColorGreyAlpha = 2 };
    enum WiiTextureFormat : int32_t { eTxWiiFormatDefault = 0, eTxWiiFormatAlphaOnly = 1, eTxWiiFormatRGBA24 = 2 };
    // mType: what the last creation or set-up made.
    enum Type : int32_t {
        eTxTypeOrdinary = 0,
        eTxTypeBlank = 1,
        eTxTypeEnvBumpMap = 2,
        eTxTypeNormalMap = 3,
        eTxTypeRenderTarget = 4,
    };
    // Bits of mTextureDataFormats: the sections the texture carries.
    enum DataFormat : int32_t {
        eTxDataImage = 0x1,
        eTxDataTpl = 0x2,
        eTxDataJpeg = 0x4,
        eTxDataEnvBumpMap = 0x8,
        eTxDataDetailMap = 0x10,
        eTxDataNormalMap = 0x20,
        // On an environment-bump map: kept as it is at its next request even without an image.
        eTxDataEnvBumpCurrent = 0x80,
        eTxDataTplAlpha = 0x100,
    };

    ZarnTexture();
    ~ZarnTexture();
    // Copies share the device texture (one more reference each) and copy everything else.
    ZarnTexture(const ZarnTexture& other);
    ZarnTexture& operator=(const ZarnTexture& other);
    // Moving hands over the device texture, the data sections and the derived maps (arrays of
    // textures move them when they grow); the source is left as a new texture.
    ZarnTexture(ZarnTexture&& other) noexcept;
    ZarnTexture& operator=(ZarnTexture&& other) noexcept;

    // ---- Lifetime and state ----
    void _ReleaseD3DTexture();
    // Frees the device texture, the data sections and the derived textures, and empties the
    // description; the alpha and colour modes keep their values.
    void Release();
    void UpdateFromD3DTexture();
    uint32_t GetLevelCount() const;
    bool GetLevelSize(uint32_t level, uint32_t& width, uint32_t& height) const;
    bool IsCompressed() const;
    bool HasSizeChanged() const { return mWidth != mLoadedWidth || mHeight != mLoadedHeight; }
    // The level's texels, or null; the texture must be unlocked before any other operation.
    uint8_t* Lock(uint32_t level, uint32_t& pitch);
    void Unlock(uint32_t level);
    gfx::Texture* GetD3DTexture() const { return mpD3DTexture; }
    // The image is still being read after its open (or that read failed): its texels are not
    // whole, and drawing it draws nothing of it. Operations on the texels read the rest first.
    bool IsImagePending() const;
    // What a draw binds: the device texture, or null while the image is pending (the binder's
    // stand-in shows instead).
    gfx::Texture* GetDrawnD3DTexture() const { return IsImagePending() ? nullptr : mpD3DTexture; }

    // ---- Creation ----
    bool Create(uint32_t width, uint32_t height, bool alpha, bool mipMaps, int unused = 0);
    bool CreateWithFormat(uint32_t width, uint32_t height, gfx::Format format);
    bool CreateRenderTarget(uint32_t width, uint32_t height, bool alpha);
    bool CreateBlank(uint32_t width, uint32_t height);
    bool CreateSolidColor(const Color& colour);
    bool CreateRamp(uint32_t width, int height, const Color& start, float endRed, float endGreen, float endBlue,
                    uint32_t steps);
    bool CopyFrom(const ZarnTexture& source, gfx::Format format = gfx::Format::kUnknown);
    // path is a host path. A "tif" picture is not loaded and the call succeeds with an empty
    // texture; a picture that does not load gives "Failed to load texture" and false. Given why, a
    // caller that says the failure itself gets the reason there and no line is written. The same
    // for the line on what the picture's reader read past (a colour profile not used), given note.
    bool ImportFromFile(const char* path, bool mipMaps, bool compress, bool keepSize, std::string* why = nullptr,
                        std::string* note = nullptr);
    bool CaptureScreenThumbnail();

    // ---- Conversions ----
    bool ConvertFormat(gfx::Format format);
    // DXT1 for colour without alpha, DXT5 with it; the other formats stay as they are.
    bool Compress();
    bool Resize(uint32_t width, uint32_t height);
    bool GenerateMipMaps();

    // ---- Transfers ----
    // width x height A8R8G8B8 texels, rows of width * 4 bytes; false when the size is smaller than
    // the level's.
    bool ReadPixels(uint32_t level, uint8_t* destination, uint32_t width, uint32_t height) const;
    // The alpha byte of a locked A8R8G8B8 image at (x, y), both clamped into the image.
    static uint8_t GetAlphaAt(int x, int y, uint32_t width, uint32_t height, const uint8_t* texels, uint32_t pitch);
    bool CopyToBackBuffer() const;
    // Writes a DDS file at the host path (a temporary file, then a rename).
    bool SaveToFile(const char* path) const;

    // ---- Derived maps ----
    // Made from a copy of this texture at the first request and kept (and saved) with it; each
    // sets its bit in mTextureDataFormats. The two normal maps share one slot, rebuilt once when
    // mNormalMapFmt still has bit 0x1 (a stored map of the earlier kind). An environment-bump map
    // whose own flags have neither an image nor eTxDataEnvBumpCurrent is made again.
    ZarnTexture* GetSwizzledNormalMap(float unused = 0.0f);
    ZarnTexture* GetHeightNormalMap(float unused = 0.0f);
    ZarnTexture* GetEnvBumpMap();
    // Null, with a line, for a brightness that is not a number.
    ZarnTexture* GetDetailMap(float brightness);

    // ---- Processing (in place) ----
    // Each returns false, changing nothing, without a device texture or when the device refuses;
    // arguments out of range (sizes of 0, radii and brightnesses that are not numbers) change
    // nothing and say so on "Render".
    // Halves the texture, averaging the texels that are not transparent, until it fits.
    bool ShrinkToFit(uint32_t maxWidth, uint32_t maxHeight);
    // A normal map kept in red and alpha (blue and green as they were) from one in red and blue.
    bool SwizzleNormalMap();
    // Height map (luminance, with its alpha as mask) to normal map: x in alpha, y in green, z in
    // blue, the mask in red.
    bool SetupBumpMap();
    // The lookup texture of sine (blue) and cosine (green) of an angle growing along each row;
    // false, doing nothing, on a normal map.
    bool SetupBumpMapLookup(uint32_t width, uint32_t height);
    // Height map to du/dv map in the bump format the device was given (RenderDevice::GetBumpFormat).
    bool SetupEnvBumpMap();
    // Stretches the colour range of level 0 for a detail map of that brightness (0 to 1).
    bool SetupDetailMap(float brightness);
    // Once only: every level-0 texel that is not transparent gets alpha 127.
    bool MakeAlphaHDR();
    // Gaussian blur of level 0 that takes only the taps that are not transparent.
    bool Blur(float radius);
    // Spreads the colour of the texels that are not transparent into their transparent
    // neighbours, up to four texels out.
    bool DilateEdges();
    // Every texel's alpha into its blue, green and red, on every level.
    bool AlphaToGrey();

    // ---- Analysis ----
    // Computed once and kept; -1 without a texture, 0 without storing it for formats that hold
    // no alpha.
    int32_t ComputeAlphaMode();
    int32_t ComputeColorMode();

    // ---- Serialization ----
    // The ".d3dtx" body in either direction (the stream's mode); false, with a console line and
    // the texture emptied, when a read finds the data damaged.
    bool LoadImage(MetaStream& stream);

    // Described members (the type description reads them by offset) and the rest of the state.
    String mName;
    String mImportName;
    bool mbLocked = false;
    bool mbHasTextureData = false;
    bool mbIsMipMapped = true;
    bool mbIsFiltered = true;
    bool mbEmbedMipMaps = false;
    bool mbIsWrapU = true;
    bool mbIsWrapV = true;
    uint32_t mNumMipLevels = 0;
    int32_t mD3DFormat = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mLoadedWidth = 0;
    uint32_t mLoadedHeight = 0;
    uint32_t mWiiForceWidth = 0;
    uint32_t mWiiForceHeight = 0;
    bool mbWiiForceUncompressed = false;
    Flags mTextureDataFormats{eTxDataImage};
    ULong32 mNormalMapFmt = 1;
    gfx::Texture* mpD3DTexture = nullptr;
    int32_t mTplTexutreDataSize = 0;
    uint8_t* mpTplTextureData = nullptr;
    int32_t mTplAlphaDataSize = 0;
    uint8_t* mpTplAlphaData = nullptr;
    int32_t mJPEGTextureDataSize = 0;
    uint8_t* mpJPEGTextureData = nullptr;
    ZarnTexture* mpNormalMap = nullptr;
    ZarnTexture* mpEnvBumpMap = nullptr;
    float mDetailMapBrightness = 0.0f;
    Map<float, ZarnTexture*> mDetailMaps;
    int32_t mType = eTxTypeOrdinary;
    int32_t mAlphaMode = eTxAlphaUnkown;
    int32_t mColorMode = eTxColorUnknown;
    bool mbAlphaHDR = false;
    bool mbEncrypted = false;
    int32_t mWiiTextureFormat = eTxWiiFormatDefault;

    // The type description's operations.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription* description,
                                           MetaMemberDescription* member, void* userData);
    static int MetaOperation_GetLength(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

private:
    // Reads the rest of a pending image now, for an operation on its texels.
    void SettleImage() const;
    // Takes over a device texture (the caller's reference) in place of the current one.
    void TakeD3DTexture(gfx::Texture* texture);
    // A texture of this one's size and level count in another format, each level copied unfiltered.
    bool ReplaceWithFormat(gfx::Format format, const char* operation);
    // Level 0 as A8R8G8B8 texels: locked in place when it is stored that way, else copied into
    // a temporary texture that `owned` keeps. Null when the format is not in `formats`.
    const uint8_t* LockAsArgb(gfx::Texture*& owned, uint32_t& pitch, const gfx::Format* formats, int formatCount);
    void UnlockArgb(gfx::Texture* owned);
    // The texture converted to format for processing; false without a texture, and false with a
    // line naming the operation when the device cannot give that format.
    bool ConvertForProcessing(gfx::Format format, const char* operation);
    // False, with a line naming the operation and the argument, for a value that is not a number.
    bool IsUsableNumber(float value, const char* operation, const char* argument) const;
    // The one normal-map slot: made by setup on a copy at the first request, and once more for a
    // map of the earlier kind.
    ZarnTexture* GetNormalMap(bool (ZarnTexture::*setup)());
    // Takes a texture made by a set-up in place of the current one and refilters its levels.
    void TakeProcessed(gfx::Texture* texture);
    // The derived maps' shared making: a copy of this texture's levels, named after it.
    ZarnTexture* NewDerivedCopy() const;
    bool LoadImageBody(MetaStream& stream, int depth);
    bool ReadImageSection(MetaStream& stream);
    // A big DDS image whose levels the texture keeps as stored, read from the stream straight into
    // a new texture after its first headSize bytes (given deciphered in head); taken false, with
    // nothing more read, for any other image. False when the stream fails.
    bool ReadImageInPlace(MetaStream& stream, const uint8_t* head, int32_t headSize, int32_t size, bool& taken);
    bool WriteImageSection(MetaStream& stream);
    bool SerializeDataSections(MetaStream& stream);
    bool SerializeDerivedMaps(MetaStream& stream, int depth);
};

template <>
struct MetaType<ZarnTexture> {
    static const char* TypeInfoName() { return "class ZarnTexture"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& description);
};
