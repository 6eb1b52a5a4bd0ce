// Seeds of the dialog graph readers: child sets, nodes, graphs, the dialog system settings and
// the described graph classes, whole and damaged as a reader meets them.
#include "SeedWriters.h"

#include "SeedFiles.h"
#include "dialog/DialogTestTypes.h"
#include "dialog/DlgGraphFixtures.h"
#include "dialog/DlgNodeFixtures.h"
#include "resources/HandleMeta.h"

#include <iterator>

namespace {

// A child class that only the seed writer knows, and one that it stores under a node class's name.
class StrayChild : public dlgtest::TestChild {
public:
    MetaClassDescription* GetMetaDescription() override;
};
class NodeNamedChild : public dlgtest::TestChild {
public:
    MetaClassDescription* GetMetaDescription() override;
};

} // namespace

template <>
struct MetaType<StrayChild> {
    static const char* TypeInfoName() { return "class StrayChild"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        DlgMeta::InitBase<StrayChild, DlgChild>(sBase, "Baseclass_DlgChild", 0);
        d.AddMember(&sBase);
    }
};
template <>
struct MetaType<NodeNamedChild> {
    static const char* TypeInfoName() { return "class TestNode"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        DlgMeta::InitBase<NodeNamedChild, DlgChild>(sBase, "Baseclass_DlgChild", 0);
        d.AddMember(&sBase);
    }
};

namespace {

MetaClassDescription* StrayChild::GetMetaDescription()
{
    return GetMetaClassDescription<StrayChild>();
}
MetaClassDescription* NodeNamedChild::GetMetaDescription()
{
    return GetMetaClassDescription<NodeNamedChild>();
}

} // namespace

namespace fuzzseeds {

// A child set of three children with kind-1 and kind-4 properties, an object's property sets and
// visibility conditions with a rule, one after another in one stream; then an empty set, and the
// damaged forms: cut short, an unknown class tag, a node class in the set, a count past the end.
bool DialogSeeds()
{
    dlgtest::RegisterTestTypes();
    auto stream = [](auto&& write) {
        MetaStream out;
        if (!out.Open(String("c:\\save\\dialog.bin"), MetaStream::eMode_Write))
            return Bytes();
        out.SetPlainBody();
        write(out);
        return streamtest::CloseIntoBytes(out);
    };
    auto put = [](MetaStream& out, void* object, MetaClassDescription* type) {
        Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &out);
    };
    dlgtest::TestChildSet set;
    for (int i = 0; i < 3; ++i) {
        DlgChild* child = set.CreateChild(DlgObjID::GetNull(), true);
        child->mName = Symbol("child");
        child->SetLink(DlgObjID(Symbol::FromCrc64(uint64_t(20 + i))));
        child->mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("user"), i);
        child->mDlgObjectProps.GetProps(4)->SetKeyValue(Symbol("fourth"), String("text"));
    }
    DlgObjectProps props;
    props.GetProps(2)->SetKeyValue(Symbol("production"), 1.5f);
    DlgVisibilityConditions vis;
    dlgtest::SetRuleItems(*vis.GetRule(), 2);
    vis.mbDiesOff = true;
    const Bytes whole = stream([&](MetaStream& out) {
        put(out, &set, GetMetaClassDescription<dlgtest::TestChildSet>());
        put(out, &props, GetMetaClassDescription<DlgObjectProps>());
        put(out, &vis, GetMetaClassDescription<DlgVisibilityConditions>());
    });
    dlgtest::TestChildSet empty;
    const Bytes emptySet = stream([&](MetaStream& out) { put(out, &empty, GetMetaClassDescription<dlgtest::TestChildSet>()); });
    // The same set with a fourth child whose class the reader does not know, or that the reader
    // knows as a node class.
    auto withExtra = [&](DlgChild* extra) {
        set.mChildren.AppendElement(extra);
        const Bytes bytes = stream([&](MetaStream& out) { put(out, &set, GetMetaClassDescription<dlgtest::TestChildSet>()); });
        set.RemoveChild(extra->mDlgObjID);
        return bytes;
    };
    auto* stray = new StrayChild();
    DlgObjID::Generate(stray->mDlgObjID);
    auto* misnamed = new NodeNamedChild();
    DlgObjID::Generate(misnamed->mDlgObjID);
    const Bytes unknownTag = withExtra(stray);
    const Bytes nodeInSet = withExtra(misnamed);
    // The count 3 followed by the first child's tag becomes a count far past the end.
    Bytes pastEnd = whole;
    const uint64_t tag = GetMetaClassDescription<dlgtest::TestChild>()->GetNameSymbol().mCrc64;
    for (size_t i = 0; i + 12 <= pastEnd.size(); ++i) {
        uint64_t found = 0;
        for (int b = 7; b >= 0; --b)
            found = found << 8 | pastEnd[i + 4 + size_t(b)];
        if (pastEnd[i] == 3 && pastEnd[i + 1] == 0 && pastEnd[i + 2] == 0 && pastEnd[i + 3] == 0 && found == tag) {
            pastEnd[i + 2] = 0x7F;
            break;
        }
    }
    return !whole.empty() && Save("dialog_child_set", "three-children-props-visibility", whole) &&
           Save("dialog_child_set", "empty-set", emptySet) &&
           Save("dialog_child_set", "cut", Bytes(whole.begin(), whole.begin() + long(whole.size() * 2 / 3))) &&
           Save("dialog_child_set", "unknown-class-tag", unknownTag) &&
           Save("dialog_child_set", "node-class-in-set", nodeInSet) &&
           Save("dialog_child_set", "count-past-the-end", pastEnd);
}

