// The mesh render object's records: texture-instance copies and their mixers, and the two
// descriptions.
#include "render/objects/RenderObject_Mesh.h"

#include "foundation/Heap.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"

// Being noexcept, a null from the heap makes the new expression yield null without running a
// constructor, so whoever creates a record must check for it.
void* TextureMixerRecord::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

// Must stay paired with the operator new above, as the block came from that heap.
void TextureMixerRecord::operator delete(void* block)
{
    GetHeap().Free(block);
}

// Copies what the instance shows but not mpMixers or mpMovieFrames. The destructor deletes the
// mixers, so two instances holding one pointer would delete it twice.
RenderObject_Mesh::TextureInstance::TextureInstance(const TextureInstance& other)
    : mhTexture(other.mhTexture), mTextureIndex(other.mTextureIndex), mLightingGroup(other.mLightingGroup),
      bHide(other.bHide), bDebugLighting(other.bDebugLighting), mShaderScale(other.mShaderScale),
      mXlateU(other.mXlateU), mXlateV(other.mXlateV), mScaleU(other.mScaleU), mScaleV(other.mScaleV),
      mRotate(other.mRotate)
{
}

RenderObject_Mesh::TextureInstance& RenderObject_Mesh::TextureInstance::operator=(const TextureInstance& other)
{
    // Without this check a self-assignment would delete the instance's own mixers below.
    if (this == &other)
        return *this;
    mhTexture = other.mhTexture;
    mTextureIndex = other.mTextureIndex;
    mLightingGroup = other.mLightingGroup;
    bHide = other.bHide;
    bDebugLighting = other.bDebugLighting;
    mXlateU = other.mXlateU;
    mXlateV = other.mXlateV;
    mScaleU = other.mScaleU;
    mScaleV = other.mScaleV;
    mRotate = other.mRotate;
    mShaderScale = other.mShaderScale;
    // The target's own mixers animate what it shows now, and the renderer remakes them on demand.
    delete mpMixers;
    // Nulled so that neither the destructor nor a later assignment deletes the mixers again.
    // mpMovieFrames is not touched here: the target keeps the pointer it had.
    mpMixers = nullptr;
    return *this;
}

// Copies the plain members through the copy constructor, then takes over the mixers. The source
// keeps its texture, lighting group and numbers, and only loses its mixers.
RenderObject_Mesh::TextureInstance::TextureInstance(TextureInstance&& other) noexcept
    : TextureInstance(static_cast<const TextureInstance&>(other))
{
    mpMixers = other.mpMixers;
    other.mpMixers = nullptr;
    // Copied without clearing the source, since the destructor does not delete the frames and both
    // instances may point at them.
    mpMovieFrames = other.mpMovieFrames;
}

RenderObject_Mesh::TextureInstance& RenderObject_Mesh::TextureInstance::operator=(TextureInstance&& other) noexcept
{
    // On a self-move the copy assignment would return at once, and the lines after it would then
    // null mpMixers with the mixers still undeleted.
    if (this == &other)
        return *this;
    *this = static_cast<const TextureInstance&>(other);
    // The copy assignment has already deleted the target's old mixers, so overwriting the pointer
    // loses nothing.
    mpMixers = other.mpMixers;
    other.mpMixers = nullptr;
    mpMovieFrames = other.mpMovieFrames;
    return *this;
}

// Deletes the mixers, the one thing held here by an owning raw pointer; mpMovieFrames is left
// alone.
RenderObject_Mesh::TextureInstance::~TextureInstance()
{
    delete mpMixers;
    mpMixers = nullptr;
    mLightingGroup = String();
    mhTexture = nullptr;
}

// Follows the same rule as TextureMixerRecord: storage from the engine heap, and null instead of
// an exception when there is none.
void* VertexMixerRecord::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void VertexMixerRecord::operator delete(void* block)
{
    GetHeap().Free(block);
}

// Takes nothing from the other instance: both mixers are owned, so the target just drops its own
// and ends up empty. Code that copies an instance must be ready to find null mixers in it.
RenderObject_Mesh::VertexAnimationInstance&
RenderObject_Mesh::VertexAnimationInstance::operator=(const VertexAnimationInstance& other)
{
    if (this != &other)
        Reset();
    return *this;
}

RenderObject_Mesh::VertexAnimationInstance::VertexAnimationInstance(VertexAnimationInstance&& other) noexcept
    : mpPositionsMixer(other.mpPositionsMixer), mpNormalsMixer(other.mpNormalsMixer)
{
    // The source must forget the mixers, or its destructor would delete what this instance now
    // holds.
    other.mpPositionsMixer = nullptr;
    other.mpNormalsMixer = nullptr;
}

RenderObject_Mesh::VertexAnimationInstance&
RenderObject_Mesh::VertexAnimationInstance::operator=(VertexAnimationInstance&& other) noexcept
{
    // Without this check the Reset below would delete the very mixers about to be taken.
    if (this == &other)
        return *this;
    Reset();
    mpPositionsMixer = other.mpPositionsMixer;
    mpNormalsMixer = other.mpNormalsMixer;
    other.mpPositionsMixer = nullptr;
    other.mpNormalsMixer = nullptr;
    return *this;
}

