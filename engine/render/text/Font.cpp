// The font resource's lifetime, copy and type descriptions.

#include "render/text/Font.h"
#include "render/text/FontInkCheck.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTRect.h"
#include "meta/MetaTypeRegistration.h"
#include "render/textures/PendingImageReads.h"
#include "resources/HandleMeta.h"

#include <iterator>

namespace {

// A page's copy: its image in a texture of its own, with the page's name and sampling.
void CopyPage(ZarnTexture& page, const ZarnTexture& source)
{
    page.CopyFrom(source);
    page.mName = source.mName;
    page.mImportName = source.mImportName;
    page.mbIsFiltered = source.mbIsFiltered;
    page.mbIsWrapU = source.mbIsWrapU;
    page.mbIsWrapV = source.mbIsWrapV;
    page.mLoadedWidth = source.mLoadedWidth;
    page.mLoadedHeight = source.mLoadedHeight;
}

} // namespace

Font::Font() = default;

Font::Font(const Font& other)
    : mName(other.mName),
      mbFiltered(other.mbFiltered),
      mHeight(other.mHeight),
      mWiiScale(other.mWiiScale),
      mGlyphInfo(other.mGlyphInfo)
{
    if (!mTexturePages.SetCapacity(other.mTexturePages.GetSize()))
        return;
    for (const ZarnTexture& source : other.mTexturePages) {
        if (ZarnTexture* page = mTexturePages.AddDefaultElement())
            CopyPage(*page, source);
    }
}

Font::~Font()
{
    // The pages go first (each destroyed in index order, then their storage), then the glyphs,
    // then the name.
    mTexturePages = DCArray<ZarnTexture>();
    mGlyphInfo = DCArray<GlyphInfo>();
    mName = String();
}

const char* Font::WhyTextCannotShow() const
{
    if (mGlyphInfo.GetSize() == 0)
        return "it has no glyphs, so its text draws nothing";
    if (mTexturePages.GetSize() == 0)
        return "it has no texture page, so its text draws nothing";
    // The space is left out: a font of symbols may well have one.
    for (int code = '!'; code <= '~' && code < GetCodeCount(); ++code) {
        const GlyphInfo& glyph = mGlyphInfo[code];
        if (glyph.mGlyph.right != glyph.mGlyph.left && glyph.mTexturePage >= 0 &&
            glyph.mTexturePage < mTexturePages.GetSize())
            return nullptr;
    }
    return "it has no glyph for any printable ASCII character, so those draw as its glyph 0 (an empty box)";
}

int Font::MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                  void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (object == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if (description == nullptr)
        description = GetMetaClassDescription<Font>();
    // A font read only in part has glyphs without their pages (or the reverse); its load fails so
    // that the cache throws it away.
    // A big page is read over the frames after the open: the glyphs are there at once, and text
    // draws nothing of the page until its image is whole.
    PendingImageReads::Scope laterPages(*stream);
    const int result = Meta::MetaOperation_SerializeDefault(object, description, member, stream);
    if (result == eMetaOp_Fail || stream->IsFailed())
        return eMetaOp_Fail;
    laterPages.Keep();
    // Said once, as the font arrives: later uses of it find it in the cache.
    if (stream->GetMode() == MetaStream::eMode_Read) {
        MendGlyphInk(*static_cast<Font*>(object), stream->GetFileName());
        if (const char* why = static_cast<const Font*>(object)->WhyTextCannotShow())
            ConsoleLine(0, "Render") << "Font \"" << stream->GetFileName() << "\": " << why;
    }
    return result;
}

void MetaType<Font>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "font";
    struct Entry {
        const char* mpName;
        size_t mOffset;
        MetaClassDescriptionGetter mpGetter;
    };
    using Meta::OffsetIn;
    const Entry entries[] = {
        {"mName", OffsetIn(&Font::mName), &GetMetaClassDescription<String>},
        {"mbFiltered", OffsetIn(&Font::mbFiltered), &GetMetaClassDescription<bool>},
        {"mHeight", OffsetIn(&Font::mHeight), &GetMetaClassDescription<float>},
        {"mWiiScale", OffsetIn(&Font::mWiiScale), &GetMetaClassDescription<float>},
        {"mGlyphInfo", OffsetIn(&Font::mGlyphInfo), &GetMetaClassDescription<DCArray<Font::GlyphInfo>>},
        {"mTexturePages", OffsetIn(&Font::mTexturePages), &GetMetaClassDescription<DCArray<ZarnTexture>>},
    };
    static MetaMemberDescription sMembers[std::size(entries)];
    for (size_t i = 0; i < std::size(entries); ++i) {
        Meta::InitMember(sMembers[i], entries[i].mpName, entries[i].mOffset, 0, entries[i].mpGetter);
        d.AddMember(&sMembers[i]);
    }
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &Font::MetaOperation_Serialize, nullptr},
        // Resource types answer this one; a font has nothing to do for it.
        {17, &Meta::MetaOperation_Return1, nullptr},
    };
    for (MetaOperationDescription& operation : sOperations)
        d.InstallSpecializedMetaOperation(&operation);
}

const char* MetaType<Font::GlyphInfo>::TypeInfoName()
{
    static const char* const sName = Meta::NestedTypeName("struct", "Font", "GlyphInfo");
    return sName;
}

void MetaType<Font::GlyphInfo>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sPage, sGlyph;
    Meta::InitMember(sPage, "mTexturePage", Meta::OffsetIn(&Font::GlyphInfo::mTexturePage), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sGlyph, "mGlyph", Meta::OffsetIn(&Font::GlyphInfo::mGlyph), 0,
                     &GetMetaClassDescription<TRect<float>>);
    d.AddMember(&sPage);
    d.AddMember(&sGlyph);
}

namespace {

// ".font" names are found by their extension once the start-up pass has run.
void RegisterFontTypes()
{
    GetMetaClassDescription<Font>();
    GetMetaClassDescription<Handle<Font>>();
}

MetaTypeRegistration sFontTypes(MetaTypeGroup::Resources, &RegisterFontTypes);

} // namespace
