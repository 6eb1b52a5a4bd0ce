/*
 * Gives node instances and child instances their common behaviour: died-off key registration,
 * downstream visibility and the script hooks of a node's start and finish. The hook names sit in
 * two process-wide tables keyed by node type, filled by the static setters and read by
 * NotifyStarted and NotifyFinished. Both go through RunNodeScripts, which builds one Lua call per
 * matching entry and passes it to the script manager. A child instance stores only an owner and an
 * id, and looks its child up again at each use.
 */
#include "dialog/graph_runtime/DlgNodeInstance.h"

#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNode.h"
#include "script/ScriptManager.h"

#include <cstdio>

namespace {

// Built on first use, so a name set during another file's static initialisation still finds a
// constructed table.
Map<int, String>& NodeStartScripts()
{
    static Map<int, String> sTable;
    return sTable;
}

Map<int, String>& NodeFinishScripts()
{
    static Map<int, String> sTable;
    return sTable;
}

} // namespace

String QuoteLuaString(const String& text)
{
    String quoted("\"");
    for (uint32_t i = 0; i < text.Length(); ++i) {
        // Unsigned, so bytes from 0x80 up, such as those of UTF-8 text, are copied through; as
        // negative chars they would pass the test for control codes and be escaped.
        const unsigned char c = static_cast<unsigned char>(text.c_str()[i]);
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                // Three digits always, so a digit that follows cannot join the escape.
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\%03u", unsigned(c));
                quoted += escape;
            } else {
                quoted += char(c);
            }
        }
    }
    quoted += "\"";
    return quoted;
}

// ---- Node instances ----

DlgNodeInstance::DlgNodeInstance(DlgContext* creator, DlgNode* node)
    : DlgContext(creator), DlgVisibilityConditionsOwnerInstance(node != nullptr ? &node->mVisCond : nullptr),
      mpNode(node)
{
}

DlgNodeInstance::~DlgNodeInstance()
{
    mpNode.Reset();
}

void DlgNodeInstance::Init()
{
    if (DlgNode* node = mpNode.Get())
        RegisterDiedOffKey(*node, node->mDlgObjID);
}

Ptr<DlgChildInstance> DlgNodeInstance::CreateChildInstance(const DlgObjID& /*childID*/)
{
    return nullptr;
}

bool DlgNodeInstance::IsDownstreamVisible()
{
    DlgNode* node = mpNode.Get();
    if (node == nullptr)
        return false;
    return EvaluateDownstreamVisibility(node->mVisCond.mDownstreamVisCond, this, node, nullptr);
}

void DlgNodeInstance::NotifyStarted()
{
    RunNodeScripts(NodeStartScripts());
}

void DlgNodeInstance::NotifyFinished()
{
    RunNodeScripts(NodeFinishScripts());
}

void DlgNodeInstance::RunNodeScripts(const Map<int, String>& table)
{
    if (mExecutionMode != eModeRun || table.empty())
        return;
    DlgNode* node = mpNode.Get();
    if (node == nullptr)
        return;
    // The node stays alive for the whole call even if a script deletes its graph.
    const DlgObjID id = node->mDlgObjID;
    // The type's own hook runs before the one for every type. Both keys and the id are read before
    // the first script, so the loop does not touch the node again.
    const int keys[] = {node->GetTypeID(), kAnyNodeType};
    for (int key : keys) {
        const auto found = table.find(key);
        if (found == table.end())
            continue;
        ScriptManager::ExecuteCommand(
            BuildNodeScriptCommand(found->second, mhDlg.GetObjectName(), id, miUniqueID, GetExecutionCount(id)));
    }
}

// The function name goes in unquoted. For OnNode, graph intro, node id 7, context 3 and count 1
// the result is OnNode("intro", "7", 3, 1); and the id is a string because a Lua number held as a
// double is exact only up to 2^53.
String DlgNodeInstance::BuildNodeScriptCommand(const String& function, const String& graphName,
                                               const DlgObjID& nodeID, int32_t contextID, int32_t executionCount)
{
    String command(function);
    command += "(";
    command += QuoteLuaString(graphName);
    command += ", ";
    command += QuoteLuaString(String::ConstructFromUInt64(nodeID.mID.mCrc64));
    command += ", ";
    command += String::ConstructFromInt(contextID);
    command += ", ";
    command += String::ConstructFromInt(executionCount);
    command += ");";
    return command;
}

void DlgNodeInstance::SetNodeStartScript(int typeID, const String& name)
{
    // One name per type: a second call for the same type replaces the first.
    NodeStartScripts()[typeID] = name;
}

void DlgNodeInstance::SetNodeFinishScript(int typeID, const String& name)
{
    NodeFinishScripts()[typeID] = name;
}

void DlgNodeInstance::ClearNodeScripts()
{
    NodeStartScripts().clear();
    NodeFinishScripts().clear();
}

// ---- Child instances ----

DlgChildInstance::DlgChildInstance(DlgContext* creator, DlgNode* owner, const DlgObjID& childID)
    : DlgContext(creator), mpOwner(owner), mChildID(childID)
{
    // Done in the body because GetChild needs mpOwner and mChildID to be set already.
    if (DlgChild* child = GetChild())
        mpVisCond = &child->mVisCond;
}

void DlgChildInstance::Accept(DlgContextVisitor& visitor)
{
    visitor.VisitChildInstance(this);
}

void DlgChildInstance::Init()
{
    if (DlgChild* child = GetChild())
        RegisterDiedOffKey(*child, child->mDlgObjID);
}

bool DlgChildInstance::IsDownstreamVisible()
{
    DlgChild* child = GetChild();
    if (child == nullptr)
        return false;
    return EvaluateDownstreamVisibility(child->mVisCond.mDownstreamVisCond, this, mpOwner.Get(), child);
}

DlgChild* DlgChildInstance::GetChild() const
{
    DlgNode* owner = mpOwner.Get();
    if (owner == nullptr)
        return nullptr;
    // The search fills this with the position inside the set it returns, so it means something
    // only when that set is not null.
    int index = -1;
    DlgChildSet* set = owner->FindChildSetContaining(mChildID, nullptr, &index);
    return set != nullptr ? set->GetChild(index) : nullptr;
}

// The children before and after a choice run as plain children: only their chains matter.
namespace {
DlgChildInstance* CreatePlainChildInstance(DlgChild& child, DlgContext* parent, DlgNode* owner)
{
    auto* instance = new DlgChildInstance(parent, owner, child.mDlgObjID);
    instance->Init();
    return instance;
}
} // namespace

DlgChildInstance* DlgChoicesChildPre::CreateInstance(DlgContext* parent, DlgNode* owner)
{
    return CreatePlainChildInstance(*this, parent, owner);
}

DlgChildInstance* DlgChoicesChildPost::CreateInstance(DlgContext* parent, DlgNode* owner)
{
    return CreatePlainChildInstance(*this, parent, owner);
}
