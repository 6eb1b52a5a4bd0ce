// The demo game's word list for the dictionary script functions. "lantern" has seven letters, so
// the engine leaves it out when it reads the list.

#include "ResourceWriter.h"

#include "script/Dictionary.h"

#include <cstdio>
#include <fstream>

namespace {

bool WriteDemoWordList(ResourceWriterContext& context)
{
    const char* const kName = "demo_words.dic";
    const std::vector<uint8_t> bytes = Dictionary::Encode({"door", "cellar", "lantern", "the", "hang", "key"});
    std::ofstream out(context.GetHostFolder() + "/" + kName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "zarnres: cannot write %s\n", kName);
        return false;
    }
    context.NoteWritten(kName);
    return true;
}

ResourceWriter sDemoWordList("demo-words", "the demo's word list", &WriteDemoWordList);

} // namespace
