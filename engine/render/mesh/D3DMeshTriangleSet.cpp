// Triangle sets: their textures by handle, their programs by name, their stored layout and the
// names of their three enumerated members.
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaEnum.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaStream.h"
#include "render/mesh/D3DMesh.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"

#include <iterator>

namespace {

// The program a set draws with when its file names none.
const Symbol kDefaultShader("Simple");

// Each row ties a stored name to the integer held in mAlphaMode. InitMetaDescription sizes its
// array of enum descriptions from this table, so a new row needs no count changed elsewhere, but
// renumbering a row changes what existing values mean.
constexpr MetaEnumValue kAlphaModes[] = {
    {"RenderDevice::kBlendNormal", 0},        {"RenderDevice::kBlendAlpha", 1},
    {"RenderDevice::kBlendAlphaAlphaTest", 2}, {"RenderDevice::kBlendAlphaTest", 3},
    {"RenderDevice::kBlendInvAlphaTest", 4},   {"RenderDevice::kBlendAdd", 5},
    {"RenderDevice::kBlendMultiply", 6},       {"RenderDevice::kBlendInvMultiply", 7},
    {"RenderDevice::kBlendAlphaAdd", 8},       {"RenderDevice::kBlendAlphaSubtract", 9},
};
// The values run against the numbers in the names: for 0 to 5 the shade count is 7 minus the
// value, so 3 stands for four shades and 5 for two. The value 6 falls outside that rule and
// selects the texture instead.
constexpr MetaEnumValue kToonShades[] = {
    {"TriangleSet::kNumToonShades7", 0}, {"TriangleSet::kNumToonShades6", 1},
    {"TriangleSet::kNumToonShades5", 2}, {"TriangleSet::kNumToonShades4", 3},
    {"TriangleSet::kNumToonShades3", 4}, {"TriangleSet::kNumToonShades2", 5},
    {"TriangleSet::kNumToonShadesUseTexture", 6},
};
// Names for the two values of mUVGenMode, linked to that member in the same way as the two tables
// above.
constexpr MetaEnumValue kUVGenModes[] = {
    {"TriangleSet::eUVGENDefault", 0},
    {"TriangleSet::eUVGENPositionCameraSpace", 1},
};

} // namespace

// Empties the members by hand in a fixed order before the language destroys them. The members' own
// destructors still run afterwards, in reverse order of declaration, and find them already
// cleared.
D3DMesh::TriangleSet::~TriangleSet()
{
    // Strips first and the vertex program last; the programs are the renderer's and only let go.
    mTriStrips.ClearElements();
    mpPixelShader = nullptr;
    // The list holds addresses so that the assignment clears the set's own eight handles; a loop
    // over handle values would clear copies and leave the textures held. A texture handle added to
    // the set belongs in this list too.
    for (Handle<ZarnTexture>* handle : {&mhToonLightQuantized, &mhAmbientMap, &mhSpecularColorMap, &mhEnvMap,
                                        &mhBumpMap, &mhLightMap, &mhDetailMap, &mhDiffuseMap})
        *handle = nullptr;
    mLightingGroup = String();
    mpVertexShader = nullptr;
}

// Gives null for a handle without an entry, and a null from the load passes through the cast
// unchanged, so callers must expect null in both cases. The cast is unchecked and relies on the
// handle's type parameter to name what the entry holds.
ZarnTexture* D3DMesh::TriangleSet::TextureOf(const Handle<ZarnTexture>& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr)
        return nullptr;
    // Stamps the entry's use and loads it when a load is due; a nameless entry is never loaded.
    return static_cast<ZarnTexture*>(entry->GetObjectLoading());
}

// The name is kept even when no program is found, and the pointer is overwritten either way. After
// a false return the set therefore has the new name and a null program, not the program it had
// before.
bool D3DMesh::TriangleSet::SetVertexShaderName(Symbol name)
{
    mVertexShaderName = name;
    mpVertexShader = D3DShader::FindShader(name);
    return mpVertexShader != nullptr;
}

