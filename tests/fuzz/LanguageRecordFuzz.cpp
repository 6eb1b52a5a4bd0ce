// Reads a language record kept in a file of its own from arbitrary bytes through a memory stream:
// an older dialogs' line ("langres", its own serializer) and a dialog graph line ("lang",
// member-wise), then asks each what a chore would.
#include "../meta/MetaStreamTestUtil.h"

#include "foundation/DebugOutput.h"
#include "foundation/Set.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageRes.h"
#include "language/scripted/LanguageResource.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "language/LocalizeInfo.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class T>
bool Read(const uint8_t* data, size_t size, const char* name, T& record)
{
    MetaStream in;
    if (!in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data, data + size)), String(name)))
        return false;
    return Meta::PerformOperation(&record, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &in) ==
           eMetaOp_Succeed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return true;
    }();
    (void)sReady;
    if (size > (1u << 20))
        return 0;
    {
        ObjCacheMgr cache;
        {
            LanguageResource line;
            if (Read(data, size, "fuzz.langres", line)) {
                line.GetText();
                line.GetPrefix();
                line.GetAnimation();
                LanguageResource copy(line);
            }
            LanguageRes record;
            if (Read(data, size, "fuzz.lang", record)) {
                record.GetName();
                const LocalizeInfo any;
                record.GetText(any, false);
                record.GetPrefix(any, true);
                Set<LocalizeInfo> infos;
                record.CollectLocalizeInfos(infos);
                record.EstimateLength(any);
                LanguageRes copy(record);
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
