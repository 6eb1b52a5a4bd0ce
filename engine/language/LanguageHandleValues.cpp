// The mixers of the language resources' handles: actor maps, databases and line records.
#include "animation/HandleValueFamily.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageDialogMeta.h"
#include "language/LanguageMeta.h"
#include "language/LanguageRes.h"
#include "language/LanguageResource.h"
#include "language/LegacyLanguageMeta.h"

namespace {

HandleMixerRegistration<ActorAgentMapper> sActorMapMixer;
HandleMixerRegistration<LanguageDatabase> sDatabaseMixer;
HandleMixerRegistration<LanguageRes> sLineMixer;
HandleMixerRegistration<LanguageResource> sRecordMixer;

} // namespace