RenderObject_Mesh::VertexAnimationInstance::~VertexAnimationInstance()
{
    Reset();
}

// Shared by the destructor and both assignments. The pointers are nulled after the deletes, so a
// second call does nothing.
void RenderObject_Mesh::VertexAnimationInstance::Reset()
{
    delete mpPositionsMixer;
    delete mpNormalsMixer;
    mpPositionsMixer = nullptr;
    mpNormalsMixer = nullptr;
}

RenderObject_Mesh::RenderObject_Mesh(Scene* scene, Agent* agent) : RenderObjectInterface(scene, agent) {}

// Null from the heap means no object is constructed, as with the mixer records.
void* RenderObject_Mesh::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void RenderObject_Mesh::operator delete(void* block)
{
    GetHeap().Free(block);
}

namespace {

// Stand in the table's construct and copy-construct places and leave the memory as it is, so going
// through them yields no usable object.
void NoConstruct(void*) {}
void NoCopyConstruct(void*, const void*) {}

// Runs the destructor and then gives the block back through the class's operator delete, so the
// object must have come from its operator new. DestroyMeshObject, in contrast, ends the object but
// leaves its storage to the caller.
void DeleteMeshObject(void* object)
{
    delete static_cast<RenderObject_Mesh*>(object);
}

void DestroyMeshObject(void* object)
{
    static_cast<RenderObject_Mesh*>(object)->~RenderObject_Mesh();
}

} // namespace

const MetaClassOperations* MetaType<RenderObject_Mesh>::GetObjectOperations()
{
    // Made only by the mesh module's set-up, which attaches it to its agent's node.
    static constexpr MetaClassOperations sOperations{nullptr, &DeleteMeshObject, &NoConstruct, &NoCopyConstruct,
                                                     &DestroyMeshObject, nullptr};
    return &sOperations;
}

// Describes the base class and 20 members by name, offset and type. The names are given as text,
// so renaming a member in the class does not change them here.
void MetaType<RenderObject_Mesh>::InitMetaDescription(MetaClassDescription& d)
{
    using R = RenderObject_Mesh;
    const auto boolean = &GetMetaClassDescription<bool>;
    const auto textures = &GetMetaClassDescription<DCArray<R::TextureInstance>>;
    // Static because the description is handed the addresses of these entries. The size matches
    // the 21 calls of add below; one more member needs a larger array, or add would write past its
    // end.
    static MetaMemberDescription m[21];
    int i = 0;
    const auto add = [&](const char* name, size_t offset, MetaClassDescriptionGetter getter, uint32_t flags = 0) {
        Meta::InitMember(m[i], name, offset, flags, getter);
        d.AddMember(&m[i++]);
    };
    // Storage of the right size and alignment in which no object is constructed. It serves only to
    // measure where the base lies inside R: if the base began 8 bytes in, the difference of the
    // two addresses would be 8.
    alignas(R) static unsigned char sStorage[sizeof(R)];
    const auto* base = static_cast<const RenderObjectInterface*>(reinterpret_cast<const R*>(sStorage));
    add("Baseclass_RenderObjectInterface", size_t(reinterpret_cast<const unsigned char*>(base) - sStorage),
        &GetMetaClassDescription<RenderObjectInterface>, MemberFlag_BaseClass);
    add("mbDraw", Meta::OffsetInStorage(&R::mbDraw), boolean);
    add("mbCameraFacing", Meta::OffsetInStorage(&R::mbCameraFacing), boolean);
    add("mCamFacingType", Meta::OffsetInStorage(&R::mCamFacingType), &GetMetaClassDescription<CameraFacingTypes>);
    add("mbZTest", Meta::OffsetInStorage(&R::mbZTest), boolean);
    add("mbZWrite", Meta::OffsetInStorage(&R::mbZWrite), boolean);
    add("mZFunc", Meta::OffsetInStorage(&R::mZFunc), &GetMetaClassDescription<ZTestFunction>);
    add("mbColorWrite", Meta::OffsetInStorage(&R::mbColorWrite), boolean);
    add("mbCulling", Meta::OffsetInStorage(&R::mbCulling), boolean);
    add("mbShowNormals", Meta::OffsetInStorage(&R::mbShowNormals), boolean);
    add("mbShowTangents", Meta::OffsetInStorage(&R::mbShowTangents), boolean);
    add("mbShowBounds", Meta::OffsetInStorage(&R::mbShowBounds), boolean);
    add("mObjectScale", Meta::OffsetInStorage(&R::mObjectScale), &GetMetaClassDescription<float>);
    add("mAxisScale", Meta::OffsetInStorage(&R::mAxisScale), &GetMetaClassDescription<Vector3>);
    add("mhD3DMesh", Meta::OffsetInStorage(&R::mhD3DMesh), &GetMetaClassDescription<Handle<D3DMesh>>);
    add("mSharedSkeletonAgentName", Meta::OffsetInStorage(&R::mSharedSkeletonAgentName),
        &GetMetaClassDescription<String>);
    add("mbShareSkeleton", Meta::OffsetInStorage(&R::mbShareSkeleton), boolean);
    add("mRenderMeshID", Meta::OffsetInStorage(&R::mRenderMeshID), &GetMetaClassDescription<int>);
    add("mTextureInstances", Meta::OffsetInStorage(&R::mTextureInstances), textures);
    add("mbPreparedToDraw", Meta::OffsetInStorage(&R::mbPreparedToDraw), boolean);
    add("mLightMapTextureInstances", Meta::OffsetInStorage(&R::mLightMapTextureInstances), textures);
}

