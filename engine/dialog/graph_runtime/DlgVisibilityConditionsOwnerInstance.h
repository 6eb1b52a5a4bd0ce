#pragma once
// The run-time side of a node's or child's visibility: whether the object is shown when a run
// reaches it (its rule, whether it has died off after being executed once, and whether nodes of
// the wanted types still lie downstream), and the died-off mark that a run leaves in its instance
// set, where later runs over the same set read it back.

#include "dialog/graph/DlgVisibilityConditions.h"
#include "foundation/WeakPtr.h"

#include <cstdint>

class DlgChild;
class DlgContext;
class DlgNode;
class DlgObjID;
class DlgStatePropKeyOwner;

class DlgVisibilityConditionsOwnerInstance {
public:
    // The state-key index and suffix of the died-off mark.
    static constexpr int kDiedOffKeyIndex = 256;
    static constexpr const char* kDiedOffKeySuffix = "vis died off";

    explicit DlgVisibilityConditionsOwnerInstance(DlgVisibilityConditions* conditions = nullptr)
        : mpVisCond(conditions)
    {
    }
    DlgVisibilityConditionsOwnerInstance(const DlgVisibilityConditionsOwnerInstance&) = delete;
    DlgVisibilityConditionsOwnerInstance& operator=(const DlgVisibilityConditionsOwnerInstance&) = delete;
    virtual ~DlgVisibilityConditionsOwnerInstance() = default;

    // True without conditions. keys may be null (the object is gone): no died-off mark is read.
    virtual bool IsVisible(DlgStatePropKeyOwner* keys, DlgContext* context);
    // Whether the wanted node types lie downstream; the node and child instances answer it.
    virtual bool IsDownstreamVisible() { return true; }

    // For an object that dies off: marks it here and in the context's instance set.
    void MarkDiedOff(DlgStatePropKeyOwner* keys, DlgContext* context);
    static void RegisterDiedOffKey(DlgStatePropKeyOwner& keys, const DlgObjID& owner);

    bool mbDiedOff = false;
    WeakPtr<DlgVisibilityConditions> mpVisCond;
};

// The downstream test of a node or child: true without wanted types; false without a context, a
// graph or an object to start from; else the manager's pass-through search.
bool EvaluateDownstreamVisibility(const DlgDownstreamVisibilityConditions& conditions, DlgContext* context,
                                  DlgNode* node, DlgChild* child);
