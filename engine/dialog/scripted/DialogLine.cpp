/*
 * Gives dialog lines and texts their copying, record ids and, for lines, the handling of markup
 * written in the text. Both element kinds hold a language proxy, and the id methods read the
 * record through it. Acting commands are cut out of the text by their delimiters and passed one at
 * a time to ParseActingCommand, which CheckActingCommands uses to report failures and
 * MakeScriptRow uses to sort commands into columns. MakeScriptRow works on a copy of the text, so
 * listing and stripping markup leaves the line itself unchanged.
 */
#include "dialog/scripted/DialogLine.h"

#include "chore/ActingCommandSequence.h"
#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogResource.h"
#include "foundation/ConsoleLine.h"
#include "foundation/MapText.h"
#include "language/ActorAgentMapper.h"
#include "language/LineText.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"

namespace {

// Adds the proxy's record id to the counts when the game's database has the record.
void CountRecord(LanguageResourceProxy& proxy, LangResIDCounts& counts)
{
    if (proxy.HasRecord())
        ++counts[proxy.GetLangID()];
}

// Each part gets its delimiters back, since extraction yields only what stood between them: parts
// "a" and "b" with "{" and "}" give "{a}, {b}". No parts give an empty string.
String Joined(const DCArray<String>& parts, const char* open, const char* close)
{
    String out;
    for (int i = 0; i < parts.GetSize(); ++i) {
        if (i > 0)
            out += ", ";
        out += open;
        out += parts[i];
        out += close;
    }
    return out;
}

// Whether the cache can provide a sound under the record number, or a wave file of it exists.
// The names are made from the number alone, so no text of the data reaches a path.
bool VoiceExists(int32_t id)
{
    const String number = String::ConstructFromInt(id);
    // The cache is asked first, for id 12 as "12.vox"; an entry whose object cannot be had does
    // not count, and the search falls through to the file "12.wav".
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) {
        const String vox = number + ".vox";
        HandleBase handle(cache->FindOrAddCachedObject(vox, nullptr));
        if (!handle.IsEmpty() && handle.GetHandleObjectPointer() != nullptr)
            return true;
    }
    FileSysBase* files = FileSysBase::Get();
    return files != nullptr && files->ExistFile(number + ".wav");
}

}  // namespace

void DialogLine::CopyFrom(const DialogLine& other)
{
    if (&other == this)
        return;
    CopyBaseFrom(other);
    // Set after the base copy, so the type is eLine whatever CopyBaseFrom left there.
    mDialogElemType = eLine;
    mLangResProxy = other.mLangResProxy;
}

Handle<PropertySet> DialogLine::GetDefaultProps()
{
    return Handle<PropertySet>(String("Default_Dialog_Line.prop"));
}

// The skip-self flag is ignored here: a line reports its own id even when asked to skip itself,
// where DialogText honours the flag.
void DialogLine::CollectLangResIDs(DArray<int32_t>& ids, bool, bool)
{
    if (mLangResProxy.HasRecord())
        ids.Add(mLangResProxy.GetLangID());
}

void DialogLine::CountLangResIDs(LangResIDCounts& counts, bool, bool)
{
    CountRecord(mLangResProxy, counts);
}

int32_t DialogLine::GetID()
{
    return mpResource != nullptr ? mpResource->GetResLineID(this) : 0;
}

MetaClassDescription* DialogLine::GetMetaDescription()
{
    return GetMetaClassDescription<DialogLine>();
}

// The return value tells the caller whether the swap happened. With id 7, a swap of 7 for 9
// returns 7 and leaves 9; a swap of 5 for 9 also returns 7 but leaves 7.
int32_t DialogLine::SwapLangResID(int32_t oldID, int32_t newID)
{
    ConsoleLine(0, nullptr) << "Swap";
    const int32_t was = mLangResProxy.GetLangID();
    if (was == oldID)
        mLangResProxy.SetLangID(newID);
    return was;
}

// Fills out even when the parse fails, which MakeScriptRow relies on. The sequence's channel is
// passed on as a plain number, so its values must keep matching the 0 and 1 that MakeScriptRow
// tests for.
bool DialogLine::ParseActingCommand(const String& command, const String& speaker, ActingCommandParse& out)
{
    ActingCommandSequence sequence;
    const bool parsed = sequence.Parse(command, speaker);
    out.mMode = sequence.mChannel;
    out.mKind = sequence.mCommandType == ActingCommandSequence::eStop    ? 1
                : sequence.mCommandType == ActingCommandSequence::ePause ? 2
                                                                         : 0;
    out.mbHasPauseTime = MapText::GetFloat(sequence.mParams, String("pausetime"), out.mPauseTime);
    return parsed;
}

bool DialogLine::CheckActingCommands(String& report)
{
    // Text and prefix each fall back on their own to the second form of the call when the first
    // gives nothing.
    String text = mLangResProxy.GetText(false);
    if (text.Length() == 0)
        text = mLangResProxy.GetText(true);
    String prefix = mLangResProxy.GetPrefix(false);
    if (prefix.Length() == 0)
        prefix = mLangResProxy.GetPrefix(true);
    DCArray<String> commands;
    ExtractDelimitedStrings(text, commands, kCommandOpen, kCommandClose);
    // The heading is written before any failure is known and cleared again at the end when there
    // was none, so a line without commands passes with an empty report.
    report = "The following acting commands failed to parse:\n"
             "-----------------------------------------------------\n";
    bool failed = false;
    for (int i = 0; i < commands.GetSize(); ++i) {
        ActingCommandParse parse;
        const bool parsed = ParseActingCommand(commands[i], prefix, parse);
        if (!parsed) {
            report += "- ";
            report += commands[i];
            report += "\n";
            failed = true;
        }
    }
    if (!failed)
        report.Clear();
    return !failed;
}

