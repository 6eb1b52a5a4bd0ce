#pragma once
// An audio system whose mix goes to a capture file in a fresh folder, with its sounds in memory:
// a test plays, updates with chosen frame times, then Finish() releases the system and reads the
// samples and the event log back.

#include "platform/audio/CaptureSamples.h"
#include "platform/audio/HeardMix.h"
#include "platform/audio/MemoryFiles.h"
#include "platform/os/ScopedEnv.h"
#include "platform/os/TempFolder.h"

#include "audio/AudioSystem.h"
#include "audio/Channel.h"
#include "audio/ChannelGroup.h"
#include "audio/Sound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

class CaptureRun {
public:
    CaptureRun()
    {
        mEnv.Set("ZARN_AUDIO_CAPTURE", mPath);
        EXPECT_EQ(audio::AudioSystem::Create(&mpSystem), audio::Result::kOk);
        EXPECT_EQ(mpSystem->Init(24, 0, nullptr), audio::Result::kOk);
        mpSystem->SetFileSystem(MemoryFiles::Callbacks().open, MemoryFiles::Callbacks().close,
                                MemoryFiles::Callbacks().read, MemoryFiles::Callbacks().seek, -1);
    }
    ~CaptureRun()
    {
        if (mpSystem)
            mpSystem->Release();
    }

    audio::AudioSystem& System() { return *mpSystem; }

    audio::Sound* Load(const std::string& name, std::vector<uint8_t> bytes, audio::Mode mode = audio::kModeDefault)
    {
        mFiles.Add(name, std::move(bytes));
        audio::Sound* sound = nullptr;
        EXPECT_EQ(mpSystem->CreateSound(name.c_str(), mode, nullptr, &sound), audio::Result::kOk) << name;
        return sound;
    }

    audio::Channel Play(audio::Sound* sound, bool paused = false)
    {
        audio::Channel channel;
        EXPECT_EQ(mpSystem->PlaySound(audio::kChannelFree, sound, paused, &channel), audio::Result::kOk);
        return channel;
    }

    void Update(float seconds, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            mpSystem->Update(seconds);
    }

    // Releases the system; the captured samples, interleaved stereo.
    std::vector<int16_t> Finish()
    {
        mpSystem->Release();
        mpSystem = nullptr;
        return ReadCaptureSamples(mPath, &mHeader);
    }

    // Releases the system and answers what the release did.
    audio::Result ReleaseOnly()
    {
        const audio::Result result = mpSystem->Release();
        mpSystem = nullptr;
        return result;
    }

    const std::vector<uint8_t>& Header() const { return mHeader; }
    const std::string& Path() const { return mPath; }

    std::vector<std::string> LogLines() const
    {
        std::ifstream in(mPath + ".log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    TempFolder mFolder;
    std::string mPath = mFolder / "capture.wav";
    ScopedEnv mEnv;
    MemoryFiles mFiles;
    audio::AudioSystem* mpSystem = nullptr;
    std::vector<uint8_t> mHeader;
};
