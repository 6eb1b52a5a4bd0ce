/*
 * Decides whether an object shows by joining up to three tests: its rule, its died-off mark and
 * the downstream search. MarkDiedOff stores the mark under the key that RegisterDiedOffKey made,
 * and IsVisible reads it back from the same instance set, so the key must be registered first for
 * the mark to outlast this object.
 */
#include "dialog/graph_runtime/DlgVisibilityConditionsOwnerInstance.h"

#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgStatePropKeyOwner.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgMissingKeys.h"
#include "chore/Rule.h"
#include "resources/PropertySet.h"

bool DlgVisibilityConditionsOwnerInstance::IsVisible(DlgStatePropKeyOwner* keys, DlgContext* context)
{
    DlgVisibilityConditions* conditions = mpVisCond.Get();
    if (conditions == nullptr)
        return true;
    PropertySet* props = context != nullptr ? context->mpInstanceProps : nullptr;
    if (keys != nullptr && props != nullptr) {
        const Symbol key = keys->GetStateKey(kDiedOffKeyIndex);
        // A stored mark overrides the member, which is how an earlier run's mark takes effect
        // here; without one the member keeps its value.
        if (props->ExistKey(key, true))
            props->GetKeyValue(key, mbDiedOff, 1);
    }
    bool visible = true;
    if (conditions->mFlags.Test(DlgVisibilityConditions::kHasRule) && conditions->mpRule != nullptr) {
        visible = conditions->mpRule->TestConditions();
        if (!visible)
            ReportMissingConditionKey(*conditions->mpRule, *this, keys, context);
    }
    if (conditions->mbDiesOff)
        visible = visible && !mbDiedOff;
    // An empty mask asks for nothing. The && also spares the search once the rule or the mark has
    // hidden the object.
    if (conditions->mDownstreamVisCond.mNodeTypeFlags.mFlags != 0)
        visible = visible && IsDownstreamVisible();
    return visible;
}

void DlgVisibilityConditionsOwnerInstance::MarkDiedOff(DlgStatePropKeyOwner* keys, DlgContext* context)
{
    DlgVisibilityConditions* conditions = mpVisCond.Get();
    if (conditions == nullptr || !conditions->mbDiesOff)
        return;
    // Set before the store is looked at, so this instance carries the mark even when there is no
    // instance set to write to.
    mbDiedOff = true;
    PropertySet* props = context != nullptr ? context->mpInstanceProps : nullptr;
    // Without a registered key there is nowhere to keep the mark (the object never initialised).
    const Symbol key = keys != nullptr ? keys->GetStateKey(kDiedOffKeyIndex) : Symbol();
    if (props != nullptr && !(key == Symbol()))
        props->SetKeyValue(key, mbDiedOff);
}

void DlgVisibilityConditionsOwnerInstance::RegisterDiedOffKey(DlgStatePropKeyOwner& keys, const DlgObjID& owner)
{
    // Every instance of a node asks: only the first needs the key's name made.
    if (keys.GetStateKey(kDiedOffKeyIndex) == Symbol())
        keys.RegisterStateKey(owner, kDiedOffKeyIndex, String(kDiedOffKeySuffix));
}

bool EvaluateDownstreamVisibility(const DlgDownstreamVisibilityConditions& conditions, DlgContext* context,
                                  DlgNode* node, DlgChild* child)
{
    const int32_t mask = conditions.mNodeTypeFlags.mFlags;
    // Tested before the context, so an object that wants no node types passes even without a
    // graph.
    if (mask == 0)
        return true;
    if (context == nullptr || context->GetDlg() == nullptr)
        return false;
    if (node == nullptr && child == nullptr)
        return false;
    return DlgManager::Get()->FindDownstreamNode(*context, node, child, mask);
}
