// Rewriting an open archive (files replaced, added and removed, the whole rebuilt, a written file
// merged) and its two diagnostics, the layout dump and the access log.
//
// The archive's entries change only once the new layout is known and its file only once the new
// file is whole (WriteArchiveData replaces it in one step). Plain data is copied as it lies
// straight into the new file, the changed entries' bytes exchanged on the way; chunked data is
// rebuilt entry by entry through the data reader into a temporary file and compressed again,
// since its offsets count inflated bytes.
#include "meta/KZArchive.h"

#include "foundation/ConsoleLine.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "meta/KZArchiveSnapshot.h"

#include "os/FileOps.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

namespace {

// Entries copied through the data reader pass in pieces of this size, so a large entry needs no
// more memory than a small one.
constexpr int kCopyPiece = 0x10000;

// The list of temporary files compares these names by pointer, not by text, so callers should pass
// these constants and not an equal literal.
const char* const kUncompressedTemp = "uncompressed_temp.data";
const char* const kCompressedTemp = "compressed_temp.data";

// Closes and deletes a file however it was opened: through the file system, its directory or
// itself.
bool CloseFile(FileInterface* file)
{
    // Null is accepted and answers false, so a caller may close a file that did not open, but must
    // not take that answer for a failed close.
    if (file == nullptr)
        return false;
    if (FileSysBase* fs = FileSysBase::Get())
        return fs->CloseFile(file);
    if (FileSys_Directory* directory = file->GetDirectory())
        return directory->CloseAndDeleteFile(file);
    const bool closed = file->Close();
    delete file;
    return closed;
}

FileSys_Directory* ToolDirectory()
{
    FileSysBase* fs = FileSysBase::Get();
    return fs != nullptr ? fs->GetSpecialDirectory(FileSysBase::kSpecialTool) : nullptr;
}

} // namespace

// Carries one rewrite from planning to clean-up. The helpers may return at any failure because
// Rewrite closes the sources and deletes the temporary files listed here. Where a name is both
// replaced and dropped, the replacement wins in both ways of rewriting.
struct KZArchive::RewritePlan {
    Set<String> mDrop;                                 // entry names whose entries go
    Map<String, String> mReplace;                      // entry name -> source name
    std::vector<std::pair<String, String>> mAdditions;  // source name, entry name
    FileSys_Directory* mpSourceFolder = nullptr;       // sources are opened here, else along the chain
    bool mbRebuild = false;                            // entry by entry even for plain data
    std::vector<const char*> mTemps;                   // temporary files made so far
    std::vector<FileInterface*> mOpenSources;          // closed when the rewrite ends
};

void KZArchive::SetWriteName(const String& fileName, const String& entryName)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    // The key must equal the file's GetName, since that is what CloseAndDeleteFile looks up.
    // Setting the same file again replaces its earlier entry name.
    mWriteNames[fileName] = entryName;
}

bool KZArchive::PlanWrite(const Map<String, String>& files, RewritePlan& plan)
{
    for (const auto& [source, entry] : files) {
        // The name an addition gets, so that a name with a folder part replaces the entry it
        // would otherwise duplicate.
        const String key = entry.FileName().ToLowerCopy();
        if (key.Empty()) {
            ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": no entry name for \"" << source << "\"";
            return false;
        }
        if (HasEntry(key.CStr())) {
            // One source serves every entry of the name. If two sources map to the same existing
            // name, the later in the map's order wins, as it does for additions.
            plan.mReplace[key] = source;
            continue;
        }
        // Of two sources for one new name, the later in the map's order is added.
        auto same = std::find_if(plan.mAdditions.begin(), plan.mAdditions.end(),
                                 [&](const auto& addition) { return addition.second == key; });
        if (same != plan.mAdditions.end())
            same->first = source;
        else
            plan.mAdditions.emplace_back(source, key);
    }
    return true;
}

bool KZArchive::WriteArchive(const Map<String, String>& files)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    RewritePlan plan;
    // Planning only fills the plan, so a bad name ends the call before the archive is marked
    // unavailable or anything is opened.
    return PlanWrite(files, plan) && Rewrite(plan);
}

bool KZArchive::RemoveFile(const String& name)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    const String lower = name.ToLowerCopy();
    // An unknown name is turned away here, since a rewrite for it would copy the whole archive and
    // change nothing.
    if (!HasEntry(lower.CStr())) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" holds no \"" << name << "\" to remove";
        return false;
    }
    RewritePlan plan;
    plan.mDrop.insert(lower);
    return Rewrite(plan);
}

