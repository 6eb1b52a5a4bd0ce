// The parameter set: binders made on first use, bound, and shared between sets.

#include "render/effects/ZarnEffectParameterSet.h"

#include "foundation/ConsoleLine.h"
#include "render/effects/ZarnEffectSceneBinders.h"
#include "render/effects/ZarnEffectSkinningInterface.h"
#include "render/effects/ZarnEffectSmallBinders.h"

namespace {

// Keeps at most one counted binder for each kind, with the checksum it had at the last bind or
// copy. Bind asks GetBinder for the binder, which the factory table makes on first use, runs it
// and records its checksum. CopyBinder puts another set's binder in the slot under a reference of
// its own. Rebinding a shared binder through one set leaves the checksum recorded in the other as
// it was.
template <class T>
ZarnEffectParameterInterface* Make()
{
    return new T();
}

} // namespace

// The kind is the index here, so the order must follow ZarnEffectBinderKind: entry 3 makes the
// textures binder.
ZarnEffectParameterSet::BinderFactory ZarnEffectParameterSet::sFactories[kBinderKindCount] = {
    &Make<ZarnEffectMatricesInterface>, &Make<ZarnEffectSkinningInterface>, &Make<ZarnEffectMaterialInterface>,
    &Make<ZarnEffectTexturesInterface>, &Make<ZarnEffectLightsInterface>,   &Make<ZarnEffectAfterEffectInterface>,
    &Make<ZarnEffectDebugInterface>,
};

ZarnEffectParameterSet::~ZarnEffectParameterSet()
{
    for (int kind = kBinderKindCount; kind-- > 0;)
        if (mpBinders[kind])
            mpBinders[kind]->Release();
}

ZarnEffectParameterInterface* ZarnEffectParameterSet::GetBinder(int kind)
{
    if (kind < 0 || kind >= kBinderKindCount)
        return nullptr;
    if (mpBinders[kind] == nullptr && sFactories[kind] != nullptr) {
        mpBinders[kind] = sFactories[kind]();
        if (mpBinders[kind])
            mpBinders[kind]->AddRef();
    }
    return mpBinders[kind];
}

bool ZarnEffectParameterSet::Bind(int kind, const ZarnEffectRenderContext& context,
                                  const ZarnEffectParameterMask& mask)
{
    ZarnEffectParameterInterface* binder = GetBinder(kind);
    if (binder == nullptr) {
        ConsoleLine(0, "Render") << "ZarnEffectParameterSet::Bind: no parameter binder of kind " << kind;
        return false;
    }
    const bool result = binder->Bind(context, mask);
    // Recorded whatever the bind returned; a binder that fails before it computes a checksum
    // passes on its earlier one.
    mChecksums[kind] = binder->GetChecksum();
    return result;
}

bool ZarnEffectParameterSet::BindAll(int kind, const ZarnEffectRenderContext& context)
{
    return Bind(kind, context, ZarnEffectParameters::AllParametersMask());
}

void ZarnEffectParameterSet::CopyBinder(int kind, ZarnEffectParameterSet& from)
{
    if (kind < 0 || kind >= kBinderKindCount || &from == this)
        return;
    // Reads the slot without making a binder: an empty slot empties this one too, with checksum 0.
    ZarnEffectParameterInterface* binder = from.mpBinders[kind];
    if (binder)
        binder->AddRef();
    if (mpBinders[kind])
        mpBinders[kind]->Release();
    mpBinders[kind] = binder;
    mChecksums[kind] = binder ? binder->GetChecksum() : 0;
}
