#pragma once
// The last steps of TextureConvert. On the main thread a converted texture is given the host path
// it goes to in the user-data "Textures" folder (or the line saying why not); on any thread it
// becomes the bytes of its ".d3dtx" and those replace the file at once (a temporary made beside
// it and renamed); on the main thread again its Created line, or why it could not be written.
//
// The bytes are made beside the frame under a TextureDevice::LooseScope: the writer then touches
// nothing of the game thread's (meta/BesideFrame.h), and PrepareStoreBesideFrame has built on the
// game thread, before the hand-over, what the writer builds on first use.

#include "foundation/String.h"

#include "os/OsError.h"

#include <cstdint>
#include <string>
#include <vector>

class ZarnTexture;

struct PreparedTexture {
    // The stream's name (the folder and target), for the writer's own lines.
    String mStreamName;
    std::string mHostPath;
    std::vector<uint8_t> mBytes;
    bool mbStored = false;
    // What a store beside the frame would have needed of the game thread, when that failed it.
    const char* mpRefused = nullptr;
};

// imported and why are ImportFromFile's answer for imagePath. False, with the line, when there is
// nothing to write.
bool AddressConvertedTexture(const String& imagePath, const String& target, const ZarnTexture& texture,
                             bool imported, std::string why, PreparedTexture& prepared);
// Main thread: makes whatever StoreConvertedTexture builds on first use, so that a store beside
// the frame finds it made.
void PrepareStoreBesideFrame();
// Any thread: the texture as its file's bytes (mbStored). Says nothing: the report does.
bool StoreConvertedTexture(ZarnTexture& texture, PreparedTexture& prepared);
// Any thread: through the folder held open, never via a link. Nothing is written unstored.
os::OsError PutPreparedTexture(const PreparedTexture& prepared);
void ReportPreparedTexture(const PreparedTexture& prepared, os::OsError put);

// The conversion itself, as TextureConvert asks for it (mip levels, compressed, sizes made powers
// of two), on textures of no device: safe on any thread.
bool ConvertPictureLoose(const std::string& hostImage, ZarnTexture& texture, std::string& why);
