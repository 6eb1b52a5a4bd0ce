/*
 * Implements the numbered lines of an exchange and their descriptions for the meta system. A line
 * holds no text of its own: the acting-command check and the text dump both ask its language proxy
 * for the speaker prefix and the text, and both have a path for a record that cannot be found. The
 * collection takes its numbers from its generator base class and keeps the lines in a map under
 * them, so a number stays with its line whatever is removed around it.
 */
#include "dialog/graph/DlgLine.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "chore/ActingCommandSequence.h"
#include "dialog/graph/DlgTextWriter.h"
#include "foundation/DCArray.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/LineText.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "resources/UIDMeta.h"

namespace {

void RegisterLineTypes()
{
    GetMetaClassDescription<DlgLine>();
    GetMetaClassDescription<DlgLineCollection>();
}

MetaTypeRegistration sLineTypes(MetaTypeGroup::Dialog, &RegisterLineTypes);

} // namespace

MetaClassDescription* DlgLine::GetMetaClassDescription() const
{
    // The leading :: is needed: inside the class the plain name finds this member function, which
    // hides the global template.
    return ::GetMetaClassDescription<DlgLine>();
}

bool DlgLine::CheckActingCommands(String& report) const
{
    const String* prefix = nullptr;
    const String* text = nullptr;
    // A failed lookup may leave the pointers null, so both are aimed at the shared EmptyText
    // before they are dereferenced below.
    if (!mLangResProxy.GetPrefixAndText(&prefix, &text)) {
        prefix = &LanguageResProxy::EmptyText();
        text = &LanguageResProxy::EmptyText();
    }
    DCArray<String> commands;
    ExtractDelimitedStrings(*text, commands, "{", "}");
    // The heading is written before any failure is known, so a separate flag has to record whether
    // one occurred. With commands a, b and c of which only b fails, the report is the heading and
    // "- b"; with no failure the heading is thrown away again.
    report = String("The following acting commands failed to parse:\n\n");
    bool failed = false;
    for (const String& command : commands) {
        // A new sequence for each command, so that nothing parsed from one carries over into the
        // next.
        ActingCommandSequence sequence;
        if (sequence.Parse(command, *prefix))
            continue;
        report += String("- ") + command + String("\n");
        failed = true;
    }
    if (!failed)
        report = String();
    return !failed;
}

// Reports success even without a writer or a record, so the result does not tell whether the
// line's text was written. For record 42 with prefix Mia and text Hello, it writes "Mia:", then
// id:42 through WriteAngleQuoted, then a tab, Hello and a line break.
int DlgLine::MetaOperation_Dump(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* writer = static_cast<DlgTextWriter*>(userData);
    if (writer == nullptr)
        return eMetaOp_Succeed;
    const auto& line = *static_cast<const DlgLine*>(object);
    PropertySet style;
    const String id = String::ConstructFromUnsigned(line.mLangResProxy.GetID());
    const String* prefix = nullptr;
    const String* text = nullptr;
    if (line.mLangResProxy.GetPrefixAndText(&prefix, &text)) {
        writer->Write(*prefix + String(":"), style);
        WriteAngleQuoted(writer, String("id:") + id);
        writer->Write(String("\t") + *text + String("\n"), style);
    } else {
        writer->Write(String("Unable to find record for id \"") + id + String("\"\n"), style);
    }
    return eMetaOp_Succeed;
}

MetaClassDescription* DlgLineCollection::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<DlgLineCollection>();
}

DlgLine& DlgLineCollection::AddLine()
{
    const int32_t id = GetNextUniqueID(true);
    DlgLine& line = mLines[id];
    // The map may already hold a line under this number, so its contents are reset first. The
    // number is set after that, because the assignment overwrites it too.
    line = DlgLine();
    line.miUniqueID = id;
    return line;
}

DlgLine* DlgLineCollection::GetLine(int32_t id)
{
    const auto found = mLines.find(id);
    return found != mLines.end() ? &found->second : nullptr;
}

// Takes out only the map entry and leaves the generator alone, so the number is not freed for the
// next line. False means that no line had it.
bool DlgLineCollection::RemoveLine(int32_t id)
{
    return mLines.erase(id) != 0;
}

// Emptying the map and resetting the generator belong together: numbers start over afterwards, so
// entries that still name old lines would come to mean new ones.
void DlgLineCollection::Clear()
{
    mLines.clear();
    Reset();
}

void MetaType<DlgLine>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description is linked to this array and goes on using it after the call.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "Baseclass_UID::Owner", Meta::BaseOffsetIn<DlgLine, UID::Owner>(),
                     MemberFlag_BaseClass, &GetMetaClassDescription<UID::Owner>);
    Meta::InitMember(sMembers[1], "mLangResProxy", Meta::OffsetIn(&DlgLine::mLangResProxy), 0,
                     &GetMetaClassDescription<LanguageResProxy>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Op32, &DlgLine::MetaOperation_Dump, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgLineCollection>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "Baseclass_UID::Generator", Meta::BaseOffsetIn<DlgLineCollection, UID::Generator>(),
                     MemberFlag_BaseClass, &GetMetaClassDescription<UID::Generator>);
    Meta::InitMember(sMembers[1], "mLines", Meta::OffsetIn(&DlgLineCollection::mLines), 0,
                     &GetMetaClassDescription<Map<int32_t, DlgLine>>);
    Meta::LinkMembers(d, sMembers);
}