bool KZArchive::RebuildArchive(const Set<String>& leaveOut)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    RewritePlan plan;
    // Names the archive lacks are simply never matched, so an empty set, too, gives a full rebuild
    // of all entries.
    for (const String& name : leaveOut)
        plan.mDrop.insert(name.ToLowerCopy());
    // Copying entry by entry leaves out bytes that no entry covers. It also separates entries that
    // shared bytes: two entries of 100 bytes at offset 0 end up at 0 and 100, taking 200 bytes.
    plan.mbRebuild = true;
    return Rewrite(plan);
}

bool KZArchive::CloseAndDeleteFile(FileInterface* file)
{
    if (file == nullptr)
        return false;
    // A file that was only read has nothing to merge, so the base class closes it and no rewrite
    // starts.
    if (!file->IsWritable())
        return FileSys_Directory::CloseAndDeleteFile(file);
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    // Both names are taken now because the file object is gone once it has been closed below.
    const String fileName = file->GetName();
    const String* written = mWriteNames.FindValue(fileName);
    const String entryName = written != nullptr && !written->Empty() ? *written : fileName.FileName();
    // The file's bytes lie in the folder that opened it; one handed to the archive itself was
    // written in the tool directory.
    FileSys_Directory* folder = file->GetDirectory();
    if (folder == nullptr || folder == this)
        folder = ToolDirectory();
    if (folder == nullptr) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": no folder holds \"" << fileName
                                     << "\" to merge";
        file->Close();
        delete file;
        return false;
    }
    // The close comes before the merge, as the merge opens the file again by name and needs all
    // its bytes on disk. A failed close stops the merge.
    bool ok = folder->CloseAndDeleteFile(file);
    // The folder is made available for the merge, since OpenSource opens the file through it; its
    // former state is put back whether or not the merge succeeds.
    const bool wasUnavailable = folder->IsUnavailable();
    folder->SetUnavailable(false);
    Map<String, String> files;
    files.emplace(fileName, entryName);
    RewritePlan plan;
    plan.mpSourceFolder = folder;
    ok = ok && PlanWrite(files, plan) && Rewrite(plan);
    folder->SetUnavailable(wasUnavailable);
    if (ok) {
        // By now Rewrite has closed its source files, so the merged file is no longer held open.
        // On failure both the file and its write name stay, and a later close under the same file
        // name still finds the entry name.
        folder->DeleteFile(fileName.FileName());
        mWriteNames.erase(fileName);
    } else {
        ConsoleLine(0, "FileSystem") << "\"" << fileName << "\" was not merged into archive \"" << mArchivePath
                                     << "\"; it is kept in " << folder->GetPath();
    }
    return ok;
}

bool KZArchive::Rewrite(RewritePlan& plan)
{
    if (!mbOpen || mpArchiveFile == nullptr) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" is not open; it cannot be rewritten";
        return false;
    }
    // The archive stays marked until the end of the function, so every way out after this line
    // must pass the matching call at the bottom.
    SetUnavailable(true, true, String());
    // Taken before any work, because both ways of rewriting exchange the entries before the new
    // file is written. A failure after that point can only be undone from this copy.
    const Snapshot before(*this);
    // Plain data normally takes the direct way, which needs no temporary file. Chunked data
    // cannot, since changing bytes in the middle shifts the contents of the chunks behind them.
    const bool ok = plan.mbRebuild || mDataMode == kDataModeChunked ? RewriteEntryByEntry(plan) : RewriteInPlace(plan);
    for (FileInterface* source : plan.mOpenSources)
        CloseFile(source);
    plan.mOpenSources.clear();
    if (ok) {
        // Files handed out earlier were opened against the old layout, whose offsets no longer
        // hold, so they are cut off only after a success. After a failure the old layout is still
        // true and they may go on reading.
        DetachOpenFiles();
    } else {
        before.Restore(*this);
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" was not rewritten; it is left as it was";
    }
    // Runs after both success and failure, once the rewrite has closed its own handles on these
    // files.
    DeleteTemps(plan);
    SetUnavailable(false, true, String());
    return ok;
}

