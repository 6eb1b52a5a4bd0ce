#pragma once
// The end of a frame: whether frames are drawn, how many are left undrawn, and the guard against a
// frame drawn inside a frame.

#include <cstdint>

class Texture;

bool RenderFrame();
bool RenderScenes();
bool RenderScenesWithAfterEffects();

void SetRenderingEnabled(bool enabled);
// Leaves the next `frames` frames undrawn; never lowers a pending request.
void RequestFrameSkip(int32_t frames);
int32_t GetFrameSkipCount();
int32_t GetDrawDepth();
// "RenderIsRendering": enabled and nothing to skip.
bool IsRendering();
// Read by the light parameter binder: lights' radius rather than their range for distances.
void SetUseLightsRadiusForDistances(bool use);
bool GetUseLightsRadiusForDistances();
// Puts the render control state back as at process start (tests).
void ResetRenderControl();

// The system HUD has nothing to show on this platform.
class SystemHUD {
public:
    virtual ~SystemHUD() = default;
    void Update(bool) {}  // nothing shown, so nothing to move on
    bool Activate() { return false; }
    // CanActivate and SetBackgroundTexture stay with the rest of this interface, though nothing in the engine calls
    // them.
    bool CanActivate() { return false; }
    void SetBackgroundTexture(Texture*) {}
    static SystemHUD& Get();
};
