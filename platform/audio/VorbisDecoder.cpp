#include "audio/VorbisDecoder.h"

#include "audio/AudioResult.h"
#include "audio/OggPages.h"
#include "audio/SoundFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace audio {

namespace {

// The bytes of one recording of the file (or of all of it), as the decoder's file; its header
// pages may stand in memory in place of the file's first headEnd bytes.
struct LinkView {
    SoundFile* file = nullptr;
    uint32_t start = 0;
    uint32_t size = 0;
    uint32_t position = 0;
    const std::vector<uint8_t>* head = nullptr;
    uint32_t headEnd = 0;
};

size_t ReadBytes(void* buffer, size_t size, size_t count, void* source)
{
    LinkView& view = *static_cast<LinkView*>(source);
    if (size == 0)
        return 0;
    const uint64_t want = std::min<uint64_t>(uint64_t(size) * count, view.size - view.position);
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    const uint32_t headBytes = view.head != nullptr ? uint32_t(view.head->size()) : 0;
    if (view.position < headBytes) {
        done = std::min<uint64_t>(want, headBytes - view.position);
        std::memcpy(out, view.head->data() + view.position, size_t(done));
        view.position += uint32_t(done);
    }
    if (done < want && view.file->Seek(view.start + view.headEnd + (view.position - headBytes))) {
        const uint32_t got = view.file->Read(out + done, uint32_t(want - done));
        view.position += got;
        done += got;
    }
    return size_t(done / size);
}

int SeekBytes(void* source, ogg_int64_t offset, int whence)
{
    LinkView& view = *static_cast<LinkView*>(source);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = view.position;
    else if (whence == SEEK_END)
        base = view.size;
    else if (whence != SEEK_SET)
        return -1;
    const int64_t target = base + int64_t(offset);
    if (target < 0 || target > int64_t(view.size))
        return -1;
    view.position = uint32_t(target);
    return 0;
}

long TellBytes(void* source) { return long(static_cast<LinkView*>(source)->position); }

// Recordings chained one after the other are opened one at a time, when the sound reaches them:
// the decoder's own open of a chain unpacks every recording's setup (about a millisecond each) and
// would hold the frame that opens a chain of a thousand for a second. The layouts and lengths come
// from the page walk; the first recording's length is the decoder's own.
class VorbisDecoder : public SoundDecoder {
public:
    explicit VorbisDecoder(std::unique_ptr<SoundFile> file) : mpFile(std::move(file)) {}
    ~VorbisDecoder() override { Close(); }

    Result Open()
    {
        OggPageWalk walk = WalkOggPages(*mpFile);
        if (walk.tooManyLinks) {
            const std::string detail = "a chain of more than " + std::to_string(kMaxOggLinks) +
                                       " recordings, which this engine does not play";
            SetFailureDetail(detail.c_str());
            return Result::kErrFormat;
        }
        if (walk.links.empty())
            return Result::kErrFileBad;
        mpFile->Shorten(walk.dataEnd);
        mLinks = std::move(walk.links);
        if (mLinks.size() == 1) {
            mLinks[0].start = 0;
            mLinks[0].end = mpFile->GetSize();
        }
        if (!OpenLink(0))
            return Result::kErrFileBad;
        const vorbis_info* info = ov_info(&mFile, -1);
        if (!info || info->channels <= 0 || info->rate <= 0)
            return Result::kErrFileBad;
        if (!IsPlayableLayout(info->channels, double(info->rate)))
            return RefuseLayout("an Ogg Vorbis sound", info->channels, double(info->rate));
        // Recordings chained one after the other play as one sound only when they share a layout:
        // a link at another rate would play at the first one's, and its length be counted so.
        for (size_t link = 1; link < mLinks.size(); ++link) {
            const OggLink& other = mLinks[link];
            if (!other.vorbis || other.channels != info->channels || long(other.rate) != info->rate) {
                const std::string detail = "a chain of recordings of different layouts (" +
                                           Layout(info->channels, info->rate) + ", then " +
                                           (other.vorbis ? Layout(other.channels, long(other.rate)) : "unreadable") +
                                           "), which this engine does not play";
                SetFailureDetail(detail.c_str());
                return Result::kErrFormat;
            }
        }
        mFormat.type = SoundType::kOggVorbis;
        mFormat.channels = info->channels;
        mFormat.rate = int32_t(info->rate);
        mFormat.bits = 16;
        const ogg_int64_t first = ov_pcm_total(&mFile, -1);
        mLinkFirst.assign(1, 0);
        uint64_t total = first >= 0 ? uint64_t(first) : 0;
        for (size_t link = 1; link < mLinks.size(); ++link) {
            mLinkFirst.push_back(total);
            total += uint64_t(std::max<int64_t>(mLinks[link].lastGranule, 0));
        }
        if (first >= 0) {
            mFormat.frames = total;
            mFormat.lengthKnown = true;
        }
        // The decoder reads on from where the view stands.
        // Rebuilt header pages stand for the file's own in both checks: neither reads the comments.
        const bool slim = mView.head != nullptr && mLinks[0].start == 0;
        if (!OggHeadIsWhole(*mpFile, slim ? mView.head : nullptr, slim ? mView.headEnd : 0) ||
            !OggTailIsWhole(*mpFile, slim && mLinks.size() == 1 ? mView.headEnd : 0))
            NoteDamage();
        return Result::kOk;
    }

