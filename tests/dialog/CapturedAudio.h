#pragma once
// Sound captured instead of played, for tests of what a line makes heard: a scratch folder the
// test writes its sounds into (the game data's "c:\game\"), and the capture's event log. The
// application's time scale stands at 1 while it lives. Header-only.

#include "platform/os/ScopedEnv.h"
#include "platform/os/TempFolder.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "sound/SoundSystem.h"

#include <fstream>
#include <iterator>
#include <string>

namespace dlgtest {

class CapturedAudio {
public:
    CapturedAudio() = default;
    CapturedAudio(const CapturedAudio&) = delete;
    CapturedAudio& operator=(const CapturedAudio&) = delete;
    // Sounds go with their controllers, before the audio system: callers kill the controllers
    // before this goes.
    ~CapturedAudio()
    {
        ShutdownAudio();
        delete mpDirectory;
    }

    // The folder joins the file system and the audio system starts on the capture.
    bool Start()
    {
        mEnv.Set("ZARN_AUDIO_CAPTURE", mCapturePath);
        mpDirectory = new DirectoryWin32(String("c:\\game\\"), String(mFolder.Path().c_str()), true);
        mFileSystem.AddDirectory(mpDirectory, false);
        return InitializeAudio();
    }
    // The same on SDL's disk driver, the real-time output path: the device plays the mix into
    // DevicePath() at its own pace, as a sound card does.
    bool StartOnDevice()
    {
        mEnv.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "disk").Set("SDL_DISKAUDIOFILE", mDevicePath);
        mpDirectory = new DirectoryWin32(String("c:\\game\\"), String(mFolder.Path().c_str()), true);
        mFileSystem.AddDirectory(mpDirectory, false);
        return InitializeAudio();
    }
    const std::string& DevicePath() const { return mDevicePath; }
    // The audio system starts again after StopAndReadLog, on a new capture and log.
    bool Restart() { return InitializeAudio(); }
    // Ends the capture and answers its event log ("<update> <kind> <sound> <group>" a line).
    std::string StopAndReadLog()
    {
        ShutdownAudio();
        std::ifstream in(mCapturePath + ".log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempFolder mFolder;

private:
    std::string mCapturePath = mFolder / "capture.wav";
    std::string mDevicePath = mFolder / "device.raw";
    ScopedEnv mEnv;
    FileSysBase mFileSystem;
    DirectoryWin32* mpDirectory = nullptr;
};

} // namespace dlgtest
