#pragma once
// What the device calls outside itself: the engine's preferences, frame counter and game window,
// and the device objects of the renderer's other parts that must be released before a reset and
// made again after it. Each entry is named after what it does; the engine's start-up and the
// renderer's later parts fill them in one place. The defaults do nothing (the frame counter
// answers 0, the processor count the machine's, the game window's client area the back buffer).

#include <cstdint>
#include <functional>

class Agent;
class RenderPreferences;

struct RenderDeviceHost {
    // The preference set ("prefs.prop"); null: no preferences, nothing read or written.
    RenderPreferences* mpPreferences = nullptr;

    std::function<int()> GetFrameNumber;
    std::function<int()> GetProcessorCount;

    // The game window: its client size (false when there is no game window), placing it at
    // "Game Window Position", sizing its client area, its frame words (platform::FrameStyle and
    // platform::FrameExStyle bits; reading them is false without a game window), and raising it.
    std::function<bool(int& width, int& height)> GetGameWindowClientSize;
    std::function<void()> PlaceGameWindow;
    std::function<void(int width, int height)> SizeGameWindowClient;
    std::function<bool(uint32_t& style, uint32_t& exStyle)> GetWindowStyles;
    std::function<void(uint32_t style)> SetWindowStyle;
    std::function<void(uint32_t exStyle)> SetWindowExStyle;
    std::function<void()> SetForegroundWindow;

    std::function<void()> ResetAllProjections;        // every camera's field of view
    std::function<void(int directory)> SelectSpecialDirectory;
    std::function<void(const char* fileName)> TakeScreenShot;  // RenderDevice::TakeScreenShot
    std::function<void(bool show)> ShowSystemCursor;
    // The engine's cursor: the mouse in client pixels (false without a game window or while the
    // mouse is outside it), and the selectable game agent under a client point.
    std::function<bool(int& x, int& y)> GetMouseClientPos;
    std::function<Agent*(int x, int y)> GetAgentAtScreenPos;
    // The splash screens' pause (tests count it instead of waiting).
    std::function<void(uint32_t milliseconds)> Sleep;

    // Device objects, in the order a creation releases and re-makes them.
    std::function<void()> ReleaseFontCache;
    std::function<void()> ReleaseVertexPrograms;
    std::function<void()> ReleasePixelPrograms;
    std::function<void()> ReleaseEffects;              // only while the effect system runs
    std::function<void()> DestroyAfterEffects;        // render targets and full-screen effects
    std::function<void()> CreateVertexPrograms;
    std::function<void()> CreatePixelPrograms;
    std::function<void()> InitializeEffects;           // start the effect system, built-in effects
    std::function<void()> RegisterAfterEffects;        // full-screen effects and target slots
    std::function<bool()> IsEffectSystemRunning;
    // The effect shader model and quality (0 full, 1 medium, 2 slow).
    std::function<void(int model, int quality)> SetEffectShaderQuality;
    std::function<void(int& model, int& quality)> GetEffectShaderQuality;
    std::function<void()> InitStaticResources;
    std::function<void()> ReleaseStaticResources;
    std::function<void()> DestroyVertexPrograms;      // shutdown: the programs and declarations
    std::function<void()> DestroyPixelPrograms;

    static RenderDeviceHost& Get();
    // Back to the defaults, preferences detached.
    static void Reset();
};
