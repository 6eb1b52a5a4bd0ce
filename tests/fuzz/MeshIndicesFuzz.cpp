// Decodes compressed indices of a mesh from arbitrary bytes (MeshStreamFuzz.h gives the layout).
#include "MeshStreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return meshfuzz::FuzzForm(CompressedStreamForm::kIndices, data, size);
}
