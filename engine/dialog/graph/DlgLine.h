#pragma once
// The lines of an exchange node: a DlgLine names one localized record of the graph's language
// database by its id; a DlgLineCollection numbers its lines from 1 and never hands a number out
// twice until it is cleared, so the exchange's entries can name lines by number.

#include "foundation/Map.h"
#include "foundation/String.h"
#include "language/graph/LanguageResProxy.h"
#include "meta/MetaType.h"
#include "resources/UID.h"

#include <cstdint>

class DlgTextWriter;

class DlgLine : public UID::Owner {
public:
    DlgLine() = default;
    DlgLine(const DlgLine& other) = default;
    DlgLine& operator=(const DlgLine& other) = default;
    MetaClassDescription* GetMetaClassDescription() const override;

    // True when every acting command in braces in the line's text parses for its speaker;
    // otherwise report holds a heading and one "- command" line per failure.
    bool CheckActingCommands(String& report) const;

    // Operation 32: the speaker, the record id in angle quotes, a tab and the text; or a note of
    // the missing record. userData is the DlgTextWriter.
    static int MetaOperation_Dump(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);

    LanguageResProxy mLangResProxy;
};

class DlgLineCollection : public UID::Generator {
public:
    DlgLineCollection() = default;
    DlgLineCollection(const DlgLineCollection& other) = default;
    DlgLineCollection& operator=(const DlgLineCollection& other) = default;
    MetaClassDescription* GetMetaClassDescription() const override;

    // A default line under the next number, replacing one held under it.
    DlgLine& AddLine();
    DlgLine* GetLine(int32_t id);
    bool RemoveLine(int32_t id);
    void Clear();
    int GetNumLines() const { return int(mLines.size()); }

    Map<int32_t, DlgLine> mLines;
};

template <>
struct MetaType<DlgLine> {
    static const char* TypeInfoName() { return "class DlgLine"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgLineCollection> {
    static const char* TypeInfoName() { return "class DlgLineCollection"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
