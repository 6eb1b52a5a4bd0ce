// The demo's style guide, "demo.style": class "Calm" (the default) with the groups "Default" (idle
// "demo_calm.anm") and "Tense" (idle "demo_tense.anm", idle transition time 2.0), and class
// "Angry", also called "Mad", whose "Default" group idles on "demo_angry.anm".

#include "ResourceWriter.h"

#include "chore/StyleGuide.h"
#include "resources/ObjCacheMgr.h"

namespace {

constexpr const char* kStyleName = "demo.style";

bool WriteDemoStyle(ResourceWriterContext& context)
{
    ObjCacheMgr cache;
    StyleGuide guide;
    ActingPaletteClass* calm = guide.AddPaletteClass(true);
    ActingPaletteClass* angry = guide.AddPaletteClass(false);
    if (calm == nullptr || angry == nullptr)
        return false;
    calm->mName = "Calm";
    calm->GetDefaultGroup()->mIdle.SetFromName(String("demo_calm.anm"));
    ActingPaletteGroup* tense = calm->NewGroup(String("Tense"));
    if (tense == nullptr)
        return false;
    tense->mIdle.SetFromName(String("demo_tense.anm"));
    tense->mIdleTransitionTimeOverride = 2.0f;
    angry->mName = "Angry";
    angry->mAlternateNames.AppendElement(String("Mad"));
    angry->GetDefaultGroup()->mIdle.SetFromName(String("demo_angry.anm"));
    return context.Write(kStyleName, guide);
}

ResourceWriter sDemoStyle("demo-style", "the demo's style guide", &WriteDemoStyle);

} // namespace
