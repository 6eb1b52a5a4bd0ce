// The mixers of the language resources' handles: actor maps, databases and line records.
#include "animation/HandleValueFamily.h"
#include "language/ActorAgentMapper.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/LanguageMeta.h"
#include "language/graph/LanguageRes.h"
#include "language/scripted/LanguageResource.h"
#include "language/scripted/LegacyLanguageMeta.h"

namespace {

HandleMixerRegistration<ActorAgentMapper> sActorMapMixer;
HandleMixerRegistration<LanguageDatabase> sDatabaseMixer;
HandleMixerRegistration<LanguageRes> sLineMixer;
HandleMixerRegistration<LanguageResource> sRecordMixer;

} // namespace
