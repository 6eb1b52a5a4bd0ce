#include "language/graph/LanguageDB.h"

#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageResID.h"
#include "language/LanguageJoints.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"

namespace {

constexpr const char* kUpdatingProject = "Updating language database to current project.";

// Every name holds one index of 0 to 23 and the reverse map says the same; a stored registry that
// breaks this would give records localization bits no name stands for.
bool RegistryIsConsistent(const LocalizationRegistry& registry)
{
    if (registry.mFlagIndexMap.size() != registry.mFlagIndexMapReverse.size())
        return false;
    for (const auto& [name, index] : registry.mFlagIndexMap) {
        if (index < 0 || index >= LocalizationRegistry::kMaxLocalizations)
            return false;
        auto reverse = registry.mFlagIndexMapReverse.find(index);
        if (reverse == registry.mFlagIndexMapReverse.end() || !(reverse->second == name))
            return false;
    }
    return true;
}

struct GraphNameList {
    Set<String> mNames;
    bool mbGathered = false;
};

GraphNameList& GraphNames()
{
    static GraphNameList sList;
    return sList;
}

const Set<String>& GetGraphNames()
{
    GraphNameList& list = GraphNames();
    if (!list.mbGathered) {
        list.mbGathered = true;
        if (FileSysBase* fs = FileSysBase::Get())
            fs->GetFileNames(list.mNames, String("*.dlog"));
    }
    return list.mNames;
}

LanguageRes* FindIn(LanguageDB& database, uint32_t id) { return database.GetRecord(id); }

bool IsExcluded(const LanguageDB& database) { return (database.mFlags.Get() & LanguageDB::kExcluded) != 0; }

}  // namespace

LanguageDB::List& LanguageDB::GetList()
{
    static List sList;
    return sList;
}

void LanguageDB::ForgetGraphNames()
{
    GraphNames().mNames.clear();
    GraphNames().mbGathered = false;
}

namespace {
uint32_t gCurrentProjectID = 0;
}  // namespace

uint32_t GetCurrentLanguageProjectID() { return gCurrentProjectID; }
void SetCurrentLanguageProjectID(uint32_t id) { gCurrentProjectID = id; }

LanguageDB::LanguageDB() : mProjectID(GetCurrentLanguageProjectID()) { GetList().PushBack(this); }

LanguageDB::LanguageDB(const LanguageDB& other)
    : UID::Owner(other), UID::Generator(other), ListNode<LanguageDB, 0>(), mLanguageResources(other.mLanguageResources),
      mRegistry(other.mRegistry), mActiveInfo(other.mActiveInfo), mProjectID(other.mProjectID), mFlags(other.mFlags),
      mCleanStateCRC(other.mCleanStateCRC)
{
    GetList().PushBack(this);
}

LanguageDB::~LanguageDB() { GetList().Remove(this); }

MetaClassDescription* LanguageDB::GetMetaClassDescription() const { return ::GetMetaClassDescription<LanguageDB>(); }

LanguageRes* LanguageDB::GetRecord(uint32_t id) { return mLanguageResources.FindValue(ULong32(id)); }

bool LanguageDB::RemoveRecord(uint32_t id) { return mLanguageResources.erase(ULong32(id)) != 0; }

void LanguageDB::Clear()
{
    mLanguageResources.clear();
    mRegistry.Clear();
    Reset();
}

bool LanguageDB::IsCurrentProject() const { return mProjectID == GetCurrentLanguageProjectID(); }

bool LanguageDB::UpdateToCurrentProject()
{
    const uint32_t current = GetCurrentLanguageProjectID();
    if (mProjectID == current)
        return false;
    mProjectID = current;
    ConsoleLine(0, nullptr) << kUpdatingProject;
    return true;
}

uint32_t LanguageDB::ComputeStateCRC() const
{
    MetaObjectState state;
    Meta::PerformOperation(const_cast<LanguageDB*>(this), ::GetMetaClassDescription<LanguageDB>(), nullptr,
                           eMetaOp_ObjectState, &state);
    return state.mChecksum;
}

void LanguageDB::MarkClean() { mCleanStateCRC = ComputeStateCRC(); }

bool LanguageDB::IsModified() const { return ComputeStateCRC() != mCleanStateCRC; }

LocalizeInfo* LanguageDB::GetLocalizeInfo()
{
    mActiveInfo.ComputeActive(mRegistry);
    return &mActiveInfo;
}

int LanguageDB::GetOpenLocalizeInfos(LocalizeInfo (&infos)[OpenLanguages::kMax])
{
    OpenLanguages open;
    mActiveInfo.ComputeActive(mRegistry, &open);
    infos[0] = mActiveInfo;
    for (int i = 1; i < open.mCount; ++i) {
        infos[i] = mActiveInfo;
        infos[i].SetLanguage(open.mLanguages[i]);
    }
    return open.mCount > 0 ? open.mCount : 1;
}

