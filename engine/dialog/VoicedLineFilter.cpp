/*
 * Tests the record's flag bits first and looks the speaker up only for options that are set, so a
 * line that fails the flags never reaches ActorAgentMapper.
 */
#include "dialog/VoicedLineFilter.h"

#include "language/ActorAgentMapper.h"
#include "language/graph/LanguageRes.h"
#include "language/graph/LanguageResProxy.h"

bool LineMatchesVoiceFilter(const LanguageResProxy& line, const LineExportOptions& options)
{
    const uint32_t flags = line.GetFlags().mFlags;
    if ((flags & LanguageRes::eIsVoiced) == 0 || (flags & LanguageRes::eIsSilent) != 0)
        return false;
    const String speaker = line.GetPrefix();
    if (options.mbRequireActorKey && !ActorAgentMapper::GameHasActorKey(speaker))
        return false;
    if (options.mbSkipActorNames && ActorAgentMapper::GameIsActorName(speaker))
        return false;
    return true;
}
