#include "dialog/scripted/DialogResourceServices.h"

#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "language/LineText.h"
#include "resources/HandleMeta.h"

namespace DialogResourceServices {

bool LookUpText(const Handle<DialogResource>& file, const String& name, String& text)
{
    DialogResource* resource = file.GetObject();
    Ptr<DialogText> found = resource != nullptr ? resource->FindText(name) : Ptr<DialogText>();
    if (found == nullptr)
        return false;
    text = found->mLangResProxy.GetText(true);
    StripTextMarkup(text);
    return true;
}

}  // namespace DialogResourceServices
