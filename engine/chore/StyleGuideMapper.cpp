#include "chore/StyleGuideMapper.h"

#include "chore/ActingPrefs.h"
#include "foundation/ConsoleLine.h"

Handle<StyleGuide> StyleGuideMapper::GetOverride(const Handle<StyleGuide>& guide)
{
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
    auto found = map->mStyleGuideMap.find(guide);
    return found != map->mStyleGuideMap.end() ? found->second : Handle<StyleGuide>();
}
