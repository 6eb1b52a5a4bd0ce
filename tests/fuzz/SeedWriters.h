#pragma once
// The writers fuzz_seed_writer runs, one family of formats to a file; each writes its harnesses'
// seeds through Save (SeedFiles.h) and returns false when one cannot be made or written.
// ScriptResourceSeeds reads seeds the others wrote, so it runs after them.

#include "meta/MetaStreamTestUtil.h"

namespace fuzzseeds {

// Streams and stores (StreamSeeds.cpp): the enciphered stream, archives, zips, property sets,
// version records, described objects and containers.
bool MetaStreamSeed(streamtest::ScratchFolder& folder);
bool ArchiveSeeds();
bool RewrittenArchiveSeed(streamtest::ScratchFolder& folder);
bool ZipSeeds();
bool PropSeeds(streamtest::ScratchFolder& folder);
bool VersRecordSeed(streamtest::ScratchFolder& folder);
bool DescribedObjectSeed(streamtest::ScratchFolder& folder);
bool ContainerSeed(streamtest::ScratchFolder& folder);
bool ValueContainerSeeds(streamtest::ScratchFolder& folder);

// Scenes (SceneSeeds.cpp): skeletons, scenes and walk boxes.
bool SkeletonAndWalkBoxSeeds(streamtest::ScratchFolder& folder);
bool WalkBoxSeeds(streamtest::ScratchFolder& folder);
bool SceneSeeds(streamtest::ScratchFolder& folder);

// Sound and movies (SoundAndMovieSeeds.cpp): sound files, voice clips, audio headers, the
// encoder's inputs and movie clips.
bool AudioSeeds();
bool VoiceSeeds(streamtest::ScratchFolder& folder);
bool AudSeeds(streamtest::ScratchFolder& folder);
bool EncoderSeeds();
bool MovieSeeds();

// Dialog graphs (DialogSeeds.cpp): child sets, nodes, graphs and system settings, and the
// described graph classes. The scripted dialogs' seeds are in DialogElementSeeds.h and
// DialogResourceSeeds.h.
bool DialogSeeds();
bool DialogNodeSeeds();
bool DialogGraphSeeds();
bool DialogDescriptionSeeds();

// Compiled effects and effect containers (EffectSeeds.cpp).
bool EffectSeeds(streamtest::ScratchFolder& folder);

// Chores and what they play (ChoreSeeds.cpp): acting palette classes, style guides and their
// maps, chores, phoneme tables, rules and a chore with a look-at.
bool ActingClassSeeds();
bool ChoreSeeds();
bool StyleSeeds();
bool PtableSeeds();
bool RulesSeeds();
bool LookAtChoreSeeds();

// Language and scripts (LanguageAndScriptSeeds.cpp): language registers and records, enciphered
// scripts, and the script functions that load files by name.
bool LanguageSeeds(streamtest::ScratchFolder& folder);
bool ScriptResourceSeeds();

} // namespace fuzzseeds
