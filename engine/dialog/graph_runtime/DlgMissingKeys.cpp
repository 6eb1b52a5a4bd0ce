/*
 * Searches a rule's condition groups for a key that the target property set lacks, and turns the
 * first hit into a console line. ReportMissingConditionKey checks the graph's mbMissingKeyReported
 * flag, has TestsMissingKey walk the groups recursively, then gathers the part number and the
 * hidden text for the message. The flag lives on the Dlg, so runs sharing that graph object share
 * the single report.
 */
#include "dialog/graph_runtime/DlgMissingKeys.h"

#include "chore/LogicGroup.h"
#include "chore/Rule.h"
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageResProxy.h"
#include "language/LineText.h"
#include "resources/PropertySet.h"

namespace {

bool GroupTestsMissingKey(LogicGroup& group, const Handle<PropertySet>& logic)
{
    for (auto& [name, item] : group.mItems) {
        // An item on an agent that is not there is another matter.
        PropertySet* target = item.GetTarget(logic);
        if (target == nullptr)
            continue;
        // An entry without a value, or one pending removal, does not count as a test. One missing
        // key settles the answer, so the search stops there.
        for (const auto& [key, own] : item.mKeyMap) {
            if (own != nullptr && !own->IsRemovalPending() && target->GetKeyInfo(key, false, true) == nullptr)
                return true;
        }
    }
    for (LogicGroup& nested : group.mLogicGroups) {
        if (GroupTestsMissingKey(nested, logic))
            return true;
    }
    return false;
}

// What a reader of the dialog recognises the hidden statement by: a line's or a choice's text.
String HiddenText(DlgStatePropKeyOwner* keys)
{
    // Stays empty for a null owner or one of another kind, since each cast then yields null.
    String text;
    if (auto* exchange = dynamic_cast<DlgNodeExchange*>(keys)) {
        exchange->GetFirstLineText(text);
    } else if (auto* line = dynamic_cast<DlgNodeText*>(keys)) {
        text = line->mLangResProxy.GetText();
    } else if (auto* choice = dynamic_cast<DlgChild*>(keys)) {
        LanguageResProxy display;
        PropertySet* user = choice->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps);
        if (user != nullptr && user->GetKeyValue(Symbol(DlgChild::kDisplayTextKey), display, 1))
            text = display.GetText();
    }
    StripTextMarkup(text);
    return text;
}

}  // namespace

bool TestsMissingKey(Rule& rule)
{
    return rule.mhLogicProps.GetObject() != nullptr && GroupTestsMissingKey(rule.mConditions, rule.mhLogicProps);
}

void ReportMissingConditionKey(Rule& rule, DlgVisibilityConditionsOwnerInstance& owner, DlgStatePropKeyOwner* keys,
                               DlgContext* context)
{
    Dlg* dlg = context != nullptr ? context->GetDlg() : nullptr;
    // The order matters: dlg must be known before its flag is read, and the flag spares a graph
    // already reported the recursive search.
    if (dlg == nullptr || dlg->mbMissingKeyReported || !TestsMissingKey(rule))
        return;
    dlg->mbMissingKeyReported = true;
    // A choice's part is that of the choices node that offers it.
    const DlgNode* node = dynamic_cast<DlgNode*>(keys);
    if (node == nullptr) {
        if (auto* child = dynamic_cast<DlgChildInstance*>(&owner))
            node = child->mpOwner.Get();
    }
    const int part = node != nullptr ? dlg->GetChainNumber(node->mDlgObjID) : 0;
    const String text = HiddenText(keys);
    ConsoleLine line(0, nullptr);
    // With part 2 and the text Hello this reads: a condition in part 2, on "Hello", tests a
    // game-logic key. Part 0 or an empty text drops its phrase.
    line << "Dialog graph \"" << dlg->mName << "\": a condition";
    if (part > 0)
        line << " in part " << part;
    if (!text.Empty())
        line << ", on \"" << text << "\",";
    line << " tests a game-logic key the game never made; a missing key is neither true nor false, so both \"if "
            "Key:\" and \"if not Key:\" hide what they stand before. A game makes its keys at its start: "
            "PropertyCreate(GameLogicGet(), \"Key\", \"bool\", false)";
}
