/*
 * Maps node-type names to type ids, and gathers wanted voiced lines with the line before them.
 * Results are appended to each source's own list, so calling again without clearing adds the pairs
 * twice.
 */
#include "dialog/graph/DlgTextHelpers.h"

#include "dialog/graph/DlgNodeExchange.h"
#include "language/graph/LanguageResProxy.h"

#include <iterator>

int32_t NodeTypeFromName(const String& name, bool exactCase)
{
    // The position decides the id, so the order must not change: "chore" at index 2 gives 3, the
    // type id of DlgNodeChore.
    static constexpr const char* kNames[] = {"choices", "conditional", "chore", "exchange", "exit", "idle", "jump",
                                             "logic", "script", "sequence", "start", "text", "wait"};
    for (int32_t i = 0; i < int32_t(std::size(kNames)); ++i) {
        if (exactCase ? name == kNames[i] : name.EqualsNoCase(kNames[i]))
            return i + 1;
    }
    return kNoNodeTypeFromName;
}

void CollectVoicedExchangeLines(DCArray<DlgVoicedLineSource>& sources, const LineExportOptions& options)
{
    for (DlgVoicedLineSource& source : sources) {
        Dlg* dlg = source.mhDlg.GetObject();
        if (dlg == nullptr)
            continue;
        Dlg::NodeList exchanges;
        dlg->CollectNodesOfType(exchanges, DlgNodeExchange::kTypeID);
        DCArray<int32_t> numbers;
        for (const Ptr<DlgNode>& node : exchanges) {
            auto* exchange = dynamic_cast<DlgNodeExchange*>(node.Get());
            // Asking an exchange without lines for one would give it an empty collection.
            if (exchange == nullptr || !exchange->HasLineCollection())
                continue;
            // Starting again at 0 keeps a line from being paired with one of another exchange.
            uint32_t previous = 0;
            numbers.ClearElements();
            exchange->GetEntryIDsOfType(DlgNodeExchange::Entry::eLine, numbers);
            for (const int32_t number : numbers) {
                Ptr<DlgLine> line = exchange->GetLine(number);
                if (line == nullptr || !LineMatchesVoiceFilter(line->mLangResProxy, options))
                    continue;
                const uint32_t id = line->mLangResProxy.GetID();
                if (source.mWantedLines.count(id) != 0)
                    source.mPairs.AppendElement(DlgVoicedLinePair{id, previous});
                previous = id;
            }
        }
    }
}
