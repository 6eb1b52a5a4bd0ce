/*
 * Keeps the one table of replaceable entries through which the language code calls other
 * subsystems. Install fills the subtitle entry, which the language code serves itself; the rest
 * are filled from elsewhere. Resetting empties that entry too, so Install has to run again
 * afterwards. The catalog at the end names a test for each slot.
 */
#include "language/LanguageSeams.h"

#include "foundation/SeamCatalog.h"

#include "language/LanguageResID.h"
#include "language/Subtitle.h"

LanguageSeams& LanguageSeams::Get()
{
    // Built on the first call, so code that runs during static initialization also gets a
    // constructed table.
    static LanguageSeams seams;
    return seams;
}

void LanguageSeams::Install()
{
    // The lambda captures nothing and passes its arguments straight on. Entries other than this
    // one keep what they hold.
    Get().DisplaySubtitle = [](PlaybackController* controller, const String& record, uint32_t flags,
                               const String& sequence) { Subtitle::CreateForLine(controller, record, flags, sequence); };
}

// Assigns an empty table over the existing one, so references obtained from Get stay valid and see
// the emptied entries.
void ResetLanguageSeams() { LanguageSeams::Get() = LanguageSeams(); }

// An unfilled entry is not checked for here, so the 0 promised until the application fills it has
// to come from the seam itself.
uint32_t GetCurrentLanguageProjectID() { return LanguageSeams::Get().GetCurrentProjectID(); }

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(LanguageSeams, LanguageSeams::Get());
// These lines follow the order of the struct's fields; a new field needs its own line here.
ZARN_SEAM_SLOT(LanguageSeams, ParseActingCommandChannel, "LanguageWiringTest.ALinesMarkupSortsItsCommandsByTheirChannel");
ZARN_SEAM_SLOT(LanguageSeams, SetLocalizationOpen, "DlgGraphWiringTest.AGraphsTextExportShowsItsChoicesLinesAndItsDatabaseNamesIt");
ZARN_SEAM_SLOT(LanguageSeams, ApplyOpenLocalizations, "LocalizationScriptsTest.OpeningALocalizationShowsItsFolderAtOnce");
ZARN_SEAM_SLOT(LanguageSeams, ParseActingLineLength, "LanguageWiringTest.ASilentLineLastsAsLongAsItsCommandSays");
// One test may stand for several slots, as it does for this one and the next.
ZARN_SEAM_SLOT(LanguageSeams, GetPerformChoreFlags, "EngineFixture.StartUpGivesTheSoundAndLanguageCodeTheChoresPerformContext");
ZARN_SEAM_SLOT(LanguageSeams, GetPerformChoreName, "EngineFixture.StartUpGivesTheSoundAndLanguageCodeTheChoresPerformContext");
ZARN_SEAM_SLOT(LanguageSeams, GetCurrentDialogInstanceID, "dialog:TimedTextTest.TheManagerFindsRunsAndTellsLinesWhoseChoreARunMakes");
ZARN_SEAM_SLOT(LanguageSeams, DisplaySubtitle, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
ZARN_SEAM_SLOT(LanguageSeams, SetAgentTextController, "LanguageWiringTest.ASubtitleBoundToAnAgentRevealsTheAgentsTextAsItPlays");
ZARN_SEAM_SLOT(LanguageSeams, GetDialogInstanceFlagByte, "dialog:TimedTextTest.TheManagerFindsRunsAndTellsLinesWhoseChoreARunMakes");
ZARN_SEAM_SLOT(LanguageSeams, ShowTimedText, "LanguageWiringTest.AVoicePlayedAloneShowsItsSubtitle");
ZARN_SEAM_SLOT(LanguageSeams, GetCurrentProjectID, "LanguageWiringTest.ANewLanguageDatabaseBelongsToTheProjectAScriptNamed");
ZARN_SEAM_SLOT(LanguageSeams, GetGraphLanguageDB, "DlgGraphWiringTest.ALineOfAGraphOnDiskShowsItsText");
ZARN_SEAM_SLOT(LanguageSeams, GetOwnerDlgName, "DlgGraphWiringTest.AGraphsTextExportShowsItsChoicesLinesAndItsDatabaseNamesIt");
