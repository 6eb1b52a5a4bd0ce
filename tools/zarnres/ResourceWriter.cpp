#include "ResourceWriter.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <cstdio>
#include <fstream>

namespace {

ResourceWriter*& Head()
{
    static ResourceWriter* sHead = nullptr;
    return sHead;
}

} // namespace

ResourceWriter::ResourceWriter(const char* name, const char* description, Function write)
    : mpName(name), mpDescription(description), mpWrite(write)
{
    // Appended, so writers run in the order their files were linked.
    ResourceWriter** link = &Head();
    while (*link)
        link = &(*link)->mpNext;
    *link = this;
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
    ok = stream.Close() && ok;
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
        return false;
    }
    mWritten.push_back(fileName);
    return true;
}
