#pragma once
// The in-process Ogg Vorbis encoder: reads WAV, AIFF/AIFC or raw PCM, resamples and downmixes
// when asked, and writes an Ogg Vorbis file per input. A tool path: nothing in a game runs it.

#include "sound/EncoderOptions.h"

// The command-line entry: argv[0] is the program name. 0 when every file was encoded, else the
// status of the first fault (help and version give 0). Never ends the process.
int EncoderMain(int argc, const char* const* argv, EncoderLog& log);
int EncoderMain(int argc, const char* const* argv);

// Encodes the inputs of an options record that a caller filled itself.
int RunEncoder(const EncoderOptions& options, EncoderLog& log);