    int32_t Read(int16_t* out, int32_t frames) override
    {
        if (frames <= 0 || mbEnded || !mbOpen)
            return 0;
        const int32_t frameBytes = 2 * mFormat.channels;
        int32_t done = 0;
        int holes = 0;
        while (done < frames) {
            int section = 0;
            const int64_t want = int64_t(frames - done) * frameBytes;
            const int bytes = int(want > (1 << 20) ? (1 << 20) : want);
            const long got = ov_read(&mFile, reinterpret_cast<char*>(out + int64_t(done) * mFormat.channels), bytes, 0,
                                     2, 1, &section);
            // A gap in the data (a page that failed its checksum was dropped): decoding goes on
            // after it. Any other error ends the sound there.
            if (got < 0)
                NoteDamage();
            if (got == OV_HOLE && ++holes < kMaxHoles)
                continue;
            if (got == 0 && mLink + 1 < mLinks.size()) {
                // The next recording; one that does not open, or has changed its layout after
                // all, ends the sound here.
                if (!OpenLink(mLink + 1) || !SameLayout()) {
                    NoteDamage();
                    break;
                }
                continue;
            }
            if (got <= 0)
                break;
            // A stream may change its layout inside a recording; this sound ends where it does.
            const vorbis_info* info = ov_info(&mFile, section);
            if (!info || info->channels != mFormat.channels)
                break;
            done += int32_t(got / frameBytes);
        }
        if (done < frames)
            mbEnded = true;
        return done;
    }

    bool Seek(uint64_t frame) override
    {
        mbEnded = false;
        const size_t link = size_t(std::upper_bound(mLinkFirst.begin(), mLinkFirst.end(), frame) - mLinkFirst.begin()) - 1;
        if ((link != mLink || !mbOpen) && !OpenLink(link))
            return false;
        return ov_pcm_seek(&mFile, ogg_int64_t(frame - mLinkFirst[link])) == 0;
    }

private:
    static constexpr int kMaxHoles = 16;

    static std::string Layout(int channels, long rate)
    {
        return std::to_string(rate) + " Hz " + (channels == 1 ? "mono" : std::to_string(channels) + " channels");
    }

    void Close()
    {
        if (mbOpen)
            ov_clear(&mFile);
        mbOpen = false;
    }

    bool OpenLink(size_t link)
    {
        Close();
        mLink = link;
        const OggLink& bytes = mLinks[link];
        mView = LinkView{mpFile.get(), bytes.start, bytes.end - bytes.start, 0};
        // Large comments (a picture) are left out: nothing here reads them.
        uint32_t headEnd = 0;
        mHead.clear();
        if (SlimOggHead(*mpFile, bytes.start, bytes.end, mHead, headEnd)) {
            mView.head = &mHead;
            mView.headEnd = headEnd;
            mView.size = uint32_t(mHead.size()) + (mView.size - headEnd);
        }
        const ov_callbacks callbacks = {ReadBytes, SeekBytes, nullptr, TellBytes};
        mbOpen = ov_open_callbacks(&mView, &mFile, nullptr, 0, callbacks) == 0;
        return mbOpen;
    }

    bool SameLayout()
    {
        const vorbis_info* info = ov_info(&mFile, -1);
        return info && info->channels == mFormat.channels && info->rate == mFormat.rate;
    }

    std::unique_ptr<SoundFile> mpFile;
    std::vector<OggLink> mLinks;
    std::vector<uint64_t> mLinkFirst;  // each recording's first frame in the sound
    size_t mLink = 0;                  // the recording open
    LinkView mView;
    std::vector<uint8_t> mHead;  // the open recording's header pages, rebuilt without large comments
    OggVorbis_File mFile{};
    bool mbOpen = false;
    bool mbEnded = false;
};

// Whether the first packet of the first page is a Vorbis identification header, to tell damaged
// Vorbis from Ogg that carries something else; what else it carries, when it is a codec others
// write into Ogg, in *other.
bool StartsWithVorbis(SoundFile& file, const char** other)
{
    uint8_t page[27 + 255 + 8];
    file.Seek(0);
    const uint32_t got = file.Read(page, sizeof(page));
    file.Seek(0);
    *other = nullptr;
    if (got < 27)
        return false;
    const uint32_t packet = 27u + page[26];
    if (got >= packet + 7 && std::memcmp(page + packet, "\x01vorbis", 7) == 0)
        return true;
    static const struct {
        const char* head;
        size_t length;
        const char* name;
    } kOthers[] = {
        {"OpusHead", 8, "Opus"}, {"\x7F" "FLAC", 5, "FLAC"}, {"Speex   ", 8, "Speex"}, {"\x80theora", 7, "Theora video"},
    };
    for (const auto& kind : kOthers) {
        if (got >= packet + kind.length && std::memcmp(page + packet, kind.head, kind.length) == 0)
            *other = kind.name;
    }
    return false;
}

} // namespace

Result OpenVorbisDecoder(std::unique_ptr<SoundFile>& file, std::unique_ptr<SoundDecoder>& decoder)
{
    const char* other = nullptr;
    if (!StartsWithVorbis(*file, &other)) {
        if (other != nullptr) {
            const std::string detail = std::string("an Ogg file of ") + other +
                                       ", which this engine does not play: save it as Ogg Vorbis or WAV";
            SetFailureDetail(detail.c_str());
        }
        return Result::kErrFormat;
    }
    std::unique_ptr<VorbisDecoder> vorbis(new VorbisDecoder(std::move(file)));
    const Result result = vorbis->Open();
    if (result != Result::kOk)
        return result;
    decoder = std::move(vorbis);
    return Result::kOk;
}

} // namespace audio
