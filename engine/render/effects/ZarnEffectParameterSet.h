#pragma once
// One binder of each kind for one drawn triangle set, with the checksum each binder had when the
// set last bound or copied it. Binders of a kind may be shared between sets (CopyBinder).

#include "render/effects/ZarnEffectParameterInterface.h"

#include <cstdint>

class ZarnEffectParameterSet {
public:
    // A binder of the kind, with its count at 0; null for a kind without a binder class.
    using BinderFactory = ZarnEffectParameterInterface* (*)();

    ZarnEffectParameterSet() = default;
    // Releases the binders, last kind first.
    ~ZarnEffectParameterSet();
    ZarnEffectParameterSet(const ZarnEffectParameterSet&) = delete;
    ZarnEffectParameterSet& operator=(const ZarnEffectParameterSet&) = delete;

    // The binder of the kind, made at first use; null for a kind out of range or without a class.
    ZarnEffectParameterInterface* GetBinder(int kind);
    // Binds the kind's binder with the mask and records its checksum; false when there is none.
    bool Bind(int kind, const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask);
    bool BindAll(int kind, const ZarnEffectRenderContext& context);
    // Shares the other set's binder of the kind and its current checksum.
    void CopyBinder(int kind, ZarnEffectParameterSet& from);

    ZarnEffectParameterInterface* PeekBinder(int kind) const
    {
        return kind >= 0 && kind < kBinderKindCount ? mpBinders[kind] : nullptr;
    }
    uint32_t GetChecksum(int kind) const { return kind >= 0 && kind < kBinderKindCount ? mChecksums[kind] : 0; }

    // The binder classes by kind; the kinds whose binders live elsewhere register theirs here.
    static BinderFactory sFactories[kBinderKindCount];

private:
    ZarnEffectParameterInterface* mpBinders[kBinderKindCount] = {};
    uint32_t mChecksums[kBinderKindCount] = {};
};
