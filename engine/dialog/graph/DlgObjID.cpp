/*
 * Supplies ids built on a Symbol: a shared null id that default construction copies, and fresh ids
 * checked against those in use. It also registers the id type and a map keyed by it.
 */
#include "dialog/graph/DlgObjID.h"

#include "dialog/graph/Dlg.h"

#include "foundation/String.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/UID.h"

namespace {

// An id has no text, as a Symbol has none.
int DlgObjIDToString(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData != nullptr)
        *static_cast<String*>(userData) = String();
    return eMetaOp_Succeed;
}

void RegisterDlgObjIDTypes()
{
    GetMetaClassDescription<DlgObjID>();
    GetMetaClassDescription<Map<DlgObjID, int, DlgObjIDLess>>();
}

MetaTypeRegistration sDlgObjIDTypes(MetaTypeGroup::Dialog, &RegisterDlgObjIDTypes);

} // namespace

// Built on first use, so static prototypes of other files may be made before this file's statics.
const DlgObjID& DlgObjID::GetNull()
{
    static const DlgObjID sNullID(Symbol("_*_**_TheEnd_**_*_"));
    return sNullID;
}

// GetNull builds its value through the Symbol constructor; going through this one would re-enter
// the initialization of its own static.
DlgObjID::DlgObjID() : mID(GetNull().mID) {}

void DlgObjID::Generate(DlgObjID& slot)
{
    // Draws until a candidate is neither null nor in use, with no limit on tries. slot is written
    // only then, so the old id stays in place during the search.
    for (;;) {
        const DlgObjID candidate{Symbol(UID::NewUniqueString())};
        if (candidate.IsNull())
            continue;
        if (Dlg::IsIDInUse(candidate))
            continue;
        slot = candidate;
        return;
    }
}

void MetaType<DlgObjID>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sID;
    Meta::InitMember(sID, "mID", Meta::OffsetIn(&DlgObjID::mID), 0, &GetMetaClassDescription<Symbol>);
    d.AddMember(&sID);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr},
        {eMetaOp_ObjectState, &Meta::MetaOperation_ObjectStateDefault, nullptr},
        {eMetaOp_ToString, &DlgObjIDToString, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
