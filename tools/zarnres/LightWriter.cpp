// A light's class set: "module_light.prop" as its parent, with the colour, intensity, reach and
// kind given. A point light shines on what lies within its maximum distance ("Light Max
// Distance", 2 units in the module's defaults), so a room's light usually needs more; a
// directional light shines along its agent's +z axis on everything, and an ambient light adds
// its colour to everything of its groups.
//
//   zarnres <folder> light lamp.prop 1 0.9 0.7 1.5 12
//   zarnres <folder> light sun.prop 1 1 0.9 0.6 1 directional

#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "foundation/Color.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/LightType.h"

#include <cstdio>
#include <strings.h>

namespace {

// The kinds of light by the words an author writes, as "Light Type" numbers them.
bool ReadLightType(const std::string& word, int32_t& type)
{
    static const char* const kWords[] = {"directional", "point", "ambient"};
    for (int32_t i = 0; i < 3; ++i) {
        if (strcasecmp(word.c_str(), kWords[i]) == 0) {
            type = i;
            return true;
        }
    }
    std::fprintf(stderr, "zarnres light: the type \"%s\" is not point, directional or ambient\n", word.c_str());
    return false;
}

bool WriteLight(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    float red = 0.0f, green = 0.0f, blue = 0.0f, intensity = 0.0f, reach = 0.0f;
    if (!CheckResourceName("light", args[0], "prop") || !ReadNumber("light", "red", args[1], 0.0f, 1.0f, red) ||
        !ReadNumber("light", "green", args[2], 0.0f, 1.0f, green) ||
        !ReadNumber("light", "blue", args[3], 0.0f, 1.0f, blue) ||
        !ReadNumber("light", "intensity", args[4], 0.0f, 100.0f, intensity) ||
        !ReadNumber("light", "maximum distance", args[5], 0.01f, 100000.0f, reach))
        return false;
    int32_t type = 1;
    if (args.size() > 6 && !ReadLightType(args[6], type))
        return false;
    // The module's set is a stand-in here: the file names its parent, and the game finds the real one.
    ObjCacheMgr cache;
    MetaClassDescription* setType = GetMetaClassDescription<PropertySet>();
    auto* module = static_cast<PropertySet*>(setType->New());
    auto* light = static_cast<PropertySet*>(setType->New());
    cache.AddCachedObject<PropertySet>(String("module_light.prop"), module);
    cache.AddCachedObject<PropertySet>(String(args[0].c_str()), light);
    light->AddParent(Handle<PropertySet>(String("module_light.prop")), false);
    light->SetKeyValue(Symbol("Light Color"), Color(red, green, blue, 1.0f));
    light->SetKeyValue(Symbol("Light Intensity"), intensity);
    light->SetKeyValue(Symbol("Light Max Distance"), reach);
    light->SetKeyValue(Symbol("Light Type"), LightType{type});
    return context.Write(args[0].c_str(), *light);
}

ResourceWriter sLight("light", "<name.prop> <red> <green> <blue> <intensity> <max-distance> [<type>]",
                      "a light's class set (parent module_light.prop): colour 0 to 1, intensity, reach in units, "
                      "and point (the default), directional or ambient",
                      &WriteLight);

} // namespace
