#pragma once
// Where the engine meets the language code: the preference "Open Localizations" and the
// localization folders, which the engine owns, reached from the localization script functions;
// and the subtitles' place in the script shutdown and the scene frame.

namespace LanguageConnection {

// Fills the language seams from the engine. Each start-up pass.
void Install();

}  // namespace LanguageConnection
