// Reads a ".zarnfxb" file (its stream header, the members and the platform blocks) from arbitrary
// bytes on a recording device, makes its effect and runs every pass of the default technique:
// every input loads or fails, and a damaged block makes no effect, never a crash.
#include "RecordingDeviceFuzz.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/shaders/D3DShader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingDriver* sDriver = StartFuzzRecordingDevice([] {
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<ZarnEffectBinary>();
    });
    if (size > (1u << 20))
        return 0;
    sDriver->ClearCalls();
    MetaStream stream;
    if (!OpenFuzzStream(stream, data, size, "fuzz.zarnfxb"))
        return 0;
    ZarnEffectBinary binary;
    const bool read = ZarnEffectBinary::MetaOperation_Serialize(&binary, GetMetaClassDescription<ZarnEffectBinary>(),
                                                                nullptr, &stream) != eMetaOp_Fail;
    stream.Close();
    if (read) {
        if (ZarnEffect* effect = binary.CreateEffect()) {
            const unsigned passes = effect->Begin(String());
            for (unsigned pass = 0; pass < passes; ++pass) {
                effect->BeginPass(pass);
                effect->CommitChanges();
                effect->EndPass();
            }
            effect->End();
        }
        ZarnEffect::DeleteAll();
        // The layouts pass 0 binds are kept for the process; let them go with the input.
        D3DShader::ReleaseVertexDeclarations();
    }
    return 0;
}
