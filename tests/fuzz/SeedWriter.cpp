// Writes fuzz seeds that reach the readers' deep paths, with the engine's own writers: enciphered
// streams, a chunked and compressed archive with an archive inside it, a rewritten archive, a
// version-0 "prop" file, an older layout read through a version record with remapped members,
// a scene with references, short sounds in every layout the sound decoders read, voice clips and
// an audio file's header, the encoder's inputs, zips written by minizip's own writer, and compiled
// effects from our effect compiler.
//
//   fuzz_seed_writer <corpus-folder>
//
// Each seed goes to <corpus-folder>/<harness>/<name>, framed as that harness reads its input.
//
// The writers are in the files beside this one, one family of formats to a file (SeedWriters.h).
#include "DescribedObjectTypes.h"
#include "DialogElementSeeds.h"
#include "DialogResourceSeeds.h"
#include "ResourceHeaderSeeds.h"
#include "SeedFiles.h"
#include "SeedWriters.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "services/EngineWiring.h"

#include <cstdio>

using namespace fuzzseeds;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus-folder>\n", argv[0]);
        return 2;
    }
    gOut = argv[1];
    DebugOutputSetEcho(false);
    Meta::InitializeTypes();
    // The engine's objects the writers make and let go call up through its wiring, as in the game.
    JointWiring::Fill();
    GetMetaClassDescription<FuzzItem>();
    GetMetaClassDescription<FuzzVec>();
    streamtest::ScratchFolder folder;
    ObjCacheMgr cache;
    const bool ok = MetaStreamSeed(folder) && ArchiveSeeds() && RewrittenArchiveSeed(folder) && ZipSeeds() &&
                    PropSeeds(folder) && VersRecordSeed(folder) && DescribedObjectSeed(folder) && ContainerSeed(folder) && ValueContainerSeeds(folder) &&
                    SkeletonAndWalkBoxSeeds(folder) && WalkBoxSeeds(folder) && SceneSeeds(folder) && AudioSeeds() &&
                    VoiceSeeds(folder) && AudSeeds(folder) && EncoderSeeds() && DialogSeeds() && DialogNodeSeeds() && DialogGraphSeeds() && dialogseeds::DialogElementSeeds(Save) && dialogseeds::DialogResourceSeeds(Save) &&
                    MovieSeeds() && EffectSeeds(folder) && ActingClassSeeds() && ChoreSeeds() &&
                    StyleSeeds() && PtableSeeds() && RulesSeeds() && DialogDescriptionSeeds() &&
                    resourceseeds::ResourceHeaderSeeds(Save) && LanguageSeeds(folder) && LookAtChoreSeeds() &&
                    ScriptResourceSeeds();
    return ok ? 0 : 1;
}
