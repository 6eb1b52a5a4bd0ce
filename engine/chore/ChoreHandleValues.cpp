// The chore room's resources as animated values: the value family of Handle<PhonemeTable>, the
// mixers of the chore, phoneme-table, rule and style-guide handles, and the handle description of
// style guide references.
#include "chore/ChoreHandleValues.h"

#include "animation/HandleValueFamily.h"
#include "chore/Chore.h"
#include "chore/PhonemeTable.h"
#include "chore/Rule.h"
#include "chore/Rules.h"
#include "chore/StyleGuide.h"
#include "chore/StyleGuideRef.h"
#include "meta/MetaTypeRegistration.h"

template class AnimatedValueInterface<Handle<PhonemeTable>>;
template class KeyframedValue<Handle<PhonemeTable>>;
template class CompressedKeys<Handle<PhonemeTable>>;
template class SingleValue<Handle<PhonemeTable>>;
template class AnimationMixer<Handle<PhonemeTable>, 0>;

namespace {

HandleMixerRegistration<Chore> sChoreMixer;
HandleMixerRegistration<PhonemeTable> sPhonemeTableMixer;
HandleMixerRegistration<Rule> sRuleMixer;
HandleMixerRegistration<Rules> sRulesMixer;
HandleMixerRegistration<StyleGuide> sStyleGuideMixer;
HandleMixerRegistration<StyleGuideRef> sStyleGuideRefMixer;

void RegisterStyleGuideRefHandle()
{
    GetMetaClassDescription<StyleGuideRef>();
    GetMetaClassDescription<Handle<StyleGuideRef>>();
}

void RegisterChoreHandleValues() { DescribeHandleValueFamily<PhonemeTable>(); }

MetaTypeRegistration sStyleGuideRefHandle(MetaTypeGroup::Resources, &RegisterStyleGuideRefHandle);
MetaTypeRegistration sChoreHandleValues(MetaTypeGroup::AnimatedValues, &RegisterChoreHandleValues);

} // namespace
