#pragma once
// The language database of one dialog graph ("landb"): its line records by id, the names of the
// localizations they use, the project it belongs to and a flag word. Every live database sits in
// one global list; FindRecord resolves any record id through that list and, failing that,
// through the dialog graphs on disk, and moves the database of a hit to the head so that lines of
// one graph keep costing one map search.
//
// Main thread only.

#include "foundation/Flags.h"
#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "language/graph/LanguageRes.h"
#include "language/graph/LocalizationRegistry.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/UID.h"

#include <cstdint>
#include <cstdio>

class LanguageDB : public UID::Owner, public UID::Generator, public ListNode<LanguageDB, 0> {
public:
    using RecordMap = Map<ULong32, LanguageRes>;
    using IDMap = Map<ULong32, ULong32>;
    using List = LinkedList<LanguageDB, 0>;

    // Bit of mFlags: never searched by FindRecord; its graph counts as not editable.
    static constexpr uint32_t kExcluded = 0x1;

    // Both join the tail of the database list; a new one takes the current project id.
    LanguageDB();
    LanguageDB(const LanguageDB& other);
    LanguageDB& operator=(const LanguageDB&) = delete;
    ~LanguageDB() override;

    MetaClassDescription* GetMetaClassDescription() const override;

    LanguageRes* GetRecord(uint32_t id);
    bool RemoveRecord(uint32_t id);
    // Empties the records and the registry and restarts the record numbers at 1.
    void Clear();
    bool HasValidID() const { return miUniqueID >= 1; }
    bool IsCurrentProject() const;
    // Takes the current project id when it differs, with a console line; true when it did.
    bool UpdateToCurrentProject();
    void MarkClean();
    bool IsModified() const;
    // The active localization from "Open Localizations", recomputed on every call: in the first
    // open language.
    LocalizeInfo* GetLocalizeInfo();
    // The active localization a record reads in: that of the first open language it has an entry
    // for, else as GetLocalizeInfo gives it. So a second open language adds to the first.
    LocalizeInfo* GetLocalizeInfo(const LanguageRes& record);
    // The active localization once for each open language, in the order records look in them
    // (one without a language when none is open); the count.
    int GetOpenLocalizeInfos(LocalizeInfo (&infos)[OpenLanguages::kMax]);
    void CollectLocalizeInfos(Set<LocalizeInfo>& infos) const;
    String GetOwnerDlgName() const;

    // A new record under the wanted id, or under a fresh id for 0 (this database's id, the
    // current project and its next unused record number). Null, with a console line, when the id
    // is held already, this database's id is outside 1 to 511 or the record numbers are used up.
    LanguageRes* CreateRecord(uint32_t wantedID);

    // Copies one record of the source (this database when null) into a new record; with keepNewID
    // the copy takes the fresh id, else it keeps the source's. Null when the source lacks the id.
    LanguageRes* ImportRecord(uint32_t id, bool keepNewID, LanguageDB* source);
    // Copies the source's records (those in the filter when given) under their ids or, when
    // renumbering, under fresh ones, noting old to new ids in the map when one is given.
    void ImportRecords(LanguageDB& source, const Set<ULong32>* filter, bool renumber, IDMap* idMap);
    // This database becomes a copy of the source; its project and flags stay its own.
    void CopyFrom(LanguageDB& source, bool renumber, IDMap* idMap);
    // A marked record of another project held here moves to a fresh id; true when it did.
    bool RenewForeignRecord(LanguageRes*& record);
    // Ids are never regenerated: false, with the map left empty.
    bool RegenerateIDs(IDMap& idMap);

    void Dump();
    // Writes the header of the tab-separated text export; true exactly when there are no records
    // (rows are not written). False for a null file.
    static bool ExportText(const RecordMap& records, const DCArray<DCArray<String>>& columnGroups, FILE* file);

    // The record under the id in any database: the first owner (by the id's database field), then
    // the others (other databases under the same id included), then the databases of the dialog
    // graphs on disk. Excluded databases are never
    // searched. Null, with database null, when none holds it.
    static LanguageRes* FindRecord(uint32_t id, Ptr<LanguageDB>& database);
    static LanguageDB* FindDatabase(int32_t databaseID, bool skipExcluded);
    static List& GetList();
    // The graph names of FindRecord's last pass are gathered once per run; tests start over.
    static void ForgetGraphNames();

    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);

    RecordMap mLanguageResources;
    LocalizationRegistry mRegistry;
    LocalizeInfo mActiveInfo;
    uint32_t mProjectID = 0;
    Flags mFlags;
    uint32_t mCleanStateCRC = 0;

private:
    uint32_t ComputeStateCRC() const;
};
