#pragma once
// The one game controller. Start-up picks the first attached gamepad (or a device whose product
// name says Logitech); the input step polls it first thing each frame. Its buttons and hat reach
// the input maps through the platform mapper; its sticks send stick events, or, with the joystick
// switched off, the left stick moves a cursor of the engine's own that the game window reports.
// No controller, or no controller support at all, leaves the engine without one.
//
// Main thread only. The cursor, its limits, the dead zones and the flags last for the process.

#include <cstdint>

namespace platform {
struct ControllerState;
}

// Chooses and opens the controller (dropping one a former start-up opened).
void InitDirectInput();
// Closes the controller; the settings stay.
void ReleaseDirectInput();
bool HasGameController();
// True when the chosen device reads its right stick from Z and Z rotation.
bool IsRightStickOnZ();

// One frame's poll: queues what changed since the last one.
void PollGameController();
// The poll's second half: the events of a reading against the last one.
void ProcessGameControllerState(const platform::ControllerState& state);

void GetStickCursorPos(float& x, float& y);
void SetStickCursorPos(float x, float y);
void SetCursorLimits(float minX, float minY, float maxX, float maxY);
void GetCursorLimits(float& minX, float& minY, float& maxX, float& maxY);
void SetJoystickEnabled(bool enabled);
bool IsJoystickEnabled();
// Each clamped to 0..1.
void SetDeadZones(float left, float right);
void GetDeadZones(float& left, float& right);
float GetDefaultDeadZone();
// 0 inside -zone..zone; beyond it the rest of the travel, rescaled to run from 0 to 1.
float ApplyDeadZone(float value, float zone);
// A state axis (0..65535) as -1..1.
float ControllerAxisValue(int32_t raw);

// Every value back as at process start, the device closed (tests).
void ResetGameController();
