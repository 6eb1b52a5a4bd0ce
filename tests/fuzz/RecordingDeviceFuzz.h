#pragma once
// What the renderer's harnesses share: a recording device made once per process (the console's
// echo off, the built-in types described), and a stream over the input bytes.
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "render/device/RenderDevice.h"
#include "resources/FileMemory.h"

#include "gfx/RecordingDriver.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz {

// The driver, its recorded calls cleared for the next input.
inline gfx::RecordingDriver& RecordingDevice()
{
    static gfx::RecordingDriver* sDriver = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        auto driver = std::make_unique<gfx::RecordingDriver>();
        gfx::RecordingDriver* kept = driver.get();
        RenderDevice::SetDriver(std::move(driver));
        RenderDevice::CreateDevice(nullptr);
        return kept;
    }();
    sDriver->ClearCalls();
    return *sDriver;
}

// Opens the stream for reading over a copy of the bytes, as the named file.
inline bool OpenStream(MetaStream& stream, const uint8_t* data, size_t size, const char* name)
{
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    return stream.OpenRead(file, String(name));
}

} // namespace fuzz
