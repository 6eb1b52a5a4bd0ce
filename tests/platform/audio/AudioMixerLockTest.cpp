// The game thread against a mix that decodes slowly: while the output's thread stands inside a
// stream's file read (a slow disc, a network share), every sound call of the game thread returns
// (plays, stops, volumes, positions, a release of the very sound being read, the update), for the
// mixer's lock is never held across a decode or a read. Run on SDL's dummy driver, whose own thread
// pulls the mix in real time as a sound card's does.
#include "platform/audio/ToneFiles.h"
#include "platform/os/ScopedEnv.h"

#include "audio/AudioSystem.h"
#include "audio/Channel.h"
#include "audio/Sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace audio;

namespace {

// Sound files in memory whose reads, for a file whose name begins with "slow", stand still while
// the gate is shut. A gate left shut opens by itself after minutes, and says so: a test that
// waited for it has stood still.
class GatedFiles {
public:
    GatedFiles() { Self() = this; }
    ~GatedFiles()
    {
        Open(true);
        Self() = nullptr;
    }

    void Add(const std::string& name, std::vector<uint8_t> bytes) { mFiles[name] = std::move(bytes); }
    FileCallbacks Callbacks() const
    {
        FileCallbacks callbacks;
        callbacks.open = OpenFile;
        callbacks.close = CloseFile;
        callbacks.read = ReadFile;
        callbacks.seek = SeekFile;
        return callbacks;
    }
    void Shut()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mbShut = true;
        mStanding = 0;
    }
    void Open(bool atEnd = false)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mbShut = false;
        if (atEnd)
            mbGone = true;
        mChanged.notify_all();
    }
    // Waits until a read stands at the shut gate; false when none came by the gate's own time.
    bool WaitForAReadToStand()
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, kGateSeconds, [this] { return mStanding > 0; });
    }
    bool OpenedByItself() const { return mbOpenedByItself; }

private:
    static constexpr std::chrono::seconds kGateSeconds{120};
    struct Handle {
        const std::vector<uint8_t>* bytes;
        size_t position;
        bool slow;
    };

    static GatedFiles*& Self()
    {
        static GatedFiles* self = nullptr;
        return self;
    }
    static Result OpenFile(const char* name, uint32_t* size, void** handle, void*)
    {
        auto it = Self()->mFiles.find(name);
        if (it == Self()->mFiles.end())
            return Result::kErrFileNotFound;
        *size = uint32_t(it->second.size());
        *handle = new Handle{&it->second, 0, std::strncmp(name, "slow", 4) == 0};
        return Result::kOk;
    }
    static Result CloseFile(void* handle)
    {
        delete static_cast<Handle*>(handle);
        return Result::kOk;
    }
    static Result ReadFile(void* handle, void* buffer, uint32_t size, uint32_t* read)
    {
        Handle& h = *static_cast<Handle*>(handle);
        if (h.slow)
            Self()->Pass();
        const size_t n = std::min<size_t>(size, h.bytes->size() - h.position);
        std::memcpy(buffer, h.bytes->data() + h.position, n);
        h.position += n;
        *read = uint32_t(n);
        return n == size ? Result::kOk : Result::kErrFileEof;
    }
    static Result SeekFile(void* handle, uint32_t position)
    {
        Handle& h = *static_cast<Handle*>(handle);
        if (position > h.bytes->size())
            return Result::kErrFileBad;
        h.position = position;
        return Result::kOk;
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mbShut || mbGone)
            return;
        ++mStanding;
        mChanged.notify_all();
        if (!mChanged.wait_for(lock, kGateSeconds, [this] { return !mbShut || mbGone; })) {
            mbOpenedByItself = true;
            mbShut = false;
        }
    }

    std::map<std::string, std::vector<uint8_t>> mFiles;
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mbShut = false;
    bool mbGone = false;
    int mStanding = 0;
    std::atomic<bool> mbOpenedByItself{false};
};

} // namespace

// Rounds of: a slow stream plays, its first read stands at the shut gate, and meanwhile the game
// thread makes a few hundred sound calls in a random order, releasing the slow sound among them;
// every call must have returned while the read still stood. Then the gate opens and the mix goes
// on. The seed varies by round, so repeated runs try many orders.
TEST(AudioMixerLockTest, TheGameThreadsCallsNeverWaitForADecodeOrARead)
{
    ScopedEnv env;
    env.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "dummy");
    GatedFiles files;
    const std::vector<int16_t> tone = tone::Sine(440.0, 0.3, 2.0, 44100, 2);
    for (const char* name : {"slow.wav", "quick.wav", "quick2.wav"})
        files.Add(name, tone::Wav(tone, 2, 44100));
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::Create(&system), Result::kOk);
    ASSERT_EQ(system->Init(24, 0, nullptr), Result::kOk);
    ASSERT_EQ(system->GetOutputName(), "sdl (dummy)");
    const FileCallbacks callbacks = files.Callbacks();
    system->SetFileSystem(callbacks.open, callbacks.close, callbacks.read, callbacks.seek, -1);
    Sound* sample = nullptr;
    ASSERT_EQ(system->CreateSound("quick.wav", kModeLoopNormal, nullptr, &sample), Result::kOk);
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Sound* slow = nullptr;
        ASSERT_EQ(system->CreateStream("slow.wav", kModeLoopNormal, nullptr, &slow), Result::kOk);
        Sound* quick = nullptr;
        ASSERT_EQ(system->CreateStream("quick2.wav", kModeDefault, nullptr, &quick), Result::kOk);
        files.Shut();
        Channel slowChannel;
        ASSERT_EQ(system->PlaySound(kChannelFree, slow, false, &slowChannel), Result::kOk);
        ASSERT_TRUE(files.WaitForAReadToStand()) << "the mix never read the slow stream";
        std::vector<Channel> channels{slowChannel};
        for (int call = 0; call < 300; ++call) {
            Channel& some = channels[random() % channels.size()];
            bool flag = false;
            uint32_t position = 0;
            switch (random() % 12) {
            case 0: {
                Channel played;
                if (system->PlaySound(kChannelFree, random() % 2 ? sample : quick, random() % 2 == 0, &played) ==
                    Result::kOk)
                    channels.push_back(played);
                break;
            }
            case 1: some.Stop(); break;
            case 2: some.SetVolume(float(random() % 100) / 100.0f); break;
            case 3: some.SetPaused(random() % 2 == 0); break;
            case 4: some.GetPosition(&position, TimeUnit::kMs); break;
            case 5: some.SetPosition(uint32_t(random() % 1500), TimeUnit::kMs); break;
            case 6: some.IsPlaying(&flag); break;
            case 7: system->Update(0.016f); break;
            case 8: {
                uint32_t length = 0;
                (random() % 2 ? sample : quick)->GetLength(&length, TimeUnit::kMs);
                break;
            }
            case 9: some.SetFrequency(float(22050 + random() % 44100)); break;
            case 10: {
                int32_t playing = 0;
                system->GetChannelsPlaying(&playing);
                break;
            }
            default:
                if (slow != nullptr && random() % 8 == 0) {
                    EXPECT_EQ(slow->Release(), Result::kOk);
                    slow = nullptr;
                }
                break;
            }
        }
        EXPECT_FALSE(files.OpenedByItself()) << "a call waited for the read that stood";
        if (files.OpenedByItself())
            break;
        files.Open();
        for (int frame = 0; frame < 5; ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            system->Update(0.01f);
        }
        for (Channel& channel : channels)
            channel.Stop();
        if (slow != nullptr)
            slow->Release();
        quick->Release();
    }
    EXPECT_EQ(system->Release(), Result::kOk);
}