bool KZArchive::RewriteEntryByEntry(RewritePlan& plan)
{
    std::vector<Entry> entries;
    FileInterface* data = OpenTemp(plan, kUncompressedTemp, FileInterface::kModeWrite);
    // Kept and replaced entries are written first and additions behind them. Offsets are taken
    // from the output's position, so this file must hold the data alone, starting at 0.
    bool ok = data != nullptr && WriteRebuiltData(plan, *data, entries) && AppendAdditions(plan, *data, entries);
    // The close counts as part of the writing, since buffered bytes may fail only then. It is
    // called even when the writing failed, so that the file can be deleted later.
    ok = (data == nullptr || CloseFile(data)) && ok;
    const char* dataName = kUncompressedTemp;
    // A plain archive being rebuilt skips this step, and its uncompressed file becomes the new
    // data area as it is.
    if (ok && mDataMode == kDataModeChunked) {
        FileInterface* in = OpenTemp(plan, kUncompressedTemp, FileInterface::kModeRead);
        FileInterface* out = OpenTemp(plan, kCompressedTemp, FileInterface::kModeWrite);
        ok = in != nullptr && out != nullptr && CompressData(*out, *in, nullptr);
        CloseFile(in);
        ok = (out == nullptr || CloseFile(out)) && ok;
        dataName = kCompressedTemp;
    }
    if (!ok)
        return false;
    SortEntries(entries);
    // The exchange waits until the data is complete, because the copying above reads the old
    // entries. It comes before WriteArchiveFile because the new directory must describe the new
    // offsets.
    mEntries.swap(entries);
    FileInterface* in = OpenTemp(plan, dataName, FileInterface::kModeRead);
    ok = in != nullptr && WriteArchiveFile(*in, nullptr);
    CloseFile(in);
    return ok;
}

FileInterface* KZArchive::OpenTemp(RewritePlan& plan, const char* name, int mode)
{
    FileInterface* file = nullptr;
    if (FileSys_Directory* tool = ToolDirectory()) {
        // The tool directory is asked for anew at each call, here and in DeleteTemps; both must
        // choose the same place or the files would be left behind.
        file = tool->OpenFile(name, mode);
    } else {
        auto* own = new FileWin32();
        if (own->Open(TempPath(".") + name, mode, 0))
            file = own;
        else
            delete own;
    }
    if (file == nullptr) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": the temporary file \"" << name
                                     << "\" does not open";
    } else if (mode == FileInterface::kModeWrite &&
               std::find(plan.mTemps.begin(), plan.mTemps.end(), name) == plan.mTemps.end()) {
        // Only files opened for writing are noted, and each once, so opening the same file again
        // to read it does not add a second deletion.
        plan.mTemps.push_back(name);
    }
    return file;
}

void KZArchive::DeleteTemps(RewritePlan& plan)
{
    FileSys_Directory* tool = ToolDirectory();
    for (const char* name : plan.mTemps) {
        if (tool != nullptr)
            tool->DeleteFile(name);
        else
            os::DeleteFile(FileWin32::HostName(TempPath(".") + name).CStr());
    }
    plan.mTemps.clear();
}

FileInterface* KZArchive::OpenSource(RewritePlan& plan, const String& sourceName, int32_t& size)
{
    // Just the file part is used, so any folder in the source name has no say in which file is
    // found.
    const String bare = sourceName.FileName();
    FileInterface* source = nullptr;
    // A plan with its own folder looks nowhere else, so a merge cannot pick up a file of the same
    // name from another place.
    if (plan.mpSourceFolder != nullptr)
        source = plan.mpSourceFolder->OpenFile(bare, FileInterface::kModeRead);
    else if (FileSysBase* fs = FileSysBase::Get())
        source = fs->OpenFile(bare, FileInterface::kModeRead, 1);
    if (source == nullptr) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": \"" << bare << "\" does not open";
        return nullptr;
    }
    // Noted at once, so the source is closed by Rewrite however the callers leave. They must not
    // close it themselves.
    plan.mOpenSources.push_back(source);
    // The size taken here fixes the new layout, and later exactly this many bytes are copied.
    size = source->GetSize();
    return source;
}

bool KZArchive::CopySource(FileInterface& source, int32_t size, FileInterface& out)
{
    const int64_t at = out.Tell();
    // The sum is made in 64 bits so it cannot wrap: 2147000000 plus 1000000 is 2148000000, above
    // the largest offset of 2147483647, and is refused.
    if (size < 0 || at < 0 || at + size > INT_MAX) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" would pass 2 GB";
        return false;
    }
    // The source is always read from its beginning, wherever it stood before.
    return source.Seek(0, FileInterface::kSeekSet) == 0 && CopyBytes(source, out, size, nullptr, "File");
}

