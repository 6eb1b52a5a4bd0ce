#pragma once
// The record callers hold for one effect name; it outlives the effect (device re-creation makes
// the effect again). This holds the draw operations, which forward to the effect and do nothing
// without one.

#include "foundation/String.h"

class ZarnEffect;
class ZarnEffectParameterSet;

class ZarnEffectInstance {
public:
    ZarnEffect* mpEffect = nullptr;

    unsigned GetPassCount(const String& technique) const;
    // Begins the technique; with passes and a set, uploads the set's values.
    unsigned Begin(ZarnEffectParameterSet* set, const String& technique) const;
    bool SetParameters(ZarnEffectParameterSet& set) const;
    void BeginPass(unsigned pass) const;
    void EndPass() const;
    void End() const;
    void CommitChanges() const;
    bool UsesParameterBinder(int kind) const;
};
