// The parts of the container descriptions that do not depend on the element type: the
// ContainerInterface description, stored counts and reading an array from text.
#include "meta/MetaContainerTypes.h"

#include "foundation/StreamNumbers.h"

#include <cstdio>
#include <cstring>

namespace {

// The interface cannot be made on its own; what is made through a container's own type is
// destroyed there.
void NothingToDo(void*) {}
void CopyNothing(void*, const void*) {}
// New and Delete are null, so making an interface yields null. The three entries that do nothing
// let Construct and CopyConstruct report success without touching the memory.
constexpr MetaClassOperations kInterfaceOperations{nullptr, nullptr, &NothingToDo, &CopyNothing, &NothingToDo,
                                                   nullptr};

int CollectElements(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& container = *static_cast<ContainerInterface*>(object);
    MetaClassDescription* type = container.GetContainerDataClassDescription();
    // A container that cannot name its element type has nothing to collect, which is no failure.
    // The results of the elements' own operations are ignored too.
    if (type == nullptr)
        return eMetaOp_Succeed;
    const int count = container.GetNumElements();
    for (int i = 0; i < count; ++i) {
        if (void* element = container.GetElement(i))
            Meta::PerformOperation(element, type, nullptr, eMetaOp_CollectTyped, userData);
    }
    return eMetaOp_Succeed;
}

// A script value starts or stops referring to the container (its records carry this type).
int ScriptHold(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    static_cast<ContainerInterface*>(object)->ModifyScriptHolds(1);
    return eMetaOp_Succeed;
}

int ScriptRelease(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    // Takes back the one hold that ScriptHold added, so the two must come in pairs.
    static_cast<ContainerInterface*>(object)->ModifyScriptHolds(-1);
    return eMetaOp_Succeed;
}

} // namespace

const MetaClassOperations* MetaType<ContainerInterface>::GetObjectOperations()
{
    return &kInterfaceOperations;
}

void MetaType<ContainerInterface>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because installing links these very nodes into the description, which keeps pointing
    // at them. Id 34 lies just past the operation table and is found through the list.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_ScriptLock, &ScriptHold, nullptr},
        {eMetaOp_ScriptUnlock, &ScriptRelease, nullptr},
        {34, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_CollectTyped, &CollectElements, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

namespace Meta {

MetaClassDescription* ContainerInterfaceDescription()
{
    return GetMetaClassDescription<ContainerInterface>();
}

} // namespace Meta

namespace {

// Kept out of line so that the usual path of ReadContainerCount stays small. Its result is false
// in every case, for the caller to pass on.
[[gnu::noinline, gnu::cold]] bool RefuseCount(MetaStream& stream, int32_t stored, const char* container)
{
    char what[160];
    std::snprintf(what, sizeof what, "%s: stored count %d %s", container, int(stored),
                  stored < 0 ? "is negative" : "exceeds the data left");
    stream.MarkUnusable(what);
    return false;
}

} // namespace

namespace Meta {

bool ReadContainerCount(MetaStream& stream, int32_t& count, const char* container)
{
    // Cleared first, so a caller that gets false sees 0 and not a stale or refused count.
    count = 0;
    int32_t stored = 0;
    if (!ReadI32LE(stream, stored))
        return false;
    // Compares elements with bytes: with 3 bytes left a count of 5 is refused, while with 5 left
    // it passes, even if the elements turn out to need more.
    if (stored < 0 || stored > stream.GetRemainingBytes())
        return RefuseCount(stream, stored, container);
    count = stored;
    return true;
}

bool WriteContainerCount(MetaStream& stream, int32_t count)
{
    // The cast keeps the bit pattern, so a count in 0..INT32_MAX reads back unchanged through the
    // signed read.
    return WriteU32LE(stream, uint32_t(count));
}

int DCArrayFromString(ContainerInterface& array, MetaClassDescription* elementType, const String& text)
{
    // Runs before the early returns, so empty text leaves an empty array and not the old elements.
    array.ClearElements();
    if (elementType == nullptr || text.Length() == 0)
        return eMetaOp_Succeed;
    // One scratch element serves all the pieces.
    void* element = elementType->New();
    if (element == nullptr)
        return eMetaOp_Succeed;
    const char* start = text.CStr();
    const char* const end = start + text.Length();
    // Each comma ends a piece and the end of the text ends the last one: "1,,2" gives three
    // elements, the middle one from an empty piece, and "3," gives two.
    for (;;) {
        const char* comma = static_cast<const char*>(std::memchr(start, ',', size_t(end - start)));
        const char* stop = comma ? comma : end;
        String piece(start, uint32_t(stop - start));
        // Puts the scratch element back to its default state, so a piece that sets nothing does
        // not inherit the previous value.
        elementType->Destroy(element);
        elementType->Construct(element);
        ElementOperation(element, elementType, eMetaOp_FromString, &piece);
        // The current count as index means appending. The conversion's result is not looked at, so
        // a piece that fails to convert still takes its place.
        array.AddElement(array.GetNumElements(), nullptr, element, elementType);
        if (comma == nullptr)
            break;
        // After a trailing comma this equals end; the next search covers 0 bytes, finds nothing
        // and the loop ends after one empty piece.
        start = comma + 1;
    }
    elementType->Delete(element);
    return eMetaOp_Succeed;
}

} // namespace Meta