const char* MetaType<RenderObject_Mesh::TextureInstance>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "RenderObject_Mesh", "TextureInstance");
}

// Only the lighting group, the two flags and the shader and UV transform values are described. The
// texture handle, its index, the mixers and the movie frames are left out, so code working from
// the description does not see them.
void MetaType<RenderObject_Mesh::TextureInstance>::InitMetaDescription(MetaClassDescription& d)
{
    using T = RenderObject_Mesh::TextureInstance;
    const auto real = &GetMetaClassDescription<float>;
    static MetaMemberDescription m[9];
    Meta::InitMember(m[0], "mLightingGroup", Meta::OffsetIn(&T::mLightingGroup), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(m[1], "bHide", Meta::OffsetIn(&T::bHide), 0, &GetMetaClassDescription<bool>);
    Meta::InitMember(m[2], "bDebugLighting", Meta::OffsetIn(&T::bDebugLighting), 0, &GetMetaClassDescription<bool>);
    Meta::InitMember(m[3], "mShaderScale", Meta::OffsetIn(&T::mShaderScale), 0, &GetMetaClassDescription<Vector3>);
    Meta::InitMember(m[4], "mXlateU", Meta::OffsetIn(&T::mXlateU), 0, real);
    Meta::InitMember(m[5], "mXlateV", Meta::OffsetIn(&T::mXlateV), 0, real);
    Meta::InitMember(m[6], "mScaleU", Meta::OffsetIn(&T::mScaleU), 0, real);
    Meta::InitMember(m[7], "mScaleV", Meta::OffsetIn(&T::mScaleV), 0, real);
    Meta::InitMember(m[8], "mRotate", Meta::OffsetIn(&T::mRotate), 0, real);
    for (MetaMemberDescription& member : m)
        d.AddMember(&member);
}

// Gives the set a value for each key of the mesh module. A key's text is what identifies it,
// spaces and capitals included, so a changed spelling makes a different key.
void RenderObject_Mesh::FillModuleDefaults(PropertySet& set)
{
    using StringMap = Map<String, String>;
    set.SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>());
    set.SetKeyValue(Symbol("Camera Facing"), false);
    // A default record holds type 0 here, and the ZTestFunction further down holds 3; changing
    // those initialisers in RenderObjectSettings.h changes these defaults too.
    set.SetKeyValue(Symbol("Camera Facing Type"), CameraFacingTypes());
    set.SetKeyValue(Symbol("Render Global Scale"), 1.0f);
    set.SetKeyValue(Symbol("Render Axis Scale"), Vector3(1.0f, 1.0f, 1.0f));
    // The cast fixes the value's type as a 32-bit integer, just as the f suffixes keep the scales
    // and alpha as float and not double.
    set.SetKeyValue(Symbol("Render Layer"), int32_t(0));
    set.SetKeyValue(Symbol("Render Depth Test"), true);
    set.SetKeyValue(Symbol("Render Depth Write"), true);
    set.SetKeyValue(Symbol("Render Vertex Shader"), String());
    set.SetKeyValue(Symbol("Render Pixel Shader"), String());
    set.SetKeyValue(Symbol("Render Texture Overrides"), StringMap());
    set.SetKeyValue(Symbol("Render LightMap Overrides"), StringMap());
    set.SetKeyValue(Symbol("Render Lighting Groups"), StringMap());
    set.SetKeyValue(Symbol("Render Constant Alpha"), -1.0f);
    set.SetKeyValue(Symbol("Render Color Write"), true);
    set.SetKeyValue(Symbol("Render Force As Alpha"), false);
    set.SetKeyValue(Symbol("Render Depth Test Function"), ZTestFunction());
    set.SetKeyValue(Symbol("Render Share Skeleton With Agent"), String());
    set.SetKeyValue(Symbol("Render Cull"), true);
}

// Hands over FillModuleDefaults itself rather than a filled set, and passes on the result of the
// write, so a caller can tell whether it failed.
bool RenderObject_Mesh::WriteModuleProperties()
{
    return AgentModules::WriteModuleFile("module_renderable.prop", &RenderObject_Mesh::FillModuleDefaults);
}