// Works as SetVertexShaderName does, but looks among the pixel programs. MetaOperation_Serialize
// ignores both results, so a set naming an unknown program still loads, with a null pointer.
bool D3DMesh::TriangleSet::SetPixelShaderName(Symbol name)
{
    mPixelShaderName = name;
    mpPixelShader = ZarnPixelShader::FindShader(name);
    return mpPixelShader != nullptr;
}

// Runs the default member serialization, then moves one or two trailing program names, and on
// reading turns the chosen names into programs. The order of these steps is the stored format, so
// reading and writing have to share it.
int D3DMesh::TriangleSet::MetaOperation_Serialize(void* object, MetaClassDescription* type,
                                                  MetaMemberDescription* member, void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    auto* set = static_cast<TriangleSet*>(object);
    if (set == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    // The members must go first: mbHasPixelShader_RemoveMe is one of them, and its value decides
    // below whether a second string follows in the stream.
    if (Meta::MetaOperation_SerializeDefault(object, type, member, userData) == eMetaOp_Fail)
        return eMetaOp_Fail;
    // Program names of older files follow the members; what is written is always the default.
    const bool reading = stream->GetMode() == MetaStream::eMode_Read;
    // When reading, both strings start empty and are filled by the stream; when writing, they
    // carry the default out, whatever programs the set really uses. The real names travel as the
    // members mVertexShaderName and mPixelShaderName.
    String vertexName = reading ? String() : String("Simple");
    String pixelName = reading ? String() : String("Simple");
    if (!stream->SerializeString(vertexName))
        return eMetaOp_Fail;
    // The vertex name is always present, the pixel name only when the flag is set. With the flag
    // clear the second call is skipped and no bytes move, so testing anything else here would put
    // the rest of the stream out of step.
    if (set->mbHasPixelShader_RemoveMe && !stream->SerializeString(pixelName))
        return eMetaOp_Fail;
    // No pixel name was stored in this case, so the fallback used further down becomes the default
    // program and not an empty name.
    if (!set->mbHasPixelShader_RemoveMe)
        pixelName = "Simple";
    // Tested before any program is looked up, so a failed stream never reaches the two setters
    // with a half-read name.
    if (stream->IsFailed())
        return eMetaOp_Fail;
    // Writing ends here, leaving the set's names and programs untouched.
    if (!reading)
        return eMetaOp_Succeed;
    // The names read as members win, and the trailing strings only fill in for empty ones. With an
    // empty mVertexShaderName and a trailing \"Simple\", the set looks up Simple; with a name in
    // the member, the trailing string is read and dropped.
    Symbol vertexShader = set->mVertexShaderName;
    Symbol pixelShader = set->mPixelShaderName;
    // A set that uses an effect ignores the trailing strings altogether and falls back to the
    // default program. mbUsesEffect is not among the members described below, so the default
    // serialization does not supply it through this description.
    if (set->mbUsesEffect) {
        vertexShader = vertexShader.IsEmpty() ? kDefaultShader : vertexShader;
        pixelShader = pixelShader.IsEmpty() ? kDefaultShader : pixelShader;
    } else {
        vertexShader = vertexShader.IsEmpty() ? Symbol(vertexName.c_str()) : vertexShader;
        pixelShader = pixelShader.IsEmpty() ? Symbol(pixelName.c_str()) : pixelShader;
    }
    // Going through the setters keeps each stored name and its program pointer in step, including
    // a name that was just replaced by a fallback.
    set->SetVertexShaderName(vertexShader);
    set->SetPixelShaderName(pixelShader);
    return eMetaOp_Succeed;
}

const char* MetaType<D3DMesh::TriangleSet>::TypeInfoName()
{
    return Meta::NestedTypeName("class", "D3DMesh", "TriangleSet");
}

// Describes the set member by member, in the order of the add calls, then attaches the three enum
// name tables and the custom serializer. Moving an add call changes the order of the description,
// and with it the stored layout.
void MetaType<D3DMesh::TriangleSet>::InitMetaDescription(MetaClassDescription& d)
{
    using T = D3DMesh::TriangleSet;
    // These are addresses of getter functions and nothing is called here, so a member's type need
    // not be described yet when the member is added.
    const auto boolean = &GetMetaClassDescription<bool>;
    const auto integer = &GetMetaClassDescription<int>;
    const auto real = &GetMetaClassDescription<float>;
    const auto color = &GetMetaClassDescription<Color>;
    const auto texture = &GetMetaClassDescription<Handle<ZarnTexture>>;
    const auto pointer = &GetMetaClassDescription<Ptr<PtrBase>>;
    // Static because AddMember is given the address of each element, which must outlive this call.
    // The size equals the number of add calls below, 51; one more call without a larger array
    // would write past its end.
    static MetaMemberDescription m[51];
    int i = 0;
    // Fills the next free element, links it and returns its address, moving i on afterwards: the
    // first call fills m[0], returns its address and leaves i at 1. The returned address lets the
    // enum members pass straight to LinkEnumValues.
    const auto add = [&](const char* name, size_t offset, MetaClassDescriptionGetter getter) {
        Meta::InitMember(m[i], name, offset, 0, getter);
        d.AddMember(&m[i]);
        return &m[i++];
    };
    add("mVertexShaderName", Meta::OffsetIn(&T::mVertexShaderName), &GetMetaClassDescription<Symbol>);
    add("mPixelShaderName", Meta::OffsetIn(&T::mPixelShaderName), &GetMetaClassDescription<Symbol>);
    add("mpVertexShader", Meta::OffsetIn(&T::mpVertexShader), pointer);
    add("mBonePaletteIndex", Meta::OffsetIn(&T::mBonePaletteIndex), integer);
    add("mGeometryFormat", Meta::OffsetIn(&T::mGeometryFormat), integer);
    add("mMinVertIndex", Meta::OffsetIn(&T::mMinVertIndex), integer);
    add("mMaxVertIndex", Meta::OffsetIn(&T::mMaxVertIndex), integer);
    add("mStartIndex", Meta::OffsetIn(&T::mStartIndex), integer);
    add("mNumPrimitives", Meta::OffsetIn(&T::mNumPrimitives), integer);
    add("mLightingGroup", Meta::OffsetIn(&T::mLightingGroup), &GetMetaClassDescription<String>);
    add("mBoundingBox", Meta::OffsetIn(&T::mBoundingBox), &GetMetaClassDescription<BoundingBox>);
    add("mBoundingSphere", Meta::OffsetIn(&T::mBoundingSphere), &GetMetaClassDescription<Sphere>);
    add("mhDiffuseMap", Meta::OffsetIn(&T::mhDiffuseMap), texture);
    add("mhSpecularColorMap", Meta::OffsetIn(&T::mhSpecularColorMap), texture);
    add("mhDetailMap", Meta::OffsetIn(&T::mhDetailMap), texture);
    add("mhLightMap", Meta::OffsetIn(&T::mhLightMap), texture);
    add("mhBumpMap", Meta::OffsetIn(&T::mhBumpMap), texture);
    add("mhAmbientMap", Meta::OffsetIn(&T::mhAmbientMap), texture);
    add("mhToonLightQuantized", Meta::OffsetIn(&T::mhToonLightQuantized), texture);
    add("mpPixelShader", Meta::OffsetIn(&T::mpPixelShader), pointer);
    // Despite its name this member is still needed: MetaOperation_Serialize reads it to learn
    // whether a pixel program name follows the members.
    add("mbHasPixelShader_RemoveMe", Meta::OffsetIn(&T::mbHasPixelShader_RemoveMe), boolean);
    add("mTriStrips", Meta::OffsetIn(&T::mTriStrips), &GetMetaClassDescription<DCArray<uint16_t>>);
    add("mNumTotalIndices", Meta::OffsetIn(&T::mNumTotalIndices), integer);
    add("mbDoubleSided", Meta::OffsetIn(&T::mbDoubleSided), boolean);
    add("mbBumpEffectsSpecular", Meta::OffsetIn(&T::mbBumpEffectsSpecular), boolean);
    add("mfBumpHeight", Meta::OffsetIn(&T::mfBumpHeight), real);
    add("mbBumpAsNormalMap", Meta::OffsetIn(&T::mbBumpAsNormalMap), boolean);
    add("mhEnvMap", Meta::OffsetIn(&T::mhEnvMap), texture);
    add("mfEccentricity", Meta::OffsetIn(&T::mfEccentricity), real);
    add("mSpecularColor", Meta::OffsetIn(&T::mSpecularColor), color);
    add("mAmbientColor", Meta::OffsetIn(&T::mAmbientColor), color);
    add("mbSelfIlluminated", Meta::OffsetIn(&T::mbSelfIlluminated), boolean);
    add("mToonMaterialColor", Meta::OffsetIn(&T::mToonMaterialColor), color);
    add("mToonOutlineColor", Meta::OffsetIn(&T::mToonOutlineColor), color);
    add("mToonOutlineSize", Meta::OffsetIn(&T::mToonOutlineSize), real);
    add("mToonOffset", Meta::OffsetIn(&T::mToonOffset), &GetMetaClassDescription<Vector2>);
    add("mToonEnvLighting", Meta::OffsetIn(&T::mToonEnvLighting), boolean);
    add("mToonNoNormalDeform", Meta::OffsetIn(&T::mToonNoNormalDeform), boolean);
    add("mNeedSWSkinning", Meta::OffsetIn(&T::mNeedSWSkinning), boolean);
    add("mNeedComputeOutline", Meta::OffsetIn(&T::mNeedComputeOutline), boolean);
    add("mNeedRenderOutline", Meta::OffsetIn(&T::mNeedRenderOutline), boolean);
    add("mToonMaxZConstOutlineSize", Meta::OffsetIn(&T::mToonMaxZConstOutlineSize), real);
    add("mToonMinZConstOutlineSize", Meta::OffsetIn(&T::mToonMinZConstOutlineSize), real);
    add("mGlowIntensity", Meta::OffsetIn(&T::mGlowIntensity), real);
    // One description per row of the table, static for the same reason as the member array. The
    // member itself is described as a plain int, and the names are only linked to it.
    static MetaEnumDescription sAlphaNames[std::size(kAlphaModes)];
    Meta::LinkEnumValues(*add("mAlphaMode", Meta::OffsetIn(&T::mAlphaMode), integer), sAlphaNames, kAlphaModes,
                         int(std::size(kAlphaModes)));
    add("mfReflectivity", Meta::OffsetIn(&T::mfReflectivity), real);
    static MetaEnumDescription sShadeNames[std::size(kToonShades)];
    Meta::LinkEnumValues(*add("mToonNumShades", Meta::OffsetIn(&T::mToonNumShades), integer), sShadeNames,
                         kToonShades, int(std::size(kToonShades)));
    add("mbToonRendering", Meta::OffsetIn(&T::mbToonRendering), boolean);
    add("mbVertexAnimation", Meta::OffsetIn(&T::mbVertexAnimation), boolean);
    static MetaEnumDescription sUVNames[std::size(kUVGenModes)];
    Meta::LinkEnumValues(*add("mUVGenMode", Meta::OffsetIn(&T::mUVGenMode), integer), sUVNames, kUVGenModes,
                         int(std::size(kUVGenModes)));
    add("mUVScreenSpaceScaling", Meta::OffsetIn(&T::mUVScreenSpaceScaling), real);

    // Puts the set's own serializer in place for this type. That function calls the default one
    // itself, so the members described above are still serialized.
    static MetaOperationDescription sSerialize = {eMetaOp_Serialize, &T::MetaOperation_Serialize, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}
