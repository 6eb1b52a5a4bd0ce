#pragma once
// What the dialog-graph model needs from parts of the engine that are not built yet: the rules
// that visibility conditions hold, the graph list that new ids must avoid, the object-property
// maps that give property sets their parents, the text of line proxies, the runtime's node
// instances and the acting-command parser. Every hook is null until its owner installs it; the
// model then does the least that is sound: no rule can be made (reading one fails), no line text,
// no instances, no command parses. The id clash check and the parents fall back on the live
// graphs and the dialog system settings; tests install their own.

#include "foundation/Seam.h"
#include "foundation/Set.h"
#include "resources/HandleBase.h"

#include <cstdint>

class DlgChild;
class DlgChildInstance;
class DlgCondition;
class DlgConditionInstance;
class DlgContext;
class DlgNode;
class DlgNodeInstance;
class DlgObjID;
class MetaClassDescription;
class PropertySet;
class Rule;
class String;

struct DlgGraphSeams {
    // Rules: the rule type's description (its New, Delete, copy and operation 20 make, free, copy
    // and store rules), the emptiness test, and the set-up of a new visibility rule (the game
    // logic set, its own flag bits).
    Seam<MetaClassDescription*()> mpGetRuleDescription;
    Seam<bool(const Rule& rule)> mpIsRuleEmpty;
    Seam<void(Rule& rule)> mpPrepareVisibilityRule;

    // True when an object of a loaded graph holds the id.
    Seam<bool(const DlgObjID& id)> mpIsIDInUse;

    // Adds the property sets of the groups of the kind's object-property map that apply.
    Seam<void(const DlgNode& node, int kind, Set<Handle<PropertySet>>& parents)> mpCollectNodeParentProps;
    Seam<void(const DlgChild& child, int kind, Set<Handle<PropertySet>>& parents)> mpCollectChildParentProps;

    // The record id and text of a line proxy held in a property set; false when it has none.
    Seam<bool(const void* proxy, uint32_t& id, String& text)> mpGetLineProxyText;

    // The runtime instance of a node for a parent context, of the class the node's type id
    // names; null while no runtime is installed.
    Seam<DlgNodeInstance*(DlgNode& node, DlgContext* parent)> mpCreateNodeInstance;
    // The same for a child played under its owning node (the class the child's type id names)
    // and for a condition of a set being evaluated.
    Seam<DlgChildInstance*(DlgChild& child, DlgContext* parent, DlgNode* owner)> mpCreateChildInstance;
    Seam<DlgConditionInstance*(DlgCondition& condition)> mpCreateConditionInstance;

    // What the manager asks when a top-level run ends: the runtime drops the run's entries under
    // its two choice keys, the idle manager ends the idles of a group with an end mode and time.
    Seam<void(int32_t instanceID)> mpForgetInstanceChoices;
    Seam<void(const String& group, int endMode, float transitionTime)> mpEndIdleGroup;

    // The preferences the dialog system reads; the engine's own when not installed.
    Seam<PropertySet*()> mpGetPrefs;

    // Parses one acting command written in a line for its speaker; false when it does not parse.
    // Without a parser no command parses.
    Seam<bool(const String& command, const String& speaker)> mpParseActingCommand;
};

DlgGraphSeams& GetDlgGraphSeams();
void ResetDlgGraphSeams();
