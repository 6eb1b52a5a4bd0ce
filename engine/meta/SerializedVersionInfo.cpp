/*
 * Describes how a type's members are laid out in files, so that data written with another layout
 * can still be matched to its fields. GetCompiled builds the record of the running program's own
 * layout by calling the type's operation; the default one walks the members and calls GetCompiled
 * for their types, so a nested change reaches the outer CRC. Save writes a record to a file named
 * after type and CRC, and RetrieveVersionInfo goes from that pair back to the file. Records read,
 * and pairs that failed, are remembered until ClearCache. WriteTo and ReadFrom must keep the same
 * field order.
 */
#include "meta/SerializedVersionInfo.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Crc.h"
#include "foundation/Heap.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "foundation/StreamNumbers.h"
#include "meta/BesideFrame.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"

#include <cstring>

namespace {

using RecordsByCrc = Map<uint32_t, SerializedVersionInfo>;
using RecordCache = Map<uint64_t, RecordsByCrc>;

// Made on first use, gone at program exit; records are never removed while the program runs.
RecordCache& Cache()
{
    static RecordCache sCache;
    return sCache;
}

// The (type, CRC) pairs whose record was missing or damaged: looked for and reported once.
Map<uint64_t, Set<uint32_t>>& Failed()
{
    static Map<uint64_t, Set<uint32_t>> sFailed;
    return sFailed;
}

// Once a pair is noted here, RetrieveVersionInfo returns null for it without touching the file
// system, even if the type is registered or the file appears later; ClearCache lifts this.
SerializedVersionInfo* Fail(Symbol typeSymbol, uint32_t versionCrc)
{
    Failed()[typeSymbol.mCrc64].insert(versionCrc);
    return nullptr;
}

// Takes the place where format 0 holds the length of its leading text. A length is never negative,
// so -1 tells the two layouts apart.
constexpr int32_t kFormatMarker = -1;

// A flag is one character, '1' or '0'; each transfer fails when the stream has no more bytes.
bool PutFlag(MetaStream& s, bool v)
{
    const char c = v ? '1' : '0';
    return s.WriteData(&c, 1) == 1;
}
bool GetFlag(MetaStream& s, bool& v)
{
    char c;
    if (s.ReadData(&c, 1) != 1)
        return false;
    // Any character other than '1' reads as false and is not treated as damage.
    v = c == '1';
    return true;
}

// A type as the record names it: its symbol (format 1), or its name (format 0), which is looked
// up as written and then with old renderer names replaced. False when nothing could be read;
// found is false when the name names no registered type.
bool ReadType(MetaStream& s, int32_t format, Symbol& symbol, bool& found)
{
    found = true;
    // Format 1 symbols are taken as they stand: found stays true even if no such type is
    // registered.
    if (format == 1)
        return ReadU64LE(s, symbol.mCrc64);
    String name;
    if (!s.SerializeString(name))
        return false;
    MetaClassDescription* description = MetaClassDescription::FindByHash(Symbol(name));
    if (description == nullptr)
        description = MetaClassDescription::FindByHash(Symbol(Meta::LegacyTypeNameToCurrent(name)));
    found = description != nullptr;
    // The description's own hash is stored, not the hash of the text read, so a match through the
    // type-info name or a replaced renderer name still yields the current symbol.
    symbol = found ? description->mHash : Symbol();
    return true;
}

// Returns false so that ReadFrom can report and fail in one statement; RetrieveVersionInfo then
// remembers the failure.
bool Damaged(const MetaStream& stream, const char* what)
{
    ConsoleLine(0, "FileSystem") << "SerializedVersionInfo: \"" << stream.GetFileName() << "\" " << what;
    return false;
}

} // namespace