const char* KZArchive::AddedName(const String& name)
{
    // An entry holds a bare pointer, so the text needs an owner that lasts. When the vector grows
    // it moves the owning pointers but not the blocks, so names given out earlier stay valid. The
    // extra byte copies the closing zero.
    std::unique_ptr<char[]> block(new char[name.Length() + 1]);
    std::memcpy(block.get(), name.CStr(), name.Length() + 1);
    mAddedNames.push_back(std::move(block));
    return mAddedNames.back().get();
}

bool KZArchive::AppendAdditions(RewritePlan& plan, FileInterface& out, std::vector<Entry>& entries)
{
    for (const auto& [sourceName, name] : plan.mAdditions) {
        // Read before the copy, which moves the output on; afterwards this would be the entry's
        // end.
        const int32_t offset = out.Tell();
        int32_t size = 0;
        FileInterface* source = OpenSource(plan, sourceName, size);
        if (source == nullptr || !CopySource(*source, size, out))
            return false;
        entries.push_back(Entry{AddedName(name), FileInfo{offset, size}});
        ConsoleLine(0, nullptr) << "Added: \"" << name << "\" to archive.";
    }
    return true;
}

bool KZArchive::RewriteInPlace(RewritePlan& plan)
{
    // The byte ranges that change: those of the entries dropped or replaced, in offset order.
    // Entries of one name at one place share one range.
    struct Range {
        int32_t mOffset, mSize;
        // Points at the value inside the plan's map and is later compared by address, so the map
        // must not change while the ranges are in use.
        const String* mpSourceName;  // null: dropped
        FileInterface* mpSource = nullptr;
        int64_t mNewOffset = 0;
        int32_t mNewSize = 0;
    };
    std::vector<Range> ranges;
    int64_t dataEnd = mDataSize;
    for (const Entry& e : mEntries) {
        // An entry may reach past the data size on record, so the furthest end counts. The sum is
        // made in 64 bits because offset and size together may pass an int.
        dataEnd = std::max<int64_t>(dataEnd, int64_t(e.mInfo.mOffset) + e.mInfo.mSize);
        const String name(e.mpName);
        const String* source = plan.mReplace.FindValue(name);
        if (source != nullptr || plan.mDrop.count(name) != 0)
            ranges.push_back(Range{e.mInfo.mOffset, e.mInfo.mSize, source});
    }
    // Nothing can be copied beyond the file's real end, so the kept tail stops there.
    dataEnd = std::min<int64_t>(dataEnd, mFileSize - mDataStart);
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return a.mOffset != b.mOffset ? a.mOffset < b.mOffset : a.mSize < b.mSize;
    });
    // Removes neighbours that are fully alike, which the sort has brought together. Without this,
    // two entries of one name sharing the same bytes would be taken for an overlap below.
    ranges.erase(std::unique(ranges.begin(), ranges.end(),
                             [](const Range& a, const Range& b) {
                                 return a.mOffset == b.mOffset && a.mSize == b.mSize &&
                                        a.mpSourceName == b.mpSourceName;
                             }),
                 ranges.end());

    // The new layout: the rest is kept as it lies, each kept span at its new place, the new
    // bytes where the old ones were and the additions at the end.
    struct Span {
        int64_t mOldStart, mOldEnd, mNewStart;
    };
    std::vector<Span> spans;
    int64_t position = 0, newPosition = 0;
    for (Range& r : ranges) {
        // The position is the end of the last changed range. A range starting before it would have
        // some bytes exchanged twice, so the rewrite stops while nothing has been changed.
        if (r.mOffset < position) {
            ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": entries at " << r.mOffset
                                         << " overlap others; it is not rewritten";
            return false;
        }
        // With 100 bytes of data and the entry at 30 to 50 replaced by 50 bytes, the first span is
        // 0 to 30, the new bytes go to 30, and the rest, 50 to 100, moves to 80. The new total is
        // 130.
        spans.push_back(Span{position, r.mOffset, newPosition});
        newPosition += r.mOffset - position;
        r.mNewOffset = newPosition;
        if (r.mpSourceName != nullptr) {
            r.mpSource = OpenSource(plan, *r.mpSourceName, r.mNewSize);
            if (r.mpSource == nullptr)
                return false;
        }
        // A dropped range has a new size of 0, so what follows closes up over it.
        newPosition += r.mNewSize;
        position = int64_t(r.mOffset) + r.mSize;
    }
    // There is always one span more than there are ranges: span i lies before range i and this one
    // behind the last. The maximum keeps it empty, not negative, when the last range ends past the
    // data.
    spans.push_back(Span{position, std::max(position, dataEnd), newPosition});
    newPosition += spans.back().mOldEnd - position;

    std::vector<Entry> entries;
    for (const Entry& e : mEntries) {
        const String name(e.mpName);
        const String* source = plan.mReplace.FindValue(name);
        if (source == nullptr && plan.mDrop.count(name) != 0)
            continue;
        int64_t offset = 0;
        int32_t size = e.mInfo.mSize;
        if (source != nullptr) {
            // The search always succeeds, since each replaced entry put in a range of its own and
            // only exact duplicates were removed. The result is therefore used without a test.
            auto r = std::find_if(ranges.begin(), ranges.end(), [&](const Range& range) {
                return range.mOffset == e.mInfo.mOffset && range.mSize == e.mInfo.mSize &&
                       range.mpSourceName == source;
            });
            offset = r->mNewOffset;
            size = r->mNewSize;
        } else {
            // An entry kept lies wholly inside one kept span; one that shares bytes with a
            // changed entry of another name would lose them.
            const int64_t end = int64_t(e.mInfo.mOffset) + e.mInfo.mSize;
            auto span = std::find_if(spans.begin(), spans.end(), [&](const Span& s) {
                return s.mOldStart <= e.mInfo.mOffset && end <= s.mOldEnd;
            });
            if (span == spans.end()) {
                ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": \"" << e.mpName
                                             << "\" shares its bytes with an entry being changed; it is not rewritten";
                return false;
            }
            // The entry keeps its distance from the start of its span. In the example above, an
            // entry at 60 lies 10 into the span that moved from 50 to 80, so it goes to 90.
            offset = span->mNewStart + (e.mInfo.mOffset - span->mOldStart);
        }
        entries.push_back(Entry{e.mpName, FileInfo{int32_t(offset), size}});
    }
    std::vector<std::pair<FileInterface*, int32_t>> additions;
    for (const auto& [sourceName, name] : plan.mAdditions) {
        int32_t size = 0;
        FileInterface* source = OpenSource(plan, sourceName, size);
        if (source == nullptr)
            return false;
        // Additions are laid end to end behind the kept tail, in the plan's order; the writer
        // below must follow the same order.
        entries.push_back(Entry{AddedName(name), FileInfo{int32_t(newPosition), size}});
        additions.emplace_back(source, size);
        ConsoleLine(0, nullptr) << "Added: \"" << name << "\" to archive.";
        newPosition += size;
    }
    // The entries made above hold offsets already cut to 32 bits, so this test has to come before
    // they replace the archive's own.
    if (newPosition > INT_MAX || newPosition < 0) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" would pass 2 GB";
        return false;
    }

    SortEntries(entries);
    // From here on a failure is undone by the snapshot in Rewrite. The exchange must come first,
    // as the directory is written together with the data.
    mEntries.swap(entries);
    // Writing the directory moves the data start; the old bytes still lie behind the old one.
    const int64_t oldDataStart = mDataStart;
    // The writer must produce exactly the promised number of bytes: each kept span, then the new
    // bytes of its range, the tail and the additions, just as the offsets were counted.
    return WriteArchiveData(newPosition, [&](FileInterface& out) {
        auto copyKept = [&](const Span& s) {
            // Every span seeks anew, because the archive file stands at the end of the last span
            // copied and the changed bytes between have to be skipped.
            return mpArchiveFile->Seek(int(oldDataStart + s.mOldStart), FileInterface::kSeekSet) ==
                       oldDataStart + s.mOldStart &&
                   CopyBytes(*mpArchiveFile, out, s.mOldEnd - s.mOldStart, nullptr, "Archive data");
        };
        for (size_t i = 0; i < ranges.size(); ++i) {
            // A dropped range has no source, so nothing is written for it and the next span
            // follows directly.
            if (!copyKept(spans[i]) || (ranges[i].mpSource && !CopySource(*ranges[i].mpSource, ranges[i].mNewSize, out)))
                return false;
        }
        if (!copyKept(spans.back()))
            return false;
        for (const auto& [source, size] : additions) {
            if (!CopySource(*source, size, out))
                return false;
        }
        return true;
    });
}

