/*
 * Resolves a handle and a text name to display text in stages: the handle's resource type is
 * checked first, then the object is fetched and searched by name. The caller's string is written
 * only once a text is found, so every false return leaves it as it was.
 */
#include "dialog/scripted/DialogResourceServices.h"

#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "foundation/ConsoleLine.h"
#include "language/LineText.h"
#include "resources/HandleMeta.h"

namespace DialogResourceServices {

bool LookUpText(const HandleBase& file, const String& name, String& text)
{
    if (file.IsEmpty())
        return false;
    // The handle comes untyped from a text object's keys: its entry may hold any resource.
    if (file.GetObjectDescription() != GetMetaClassDescription<DialogResource>()) {
        ConsoleLine(0, "Dialog System") << "\"" << file.GetObjectName() << "\" is no dialog file: text \"" << name
                                        << "\" not shown";
        return false;
    }
    // The unchecked cast relies on the type comparison above; the pointer can still be null, which
    // ends as a text not found.
    auto* resource = static_cast<DialogResource*>(file.GetHandleObjectPointer());
    Ptr<DialogText> found = resource != nullptr ? resource->FindText(name) : Ptr<DialogText>();
    if (found == nullptr)
        return false;
    text = found->mLangResProxy.GetText(true);
    StripTextMarkup(text);
    return true;
}

}  // namespace DialogResourceServices
