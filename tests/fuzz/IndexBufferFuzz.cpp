// Reads an index buffer (its members, then raw or compressed indices) from a stream file of
// arbitrary bytes on a recording device, then reads every index of what loaded: every input
// loads or fails with one line, never touching memory outside the file or the buffer.
#include "RecordingDeviceFuzz.h"

#include "meta/MetaTypeRegistration.h"
#include "render/buffers/ZarnIndexBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingDriver* sDriver = StartFuzzRecordingDevice([] { Meta::InitializeTypes(); });
    if (size > (1u << 20))
        return 0;
    sDriver->ClearCalls();
    MetaStream stream;
    if (!OpenFuzzStream(stream, data, size, "fuzz.d3dmesh"))
        return 0;
    ZarnIndexBuffer buffer;
    // Two in a row: the second starts where the first stopped, as in a mesh.
    for (int i = 0; i < 2 && buffer.Serialize(stream); ++i) {
        int64_t sum = 0;
        if (buffer.Lock()) {
            for (int32_t j = 0; j < buffer.mNumIndicies; ++j)
                sum += buffer.GetIndex(j);
            buffer.Unlock();
        }
        ZarnIndexBuffer copy(buffer);
        (void)sum;
    }
    stream.Close();
    return 0;
}