bool KZArchive::CopyThroughDataReader(int32_t offset, int32_t size, FileInterface& out)
{
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kCopyPiece]);
    // The data reader counts from the data start, whereas entries count from 0, hence the sum. A
    // plain archive answers with the place really reached, which shows a failed seek.
    if (!piece || SeekDataLocked(mDataStart + offset, FileInterface::kSeekSet) != mDataStart + offset)
        return false;
    // An entry of 150000 bytes goes in pieces of 65536, 65536 and 18928. An empty entry writes
    // nothing and succeeds.
    for (int32_t left = size; left > 0;) {
        const int want = left < kCopyPiece ? left : kCopyPiece;
        // A short read fails the whole copy, since the entry would be recorded with its full size
        // and take in bytes of the next one.
        if (ReadDataLocked(piece.get(), want) != want) {
            ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": the data at " << offset
                                         << " cannot be read";
            return false;
        }
        if (out.Write(piece.get(), want) != want) {
            ConsoleLine(0, "FileSystem") << "Failed to write \"" << out.GetName() << "\"";
            return false;
        }
        left -= want;
    }
    return true;
}

bool KZArchive::WriteRebuiltData(RewritePlan& plan, FileInterface& out, std::vector<Entry>& entries)
{
    for (const Entry& e : mEntries) {
        const String name(e.mpName);
        const String* source = plan.mReplace.FindValue(name);
        if (source == nullptr && plan.mDrop.count(name) != 0)
            continue;
        const int64_t offset = out.Tell();
        int32_t size = e.mInfo.mSize;
        // For a replaced entry this tests the old size; CopySource tests the new one once the
        // source is open.
        if (offset + size > INT_MAX) {
            ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" would pass 2 GB";
            return false;
        }
        // OpenSource overwrites the size with the source's own, and that is the value recorded
        // below. If several entries share the name, each opens the source again and gets its own
        // copy.
        FileInterface* file = source != nullptr ? OpenSource(plan, *source, size) : nullptr;
        const bool ok = source != nullptr ? file != nullptr && CopySource(*file, size, out)
                                          : CopyThroughDataReader(e.mInfo.mOffset, size, out);
        if (!ok)
            return false;
        // The name pointer is carried over, not copied, so the archive has to keep the old name
        // storage while the new entries are in use.
        entries.push_back(Entry{e.mpName, FileInfo{int32_t(offset), size}});
    }
    return true;
}

