#include "meta/ScriptEnum.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"

void MetaType<ScriptEnum>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sCurValue;
    Meta::InitMember(sCurValue, "mCurValue", Meta::OffsetIn(&ScriptEnum::mCurValue), 0, &GetMetaClassDescription<String>);
    d.AddMember(&sCurValue);
}
