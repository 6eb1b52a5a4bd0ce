#pragma once
// The names of the engine's preference keys, one text object each, so that every reader and
// writer of a key spells it the same way. The key's Symbol is made from the object where it is
// used. The names that no code reads are kept so that preference files written by the tools keep
// their keys' names.

#include "foundation/String.h"

#include <cstddef>

namespace EngineSettingNames {

// Read by the engine.
extern const String kVolumeMaster;
extern const String kVolumeMusic;
extern const String kVolumeSound;
extern const String kVolumeVoice;
extern const String kVolumeAmbient;
extern const String kAudioMixMaster;
extern const String kAudioMixMusic;
extern const String kAudioMixSound;
extern const String kAudioMixVoice;
extern const String kAudioMixAmbient;
extern const String kGameLanguageDatabase;
extern const String kOpenLocalizations;
extern const String kEnableSubtitles;
extern const String kTimedTextMinSeconds;
extern const String kTimedTextSecondsPerLetter;
extern const String kChoreAgentGroupFilterIncludesNonskeleton;
extern const String kDialogDebuggingMode;
extern const String kQuantizeFPS;
extern const String kQuantizeNoise;
extern const String kUsageLaunchCount;
extern const String kUsageShutdownCount;
extern const String kUsageSessionExecutionTime;
extern const String kUsageTotalExecutionTime;
extern const String kNoteUserName;
extern const String kNoteCurrentCategory;
extern const String kNoteFilterByCategory;
extern const String kNoteEditorPosition;
extern const String kSQLUseOnlyLocalDatabase;

// Known by name only.
extern const String kSoundMode;
extern const String kCompressAnimations;
extern const String kEncryptMetaStreams;
extern const String kROMRuntimeLoad;
extern const String kROMErrorDialogResource;
extern const String kROMErrorTitle;
extern const String kROMErrorMessage;
extern const String kROMPackSubdirectory;
extern const String kUserSpaceAsArchive;
extern const String kUserDataInMyDocuments;
extern const String kDisableDevelopmentFolders;
extern const String kScreenshotResolution;
extern const String kScreenshotResolutionTool;
extern const String kScriptRequestSystemResetHardware;
extern const String kUseNewSelectionDialogs;
extern const String kContextMenuTextToFunctionMap;
extern const String kEnter;

// The script function called after each frame's updates.
extern const String kEnginePostUpdate;

// Every name above in the order declared (read ones first), for listings and checks.
const String* const* GetAll(size_t& count);

}  // namespace EngineSettingNames