String KZArchive::GetLayoutText()
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    // Offset -> the size of the first entry found there.
    std::map<int32_t, int32_t> layout;
    // The entries lie in name order, while the map gives them back by rising offset. An offset
    // already present keeps its first size.
    for (const Entry& e : mEntries)
        layout.emplace(e.mInfo.mOffset, e.mInfo.mSize);
    String text("ARCHIVE DUMP\n");
    for (const auto& [offset, size] : layout) {
        text += "offset: " + String::ConstructFromInt(offset) + "\n";
        text += "size: " + String::ConstructFromInt(size) + "\n";
    }
    text += "Total DataSize = " + String::ConstructFromInt(mDataSize) + "\n";
    return text;
}

void KZArchive::DumpArchive()
{
    // The lock is held only while the text is put together, not while it is printed.
    ConsoleWriteLine(0, nullptr, GetLayoutText().CStr());
}

bool KZArchive::StartAccessLog()
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    // Ends a log still running before its pointer is overwritten. The call takes the lock a second
    // time, which a recursive lock allows.
    StopAccessLog();
    // Counted even if the file then fails to open, so a later try uses a new name: for
    // "data.kzarch" the second call gives "data_2.txt".
    ++mLogCount;
    mLogName = mArchivePath;
    mLogName.RemoveExtension();
    mLogName += "_" + String::ConstructFromInt(mLogCount) + ".txt";
    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* user = fs != nullptr ? fs->GetSpecialDirectory(FileSysBase::kSpecialUser) : nullptr;
    mpAccessLog = user != nullptr ? user->OpenFile(mLogName, FileInterface::kModeWrite) : nullptr;
    if (mpAccessLog == nullptr) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": the access log \"" << mLogName
                                     << "\" does not open";
        return false;
    }
    // The log may outlive the user directory (archives go late at shutdown), so it closes itself.
    mpAccessLog->SetDirectory(nullptr);
    return true;
}

void KZArchive::StopAccessLog()
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    if (mpAccessLog == nullptr)
        return;
    // The log was taken from its directory when it was opened, so it is closed and deleted
    // directly here.
    mpAccessLog->Close();
    delete mpAccessLog;
    // Cleared so that a second stop, or the stop at the next start, finds nothing to close.
    mpAccessLog = nullptr;
}
