#include "ResourceWriter.h"

#include "sound/AudioData.h"
#include "sound/AudioDataConvert.h"
#include "sound/SoundMeta.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "sound/EncoderOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <new>

namespace {

// The type operation that puts a sound file's header in front of its data.
constexpr int kRewriteHeader = 29;

ResourceWriter*& Head()
{
    static ResourceWriter* sHead = nullptr;
    return sHead;
}

} // namespace

ResourceWriter::ResourceWriter(const char* name, const char* description, Function write)
    : mpName(name), mpDescription(description), mpWrite(write)
{
    Link();
}

ResourceWriter::ResourceWriter(const char* name, const char* usage, const char* description,
                               FunctionWithArguments write)
    : mpName(name), mpUsage(usage), mpDescription(description), mpWriteWithArguments(write)
{
    for (const char* c = usage; *c != '\0'; ++c) {
        if (*c == '<')
            ++(c > usage && c[-1] == '[' ? mOptionalCount : mArgumentCount);
    }
    // "[<text>...]": as many as follow.
    if (std::strstr(usage, "...]") != nullptr)
        mOptionalCount = kAnyCount;
    Link();
}

void ResourceWriter::Link()
{
    // Appended, so writers run in the order their files were linked.
    ResourceWriter** link = &Head();
    while (*link)
        link = &(*link)->mpNext;
    *link = this;
}

bool ResourceWriter::Run(ResourceWriterContext& context, const Arguments& arguments) const
{
    // A writer that runs out of memory fails as any other does, with its line.
    try {
        return mpWriteWithArguments != nullptr ? mpWriteWithArguments(context, arguments) : mpWrite(context);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zarnres %s: out of memory\n", mpName);
        return false;
    }
}

ResourceWriter* ResourceWriter::GetList() { return Head(); }

ResourceWriter* ResourceWriter::Find(const std::string& name)
{
    for (ResourceWriter* writer = Head(); writer; writer = writer->mpNext)
        if (name == writer->mpName)
            return writer;
    return nullptr;
}

bool ResourceWriterContext::WriteObject(const char* fileName, void* object, MetaClassDescription* type)
{
    MetaStream stream;
    const String path = String(kEngineFolder) + fileName;
    bool ok = type != nullptr && stream.Open(path, MetaStream::eMode_Write);
    ok = ok && Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail;
    // An object its serializer refused is not written at all.
    if (ok)
        ok = stream.Close();
    else
        stream.Discard();
    if (!ok) {
        std::fprintf(stderr, "zarnres: %s was not written\n", fileName);
        return false;
    }
    mWritten.push_back(fileName);
    return true;
}

bool ResourceWriterContext::WriteBytes(const char* fileName, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(mHostFolder + "/" + fileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "zarnres: cannot write %s\n", fileName);
        std::remove((mHostFolder + "/" + fileName).c_str());
        return false;
    }
    mWritten.push_back(fileName);
    return true;
}

bool ResourceWriterContext::WriteAudio(const char* fileName, const std::string& source, AudioData& header,
                                       float quality, int32_t resampleRate)
{
    const std::string output = mHostFolder + "/" + fileName;
    // The encoder's own messages (chunks it passes over, its errors) are kept: the tool prints
    // its own line, with the encoder's reason when the encoding failed.
    char* said = nullptr;
    size_t saidLength = 0;
    EncoderLog log;
    log.mpOut = log.mpErr = open_memstream(&said, &saidLength);
    if (log.mpErr == nullptr)
        log.mpOut = log.mpErr = stderr;
    const int status = AudioDataConvert(source.c_str(), output.c_str(), quality, resampleRate, log);
    if (log.mpErr != stderr)
        std::fclose(log.mpErr);
    // Its reason, on one line: the lines that are not about chunks passed over.
    std::string reason;
    std::istringstream lines(said != nullptr ? std::string(said, saidLength) : std::string());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Skipping chunk", 0) == 0)
            continue;
        const size_t begin = line.find_first_not_of(' ');
        if (begin == std::string::npos)
            continue;
        if (!reason.empty())
            reason += ' ';
        reason.append(line, begin, std::string::npos);
    }
    std::free(said);
    if (status != 0) {
        std::fprintf(stderr, "zarnres: %s could not be encoded as %s%s%s\n", header.mFilename.CStr(), fileName,
                     reason.empty() ? "" : ": ", reason.c_str());
        std::remove(output.c_str());
        return false;
    }
    // The encoder wrote bare Ogg data; the header goes in front of all of it.
    header.mFileName = String(fileName);
    header.mHeaderLength = 0;
    if (Meta::PerformOperation(&header, GetMetaClassDescription<AudioData>(), nullptr, kRewriteHeader,
                               nullptr) == eMetaOp_Fail) {
        std::fprintf(stderr, "zarnres: the header of %s was not written\n", fileName);
        std::remove(output.c_str());
        return false;
    }
    mWritten.push_back(fileName);
    return true;
}
