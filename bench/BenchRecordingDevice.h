#pragma once
// The render device on the recording driver, with the bench's own preferences and the console kept
// quiet: textures and buffers live in its memory, so a bench of the renderer's own work pays
// nothing for OpenGL. Made first among a set-up's members, it goes last.

#include "BenchRenderJoints.h"
#include "foundation/ConsoleCapture.h"
#include "gfx/RecordingDriver.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderPreferences.h"

#include <memory>

struct BenchRecordingDevice {
    ConsoleCapture mQuiet;
    RenderPreferenceValues mPrefs;
    bool mbCreated = false;

    BenchRecordingDevice()
    {
        UseBenchPreferences(mPrefs);
        RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
        mbCreated = RenderDevice::CreateDevice(nullptr);
    }
};
