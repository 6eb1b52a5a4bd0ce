// The queue between a producer that decodes as it goes and the mixer: what the reader gets while
// the lead builds up, when it runs dry and when the queue is full; and a live stream heard
// through the capture with its frames delivered piece by piece between updates.
#include "platform/audio/CaptureRun.h"

#include "audio/SoundRing.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace audio;

namespace {

std::vector<int16_t> Ramp(uint32_t frames, int32_t channels, int16_t first = 1)
{
    std::vector<int16_t> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(first + int16_t(i % 30000));
    return samples;
}

std::vector<int16_t> ReadRing(SoundRing& ring, uint32_t frames)
{
    std::vector<int16_t> out(size_t(frames) * size_t(ring.GetChannels()), int16_t(-7));
    ring.Read(out.data(), frames);
    return out;
}

bool Silent(const std::vector<int16_t>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

} // namespace

TEST(SoundRingTest, TheReaderHearsNothingUntilTheLeadIsThereThenEveryFrameInOrder)
{
    SoundRing ring(2, 100, 40);
    const std::vector<int16_t> ramp = Ramp(90, 2);
    ring.Write(ramp.data(), 30);
    EXPECT_TRUE(Silent(ReadRing(ring, 10)));  // 30 queued: no lead yet
    EXPECT_EQ(ring.GetQueued(), 30u);
    EXPECT_EQ(ring.GetUnderruns(), 0u);
    ring.Write(ramp.data() + 60, 60);
    std::vector<int16_t> got = ReadRing(ring, 50);
    got.resize(50 * 2);
    std::vector<int16_t> more = ReadRing(ring, 40);
    got.insert(got.end(), more.begin(), more.end());
    EXPECT_EQ(got, ramp);  // across the ring's end and back
    EXPECT_EQ(ring.GetUnderruns(), 0u);
}

TEST(SoundRingTest, RunningDryCountsOnceAndTheFramesDueMeanwhileAreDropped)
{
    SoundRing ring(1, 64, 16);
    const std::vector<int16_t> ramp = Ramp(64, 1);
    ring.Write(ramp.data(), 20);
    const std::vector<int16_t> got = ReadRing(ring, 30);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + 20, got.begin()));
    EXPECT_TRUE(Silent({got.begin() + 20, got.end()}));
    EXPECT_EQ(ring.GetUnderruns(), 1u);
    EXPECT_EQ(ring.GetLate(), 10u);
    // The producer catches up: the ten frames due during the silence are past, and so are the five
    // of the next silent read; the reader goes on with the frame due now.
    ring.Write(ramp.data() + 20, 10);
    EXPECT_EQ(ring.GetQueued(), 0u);
    EXPECT_TRUE(Silent(ReadRing(ring, 5)));
    EXPECT_EQ(ring.GetUnderruns(), 1u) << "dry reads in a row are one underrun";
    ring.Write(ramp.data() + 30, 20);
    EXPECT_EQ(ring.GetQueued(), 15u);
    EXPECT_EQ(ReadRing(ring, 15), std::vector<int16_t>(ramp.begin() + 35, ramp.begin() + 50));
    EXPECT_EQ(ring.GetLate(), 0u);
    // Draining, running dry owes nothing; a producer that starts again waits for its lead.
    ring.SetDraining(true);
    EXPECT_TRUE(Silent(ReadRing(ring, 8)));
    ring.SetDraining(false);
    ring.Write(ramp.data(), 10);
    EXPECT_TRUE(Silent(ReadRing(ring, 4)));
    EXPECT_EQ(ring.GetQueued(), 10u);
    EXPECT_EQ(ring.GetUnderruns(), 1u);
}

TEST(SoundRingTest, AFullRingDropsTheNewestAndDrainingIsNoUnderrun)
{
    SoundRing ring(1, 32, 8);
    const std::vector<int16_t> ramp = Ramp(40, 1);
    EXPECT_EQ(ring.Write(ramp.data(), 40), 32u);
    EXPECT_EQ(ring.GetDropped(), 8u);
    ring.SetDraining(true);
    const std::vector<int16_t> got = ReadRing(ring, 40);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + 32, got.begin()));
    EXPECT_TRUE(Silent({got.begin() + 32, got.end()}));
    // A draining ring plays what is left even below the lead.
    ring.Write(ramp.data(), 3);
    EXPECT_EQ(ReadRing(ring, 3), std::vector<int16_t>(ramp.begin(), ramp.begin() + 3));
    EXPECT_EQ(ring.GetUnderruns(), 0u);
}

