// The demo game's word list for the dictionary script functions. "lantern" has seven letters, so
// the engine leaves it out when it reads the list.

#include "ResourceWriter.h"

#include "script/Dictionary.h"

namespace {

bool WriteDemoWordList(ResourceWriterContext& context)
{
    return context.WriteBytes("demo_words.dic",
                              Dictionary::Encode({"door", "cellar", "lantern", "the", "hang", "key"}));
}

ResourceWriter sDemoWordList("demo-words", "the demo's word list", &WriteDemoWordList);

} // namespace
