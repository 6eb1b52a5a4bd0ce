#pragma once
// What the harnesses of readers that make device objects share: a recording device made once,
// quietly, after the harness's types are registered, and a read stream over the input bytes.
#include "../joints/RenderJointsAlone.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaStream.h"
#include "render/device/RenderDevice.h"
#include "meta/FileMemory.h"

#include "gfx/RecordingDriver.h"

#include <cstddef>
#include <cstdint>
#include <memory>

inline gfx::RecordingDriver* StartFuzzRecordingDevice(void (*registerTypes)())
{
    DebugOutputSetEcho(false);
    registerTypes();
    // The device alone, without the app above it.
    static RenderJointsAlone sRenderJoints;
    RenderDevice::SetAloneForTest(true);
    auto driver = std::make_unique<gfx::RecordingDriver>();
    gfx::RecordingDriver* kept = driver.get();
    RenderDevice::SetDriver(std::move(driver));
    RenderDevice::CreateDevice(nullptr);
    return kept;
}

// The stream takes the file over; false when the bytes do not open as a stream.
inline bool OpenFuzzStream(MetaStream& stream, const uint8_t* data, size_t size, const char* name)
{
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    return stream.OpenRead(file, String(name));
}