void DialogLine::MakeScriptRow(String& row, int32_t lineNumber, int32_t width, const ScriptRowOptions* options)
{
    // Cleared first, so the early return for an unknown actor leaves an empty row, which is how
    // the caller sees that the line is excluded.
    row.Clear();
    String text = mLangResProxy.GetText(true);
    const String speaker = mLangResProxy.GetPrefix(false);
    String commentColumn, actColumn, lookColumn, voiceColumn;
    if (options != nullptr) {
        if (options->mbOnlyKnownActors && !ActorAgentMapper::GameHasActorKey(speaker))
            return;
        if (options->mbCheckVoice && VoiceExists(mLangResProxy.GetLangID()))
            voiceColumn = "EXISTS";

        DCArray<String> comments;
        DCArray<TextRange> commentRanges;
        ExtractDelimitedStrings(text, comments, kCommentOpen, kCommentClose, &commentRanges);
        if (options->mbListComments)
            commentColumn = Joined(comments, kCommentOpen, kCommentClose);
        // Comments go before the commands are looked for: the command ranges below are offsets
        // into the text as it stands after this step, and would be wrong if the text were
        // shortened later.
        if (options->mbStripComments)
            text = RemoveRanges(text, commentRanges);

        DCArray<String> commands;
        DCArray<TextRange> commandRanges;
        ExtractDelimitedStrings(text, commands, kCommandOpen, kCommandClose, &commandRanges);
        DCArray<String> act, look;
        // Ranges are gathered and cut out in one call after the loop; cutting inside the loop
        // would shift the offsets of the commands still to come.
        DCArray<TextRange> strip;
        for (int i = 0; i < commands.GetSize(); ++i) {
            // Only the mode and kind the parser leaves count here, not whether it accepted the text.
            ActingCommandParse parse;
            ParseActingCommand(commands[i], speaker, parse);
            bool remove = false;
            if (parse.mMode == 0) {
                act.AppendElement(commands[i]);
                remove = options->mbStripActCommands;
            } else if (parse.mMode == 1) {
                look.AppendElement(commands[i]);
                remove = options->mbStripLookCommands;
            } else if (parse.mKind == 1) {
                // A STOP that belongs to neither mode may concern both, so it leaves the text only
                // when both kinds are stripped. It is listed in neither column.
                remove = options->mbStripActCommands && options->mbStripLookCommands;
            }
            if (remove)
                strip.AppendElement(commandRanges[i]);
        }
        if (options->mbListActCommands)
            actColumn = Joined(act, kCommandOpen, kCommandClose);
        if (options->mbListLookCommands)
            lookColumn = Joined(look, kCommandOpen, kCommandClose);
        text = RemoveRanges(text, strip);
    }

    String number = String::ConstructFromInt(lineNumber);
    // A number already as wide as the column, or wider, is written as it is.
    if (width > 0 && number.Length() < uint32_t(width))
        number.Insert(0, std::string(size_t(width) - number.Length(), '0'));

    // Six columns are fixed: record id, resource name, speaker, text, line number and shared flag.
    // A line without a resource leaves its column empty but keeps the tab.
    row = String::ConstructFromInt(mLangResProxy.GetLangID());
    row += "\t";
    row += mpResource != nullptr ? mpResource->mResourceName : String();
    row += "\t";
    row += speaker;
    row += "\t";
    row += text;
    row += "\t";
    row += number;
    row += "\t";
    row += mLangResProxy.IsShared() ? "true" : "false";
    if (options != nullptr) {
        const struct {
            bool on;
            const String& column;
        } columns[] = {{options->mbListComments, commentColumn},
                       {options->mbListActCommands, actColumn},
                       {options->mbListLookCommands, lookColumn},
                       {options->mbCheckVoice, voiceColumn}};
        // A column that is switched on writes its tab even when it has no content, so rows made
        // with the same options line up. One that is off takes no place, and those after it move
        // left.
        for (const auto& column : columns) {
            if (column.on) {
                row += "\t";
                row += column.column;
            }
        }
    }
}

void DialogText::CopyFrom(const DialogText& other)
{
    if (&other == this)
        return;
    CopyBaseFrom(other);
    mDialogElemType = eText;
    mName = other.mName;
    mLangResProxy = other.mLangResProxy;
}

// With bSkipSelf a text adds nothing, as the id it holds is its own.
void DialogText::CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool)
{
    if (!bSkipSelf && mLangResProxy.HasRecord())
        ids.Add(mLangResProxy.GetLangID());
}

void DialogText::CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool)
{
    if (!bSkipSelf)
        CountRecord(mLangResProxy, counts);
}

int32_t DialogText::GetID()
{
    return mpResource != nullptr ? mpResource->GetResTextID(this) : 0;
}

MetaClassDescription* DialogText::GetMetaDescription()
{
    return GetMetaClassDescription<DialogText>();
}
