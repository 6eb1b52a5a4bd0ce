// The demo's cursor set: the cursor keys over the cursor module's defaults, a little larger,
// tinted and textured. The module set is a stand-in here: the file names its parent, and the game finds it.

#include "ResourceWriter.h"

#include "foundation/Color.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace {

bool WriteDemoCursor(ResourceWriterContext& context)
{
    ObjCacheMgr cache;
    auto* module = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    const Handle<PropertySet> cursorModule(cache.AddCachedObject<PropertySet>(String("module_cursor.prop"), module));
    PropertySet set;
    set.AddParent(cursorModule, false);
    set.SetKeyValue(Symbol("Cursor Size"), 40.0f);
    set.SetKeyValue(Symbol("Cursor Color"), Color(1.0f, 0.9f, 0.6f, 1.0f));
    // Written by the demo-textures writer; the name is all the set stores.
    set.SetKeyValue(Symbol("Cursor Texture"), Handle<ZarnTexture>(String("demo_checker.d3dtx")));
    return context.Write("demo_cursor.prop", set);
}

ResourceWriter sDemoCursor("demo-cursor", "the demo's cursor property set", &WriteDemoCursor);

} // namespace