// Time that ran on while no one heard the ring (a lost output): the frames due meanwhile go from
// the front, and what was not queued yet is owed by the producer's next frames; a ring whose
// producer has finished owes nothing.
TEST(SoundRingTest, DiscardedTimeGoesFromTheFrontAndTheRestIsOwed)
{
    SoundRing ring(2, 64, 8);
    const std::vector<int16_t> ramp = Ramp(64, 2);
    ring.Write(ramp.data(), 20);
    ring.Discard(5);
    EXPECT_EQ(ring.GetQueued(), 15u);
    EXPECT_EQ(ReadRing(ring, 5), std::vector<int16_t>(ramp.begin() + 2 * 5, ramp.begin() + 2 * 10));
    ring.Discard(25);
    EXPECT_EQ(ring.GetQueued(), 0u);
    EXPECT_EQ(ring.GetLate(), 15u);
    ring.Write(ramp.data() + 2 * 20, 30);
    EXPECT_EQ(ring.GetQueued(), 15u) << "the first fifteen were due while unheard";
    EXPECT_EQ(ReadRing(ring, 15), std::vector<int16_t>(ramp.begin() + 2 * 35, ramp.begin() + 2 * 50));
    EXPECT_EQ(ring.GetUnderruns(), 0u) << "a discard is no underrun";
    ring.SetDraining(true);
    ring.Discard(10);
    EXPECT_EQ(ring.GetLate(), 0u);
}

TEST(SoundRingTest, ALiveStreamIsHeardWithoutGapsWhileFedBetweenUpdates)
{
    CaptureRun run;
    auto ring = std::make_shared<SoundRing>(2, 44100, 4410);
    Sound* sound = nullptr;
    ASSERT_EQ(run.System().CreateLiveStream("movie", ring, 44100, &sound), Result::kOk);
    uint32_t length = 0;
    EXPECT_EQ(sound->GetLength(&length, TimeUnit::kPcm), Result::kOk);
    EXPECT_EQ(length, 0xFFFFFFFFu);
    run.Play(sound);

    // A producer a little ahead of the mixer: a 30th of a second of frames per 30th of a second.
    const std::vector<int16_t> ramp = Ramp(44100, 2);
    uint32_t fed = 0;
    for (int frame = 0; frame < 24; ++frame) {
        const uint32_t chunk = frame == 0 ? 5880 : 1470;
        ring->Write(ramp.data() + size_t(fed) * 2, chunk);
        fed += chunk;
        run.Update(1.0f / 30.0f);
    }
    const uint32_t underruns = ring->GetUnderruns();
    run.Update(0.5f);  // the producer stops: it runs dry
    const std::vector<int16_t> samples = run.Finish();
    EXPECT_EQ(underruns, 0u);
    EXPECT_EQ(ring->GetUnderruns(), 1u);
    ASSERT_GE(samples.size(), kLateSamples + size_t(fed) * 2);
    EXPECT_TRUE(Silent({samples.begin(), samples.begin() + long(kLateSamples)}));
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + size_t(fed) * 2, samples.begin() + long(kLateSamples)));
    EXPECT_TRUE(Silent({samples.begin() + long(kLateSamples) + size_t(fed) * 2, samples.end()}));
}

TEST(SoundRingTest, ALiveStreamNeedsALayoutTheMixerPlays)
{
    CaptureRun run;
    Sound* sound = reinterpret_cast<Sound*>(1);
    EXPECT_EQ(run.System().CreateLiveStream("movie", nullptr, 44100, &sound), Result::kErrInvalidParam);
    EXPECT_EQ(sound, nullptr);
    auto ring = std::make_shared<SoundRing>(1, 100, 10);
    for (int32_t rate : {0, 999, 192001, -44100})
        EXPECT_EQ(run.System().CreateLiveStream("movie", ring, rate, &sound), Result::kErrInvalidParam) << rate;
    EXPECT_EQ(run.System().CreateLiveStream("movie", ring, 22050, &sound), Result::kOk);
    EXPECT_EQ(sound->Release(), Result::kOk);
}
