/*
 * Defines the texts of the engine's setting names as String objects and lists their addresses in
 * one table. Code that uses a setting makes a Symbol from the object, so a changed text is a
 * different key, and values stored under the old text are no longer found. A new name needs three
 * things: its definition here, its extern declaration in the header and its entry in GetAll.
 */
#include "app/preferences/EngineSettingNames.h"

namespace EngineSettingNames {

// A const object at namespace scope is normally private to its source file; the extern
// declarations in the included header make these visible to others. They are constructed during
// static initialisation, so static initialisers in other source files cannot count on them being
// ready.
const String kVolumeMaster("Volume Master");
const String kVolumeMusic("Volume Music");
const String kVolumeSound("Volume Sound");
const String kVolumeVoice("Volume Voice");
const String kVolumeAmbient("Volume Ambient");
const String kAudioMixMaster("Audio Mix Master");
const String kAudioMixMusic("Audio Mix Music");
const String kAudioMixSound("Audio Mix Sound");
const String kAudioMixVoice("Audio Mix Voice");
const String kAudioMixAmbient("Audio Mix Ambient");
const String kGameLanguageDatabase("Game Language Database");
const String kOpenLocalizations("Open Localizations");
const String kEnableSubtitles("Enable Subtitles");
const String kTimedTextMinSeconds("Timed Text Min Seconds");
const String kTimedTextSecondsPerLetter("Timed Text Seconds Per Letter");
const String kChoreAgentGroupFilterIncludesNonskeleton("Chore Agent Group Filter Includes Nonskeleton");
const String kDialogDebuggingMode("Dialog Debugging Mode");
const String kQuantizeFPS("Quantize FPS");
const String kQuantizeNoise("Quantize Noise");
const String kUsageLaunchCount("Usage Launch Count");
const String kUsageShutdownCount("Usage Shutdown Count");
const String kUsageSessionExecutionTime("Usage Session Execution Time");
const String kUsageTotalExecutionTime("Usage Total Execution Time");
// FillNotePrefs writes defaults for these four note keys, of the types String, String, bool and
// Rect in this order.
const String kNoteUserName("Note User Name");
const String kNoteCurrentCategory("Note Current Category");
const String kNoteFilterByCategory("Note Filter By Category");
const String kNoteEditorPosition("Note Editor Position");
const String kSQLUseOnlyLocalDatabase("SQL Use Only Local Database");

const String kSoundMode("Sound Mode");
const String kCompressAnimations("Compress Animations");
const String kEncryptMetaStreams("Encrypt MetaStreams");
const String kROMRuntimeLoad("ROM Runtime Load");
const String kROMErrorDialogResource("ROM Error Dialog Resource");
const String kROMErrorTitle("ROM Error Title");
const String kROMErrorMessage("ROM Error Message");
const String kROMPackSubdirectory("ROM Pack Subdirectory");
const String kUserSpaceAsArchive("User space as archive");
const String kUserDataInMyDocuments("User data in My Documents");
const String kDisableDevelopmentFolders("Disable development folders");
// Two objects of the same text: the tool and the game each kept their own.
const String kScreenshotResolution("Screenshot resolution");
// Equal texts make equal Symbols, so both objects lead to the same key. Their addresses differ,
// and GetAll lists both.
const String kScreenshotResolutionTool("Screenshot resolution");
const String kScriptRequestSystemResetHardware("Script Request System Reset Hardware");
const String kUseNewSelectionDialogs("Use New Selection Dialogs");
const String kContextMenuTextToFunctionMap("ContextMenu - Text to Function Map");
const String kEnter("Enter");

// A script function's name and not a preference key, yet GetAll includes it, so a caller walking
// the table meets it too.
const String kEnginePostUpdate("EnginePostUpdate");

const String* const* GetAll(size_t& count)
{
    // The table holds addresses, so it does not copy the texts, and being static it stays valid
    // after the return. The caller must not free it.
    static const String* const all[] = {
        &kVolumeMaster,
        &kVolumeMusic,
        &kVolumeSound,
        &kVolumeVoice,
        &kVolumeAmbient,
        &kAudioMixMaster,
        &kAudioMixMusic,
        &kAudioMixSound,
        &kAudioMixVoice,
        &kAudioMixAmbient,
        &kGameLanguageDatabase,
        &kOpenLocalizations,
        &kEnableSubtitles,
        &kTimedTextMinSeconds,
        &kTimedTextSecondsPerLetter,
        &kChoreAgentGroupFilterIncludesNonskeleton,
        &kDialogDebuggingMode,
        &kQuantizeFPS,
        &kQuantizeNoise,
        &kUsageLaunchCount,
        &kUsageShutdownCount,
        &kUsageSessionExecutionTime,
        &kUsageTotalExecutionTime,
        &kNoteUserName,
        &kNoteCurrentCategory,
        &kNoteFilterByCategory,
        &kNoteEditorPosition,
        &kSQLUseOnlyLocalDatabase,
        &kSoundMode,
        &kCompressAnimations,
        &kEncryptMetaStreams,
        &kROMRuntimeLoad,
        &kROMErrorDialogResource,
        &kROMErrorTitle,
        &kROMErrorMessage,
        &kROMPackSubdirectory,
        &kUserSpaceAsArchive,
        &kUserDataInMyDocuments,
        &kDisableDevelopmentFolders,
        &kScreenshotResolution,
        &kScreenshotResolutionTool,
        &kScriptRequestSystemResetHardware,
        &kUseNewSelectionDialogs,
        &kContextMenuTextToFunctionMap,
        &kEnter,
        &kEnginePostUpdate,
    };
    // Computed from the array, so a new entry needs no number changed. At present it gives 46,
    // with 45 different texts because the screenshot name occurs twice.
    count = sizeof(all) / sizeof(all[0]);
    return all;
}

}  // namespace EngineSettingNames
