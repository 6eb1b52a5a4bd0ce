#pragma once
// What every seed writer of fuzz_seed_writer shares: the corpus folder, saving a seed where its
// harness reads it, framing a file behind the bytes a harness reads first, and stream files
// written by the engine's own MetaStream.

#include "foundation/String.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaStreamTestUtil.h"
#include "meta/MetaType.h"

#include <filesystem>
#include <string>

namespace fuzzseeds {

using streamtest::Bytes;

// The corpus folder named on the command line.
extern std::filesystem::path gOut;

// Writes <gOut>/<harness>/<name> and says so on stdout; false (with a line on stderr) when it cannot.
bool Save(const char* harness, const char* name, const Bytes& bytes);

Bytes Framed(const Bytes& prefix, const Bytes& file);

// A stream file written by MetaStream (always enciphered) whose body the callback writes.
template <class Body>
Bytes WriteStream(streamtest::ScratchFolder& folder, const char* name, Body body)
{
    MetaStream out;
    if (!out.Open(String((std::string("c:\\save\\") + name).c_str()), MetaStream::eMode_Write))
        return Bytes();
    body(out);
    if (!out.Close())
        return Bytes();
    return streamtest::ReadHostFile(folder.Host(name));
}

template <class T>
void Put(MetaStream& out, T& object)
{
    Meta::PerformOperation(&object, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &out);
}

} // namespace fuzzseeds
