#pragma once
// The last step of TextureConvert, on the main thread: a converted texture written as target
// into the user-data "Textures" folder with its Created line, or the line saying why not.

#include "foundation/String.h"

#include <string>

class ZarnTexture;

// imported and why are ImportFromFile's answer for imagePath.
void WriteConvertedTexture(const String& imagePath, const String& target, ZarnTexture& texture, bool imported,
                           std::string why);

// The conversion itself, as TextureConvert asks for it (mip levels, compressed, sizes made powers
// of two), on textures of no device: safe on any thread.
bool ConvertPictureLoose(const std::string& hostImage, ZarnTexture& texture, std::string& why);
