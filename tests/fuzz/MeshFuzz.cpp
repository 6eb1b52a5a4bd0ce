// Loads a ".d3dmesh" from arbitrary bytes through the object cache on a recording device (its
// members, triangle sets, index buffer and raw or compressed streams): a mesh loads whole, with
// every triangle's indices inside its vertices, or not at all.
#include "FuzzBytesDirectory.h"
#include "RecordingDeviceFuzz.h"

#include "meta/MetaTypeRegistration.h"
#include "render/mesh/D3DMesh.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingDriver* sDriver = StartFuzzRecordingDevice([] { Meta::InitializeTypes(); });
    static FuzzBytesDirectory& sDirectory = FuzzBytesDirectory::Mount(".d3dmesh");
    if (size > (1u << 20))
        return 0;
    sDriver->ClearCalls();
    sDirectory.mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            HandleLock<D3DMesh> mesh{Handle<D3DMesh>(String("fuzz.d3dmesh"))};
            if (D3DMesh* loaded = mesh.GetObject()) {
                const int32_t vertices = loaded->GetVertexCount();
                ZarnIndexBuffer* indices = loaded->GetIndexBuffer();
                for (const D3DMesh::TriangleSet& set : loaded->mTriangleSets) {
                    for (int32_t k = 0; k < 3 * set.mNumPrimitives; ++k) {
                        if (indices == nullptr || !indices->Lock() || uint32_t(indices->GetIndex(set.mStartIndex + k)) >= uint32_t(vertices))
                            std::abort();
                    }
                    loaded->UpdateShaders();
                }
                if (indices != nullptr)
                    indices->Unlock();
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
