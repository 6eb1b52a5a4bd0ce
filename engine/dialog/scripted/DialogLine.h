#pragma once
// A spoken line of an exchange and a named text of a resource. Both refer to a record of the
// older language database through a proxy; a line's text may carry acting commands ("{...}")
// and comments ("[...]"), which the line can check and list for a recording script.

#include "dialog/scripted/DialogBase.h"
#include "language/scripted/LanguageResourceProxy.h"

// Which columns a recording-script row gets and which markup its text column keeps.
struct ScriptRowOptions {
    bool mbStripActCommands = false;
    bool mbListActCommands = false;
    bool mbStripLookCommands = false;
    bool mbListLookCommands = false;
    bool mbStripComments = false;
    bool mbListComments = false;
    bool mbCheckVoice = false;
    bool mbSpareFlag = false;
    bool mbOnlyKnownActors = false;
};

// What the acting-command parser read in one command.
struct ActingCommandParse {
    // 0 an ACT command, 1 a LOOK command, anything else neither.
    int mMode = 3;
    // 1 STOP, 2 a pause (PAUSE, IMMEDIATELY), 0 anything else.
    int mKind = 0;
    // The "pausetime" parameter when the command gave one.
    bool mbHasPauseTime = false;
    float mPauseTime = 0.0f;
};

class DialogLine : public DialogBase {
public:
    // Parses one command written in a line for its speaker; false when it does not parse (out
    // still holds what the parser read).
    static bool ParseActingCommand(const String& command, const String& speaker, ActingCommandParse& out);

    ZARN_DIALOG_ELEMENT_ALLOCATION(DialogLine)

    DialogLine() { mDialogElemType = eLine; }
    explicit DialogLine(DialogResource* resource) : DialogBase(resource) { mDialogElemType = eLine; }
    void CopyFrom(const DialogLine& other);

    Handle<PropertySet> GetDefaultProps() override;
    void CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse) override;
    void CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse) override;
    int32_t GetID() override;
    MetaClassDescription* GetMetaDescription() override;

    // Prints "Swap"; the id as it was.
    int32_t SwapLangResID(int32_t oldID, int32_t newID);
    // False with a report listing each command that does not parse.
    bool CheckActingCommands(String& report);
    // One row of a recording script; empty when the options exclude the line.
    void MakeScriptRow(String& row, int32_t lineNumber, int32_t width, const ScriptRowOptions* options);

    LanguageResourceProxy mLangResProxy;
};

class DialogText : public DialogBase {
public:
    ZARN_DIALOG_ELEMENT_ALLOCATION(DialogText)

    DialogText() { mDialogElemType = eText; }
    explicit DialogText(DialogResource* resource, const String& name = String())
        : DialogBase(resource), mName(name)
    {
        mDialogElemType = eText;
    }
    void CopyFrom(const DialogText& other);

    Handle<PropertySet> GetDefaultProps() override { return Handle<PropertySet>(); }
    void CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse) override;
    void CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse) override;
    String GetDisplayName(bool) override { return mName; }
    int32_t GetID() override;
    MetaClassDescription* GetMetaDescription() override;
    // GetLangResProxy stays with the rest of this interface, though nothing in the engine calls it.
    LanguageResourceProxy& GetLangResProxy() { return mLangResProxy; }

    String mName;
    LanguageResourceProxy mLangResProxy;
};
