#pragma once
// The fixture of the node and line suites: the node classes registered in their registry order,
// the lines' language database and the open localization in the engine's preferences.

#include "DialogTest.h"
#include "DlgNodeFixtures.h"

#include "foundation/Set.h"
#include "meta/MetaContainerTypes.h"

namespace dlgtest {

class DlgNodesTest : public DialogTest {
protected:
    DlgNodesTest()
    {
        RegisterSimpleNodeTypes();
        GetMetaClassDescription<DlgNodeExchange>();
        // The registry order of these classes, with the set-holding ones left out.
        DlgNodeChore::RegisterClass();
        DlgNodeExchange::RegisterClass();
        DlgNodeExit::RegisterClass();
        DlgNodeIdle::RegisterClass();
        DlgNodeJump::RegisterClass();
        DlgNodeLogic::RegisterClass();
        DlgNodeNotes::RegisterClass();
        DlgNodeScript::RegisterClass();
        DlgNodeStart::RegisterClass();
        DlgNodeText::RegisterClass();
        FillLines(mDatabase);
        mPrefs = CachedSet("prefs.prop");
        mPrefs.GetHandleObjectInfo()->SetNonPurgable(true);
        Open("english");
    }
    ~DlgNodesTest() override { mPrefs.Reset(); }

    void Open(const char* language)
    {
        Set<String> open;
        open.insert(String(language));
        mPrefs.GetObject()->SetKeyValue(Symbol("Open Localizations"), open);
    }

    LanguageDB mDatabase;
    Handle<PropertySet> mPrefs;
};

} // namespace dlgtest
