// Reads a keyframed track of one of several value types from arbitrary bytes, then samples it.
// Byte 0: bit 0 set reads as an archive entry without section sizes, bit 1 without debug
// strings; the high four bits choose the value type. The rest is the stream file.
#include "AnimatedValueTypes.h"

#include "animation/KeyframedValue.h"
#include "animation/LinearAllocator.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

class ArchivedFile : public FileMemory {
public:
    ArchivedFile(bool sections, bool debugStrings) : mbSections(sections), mbDebugStrings(debugStrings) {}
    bool IsFirstOptionClear() override { return mbDebugStrings; }
    bool IsSecondOptionClear() override { return mbSections; }

private:
    bool mbSections;
    bool mbDebugStrings;
};

template <class T>
struct ReadAndSample {
    static void Call(MetaStream& stream)
    {
        KeyframedValue<T> track;
        LinearAllocator context;
        context.mpStream = &stream;
        track.Serialize(context, 0);
        for (float time : {-1.0f, 0.0f, 0.25f, 0.5f, 0.50003f, 1.0f, 100.0f, std::nanf("")})
            track.ComputeValue(time, 1.0f);
        track.GetFirstKeyTime();
        track.GetLastKeyTime();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrepareAnimatedValueFuzzing();
    if (size < 1 || size > (1u << 20))
        return 0;
    auto* file = new ArchivedFile((data[0] & 1) == 0, (data[0] & 2) == 0);
    file->Write(data + 1, int(size - 1));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.anm")))
        return 0;
    ForValueType<ReadAndSample>(uint8_t(data[0] >> 4), stream);
    stream.Close();
    return 0;
}