// Being noexcept, a null return makes the new expression yield null without running the
// constructor, which is what lets GetCompiled test its result.
void* SerializedVersionInfo::operator new(size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void SerializedVersionInfo::operator delete(void* memory) noexcept
{
    GetHeap().Free(memory);
}

SerializedVersionInfo* SerializedVersionInfo::GetCompiled(MetaClassDescription* description)
{
    if (description == nullptr)
        return nullptr;
    if (description->mpCompiledVersionInfo != nullptr)
        return description->mpCompiledVersionInfo;
    // A refusal stores nothing on the description, so a later call can still build the record.
    if (BesideFrame::Refuse("a type's version record"))
        return nullptr;
    auto* record = new SerializedVersionInfo();
    if (record == nullptr)
        return nullptr;
    MetaOperation function = description->GetOperationSpecialization(eMetaOp_SerializedVersionInfo);
    if (function == nullptr)
        function = &Meta::MetaOperation_SerializedVersionInfoDefault;
    // The result is not looked at: a record the operation left at its defaults is stored as well,
    // and later calls return it.
    function(nullptr, description, nullptr, record);
    description->mpCompiledVersionInfo = record;
    return record;
}

// For a type-info name "class Scene" and CRC 100 the text is "Scene(2s).vers" before
// MakeFileNameSafe runs. An empty result means that the symbol names no registered type.
String SerializedVersionInfo::MakeFileName(Symbol typeSymbol, uint32_t versionCrc, bool useTypeInfoName)
{
    MetaClassDescription* description = MetaClassDescription::FindByHash(typeSymbol);
    if (description == nullptr)
        return String();
    String name = useTypeInfoName ? String(description->mpTypeInfoName) : description->GetTypeName();
    name += "(";
    name += Meta::ToBase36(versionCrc);
    name += ").vers";
    name.ReplaceAll("class ", "");
    name.MakeFileNameSafe();
    return name;
}

SerializedVersionInfo* SerializedVersionInfo::RetrieveVersionInfo(Symbol typeSymbol, uint32_t versionCrc)
{
    RecordsByCrc& byCrc = Cache()[typeSymbol.mCrc64];
    if (SerializedVersionInfo* cached = byCrc.FindValue(versionCrc))
        return cached;
    if (const Set<uint32_t>* failed = Failed().FindValue(typeSymbol.mCrc64); failed && failed->count(versionCrc))
        return nullptr;

    String name = MakeFileName(typeSymbol, versionCrc, false);
    if (name.Empty()) {
        ConsoleLine(0, "FileSystem") << "SerializedVersionInfo: no registered type has the symbol "
                                     << typeSymbol.mCrc64 << "; its version record cannot be named.";
        return Fail(typeSymbol, versionCrc);
    }
    FileSysBase* fs = FileSysBase::Get();
    // The type-info spelling replaces the name only if that file exists; otherwise the open below
    // fails and reports the first spelling.
    if (fs == nullptr || !fs->ExistFile(name)) {
        const String other = MakeFileName(typeSymbol, versionCrc, true);
        if (fs != nullptr && fs->ExistFile(other))
            name = other;
    }
    // The symbol must be set before reading, because ReadFrom leaves it alone when a format 0 file
    // names an unregistered type.
    SerializedVersionInfo record;
    record.mTypeSymbol = typeSymbol;
    record.mVersionCrc = versionCrc;
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Read)) {
        // Without the writer's layout the stored members cannot be found: the read must fail.
        ConsoleLine(0, "FileSystem") << "SerializedVersionInfo: the version record \"" << name
                                     << "\" is missing or unreadable.";
        return Fail(typeSymbol, versionCrc);
    }
    record.mFileName = name;
    const bool read = record.ReadFrom(stream);
    stream.Close();
    if (!read)
        return Fail(typeSymbol, versionCrc);
    // The cache owns the record, so the returned pointer must not be used after ClearCache.
    auto placed = byCrc.emplace(versionCrc, std::move(record));
    return &placed.first->second;
}

