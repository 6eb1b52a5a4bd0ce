#pragma once
// Seeds of the dialog_elements harness, written by the engine's own element writers: a line with
// a rule and two style guides for one actor, a text, an exchange [line, note, line] whose note
// has two entries, empty and three-note collections, an item with three exchanges and user data,
// two branches with older single enter ids, and a dialog of three branches; some cut short, one
// with a count far past the end. Each is framed by the byte that picks its kind.

#include "dialog/DialogTestTypes.h"
#include "dialog/DlgNodeFixtures.h"
#include "dialog/NoteCollectionMeta.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"

#include <vector>

namespace dialogseeds {

using Bytes = std::vector<uint8_t>;

inline Bytes Framed(void* object, MetaClassDescription* type, uint8_t kind)
{
    Bytes bytes = dlgtest::WriteBytes(object, type);
    bytes.insert(bytes.begin(), kind);
    return bytes;
}

template <class SaveFn>
bool DialogElementSeeds(SaveFn save)
{
    dlgtest::RegisterTestTypes();
    DialogResource resource;
    resource.mResourceName = "seed.dlg";

    DialogLine line(&resource);
    line.mUID = 3;
    line.mLangResProxy.SetLangID(42);
    dlgtest::SetRuleItems(*line.GetRule(), 2);
    line.mpStyleGuides = new DCArray<StyleGuideRef>();
    for (const char* name : {"Bob.style", "bob.style"}) {
        StyleGuideRef ref;
        ref.mhStyleGuide = Handle<StyleGuide>(String(name));
        line.mpStyleGuides->AppendElement(ref);
    }
    const Bytes lineBytes = Framed(&line, line.GetMetaDescription(), 0);

    DialogText text(&resource, String("sign"));
    text.mLangResProxy.SetLangID(7);

    Ptr<DialogExchange> exchange;
    resource.NewResExchange(exchange);
    Ptr<DialogLine> added;
    exchange->AddNewLine(added);
    Ptr<Note> note;
    exchange->AddNewNote(note);
    note->AddEntry()->mText = "walk in";
    note->AddEntry()->mCategory = "Sound";
    exchange->AddNewLine(added);
    const Bytes exchangeBytes = Framed(exchange.Get(), exchange->GetMetaDescription(), 2);
    Bytes pastEnd = exchangeBytes;
    // The element count 3 becomes a count far past the end.
    for (size_t i = 1; i + 4 <= pastEnd.size(); ++i) {
        if (pastEnd[i] == 3 && pastEnd[i + 1] == 0 && pastEnd[i + 2] == 0 && pastEnd[i + 3] == 0) {
            pastEnd[i + 2] = 0x7F;
            break;
        }
    }

    NoteCollection empty, three;
    for (int i = 0; i < 3; ++i) {
        Ptr<Note> held;
        three.AddNote(&held);
        held->AddEntry()->mText = "entry";
    }

    Ptr<DialogDialog> dialog;
    resource.NewResDialog(dialog);
    dialog->mName = "tavern";
    dialog->AddNewBranch()->mName = "gossip";
    dialog->AddNewBranch()->mName = "farewell";
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    start->AddNewEnterItem();
    start->AddNewExitItem();
    Ptr<DialogItem> item = start->AddNewItem();
    for (int i = 0; i < 3; ++i)
        item->AddNewExchange();
    item->mUserData = Symbol("user data");
    DialogBranch legacy(&resource, String("legacy"));
    legacy.mEnterItemID = 7;
    legacy.mEnterItems.Add(3);
    DialogBranch folded(&resource, String("folded"));
    folded.mEnterItemID = 7;
    folded.mEnterItems.Add(7);

    const Bytes itemBytes = Framed(item.Get(), item->GetMetaDescription(), 4);
    const bool ok =
        save("dialog_elements", "line-rule-guides", lineBytes) &&
        save("dialog_elements", "line-cut", Bytes(lineBytes.begin(), lineBytes.end() - 9)) &&
        save("dialog_elements", "text", Framed(&text, text.GetMetaDescription(), 1)) &&
        save("dialog_elements", "exchange-line-note-line", exchangeBytes) &&
        save("dialog_elements", "exchange-count-past-end", pastEnd) &&
        save("dialog_elements", "notes-empty", Framed(&empty, GetMetaClassDescription<NoteCollection>(), 3)) &&
        save("dialog_elements", "notes-three", Framed(&three, GetMetaClassDescription<NoteCollection>(), 3)) &&
        save("dialog_elements", "item-three-exchanges", itemBytes) &&
        save("dialog_elements", "item-cut", Bytes(itemBytes.begin(), itemBytes.begin() + long(itemBytes.size() / 2))) &&
        save("dialog_elements", "branch-legacy-enter", Framed(&legacy, legacy.GetMetaDescription(), 5)) &&
        save("dialog_elements", "branch-legacy-held", Framed(&folded, folded.GetMetaDescription(), 5)) &&
        save("dialog_elements", "dialog-three-branches", Framed(dialog.Get(), dialog->GetMetaDescription(), 6));
    return ok;
}

}  // namespace dialogseeds
