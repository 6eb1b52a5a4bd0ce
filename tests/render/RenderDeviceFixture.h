#pragma once
// A device over the recording driver, with preferences held as values and a frame counter the
// test sets. Every test starts from the device's start-up state.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceHost.h"
#include "render/device/RenderPreferences.h"
#include "render/shaders/D3DShader.h"

#include "foundation/ConsoleCapture.h"
#include "gfx/RecordingDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class RenderDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderDevice::ResetState();
        RenderDevice::SetDriver(nullptr);
        RenderDeviceHost::Reset();
        RenderDeviceHost& host = RenderDeviceHost::Get();
        host.mpPreferences = &mPrefs;
        host.GetFrameNumber = [this] { return mFrame; };
    }

    void TearDown() override
    {
        // Layouts are kept by mask for the program's life and the reset below does not reach
        // them: a test that drew through an effect would leave the next one its layouts and its
        // one-time failure reports.
        D3DShader::ReleaseVertexDeclarations();
        RenderDevice::ResetState();
        RenderDevice::SetDriver(nullptr);
        RenderDeviceHost::Reset();
    }

    // Installs a recording driver over the adapters; the fixture keeps a pointer to watch it.
    gfx::RecordingDriver& UseDriver(std::vector<gfx::RecordingAdapter> adapters = {gfx::RecordingAdapter::Typical()})
    {
        auto driver = std::make_unique<gfx::RecordingDriver>(std::move(adapters));
        mpDriver = driver.get();
        RenderDevice::SetDriver(std::move(driver));
        return *mpDriver;
    }

    // A device made as start-up makes it.
    void CreateStarted()
    {
        if (!mpDriver)
            UseDriver();
        ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
        mpDriver->ClearCalls();
    }

    // A game window whose frame words the device reads and writes; every write is kept.
    void UseWindowStyles(uint32_t style, uint32_t exStyle)
    {
        mWindowStyle = style;
        mWindowExStyle = exStyle;
        RenderDeviceHost& host = RenderDeviceHost::Get();
        host.GetWindowStyles = [this](uint32_t& style, uint32_t& exStyle) {
            style = mWindowStyle;
            exStyle = mWindowExStyle;
            return true;
        };
        host.SetWindowStyle = [this](uint32_t style) { mStyleWrites.push_back(mWindowStyle = style); };
        host.SetWindowExStyle = [this](uint32_t exStyle) { mExStyleWrites.push_back(mWindowExStyle = exStyle); };
    }

    const std::vector<std::string>& Calls() const { return mpDriver->GetCalls(); }
    size_t CountCalls(const std::string& prefix) const
    {
        return size_t(std::count_if(Calls().begin(), Calls().end(),
                                    [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    bool RenderLine(const std::string& fragment) const
    {
        for (const ConsoleCapture::Line& line : mConsole.Lines()) {
            if (line.channel == "Render" && line.text.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    RenderPreferenceValues mPrefs;
    ConsoleCapture mConsole;
    gfx::RecordingDriver* mpDriver = nullptr;
    int mFrame = 0;
    uint32_t mWindowStyle = 0;
    uint32_t mWindowExStyle = 0;
    std::vector<uint32_t> mStyleWrites;
    std::vector<uint32_t> mExStyleWrites;
};
