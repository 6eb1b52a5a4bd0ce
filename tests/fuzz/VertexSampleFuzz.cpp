// Reads a vertex position sample from arbitrary bytes (a whole stream file) and lerps it with a
// fixed block of 100 vertices, both ways.
#include "AnimatedValueTypes.h"

#include "animation/ZarnVertexBufferSample.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrepareAnimatedValueFuzzing();
    if (size > (1u << 20))
        return 0;
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.bin")))
        return 0;
    ZarnPositionSample read;
    read.Serialize(stream);
    stream.Close();

    ZarnPositionSample fixed;
    fixed.GetData()->Resize(100);
    ZarnPositionSample toward(read);
    toward.Lerp(fixed, 0.5f);
    fixed.Lerp(read, 0.25f);
    ZarnNormalSample normals;
    normals.GetData()->Resize(100);
    ZarnNormalSample fromRead;
    fromRead.mpData = read.mpData;  // share the block read as normals
    if (fromRead.mpData != nullptr)
        ++fromRead.mpData->mRefCount;
    normals.AddWeighted(fromRead, 0.5f);
    return 0;
}