LocalizeInfo* LanguageDB::GetLocalizeInfo(const LanguageRes& record)
{
    LocalizeInfo infos[OpenLanguages::kMax];
    const int count = GetOpenLocalizeInfos(infos);
    for (int i = 0; i < count; ++i) {
        if (record.FindBestLocal(infos[i]) != nullptr) {
            mActiveInfo = infos[i];
            break;
        }
    }
    return &mActiveInfo;
}

void LanguageDB::CollectLocalizeInfos(Set<LocalizeInfo>& infos) const
{
    for (const auto& entry : mLanguageResources)
        entry.second.CollectLocalizeInfos(infos);
}

String LanguageDB::GetOwnerDlgName() const { return LanguageJoints::Get().GetOwnerDlgName(*this); }

LanguageRes* LanguageDB::CreateRecord(uint32_t wantedID)
{
    uint32_t id = wantedID;
    if (id != 0) {
        if (GetRecord(id) != nullptr) {
            ConsoleLine(0, nullptr) << "Unable to create language record " << id << ": the database holds it already.";
            return nullptr;
        }
    } else {
        if (!IsValidLanguageDatabaseID(miUniqueID)) {
            ConsoleLine(0, nullptr) << "Unable to create a language record: database id " << miUniqueID
                                    << " is outside 1 to " << kLanguageDatabaseIDMax << ".";
            return nullptr;
        }
        const uint32_t project = GetCurrentLanguageProjectID();
        for (;;) {
            // A stored generator may hold anything; numbers start at 1.
            if (miNextUniqueID < 1)
                miNextUniqueID = 1;
            if (!IsValidLanguageRecordNumber(miNextUniqueID)) {
                ConsoleLine(0, nullptr) << "Unable to create a language record: database " << miUniqueID
                                        << " has used all " << kLanguageRecordNumberMax << " record numbers.";
                return nullptr;
            }
            const uint32_t number = uint32_t(GetNextUniqueID(true));
            id = MakeLanguageResID(project, uint32_t(miUniqueID), number);
            if (GetRecord(id) == nullptr)
                break;
        }
    }
    LanguageRes& record = mLanguageResources[ULong32(id)];
    record.SetID(id);
    return &record;
}

LanguageRes* LanguageDB::ImportRecord(uint32_t id, bool keepNewID, LanguageDB* source)
{
    LanguageDB& from = source != nullptr ? *source : *this;
    const LanguageRes* original = from.GetRecord(id);
    if (original == nullptr)
        return nullptr;
    LanguageRes* created = CreateRecord(0);
    if (created == nullptr)
        return nullptr;
    const uint32_t freshID = created->GetID();
    *created = *original;
    if (keepNewID)
        created->SetID(freshID);
    return created;
}

void LanguageDB::ImportRecords(LanguageDB& source, const Set<ULong32>* filter, bool renumber, IDMap* idMap)
{
    // The ids first: importing a database into itself adds records to the map being read.
    DCArray<ULong32> ids;
    for (const auto& entry : source.mLanguageResources) {
        if (filter == nullptr || filter->count(entry.first) != 0)
            ids.AppendElement(entry.first);
    }
    for (const ULong32 id : ids) {
        const LanguageRes* original = source.GetRecord(id);
        LanguageRes* created = CreateRecord(renumber ? 0u : uint32_t(id));
        if (original == nullptr || created == nullptr)
            continue;
        const uint32_t newID = created->GetID();
        *created = *original;
        created->SetID(newID);
        if (idMap != nullptr && renumber)
            (*idMap)[id] = ULong32(newID);
    }
}

void LanguageDB::CopyFrom(LanguageDB& source, bool renumber, IDMap* idMap)
{
    if (&source == this)
        return;
    Clear();
    miUniqueID = source.miUniqueID;
    ImportRecords(source, nullptr, renumber, idMap);
    if (!renumber)
        miNextUniqueID = source.miNextUniqueID;
    mRegistry = source.mRegistry;
    mActiveInfo = source.mActiveInfo;
    mCleanStateCRC = source.mCleanStateCRC;
}

bool LanguageDB::RenewForeignRecord(LanguageRes*& record)
{
    if (record == nullptr || (record->mRuntimeState & LanguageRes::kForeignMark) == 0 || record->IsCurrentProject())
        return false;
    const uint32_t oldID = record->GetID();
    if (GetRecord(oldID) == nullptr)
        return false;
    LanguageRes* created = CreateRecord(0);
    if (created == nullptr)
        return false;
    const uint32_t newID = created->GetID();
    *created = *record;
    created->SetID(newID);
    record = created;
    RemoveRecord(oldID);
    ConsoleLine(0, nullptr) << "Modified a language record imported from another project.  Generated new id \"" << newID
                            << "\" and discarded old id \"" << oldID << "\"";
    return true;
}

