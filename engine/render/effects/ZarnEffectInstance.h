#pragma once
// The record callers hold for one effect name; it outlives the effect (device re-creation makes
// the effect again). It holds the draw operations, which forward to the effect and do nothing
// without one, and the links to its light-count variants, resolved once until reset. Records are
// made and freed only by the effect library (ZarnEffect::RegisterEffect, ZarnEffect::DestroyAll).
// A built-in effect's record is filed by name at start-up and its effect is read and made the
// first time something asks for it (GetEffect): most of the table is never drawn with.

#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <cstdint>

class ZarnEffect;
class ZarnEffectParameterSet;

class ZarnEffectInstance {
public:
    // Bits of a variant request (GetVariant).
    enum : uint32_t { kRequestNoDiffuseLightMap = 0x01, kRequestTwoLights = 0x02, kRequestOneLight = 0x04 };

    ZarnEffectInstance() = default;
    ZarnEffectInstance(const ZarnEffectInstance&) = delete;
    ZarnEffectInstance& operator=(const ZarnEffectInstance&) = delete;

    unsigned GetPassCount(const String& technique) const;
    // Begins the technique; with passes and a set, uploads the set's values.
    unsigned Begin(ZarnEffectParameterSet* set, const String& technique) const;
    bool SetParameters(ZarnEffectParameterSet& set) const;
    void BeginPass(unsigned pass) const;
    void EndPass() const;
    void End() const;
    void CommitChanges() const;
    bool UsesParameterBinder(int kind) const;

    // Takes the effect and its name, and files this record in the library's registry under it.
    void SetEffect(ZarnEffect* effect);
    // The effect, made now when the record was filed by name and nothing asked for it yet (while
    // the effect system runs); null when it was released, or could not be made (said once, on the
    // console, by its name).
    ZarnEffect* GetEffect() const { return mpEffect != nullptr || mMaking != kMakeOnUse ? mpEffect : MakeOnUse(); }
    bool IsMadeOnUse() const { return mMaking == kMakeOnUse; }
    // Resolves the five variant links through the library; false when already resolved, without
    // an effect, or for an effect without feature bits.
    bool SetupVariants();
    // The resolved variant for a request, or null (the caller then draws with this record).
    ZarnEffectInstance* GetVariant(uint32_t request) const;
    void ResetVariants() { mbVariantsResolved = false; }
    bool AreVariantsResolved() const { return mbVariantsResolved; }

    ZarnEffectInstance* mpPrev = nullptr;
    ZarnEffectInstance* mpNext = nullptr;
    ZarnEffect* mpEffect = nullptr;
    ZarnEffectInstance* mpVariantVND = nullptr;
    ZarnEffectInstance* mpVariantVND2Lights = nullptr;
    ZarnEffectInstance* mpVariantVND1Light = nullptr;
    ZarnEffectInstance* mpVariant2Lights = nullptr;
    ZarnEffectInstance* mpVariant1Light = nullptr;
    Symbol mName;
    bool mbVariantsResolved = false;

    // How the record gets its effect: filed by name and made at first use, made (and made again
    // for a new device), or its making failed (not tried again).
    enum Making : uint8_t { kMakeOnUse, kMade, kMakeFailed };
    Making mMaking = kMade;
    uint32_t mFeatures = 0;
    String mEffectName;

private:
    ZarnEffect* MakeOnUse() const;
};
