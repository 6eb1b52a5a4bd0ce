/*
 * Passes on the handle from GetGameLogicProps, asked for on each call.
 */
#include "dialog/DialogRuleLinks.h"

#include "dialog/graph/DlgManager.h"
#include "resources/PropertySet.h"

namespace DialogRuleLinks {

Handle<PropertySet> CurrentGameLogic()
{
    return GetGameLogicProps();
}

} // namespace DialogRuleLinks
