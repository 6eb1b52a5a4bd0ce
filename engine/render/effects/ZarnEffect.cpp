// The effect's list, technique choice, pass protocol and filtered uploads.

#include "render/effects/ZarnEffect.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Vector3.h"
#include "render/effects/ZarnEffectParameterSet.h"
#include "render/shaders/D3DShader.h"

#include <bit>

// Keeps the loaded effects in a doubly linked list and drives drawing through the virtual calls a
// derived effect supplies. A draw goes through Begin, which forgets the received checksums, then
// BeginPass, SetParameters and CommitChanges, and closes with EndPass and End. SetParameters walks
// the binder kinds noted from the parameter mask and uploads those whose checksum differs from the
// stored one. The list pointers and count are shared by all effects without locking.
ZarnEffect* ZarnEffect::spHead = nullptr;
ZarnEffect* ZarnEffect::spTail = nullptr;
int ZarnEffect::sCount = 0;

ZarnEffect::ZarnEffect(const String& name)
    : mNameSymbol(name), mName(name), mDefaultTechnique("DefaultTechnique"), mPassName("p0")
{
    mpPrev = spTail;
    if (spTail)
        spTail->mpNext = this;
    else
        spHead = this;
    spTail = this;
    ++sCount;
}

// Unlinks from any position in the list. The head and tail move only when this effect is the one
// they point to.
ZarnEffect::~ZarnEffect()
{
    if (mpPrev)
        mpPrev->mpNext = mpNext;
    else if (spHead == this)
        spHead = mpNext;
    if (mpNext)
        mpNext->mpPrev = mpPrev;
    else if (spTail == this)
        spTail = mpPrev;
    --sCount;
}

const String& ZarnEffect::ChooseTechnique(const String& name) const
{
    // The override beats even an explicitly given name, so one SetTechnique call redirects each
    // later Begin and GetPassCount.
    if (!mTechniqueOverride.Empty())
        return mTechniqueOverride;
    return name.Empty() ? mDefaultTechnique : name;
}

bool ZarnEffect::SetTechnique(const String& name)
{
    // The name is stored unchecked; an empty one removes the override.
    mTechniqueOverride = name;
    return true;
}

unsigned ZarnEffect::GetPassCount(const String& name)
{
    return GetTechniquePassCount(ChooseTechnique(name));
}

unsigned ZarnEffect::Begin(const String& name)
{
    const unsigned passes = BeginTechnique(ChooseTechnique(name));
    if (passes != 0)
        for (uint32_t& checksum : mChecksums)
            checksum = 0;
    return passes;
}

void ZarnEffect::BeginPass(unsigned pass)
{
    BeginEffectPass(pass);
    // Later passes bind nothing here and draw with the declaration pass 0 left in place.
    if (pass == 0)
        D3DShader::BindVertexDeclaration(mInputMasks[0]);
}

void ZarnEffect::NoteParameterMask()
{
    mUsedKinds = 0;
    for (int kind = 0; kind < kBinderKindCount; ++kind)
        if (UsesParameterBinder(kind))
            mUsedKinds |= uint8_t(1u << kind);
}

namespace {

// Kept out of the upload loop, whose frame would otherwise carry the line's buffer.
[[gnu::noinline, gnu::cold]] void ReportMissingBinder(const String& effect, int kind)
{
    // Drawing goes on with the values the effect already holds for this kind.
    ConsoleLine(0, "Render") << "Effect " << effect << ": no parameter binder of kind " << kind << " to upload";
}

} // namespace

bool ZarnEffect::SetParameters(ZarnEffectParameterSet& set)
{
    bool uploaded = false;
    // Clearing the lowest set bit each round visits used kinds in rising order: 0b1010 gives kind
    // 1, then kind 3.
    for (unsigned kinds = mUsedKinds; kinds != 0; kinds &= kinds - 1) {
        const int kind = std::countr_zero(kinds);
        ZarnEffectParameterInterface* binder = set.PeekBinder(kind);
        if (binder == nullptr) {
            ReportMissingBinder(mName, kind);
            continue;
        }
        if (binder->GetChecksum() == mChecksums[kind])
            continue;
        binder->Upload(*this, mParameterMask);
        // Stored only after the upload, so a missing binder leaves the old checksum and is tried
        // again on the next call.
        mChecksums[kind] = binder->GetChecksum();
        uploaded = true;
    }
    return uploaded;
}

bool ZarnEffect::UsesParameterBinder(int kind) const
{
    return mParameterMask.SharesWith(ZarnEffectParameters::GetBinderMask(kind));
}

void ZarnEffect::SetVector3Parameter(int index, const Vector3& value, float w)
{
    const float values[4] = {value.x, value.y, value.z, w};
    SetVectorParameter(index, values);
}

void ZarnEffect::SetRenderTargetTexture(int target, ZarnTexture* texture)
{
    // Target 3 maps to kParamRenderTargetMap + 3, while 7, 8 and 9 keep -1 and set nothing. The
    // addition relies on the six map parameters having consecutive indices.
    int index = -1;
    if (target >= 0 && target <= 5)
        index = kParamRenderTargetMap + target;
    else if (target == 6)
        index = kParamGlowMap;
    else if (target == 10)
        index = kParamTempTextureMap;
    if (index >= 0)
        SetTextureParameter(index, texture);
}

ZarnEffect* ZarnEffect::FindLoadedEffect(const Symbol& name)
{
    // With duplicate names the earliest constructed effect wins.
    for (ZarnEffect* effect = spHead; effect; effect = effect->mpNext)
        if (effect->mNameSymbol == name)
            return effect;
    return nullptr;
}

void ZarnEffect::DeleteAll()
{
    // Each destructor moves spHead on to the next effect, which is what ends the loop.
    while (spHead)
        delete spHead;
}
