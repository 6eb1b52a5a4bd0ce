#pragma once
// A device over the recording driver, with preferences held as values and a frame counter the
// test sets. Every test starts from the device's start-up state.

#include "joints/RenderJointsAlone.h"
#include "joints/ScriptJointsAlone.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnEffect.h"
#include "render/shaders/D3DShader.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/GameClock.h"
#include "gfx/RecordingDriver.h"
#include "window/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class RenderDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderDevice::ResetState();
        RenderDevice::SetDriver(nullptr);
        // The device alone, unless the test asks for the renderer's other objects.
        RenderDevice::SetAloneForTest(true);
        spCurrent = this;
        mRenderJoints->GetPreferences = [] { return static_cast<RenderPreferences*>(&spCurrent->mPrefs); };
        GameClock::SetForTest(0, 0.0f);
    }

    void TearDown() override
    {
        // Layouts are kept by mask for the program's life and the reset below does not reach
        // them: a test that drew through an effect would leave the next one its layouts and its
        // one-time failure reports.
        D3DShader::ReleaseVertexDeclarations();
        // A device made with the renderer's other objects started the effect system.
        if (ZarnEffect::IsRunning()) {
            ZarnEffect::DestroyAll();
            ZarnEffect::Shutdown();
        }
        RenderDevice::ResetState();
        RenderDevice::SetDriver(nullptr);
        RenderDevice::SetAloneForTest(false);
        GameClock::Reset();
        mpWindow.reset();
    }

    static void NextFrameNumber() { GameClock::SetForTest(GameClock::FrameNumber() + 1, 0.0f); }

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

    // A hidden window (SDL's offscreen driver where there is no display), 320x200, made once per
    // test; every frame-word write its procedure hears is kept.
    platform::Window& MakeWindow()
    {
        if (!mpWindow) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            mpWindow = std::make_unique<platform::Window>();
            platform::WindowDesc desc;
            desc.title = "device";
            desc.clientWidth = 320;
            desc.clientHeight = 200;
            std::string error;
            EXPECT_TRUE(mpWindow->Create(desc, [](platform::Window&, const platform::Message& m) {
                if (m.id != platform::MessageId::StyleChanged)
                    return false;
                (m.exStyle ? spCurrent->mExStyleWrites : spCurrent->mStyleWrites).push_back(m.style);
                (m.exStyle ? spCurrent->mWindowExStyle : spCurrent->mWindowStyle) = m.style;
                return true;
            }, &error)) << error;
        }
        return *mpWindow;
    }

    // That window with these frame words, which the device reads and writes, taken as the game
    // window before any device is made.
    void UseWindowStyles(uint32_t style, uint32_t exStyle)
    {
        platform::Window& window = MakeWindow();
        window.SetFrameStyle(style);
        window.SetFrameExStyle(exStyle);
        mStyleWrites.clear();
        mExStyleWrites.clear();
        RenderDevice::SetSystemWindowForTest(&window);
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
    uint32_t mWindowStyle = 0;
    uint32_t mWindowExStyle = 0;
    std::vector<uint32_t> mStyleWrites;
    std::vector<uint32_t> mExStyleWrites;
    std::unique_ptr<platform::Window> mpWindow;

protected:
    // The scripts and the device run here without the rooms above them.
    ScriptJointsAlone mScriptJoints;
    RenderJointsAlone mRenderJoints;
    // The running test, for the joints' plain functions.
    static inline RenderDeviceFixture* spCurrent = nullptr;
};
