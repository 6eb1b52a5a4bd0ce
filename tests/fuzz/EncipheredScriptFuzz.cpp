// Arbitrary bytes as a game's enciphered main script ("lenc"): deciphered by the loader (whole
// 8-byte blocks under the default key, the tail as stored) and run in a fresh script state, then a
// few script frames. A script error is an answer; a crash, a sanitizer report or an engine that
// ends the process is a fault. The harness is the plain script's, serving its input by the
// enciphered name.
#define ZARN_FUZZ_SERVED_SCRIPT "fuzz.lenc"
#include "ScriptFuzz.cpp"