// The chain of && stops at the first failed write, and ok then keeps the member loop from running
// on.
bool SerializedVersionInfo::WriteTo(MetaStream& s) const
{
    bool ok = WriteU32LE(s, uint32_t(kFormatMarker)) && WriteU32LE(s, uint32_t(kFileFormat)) &&
              WriteU64LE(s, mTypeSymbol.mCrc64) && WriteU32LE(s, mVersionCrc) && WriteU32LE(s, uint32_t(mSize)) &&
              PutFlag(s, mbBlocked) && WriteU32LE(s, uint32_t(mMembers.GetSize()));
    for (int i = 0; ok && i < mMembers.GetSize(); ++i) {
        const MemberDescription& m = mMembers[i];
        // SerializeString serves reading as well and takes a String it may change, so this const
        // method hands it a copy.
        String name = m.mName;
        ok = s.SerializeString(name) && WriteU64LE(s, m.mTypeSymbol.mCrc64) && WriteU32LE(s, uint32_t(m.mSize)) &&
             PutFlag(s, m.mbBlocked) && WriteU32LE(s, m.mVersionCrc);
    }
    return ok;
}

bool SerializedVersionInfo::ReadFrom(MetaStream& s)
{
    // A record that is read into again must not keep its earlier members. After a failure the list
    // may be partly filled, so the caller drops the record.
    mMembers.ClearElements();
    int32_t first;
    if (!ReadI32LE(s, first))
        return Damaged(s, "is too short for a version record.");
    int32_t format = 0;
    if (first == kFormatMarker) {
        if (!ReadI32LE(s, format))
            return Damaged(s, "is too short for a version record.");
        // Format 0 is recognised only by the absence of the marker; a 0 written after the marker
        // is refused too.
        if (format != 1)
            return Damaged(s, "has a version record format this engine does not know.");
    } else if (first < 0 || !s.Advance(first)) {
        // Format 0 begins with a text that nothing reads.
        return Damaged(s, "has a leading text longer than the file.");
    }
    Symbol symbol;
    bool found = true;
    if (!ReadType(s, format, symbol, found))
        return Damaged(s, "ends inside its type.");
    // A format 0 file whose own type is not registered keeps the symbol asked for.
    if (found)
        mTypeSymbol = symbol;
    int32_t count = 0;
    if (!ReadU32LE(s, mVersionCrc) || !ReadI32LE(s, mSize) || !GetFlag(s, mbBlocked) || !ReadI32LE(s, count))
        return Damaged(s, "ends inside its header.");
    if (count < 0)
        return Damaged(s, "has a negative member count.");
    // Entries are appended as they are read, so a count past the end fails at the end of the
    // data instead of reserving what the file claims.
    for (int32_t i = 0; i < count; ++i) {
        // A format 0 member whose type is not registered gets the default symbol and reading goes
        // on, since its name, size and CRC still follow in the file.
        MemberDescription m;
        if (!s.SerializeString(m.mName) || !ReadType(s, format, m.mTypeSymbol, found) || !ReadI32LE(s, m.mSize) ||
            !GetFlag(s, m.mbBlocked) || !ReadU32LE(s, m.mVersionCrc))
            return Damaged(s, "ends inside its member list.");
        mMembers.AppendElement(m);
    }
    if (s.IsFailed())
        return Damaged(s, "could not be read.");
    return true;
}

void SerializedVersionInfo::Save()
{
    // The CRC is part of the name, so an existing file is taken to describe this same layout and
    // is left as it is.
    const String name = MakeFileName(mTypeSymbol, mVersionCrc, false);
    FileSysBase* fs = FileSysBase::Get();
    if (name.Empty() || fs == nullptr || fs->ExistFile(name))
        return;
    const String path = fs->GetSpecialDirectoryPath(3) + "Meta\\" + name;
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eMode_Write)) {
        ConsoleLine(0, "FileSystem") << "SerializedVersionInfo::Save: Unable to open \"" << name << "\" for writing.";
        return;
    }
    WriteTo(stream);
    stream.Close();
}

