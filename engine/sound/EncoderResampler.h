#pragma once
// The encoder's resampler: a windowed-sinc polyphase filter between two rates, fed in blocks of
// up to 4096 samples per channel and drained once at the end of its input.

#include "sound/EncoderInput.h"

#include <memory>
#include <vector>

struct ResamplerFilter {
    int mInFactor = 0;   // the input rate over the rates' greatest common divisor
    int mOutFactor = 0;  // the same for the output rate
    int mTaps = 0;       // per phase
    double mCutoff = 0;  // fraction of the lower Nyquist frequency
    // taps x out-factor coefficients interleaved by phase: coefficient n of the prototype filter
    // is mTable[n]; phase p takes coefficients p, p + out-factor, ...
    std::vector<float> mTable;
};

// False for rates that are not positive or whose filter would be unreasonably large.
bool MakeResamplerFilter(int inRate, int outRate, ResamplerFilter& filter);

// One channel's filtering loop, written out plainly: outputs made from count inputs (which
// follow taps samples of history in history[0..taps)), where input index next and phase are the
// position of the next output; both carry over to the next block.
class ResamplerChannelLoop {
public:
    explicit ResamplerChannelLoop(const ResamplerFilter& filter);
    // in: count new samples. Returns the outputs written to out (room for at least
    // count x out-factor / in-factor + 1).
    int Process(const float* in, int count, float* out);

private:
    const ResamplerFilter& mFilter;
    std::vector<float> mPhases;  // per phase, its taps reversed so that a dot product runs forward
    std::vector<float> mBuffer;  // taps of history, then the block
    int64_t mNext = 0;
    int mPhase = 0;
};

class EncoderResampler : public EncoderSource {
public:
    static constexpr int kBlock = 4096;

    // Null when the filter cannot be made ("Couldn't initialise resampler").
    static std::unique_ptr<EncoderResampler> Create(std::unique_ptr<EncoderSource> input, int outRate,
                                                    struct EncoderLog& log);
    long Read(float** buffer, int frames) override;
    const ResamplerFilter& GetFilter() const { return mFilter; }

private:
    EncoderResampler(std::unique_ptr<EncoderSource> input, struct EncoderLog& log) : mpInput(std::move(input)), mLog(log) {}
    bool Refill();

    std::unique_ptr<EncoderSource> mpInput;
    struct EncoderLog& mLog;
    ResamplerFilter mFilter;
    std::vector<std::unique_ptr<ResamplerChannelLoop>> mLoops;
    std::vector<std::vector<float>> mIn;
    std::vector<std::vector<float>> mOut;  // made, not yet read
    size_t mOutStart = 0;
    long mDrainLeft = -1;  // zeros still to feed once the input has ended
    bool mbDrained = false;
};
