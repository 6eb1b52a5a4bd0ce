#pragma once
// Helpers of editing and export hosts over node-type names and the lines of graphs: the node type
// a written name stands for, and the pairs of voiced exchange lines that recording scripts need
// (a wanted line with the voiced line spoken before it).

#include "dialog/VoicedLineFilter.h"
#include "dialog/graph/Dlg.h"
#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"

#include <cstdint>

// What a name that stands for no node type gives (no node type has this id).
constexpr int32_t kNoNodeTypeFromName = 16;

// The type id of the node kind the name stands for ("choices" 1 ... "wait" 13), compared with or
// without letter case; kNoNodeTypeFromName otherwise, notes nodes included.
int32_t NodeTypeFromName(const String& name, bool exactCase);

struct DlgVoicedLinePair {
    uint32_t mLineID = 0;
    uint32_t mPreviousLineID = 0;  // 0 for the first voiced line of its exchange
};

// One graph of a voiced-line gathering: the graph, the pairs found (appended to), and the record
// ids of the lines to report (keys only).
struct DlgVoicedLineSource {
    Handle<Dlg> mhDlg;
    DCArray<DlgVoicedLinePair> mPairs;
    Map<uint32_t, uint32_t> mWantedLines;
};

// For each graph that loads, over the exchange nodes its folders reach, in walk order: each
// wanted line that passes the voice filter, paired with the line before it in its exchange that
// passed the filter.
void CollectVoicedExchangeLines(DCArray<DlgVoicedLineSource>& sources, const LineExportOptions& options);
