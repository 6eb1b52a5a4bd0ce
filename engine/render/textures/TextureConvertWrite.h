#pragma once
// The last steps of TextureConvert. On the main thread a converted texture becomes the bytes of
// its ".d3dtx" and the host path they go to in the user-data "Textures" folder (or the line saying
// why not); on any thread those bytes replace the file at once (a temporary made beside it and
// renamed); on the main thread again its Created line, or why it could not be written.

#include "foundation/String.h"

#include "os/OsError.h"

#include <cstdint>
#include <string>
#include <vector>

class ZarnTexture;

struct PreparedTexture {
    std::string mHostPath;
    std::vector<uint8_t> mBytes;
};

// imported and why are ImportFromFile's answer for imagePath. False, with the line, when there is
// nothing to write.
bool PrepareConvertedTexture(const String& imagePath, const String& target, ZarnTexture& texture, bool imported,
                             std::string why, PreparedTexture& prepared);
// Any thread: through the folder held open, never via a link.
os::OsError PutPreparedTexture(const PreparedTexture& prepared);
void ReportPreparedTexture(const PreparedTexture& prepared, os::OsError put);
// The three in a row.
void WriteConvertedTexture(const String& imagePath, const String& target, ZarnTexture& texture, bool imported,
                           std::string why);

// The conversion itself, as TextureConvert asks for it (mip levels, compressed, sizes made powers
// of two), on textures of no device: safe on any thread.
bool ConvertPictureLoose(const std::string& hostImage, ZarnTexture& texture, std::string& why);
