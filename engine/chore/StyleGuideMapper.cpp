/*
 * Stores a guide-to-guide map as a count followed by key and value handles, and looks up a guide's
 * override in the map resource named by the preferences. InitMetaDescription ties the two
 * serialization helpers to the map type, so a mapper's pairs come in through
 * StyleGuideMapSerialize before GetOverride searches them. GetOverride keeps nothing between
 * calls: each one reads the preference and resolves the map again.
 */
#include "chore/StyleGuideMapper.h"

#include "chore/ActingPrefs.h"
#include "chore/ActingStreamCounts.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaDescriptionHooks.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

namespace {

using StyleGuideMap = Map<Handle<StyleGuide>, Handle<StyleGuide>>;

// A stored handle is a name: a 4-byte length at least.
constexpr int kMinPairBytes = 8;

int StyleGuideMapSerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* map = static_cast<StyleGuideMap*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (map == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    MetaClassDescription* handleType = GetMetaClassDescription<Handle<StyleGuide>>();
    int result = eMetaOp_Succeed;
    if (stream->GetMode() != MetaStream::eMode_Read) {
        if (!ActingStreamCounts::Write(*stream, int32_t(map->size())))
            return eMetaOp_Fail;
        // A pair that fails does not end the loop, so as many pairs are attempted as the count
        // announced; the failure is reported once all have been tried.
        for (auto& [key, value] : *map) {
            if (Meta::ElementOperation(&key, handleType, eMetaOp_Serialize, stream) == eMetaOp_Fail ||
                Meta::ElementOperation(&value, handleType, eMetaOp_Serialize, stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
        }
        return result;
    }
    int32_t count = 0;
    if (!ReadI32LE(*stream, count) || stream->IsFailed()) {
        ConsoleLine(0, nullptr) << "Style guide map in \"" << stream->GetFileName() << "\" is cut short.\n";
        return eMetaOp_Fail;
    }
    // Pairs are added to what the map already holds, so an empty stored map leaves existing
    // entries alone.
    if (count <= 0)
        return eMetaOp_Succeed;
    // Dividing the bytes left avoids the overflow that multiplying a huge count could cause. With
    // 47 bytes left, 47 / 8 allows 5 pairs and a count of 6 is refused before anything is
    // inserted.
    if (count > stream->GetRemainingBytes() / kMinPairBytes) {
        ConsoleLine(0, nullptr) << "Style guide map in \"" << stream->GetFileName() << "\" claims " << count
                                << " entries, more than the file holds.\n";
        stream->MarkUnusable("a style guide map's count exceeds the data left");
        return eMetaOp_Fail;
    }
    for (int32_t i = 0; i < count && !stream->IsFailed(); ++i) {
        Handle<StyleGuide> key;
        if (Meta::ElementOperation(&key, handleType, eMetaOp_Serialize, stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
        // A key stored twice keeps the value read last.
        Handle<StyleGuide>& value = (*map)[key];
        // The value is read straight into the map's slot, so the key stays in the map even when
        // its value fails.
        if (Meta::ElementOperation(&value, handleType, eMetaOp_Serialize, stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return stream->IsFailed() ? eMetaOp_Fail : result;
}

int StyleGuideMapObjectState(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                             void* userData)
{
    return Meta::MapObjectState<Handle<StyleGuide>, Handle<StyleGuide>, std::less<Handle<StyleGuide>>>(
        object, description, member, userData);
}

} // namespace

void MetaType<StyleGuideMap>::InitMetaDescription(MetaClassDescription& d)
{
    HookMetaDescription<Handle<StyleGuide>>();
    static MetaMemberDescription sBase;
    Meta::AddContainerBase<StyleGuideMap>(d, sBase);
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &StyleGuideMapSerialize, nullptr},
        {eMetaOp_ObjectState, &StyleGuideMapObjectState, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

Handle<StyleGuide> StyleGuideMapper::GetOverride(const Handle<StyleGuide>& guide)
{
    // Without preferences the answer is empty and silent; only preferences that lack the map's
    // name cause the warning below.
    if (!ActingPrefs::Available())
        return Handle<StyleGuide>();
    String mapName;
    if (!ActingPrefs::GetString("Style Guide Override Map", mapName)) {
        ConsoleLine(0, nullptr) << "warning: style guide map not specified in prefs\n";
        return Handle<StyleGuide>();
    }
    Handle<StyleGuideMapper> mapper(mapName);
    StyleGuideMapper* map = mapper.GetObject();
    if (map == nullptr)
        return Handle<StyleGuide>();
    // One step only: with A mapped to B and B mapped to C, asking for A gives B.
    auto found = map->mStyleGuideMap.find(guide);
    return found != map->mStyleGuideMap.end() ? found->second : Handle<StyleGuide>();
}
