#pragma once
// What the device calls outside itself: the engine's preferences, frame counter and game window,
// and the device objects of the renderer's other parts that must be released before a reset and
// made again after it. Each entry is named after what it does; the engine's start-up and the
// renderer's later parts fill them in one place; until then every entry is empty.

#include <cstdint>
#include "foundation/Seam.h"

class Agent;
class RenderPreferences;

struct RenderDeviceHost {
    // The preference set ("prefs.prop"); null: no preferences, nothing read or written.
    RenderPreferences* mpPreferences = nullptr;

    Seam<int()> GetFrameNumber;
    Seam<int()> GetProcessorCount;

    // The game window: its client size (false when there is no game window), placing it at
    // "Game Window Position", sizing its client area, its frame words (platform::FrameStyle and
    // platform::FrameExStyle bits; reading them is false without a game window), and raising it.
    Seam<bool(int& width, int& height)> GetGameWindowClientSize;
    Seam<void()> PlaceGameWindow;
    Seam<void(int width, int height)> SizeGameWindowClient;
    Seam<bool(uint32_t& style, uint32_t& exStyle)> GetWindowStyles;
    Seam<void(uint32_t style)> SetWindowStyle;
    Seam<void(uint32_t exStyle)> SetWindowExStyle;
    Seam<void()> SetForegroundWindow;

    Seam<void()> ResetAllProjections;        // every camera's field of view
    Seam<void(const char* fileName)> TakeScreenShot;  // RenderDevice::TakeScreenShot
    Seam<void(bool show)> ShowSystemCursor;
    // The engine's cursor: the mouse in client pixels (false without a game window or while the
    // mouse is outside it), and the selectable game agent under a client point.
    Seam<bool(int& x, int& y)> GetMouseClientPos;
    Seam<Agent*(int x, int y)> GetAgentAtScreenPos;
    // The splash screens' pause (tests count it instead of waiting).
    Seam<void(uint32_t milliseconds)> Sleep;

    // Device objects of the renderer's later parts, in the order a creation releases and re-makes
    // them (the device's own, its screen fonts and the fixed programs, it releases itself).
    Seam<void()> ReleaseEffects;              // only while the effect system runs
    Seam<void()> DestroyAfterEffects;        // render targets and full-screen effects
    Seam<void()> CreateVertexPrograms;
    Seam<void()> CreatePixelPrograms;
    Seam<void()> InitializeEffects;           // start the effect system, built-in effects
    Seam<void()> RegisterAfterEffects;        // full-screen effects and target slots
    Seam<bool()> IsEffectSystemRunning;
    // The effect shader model and quality (0 full, 1 medium, 2 slow).
    Seam<void(int model, int quality)> SetEffectShaderQuality;
    Seam<void(int& model, int& quality)> GetEffectShaderQuality;
    Seam<void()> InitStaticResources;

    static RenderDeviceHost& Get();
    // Empties every entry, preferences detached.
    static void Reset();
};
