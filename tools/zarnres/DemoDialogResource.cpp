// The demo's scripted dialog ("dlg"): dialog "Greeting" whose START branch welcomes the player
// and offers "Tower" (on to branch "Tower") and "Leave" (exit trigger 2); branch "Tower" enters
// with "Sea"; solo item "Hint" and text "Title". Every item has one exchange of one line; the
// language records are the demo's own numbers.
#include "ResourceWriter.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "resources/ObjCacheMgr.h"

#include <memory>

namespace {

// One exchange of one line naming the record.
bool AddLine(DialogItem& item, int32_t record, uint32_t& uid)
{
    Ptr<DialogExchange> exchange = item.AddNewExchange();
    Ptr<DialogLine> line;
    if (exchange == nullptr || exchange->AddNewLine(line) == 0 || line == nullptr)
        return false;
    exchange->mUID = uid++;
    line->mUID = uid++;
    line->mLangResProxy.SetLangID(record);
    return true;
}

bool Name(Ptr<DialogItem> item, const char* name, uint32_t& uid)
{
    if (item == nullptr)
        return false;
    item->mName = name;
    item->mUID = uid++;
    return true;
}

bool WriteDemoDialogResource(ResourceWriterContext& context)
{
    // New items read the game's preferences through the object cache.
    std::unique_ptr<ObjCacheMgr> cache;
    if (ObjCacheMgr::Get() == nullptr)
        cache = std::make_unique<ObjCacheMgr>();

    DialogResource resource;
    uint32_t uid = 1000;
    Ptr<DialogDialog> dialog = resource.AddNewDialog();
    Ptr<DialogBranch> start = dialog != nullptr ? dialog->GetStartBranch() : Ptr<DialogBranch>();
    Ptr<DialogBranch> tower = dialog != nullptr ? dialog->AddNewBranch() : Ptr<DialogBranch>();
    if (start == nullptr || tower == nullptr)
        return false;
    dialog->mName = "Greeting";
    dialog->mUID = uid++;
    start->mUID = uid++;
    tower->mName = "Tower";
    tower->mUID = uid++;

    Ptr<DialogItem> welcome = start->AddNewEnterItem();
    Ptr<DialogItem> towerItem = start->AddNewItem();
    Ptr<DialogItem> leave = start->AddNewItem();
    Ptr<DialogItem> sea = tower->AddNewEnterItem();
    Ptr<DialogItem> hint = resource.AddNewSoloItem();
    Ptr<DialogText> title = resource.AddNewText();
    if (!Name(welcome, "Welcome", uid) || !Name(towerItem, "Tower", uid) || !Name(leave, "Leave", uid) ||
        !Name(sea, "Sea", uid) || !Name(hint, "Hint", uid) || title == nullptr)
        return false;
    towerItem->mBranchLink = "Tower";
    towerItem->mDispTextProxy.SetLangID(102);
    leave->mExitTrigger = 2;
    leave->mDispTextProxy.SetLangID(103);
    title->mName = "Title";
    title->mUID = uid++;
    title->mLangResProxy.SetLangID(108);

    const bool lines = AddLine(*welcome, 101, uid) && AddLine(*towerItem, 104, uid) && AddLine(*leave, 105, uid) &&
                       AddLine(*sea, 106, uid) && AddLine(*hint, 107, uid);
    return lines && context.Write("demo.dlg", resource);
}

ResourceWriter sDemoDialogResource("demo-dialog-resource", "the demo's scripted dialog (dlg)", &WriteDemoDialogResource);

}  // namespace