void SerializedVersionInfo::ClearCache()
{
    // Both maps go together: failed pairs are looked for again, and pointers handed out by
    // RetrieveVersionInfo become invalid.
    Cache().clear();
    Failed().clear();
}

namespace Meta {

String ToBase36(uint32_t value)
{
    // The largest 32-bit value needs seven base-36 digits, so eight are enough. They come out
    // lowest first and are reversed below: 100 gives 's' (28), then '2', hence "2s". The do loop
    // makes 0 come out as "0" rather than as empty text.
    char digits[8];
    int n = 0;
    do {
        const uint32_t d = value % 36;
        digits[n++] = char(d < 10 ? '0' + d : 'a' + (d - 10));
        value /= 36;
    } while (value != 0);
    String text;
    while (n > 0)
        text += digits[--n];
    return text;
}

int MetaOperation_SerializedVersionInfoDefault(void*, MetaClassDescription* description, MetaMemberDescription* member,
                                               void* userData)
{
    auto* record = static_cast<SerializedVersionInfo*>(userData);
    if (description == nullptr || record == nullptr)
        return eMetaOp_Fail;
    // GetCompiled passes no member, so there only the type's own flag decides.
    if ((description->mFlags & MetaFlag_NotSerialized) || (member != nullptr && (member->mFlags & MemberFlag_NotSerialized)))
        return eMetaOp_NothingDone;
    record->mTypeSymbol = description->mHash;
    record->mSize = description->mClassSize;
    record->mbBlocked = (description->mFlags & MetaFlag_NoBlock) == 0;
    static constexpr uint8_t kBlocked[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr uint8_t kUnblocked[4] = {0, 0, 0, 0};
    // The CRC starts from the block flag, widened to four bytes, then takes each stored member's
    // name and version CRC in list order. Renaming or reordering members therefore changes it,
    // while sizes and type symbols are recorded but not mixed in.
    uint32_t crc = CRC32(record->mVersionCrc, record->mbBlocked ? kBlocked : kUnblocked, 4);
    for (MetaMemberDescription* m = description->mpFirstMember; m; m = m->mpNextMember) {
        // Skipped members enter neither the list nor the CRC, so adding one leaves existing
        // version files valid.
        if (m->mFlags & MemberFlag_NotSerialized)
            continue;
        MetaClassDescription* type = m->GetMemberClassDescription();
        if (type == nullptr || (type->mFlags & MetaFlag_NotSerialized))
            continue;
        SerializedVersionInfo::MemberDescription entry;
        entry.mName = m->mpName ? m->mpName : "";
        entry.mTypeSymbol = type->mHash;
        // A no-block mark on either the type or this member is enough to leave the member
        // unblocked.
        entry.mbBlocked = (type->mFlags & MetaFlag_NoBlock) == 0 && (m->mFlags & MemberFlag_NoBlock) == 0;
        entry.mSize = type->mClassSize;
        // This recursion carries a change deep inside a member's type up into every enclosing CRC.
        // When no nested record can be had, 0 stands in.
        const SerializedVersionInfo* nested = SerializedVersionInfo::GetCompiled(type);
        entry.mVersionCrc = nested ? nested->mVersionCrc : 0;
        crc = CRC32(crc, entry.mName.CStr(), entry.mName.Length());
        // Laying the bytes out low first gives the same CRC whatever the machine's byte order.
        const uint8_t le[4] = {uint8_t(entry.mVersionCrc), uint8_t(entry.mVersionCrc >> 8),
                               uint8_t(entry.mVersionCrc >> 16), uint8_t(entry.mVersionCrc >> 24)};
        crc = CRC32(crc, le, 4);
        record->mMembers.AppendElement(entry);
    }
    record->mVersionCrc = crc;
    return eMetaOp_Succeed;
}

} // namespace Meta
