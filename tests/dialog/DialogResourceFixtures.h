#pragma once
// Dialog resources built with the engine's own element operations, for the resource file's tests
// and the seeds of its fuzz harness: the empty resource, a harbour dialog with a solo item and a
// text (also saved as a game ships it), a branch holding only an older single enter id, elements
// with rules and style guides, and a resource with an unreferenced branch and line.

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"

#include <cstdint>

namespace dlgresfix {

// An exchange of two lines (records first and first + 1) with a note between them.
inline Ptr<DialogExchange> AddExchange(DialogItem& item, int32_t firstRecord, uint32_t& uid)
{
    Ptr<DialogExchange> exchange = item.AddNewExchange();
    exchange->mUID = uid++;
    Ptr<DialogLine> line;
    exchange->AddNewLine(line);
    line->mUID = uid++;
    line->mLangResProxy.SetLangID(firstRecord);
    Ptr<Note> note;
    exchange->AddNewNote(note);
    exchange->AddNewLine(line);
    line->mUID = uid++;
    line->mLangResProxy.SetLangID(firstRecord + 1);
    return exchange;
}

inline Ptr<DialogItem> Named(Ptr<DialogItem> item, const char* name, uint32_t& uid)
{
    item->mName = name;
    item->mUID = uid++;
    return item;
}

// (b): dialog "Harbour", its START branch with enter item "Arrive", plain items "Boats" and
// "Nets" and exit item "Depart", each with one exchange; solo item "Gull"; text "Sign".
inline void BuildHarbour(DialogResource& resource)
{
    uint32_t uid = 100;
    resource.mTaskID = 5u;
    resource.mProjectID = 12;
    resource.mResourcePath = "Dialogs\\harbour";
    Ptr<DialogDialog> dialog = resource.AddNewDialog();
    dialog->mName = "Harbour";
    dialog->mUID = uid++;
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    start->mUID = uid++;
    start->mEnterScript = "print('in')";
    Ptr<DialogItem> arrive = Named(start->AddNewEnterItem(), "Arrive", uid);
    Ptr<DialogItem> boats = Named(start->AddNewItem(), "Boats", uid);
    Ptr<DialogItem> nets = Named(start->AddNewItem(), "Nets", uid);
    Ptr<DialogItem> depart = Named(start->AddNewExitItem(), "Depart", uid);
    boats->mDispTextProxy.SetLangID(20);
    boats->mPlaybackMode.mVal = DialogItem::EnumPlaybackMode::eShuffleRepeatAll;
    boats->mUserData = Symbol("boats");
    nets->mExitTrigger = 2;
    nets->mBranchLink = "START";
    int32_t record = 1;
    for (DialogItem* item : {arrive.Get(), boats.Get(), nets.Get(), depart.Get()}) {
        AddExchange(*item, record, uid);
        record += 2;
    }
    Ptr<DialogItem> gull = resource.AddNewSoloItem();
    Named(gull, "Gull", uid);
    AddExchange(*gull, 30, uid);
    Ptr<DialogText> sign = resource.AddNewText();
    sign->mName = "Sign";
    sign->mUID = uid++;
    sign->mLangResProxy.SetLangID(40);
}

// (c): a dialog whose START branch names item 7 only through the older single enter id.
inline void BuildLegacyEnter(DialogResource& resource)
{
    Ptr<DialogDialog> dialog = resource.AddNewDialog();
    dialog->mUID = 1;
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    start->mUID = 2;
    start->mEnterItemID = 7;
}

// (e): the harbour with a branch no dialog lists and a line no exchange lists.
inline void BuildWithStrays(DialogResource& resource)
{
    BuildHarbour(resource);
    Ptr<DialogBranch> stray;
    resource.NewResBranch(stray);
    stray->mName = "Lost";
    Ptr<DialogLine> line;
    resource.NewResLine(line);
    line->mLangResProxy.SetLangID(99);
}

// The harbour saved to the file by the resource's own writer, as a game ships it.
inline bool SaveHarbour(const String& path)
{
    DialogResource resource;
    resource.mResourceName = "Harbour.dlg";
    BuildHarbour(resource);
    const bool saved = resource.SaveToFile(path);
    resource.DeleteAllElements();
    return saved;
}

}  // namespace dlgresfix
