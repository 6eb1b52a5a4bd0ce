#pragma once
// The conversions TextureConvert asks for, made beside the frame. A thread of its own reads,
// decodes, scales, mip-maps and compresses each picture into a texture of no device; the main
// thread says where a finished one goes at a fixed step of a frame (HandOver: the folder looked
// up, nothing more), the thread turns it into its file's bytes and puts them in place (a temporary
// beside the file, renamed over it, through the folder held open), and a later HandOver says its
// line, in the order the conversions were asked for. The thread never touches the device, the
// file system's objects or anything else of the game thread's (it lives in a
// TextureDevice::LooseScope).
//
// Only the thread converts: the main thread never does a conversion's work, and waits for the
// thread only as long as it is told (a lookup, a frame's budget). Dropped conversions stop where
// they are (image::StopScope), so a drop neither waits for a picture to be finished nor leaves the
// thread converting what nobody wants; only a write under way is waited for, so nothing of a
// dropped conversion is written after the drop. The thread lives from the first Add to Shutdown,
// across restarts of the game.
//
// Bounded: a conversion waiting to start is its two names; the thread starts the next one only
// while fewer than kMaxFinished are made and not yet written, so a script converting a thousand
// pictures holds at most that many textures in memory. Main thread only, but for the thread's own
// side.

#include "foundation/String.h"

#include <cstddef>
#include <string>

namespace TextureConvertQueue {

// Conversions that may wait to start; one more is refused (its caller says so).
constexpr size_t kMaxWaiting = 4096;
// Finished textures that may wait to be written.
constexpr size_t kMaxFinished = 2;

// Queues the conversion of hostImage (imagePath as the script named it) into target, a bare file
// name ending ".d3dtx", in the user-data "Textures" folder. False when kMaxWaiting wait already.
bool Add(const String& imagePath, const std::string& hostImage, const String& target);

// The frame step: says the lines of the conversions written so far, in the order asked, and where
// each one made since goes, oldest first, for about budgetSeconds (at least one); the rest wait
// for the next frame. Never waits on the thread.
void HandOver(double budgetSeconds = 0.02);

// Has the thread take the conversions into target (a bare name, any case) before any other, says
// where those made go, and waits until deadlineSeconds pass (bounded by the ending's deadline,
// os/EndingDeadline.h) for the thread to write them; each written is said. True when none is
// left; false when one is still under way (the caller's line, if any, is its own).
bool FinishFor(const String& target, double deadlineSeconds);
// A lookup or load of the resource name (any path; its file part counts) on the thread that asks
// for conversions waits this long at most, a frame's budget, then finds what the folders hold (an
// older file of the name, or nothing), with one line for the conversion. Only the first lookup
// that finds it unwritten waits; later ones answer at once. Other threads and other names return
// at once.
constexpr double kLookupSeconds = 0.02;
void FinishForLookup(const String& name);
// FinishFor for every conversion asked for so far.
bool FinishAll(double deadlineSeconds);

// Forgets every conversion not yet written (one line naming how many and why); the one the thread
// is converting stops in a moment and is thrown away. A write under way is waited for (a few
// seconds at most, and no longer than the ending's deadline) and said; nothing else is written
// afterwards. The thread stays for the next conversions.
void Drop(const char* why);

// Drop, then ends the thread, waiting for it at most deadlineSeconds and the ending's deadline
// (past that it is let go on its own, holding what it uses). The next Add starts a new one.
void Shutdown(const char* why, double deadlineSeconds = 5.0);

// Conversions asked for and not yet written or dropped; those of them made and not yet written.
size_t GetPendingCount();
size_t GetFinishedCount();
// Conversion threads running, this one's and any let go of earlier.
size_t GetThreadCount();
// Textures the queue holds: made and not yet written, or dropped and not yet let go.
size_t GetKeptCount();

// Tests: called on whichever thread converts, first thing in each conversion, with the picture's
// host path (under the conversion's image::StopScope). Null for none.
using ConversionGate = void (*)(const std::string& hostImage);
void SetConversionGateForTest(ConversionGate gate);

} // namespace TextureConvertQueue