// One node of each class without child sets, fields away from their defaults, framed by the byte
// that picks its class; an exchange of [line, note, line], one whose note collection is empty,
// and that exchange cut short.
bool DialogNodeSeeds()
{
    dlgtest::RegisterTestTypes();
    auto framed = [](DlgNode& node, uint8_t choice) {
        Bytes bytes = dlgtest::WriteBytes(&node, node.GetMetaDescription());
        bytes.insert(bytes.begin(), choice);
        return bytes;
    };
    // The class byte of each node of MakeSimpleNodes, in its order.
    const uint8_t choices[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    const char* names[] = {"chore", "exit", "idle", "jump", "logic", "notes", "script", "start", "text"};
    auto nodes = dlgtest::MakeSimpleNodes();
    for (size_t i = 0; i < nodes.size() && i < std::size(choices); ++i) {
        if (!Save("dialog_nodes", names[i], framed(*nodes[i], choices[i])))
            return false;
    }
    DlgNodeExchange exchange;
    dlgtest::FillExchange(exchange);
    const Bytes whole = framed(exchange, 1);
    DlgNodeExchange emptyNotes;
    emptyNotes.AddLine();
    emptyNotes.GetNoteCollection();
    return Save("dialog_nodes", "exchange", whole) && Save("dialog_nodes", "exchange-empty-notes", framed(emptyNotes, 1)) &&
           Save("dialog_nodes", "exchange-cut", Bytes(whole.begin(), whole.end() - 6));
}

// The graph fixtures whole, and damaged: an unknown class tag, a child class as a node, a node
// count past the end, cut short; the settings with a version-1 and a version-2 group, and cut.
bool DialogGraphSeeds()
{
    dlgtest::RegisterTestTypes();
    auto bytesOf = [](dlgtest::GraphBuilder build) {
        Dlg dlg;
        build(dlg);
        return dlgtest::WriteBytes(&dlg, dlg.GetMetaDescription());
    };
    for (const dlgtest::GraphFixture& fixture : dlgtest::kGraphFixtures) {
        if (!Save("dlog", fixture.mpName, bytesOf(fixture.mpBuild)))
            return false;
    }
    const Bytes whole = bytesOf(&dlgtest::BuildExchange);
    auto retag = [&whole](const char* from, const char* to) {
        Bytes bytes = whole;
        const uint64_t a = Symbol(from).mCrc64, b = Symbol(to).mCrc64;
        // The last: the type name is in the stream's version table too.
        for (size_t i = bytes.size() - 8; i + 8 <= bytes.size(); --i) {
            uint64_t v = 0;
            for (int k = 7; k >= 0; --k)
                v = (v << 8) | bytes[i + size_t(k)];
            if (v == a) {
                for (int k = 0; k < 8; ++k)
                    bytes[i + size_t(k)] = uint8_t(b >> (8 * k));
                break;
            }
        }
        return bytes;
    };
    Bytes pastEnd = bytesOf(&dlgtest::BuildEmpty);
    if (pastEnd.size() < 4)
        return false;
    pastEnd[pastEnd.size() - 4] = 3;
    DlgSystemSettings settings;
    dlgtest::BuildSettings(settings);
    const Bytes dss = dlgtest::WriteBytes(&settings, GetMetaClassDescription<DlgSystemSettings>());
    return Save("dlog", "unknown-class-tag", retag("DlgNodeExchange", "NoSuchNodeClass")) &&
           Save("dlog", "child-class-as-node", retag("DlgNodeExchange", "DlgFolderChild")) &&
           Save("dlog", "node-count-past-the-end", pastEnd) &&
           Save("dlog", "cut", Bytes(whole.begin(), whole.begin() + long(whole.size() * 3 / 4))) &&
           Save("dss", "two-groups", dss) && Save("dss", "cut", Bytes(dss.begin(), dss.end() - 5));
}

// One object of each described dialog-graph class, framed by the byte that picks its class in the
// descriptions harness; the sequence holds two elements and the idle node overrides both options.
bool DialogDescriptionSeeds()
{
    dlgtest::RegisterTestTypes();
    auto framed = [](void* object, MetaClassDescription* type, uint8_t choice) {
        Bytes bytes = dlgtest::WriteBytes(object, type);
        bytes.insert(bytes.begin(), choice);
        return bytes;
    };
    DlgNodeSequence sequence;
    DlgObjID::Generate(sequence.mDlgObjID);
    sequence.mElements.CreateChild(DlgObjID::GetNull(), true);
    sequence.mElements.CreateChild(DlgObjID::GetNull(), true);
    sequence.mPlaybackMode = DlgNodeSequence::eShuffle;
    sequence.mElemUseCriteria.AddClassID(12);
    DlgNodeIdle idle;
    idle.mhIdle = Handle<Chore>(String("fidget.chore"));
    idle.mOverrideOptionTime = DlgNodeIdle::eOverride;
    idle.mOverrideOptionStyle = DlgNodeIdle::eOverride;
    DlgNodeSequence::Element element;
    element.mRepeat = DlgNodeSequence::Element::eSix;
    DlgConditionTime time;
    time.mDurationClass = DlgConditionTime::eIndefinitely;
    DlgNodeCriteria criteria;
    criteria.AddClassID(3);
    DlgNodeWait wait;
    wait.AddInputCondition(true);
    const Bytes whole = framed(&sequence, GetMetaClassDescription<DlgNodeSequence>(), 9);
    return !whole.empty() && Save("dialog_descriptions", "sequence", whole) &&
           Save("dialog_descriptions", "sequence-cut", Bytes(whole.begin(), whole.end() - 9)) &&
           Save("dialog_descriptions", "idle", framed(&idle, GetMetaClassDescription<DlgNodeIdle>(), 4)) &&
           Save("dialog_descriptions", "wait", framed(&wait, GetMetaClassDescription<DlgNodeWait>(), 12)) &&
           Save("dialog_descriptions", "element",
                framed(&element, GetMetaClassDescription<DlgNodeSequence::Element>(), 14)) &&
           Save("dialog_descriptions", "time", framed(&time, GetMetaClassDescription<DlgConditionTime>(), 18)) &&
           Save("dialog_descriptions", "criteria", framed(&criteria, GetMetaClassDescription<DlgNodeCriteria>(), 19));
}

} // namespace fuzzseeds