bool LanguageDB::RegenerateIDs(IDMap& idMap)
{
    idMap.clear();
    return false;
}

void LanguageDB::Dump()
{
    ConsoleLine(0, nullptr) << "Language Database dump";
    ConsoleLine(0, nullptr) << "----------------------";
    ConsoleLine(0, nullptr) << "Num Records: " << unsigned(mLanguageResources.size());
    ConsoleLine(0, nullptr) << "";
    for (const auto& [id, record] : mLanguageResources) {
        const LocalizeInfo& info = *GetLocalizeInfo(record);
        ConsoleLine(0, nullptr) << uint32_t(id) << "\t" << record.GetPrefix(info, false) << ": "
                                << record.GetText(info, false);
    }
}

bool LanguageDB::ExportText(const RecordMap& records, const DCArray<DCArray<String>>& columnGroups, FILE* file)
{
    if (file == nullptr)
        return false;
    std::fputs("id\tdlg\t", file);
    for (const DCArray<String>& group : columnGroups) {
        String languages;
        for (int i = 0; i < group.GetSize(); ++i) {
            if (i > 0)
                languages.Append(", ");
            languages.Append(group[i]);
        }
        const String prefix = String("prefix (") + languages + ")";
        const String text = String("text (") + languages + ")";
        std::fprintf(file, "%s\t%s\t", prefix.CStr(), text.CStr());
    }
    std::fputs("animation\tvoice\tflags\te_N_D\r\n\r\n", file);
    return records.empty();
}

LanguageRes* LanguageDB::FindRecord(uint32_t id, Ptr<LanguageDB>& database)
{
    database = nullptr;
    const int32_t owner = int32_t(LanguageResDatabaseField(id));
    List& list = GetList();
    LanguageRes* found = nullptr;
    LanguageDB* holder = nullptr;

    for (LanguageDB* db = list.GetHead(); db != nullptr; db = List::Next(db)) {
        if (db->miUniqueID == owner && !IsExcluded(*db)) {
            found = FindIn(*db, id);
            holder = db;
            break;
        }
    }
    if (found == nullptr) {
        // A copy keeps its source's database id, so a second database under the owner's id is
        // searched too: the records made in it after the copy are found nowhere else.
        LanguageDB* searched = holder;
        holder = nullptr;
        for (LanguageDB* db = list.GetHead(); db != nullptr && found == nullptr; db = List::Next(db)) {
            if (db == searched || IsExcluded(*db))
                continue;
            found = FindIn(*db, id);
            holder = db;
        }
    }
    if (found == nullptr) {
        holder = nullptr;
        for (const String& name : GetGraphNames()) {
            LanguageDB* db = LanguageJoints::Get().GetGraphLanguageDB(name);
            if (db == nullptr || IsExcluded(*db))
                continue;
            found = FindIn(*db, id);
            if (found != nullptr) {
                holder = db;
                break;
            }
        }
    }
    if (found == nullptr)
        return nullptr;
    database = holder;
    if (list.GetHead() != holder) {
        list.Remove(holder);
        list.PushFront(holder);
    }
    return found;
}

LanguageDB* LanguageDB::FindDatabase(int32_t databaseID, bool skipExcluded)
{
    for (LanguageDB* db = GetList().GetHead(); db != nullptr; db = List::Next(db)) {
        if (db->miUniqueID == databaseID && !(skipExcluded && IsExcluded(*db)))
            return db;
    }
    return nullptr;
}

int LanguageDB::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                        void* userData)
{
    auto* database = static_cast<LanguageDB*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (database == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    const bool reading = stream->GetMode() == MetaStream::eMode_Read;
    // Updated before writing, so that the file holds the project the database now has.
    if (!reading)
        database->UpdateToCurrentProject();
    const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
    if (!reading)
        return result;
    if (result == eMetaOp_Fail || stream->IsFailed()) {
        ConsoleLine(0, nullptr) << "Unable to read the language database \"" << stream->GetFileName()
                                << "\": the file is damaged.";
        return eMetaOp_Fail;
    }
    if (!RegistryIsConsistent(database->mRegistry)) {
        ConsoleLine(0, nullptr) << "Unable to read the language database \"" << stream->GetFileName()
                                << "\": its localization registry does not agree with itself.";
        return eMetaOp_Fail;
    }
    database->UpdateToCurrentProject();
    database->MarkClean();
    return result;
}
