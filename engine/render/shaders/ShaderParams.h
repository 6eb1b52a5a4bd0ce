#pragma once
// What programs read of the thing they draw: a mesh material answers with its members; every
// query of the base answers "none" (no textures, zero heights), so an empty ShaderParams sets a
// program up for plain vertex colour. Textures answer null when the material holds none.

class ZarnTexture;

class ShaderParams {
public:
    // Toon shade counts of mToonNumShades.
    enum ToonShades : int {
        kNumToonShades7 = 0,
        kNumToonShades6 = 1,
        kNumToonShades5 = 2,
        kNumToonShades4 = 3,
        kNumToonShades3 = 4,
        kNumToonShades2 = 5,
        kNumToonShadesUseTexture = 6,
    };

    virtual ~ShaderParams() = default;

    virtual float GetBumpHeight() const { return 0.0f; }                // mfBumpHeight
    virtual ZarnTexture* GetBumpMap() const { return nullptr; }         // mhBumpMap
    virtual ZarnTexture* GetLightMap() const { return nullptr; }        // mhLightMap
    virtual ZarnTexture* GetEnvMap() const { return nullptr; }          // mhEnvMap
    virtual float GetEccentricity() const { return 0.0f; }              // mfEccentricity
    virtual int GetToonNumShades() const { return kNumToonShades4; }    // mToonNumShades
    virtual ZarnTexture* GetToonLightQuantized() const { return nullptr; } // mhToonLightQuantized
    virtual bool GetNeedComputeOutline() const { return false; }        // mNeedComputeOutline
};
