// The first byte picks one of the node classes without child sets; the rest is a stream read
// into a node of that class (logic nodes read the test rule type). What was read is dumped,
// copied three ways (copy construction, CopyFrom, the language records) and stored again.
#include "DialogFuzz.h"
#include "../meta/MetaStreamTestUtil.h"

#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "meta/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// The caller owns the returned node. The numbers are part of the input format: DialogNodeSeeds
// puts the same class byte in front of its seeds (1 for an exchange, 9 for a text), so reordering
// the cases would make those seeds read as other classes.
DlgNode* MakeNode(uint8_t choice)
{
    // The remainder maps every byte value to a class: 23 gives 3, an idle node.
    switch (choice % 10) {
    case 0: return new DlgNodeChore();
    case 1: return new DlgNodeExchange();
    case 2: return new DlgNodeExit();
    case 3: return new DlgNodeIdle();
    case 4: return new DlgNodeJump();
    case 5: return new DlgNodeLogic();
    case 6: return new DlgNodeNotes();
    case 7: return new DlgNodeScript();
    case 8: return new DlgNodeStart();
    default: return new DlgNodeText();
    }
}

// A copy made by the class's own copy constructor.
DlgNode* CopyNode(DlgNode& node)
{
    // The static type is only DlgNode, so the type ID picks the constructor. The default casts to
    // DlgNodeText without a check, so a class added to MakeNode needs its own case here too.
    switch (node.GetTypeID()) {
    case DlgNodeChore::kTypeID: return new DlgNodeChore(static_cast<DlgNodeChore&>(node));
    case DlgNodeExchange::kTypeID: return new DlgNodeExchange(static_cast<DlgNodeExchange&>(node));
    case DlgNodeExit::kTypeID: return new DlgNodeExit(static_cast<DlgNodeExit&>(node));
    case DlgNodeIdle::kTypeID: return new DlgNodeIdle(static_cast<DlgNodeIdle&>(node));
    case DlgNodeJump::kTypeID: return new DlgNodeJump(static_cast<DlgNodeJump&>(node));
    case DlgNodeLogic::kTypeID: return new DlgNodeLogic(static_cast<DlgNodeLogic&>(node));
    case DlgNodeNotes::kTypeID: return new DlgNodeNotes(static_cast<DlgNodeNotes&>(node));
    case DlgNodeScript::kTypeID: return new DlgNodeScript(static_cast<DlgNodeScript&>(node));
    case DlgNodeStart::kTypeID: return new DlgNodeStart(static_cast<DlgNodeStart&>(node));
    default: return new DlgNodeText(static_cast<DlgNodeText&>(node));
    }
}

struct NodeDeleter {
    void operator()(DlgNode* node) const { delete node; }
};
using NodePtr = std::unique_ptr<DlgNode, NodeDeleter>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogfuzz::PrepareOnce();
    // The class byte must exist before data[0] is read; inputs above 1 MiB (1048576 bytes) are
    // skipped.
    if (size < 1 || size > (1u << 20))
        return 0;
    {
        // The nested scopes set the order of teardown: nodes and stream go first, then the cache
        // is purged and destroyed, and only then are unreferenced handle entries freed.
        ObjCacheMgr cache;
        {
            NodePtr node(MakeNode(data[0]));
            MetaStream in;
            if (node != nullptr &&
                in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data + 1, data + size)), String("fuzz.bin"))) {
                MetaClassDescription* type = node->GetMetaDescription();
                // The result is ignored on purpose of coverage: after a failed read the steps
                // below run on a partly filled node.
                Meta::PerformOperation(node.get(), type, nullptr, eMetaOp_Serialize, &in);
                dialogfuzz::NullWriter writer;
                Meta::PerformOperation(node.get(), type, nullptr, eMetaOp_Op32, &writer);
                // Only exchanges have lines to check; the ID test is what makes the downcast
                // valid.
                if (node->GetTypeID() == DlgNodeExchange::kTypeID) {
                    auto& exchange = static_cast<DlgNodeExchange&>(*node);
                    String text;
                    exchange.GetFirstLineText(text);
                    if (exchange.HasLineCollection()) {
                        for (auto& entry : exchange.GetLineCollection().mLines) {
                            String report;
                            entry.second.CheckActingCommands(report);
                        }
                    }
                }
                NodePtr copy(CopyNode(*node));
                // Made from the same byte as node, so CopyFrom gets a source of the target's own
                // class.
                NodePtr target(MakeNode(data[0]));
                target->CopyFrom(node.get());
                target->CopyLangResFrom(copy.get());
                // Runs last, on a target that already holds node's content and the copy's language
                // records.
                target->InheritFrom(copy.get(), node.get());
                dialogfuzz::StoreAgain(copy.get(), copy->GetMetaDescription());
                dialogfuzz::StoreAgain(target.get(), target->GetMetaDescription());
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
