#include "dialog/scripted/DialogResourceServices.h"

#include "app/EngineSeams.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "render/text/RenderObject_Text.h"
#include "resources/HandleMeta.h"

namespace DialogResourceServices {

bool LookUpText(const Handle<DialogResource>& file, const String& name, String& text)
{
    DialogResource* resource = file.GetObject();
    Ptr<DialogText> found = resource != nullptr ? resource->FindText(name) : Ptr<DialogText>();
    if (found == nullptr)
        return false;
    text = found->mLangResProxy.GetText(true);
    return true;
}

void Install()
{
    StartupSeams::Get().LoadDialogElementDefaults = &DialogResource::LoadDialogElementDefaults;
    RenderObject_Text::GetDialogTextLookup() = &LookUpText;
}

}  // namespace DialogResourceServices
