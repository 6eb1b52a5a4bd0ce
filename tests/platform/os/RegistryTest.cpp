/*
 * Tests the settings store os::Registry, which keeps hives, keys and typed values in one text file
 * with a ".lock" file beside it. The tests write through the public calls or plant a file by hand,
 * then read the values back and, where it matters, look at the file's raw text or the folder
 * around it. They cover lookup and value types, damaged or unusable files, the text encodings
 * accepted, and writers that compete for the lock. A call answers with an OsError, while
 * GetProblem holds the wording of the latest trouble, so a test that checks a report must do so
 * before the next call on that registry.
 */
#include "ScopedEnv.h"
#include "TempFolder.h"

#include "os/HeldFolder.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdio>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using os::OsError;
using os::RegistryHive;

namespace {
// Ends in a separator on purpose: one test looks the same key up without it, in lower case, and
// must find the same place.
const char* const kUserKey = "Software\\Corvane Games\\MyGame\\";
}

// Round trip of strings, a number and the unnamed value, followed by a lookup in the other hive to
// show that equal key paths do not meet there.
TEST(Registry, StringsAndNumbersReadBackAsWritten)
{
    TempFolder root;
    // Nothing here makes cfg or zarn, so the first write has to create the folders as well as the
    // file.
    os::Registry registry(root / "cfg/zarn/registry.cfg");
    // Holds the characters that would break a quoted, line-based format if written raw: quotes, a
    // newline, a backslash, a tab and a control byte. The space after \x01 is needed, since the
    // "e" of "end" is a hex digit and would otherwise join the escape.
    const std::string tricky = "line \"one\"\nback\\slash\ttab\x01 end";
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "Name", tricky), OsError::Ok);
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "Count", "42"), OsError::Ok);
    // The largest 32-bit value; a reader that went through a signed 32-bit number would not give
    // it back.
    ASSERT_EQ(registry.WriteDword(RegistryHive::CurrentUser, kUserKey, "Flags", 4294967295u), OsError::Ok);
    // An empty name is a valid value name of its own, not an error, and is read back the same way
    // below.
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "", "default"), OsError::Ok);

    std::string text;
    uint32_t number = 0;
    // Keys and names are found whatever their case and trailing separators.
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, "software\\corvane games\\mygame", "NAME", text), OsError::Ok);
    EXPECT_EQ(text, tricky);
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "Count", text), OsError::Ok);
    EXPECT_EQ(text, "42");
    EXPECT_EQ(registry.ReadDword(RegistryHive::CurrentUser, kUserKey, "flags", number), OsError::Ok);
    EXPECT_EQ(number, 4294967295u);
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "", text), OsError::Ok);
    EXPECT_EQ(text, "default");

    // Rewriting replaces, and the other hive is another place.
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "count", "43"), OsError::Ok);
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "Count", text), OsError::Ok);
    EXPECT_EQ(text, "43");
    // Everything above was written under CurrentUser, so the same path under LocalMachine must
    // still be unknown.
    EXPECT_EQ(registry.OpenKey(RegistryHive::LocalMachine, kUserKey), OsError::NotFound);
}

// Callers can preset a default and ignore a failed read: text and number start with marker values
// that must survive each kind of failure.
TEST(Registry, MissingPlacesAndOtherTypesLeaveTheOutputAlone)
{
    TempFolder root;
    os::Registry registry(root / "registry.cfg");
    std::string text = "unchanged";
    uint32_t number = 7;
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "Name", text), OsError::NotFound);
    EXPECT_EQ(registry.OpenKey(RegistryHive::CurrentUser, kUserKey), OsError::NotFound);
    // Makes the key exist, so that the NotFound for "Missing" below is about the value and not the
    // key, and gives "Number" a type that a string read must reject.
    ASSERT_EQ(registry.WriteDword(RegistryHive::CurrentUser, kUserKey, "Number", 5), OsError::Ok);
    struct Case {
        const char* key;
        const char* name;
        OsError expected;
    } cases[] = {
        {"Software\\Corvane Games\\Other\\", "Name", OsError::NotFound},
        {kUserKey, "Missing", OsError::NotFound},
        {kUserKey, "Number", OsError::WrongType},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, c.key, c.name, text), c.expected) << c.name;
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(registry.ReadDword(RegistryHive::CurrentUser, kUserKey, "Missing", number), OsError::NotFound);
    EXPECT_EQ(number, 7u);
    // A key may be neither empty nor contain a line break; the break would split the key's
    // bracketed header over two lines of the file.
    EXPECT_EQ(registry.WriteString(RegistryHive::CurrentUser, "", "x", "y"), OsError::BadName);
    EXPECT_EQ(registry.WriteString(RegistryHive::CurrentUser, "Bad\nKey", "x", "y"), OsError::BadName);
}

// Starts from a handwritten file so that forms the write calls do not produce here, a numbered hex
// type and malformed byte lists, are present when WriteBinary rewrites it.
TEST(Registry, BinaryAndOtherTypedValuesReadBackAndSurviveRewrites)
{
    TempFolder root;
    // "Bad" has a g where a hex digit belongs, and "Cut" ends in a comma with no byte after it.
    // "Empty" is well formed: a binary value of no bytes.
    std::string file = root.Write("registry.cfg",
                                  "[HKEY_CURRENT_USER\\Software\\Corvane Games\\MyGame]\n"
                                  "\"Path\" = hex(2):25,00,41,00\n"
                                  "\"Empty\" = hex:\n"
                                  "\"Bad\" = hex:0g,00\n"
                                  "\"Cut\" = hex:00,\n");
    os::Registry registry(file);
    // The length is given because the data begins with zero bytes; built from the literal alone,
    // the string would be empty.
    const std::string bytes("\x00\x00\x80\x3f\xff", 5);
    ASSERT_EQ(registry.WriteBinary(RegistryHive::CurrentUser, kUserKey, "Scale", bytes), OsError::Ok);
    os::RegistryValue value;
    ASSERT_EQ(registry.ReadValue(RegistryHive::CurrentUser, kUserKey, "scale", value), OsError::Ok);
    EXPECT_EQ(value.type, os::RegistryType::Binary);
    EXPECT_EQ(value.text, bytes);
    ASSERT_EQ(registry.ReadValue(RegistryHive::CurrentUser, kUserKey, "Path", value), OsError::Ok);
    EXPECT_EQ(value.type, os::RegistryType::Other);
    // For a type without a name of its own, number carries the type from the brackets, here the 2
    // of hex(2), and text the raw bytes: 25,00,41,00 is "%", zero, "A", zero.
    EXPECT_EQ(value.number, 2u);
    EXPECT_EQ(value.text, std::string("%\0A\0", 4));
    ASSERT_EQ(registry.ReadValue(RegistryHive::CurrentUser, kUserKey, "Empty", value), OsError::Ok);
    EXPECT_EQ(value.type, os::RegistryType::Binary);
    EXPECT_EQ(value.text, "");
    // Damaged byte lists are no values, and a text read of a binary one is the wrong type.
    for (const char* name : {"Bad", "Cut"})
        EXPECT_EQ(registry.ReadValue(RegistryHive::CurrentUser, kUserKey, name, value), OsError::NotFound) << name;
    std::string text;
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "Scale", text), OsError::WrongType);
    // The file as WriteBinary left it. Even "Bad", which reads as NotFound, must still be there
    // letter for letter, so a rewrite may not drop what it cannot parse.
    const std::string after = ReadAll(file);
    for (const char* kept : {"\"Path\" = hex(2):25,00,41,00", "\"Scale\" = hex:00,00,80,3f,ff", "\"Bad\" = hex:0g,00"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
}

// A header with no lines below it still makes a key. Its values are not borrowed from a neighbour:
// "Language" stands only under game.exe, so asking zarn for it gives NotFound.
TEST(Registry, AKeyWithoutValuesExistsAndReadsNeedNoWriteAccess)
{
    TempFolder root;
    std::string file = root.Write("conf/registry.cfg",
                                  "[HKEY_LOCAL_MACHINE\\Software\\Corvane Games\\zarn]\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Corvane Games\\game.exe]\n"
                                  "\"Language\" = \"german\"\n");
    // With the file and its folder both read-only, a read that tried to create a lock file or open
    // the settings for writing would fail. A process with root's rights is not held back by these
    // modes.
    chmod(file.c_str(), 0444);
    chmod((root / "conf").c_str(), 0555);
    os::Registry registry(file);
    std::string text;
    EXPECT_EQ(registry.OpenKey(RegistryHive::LocalMachine, "Software\\Corvane Games\\zarn"), OsError::Ok);
    EXPECT_EQ(registry.ReadString(RegistryHive::LocalMachine, "Software\\Corvane Games\\zarn", "Language", text),
              OsError::NotFound);
    EXPECT_EQ(registry.ReadString(RegistryHive::LocalMachine, "SOFTWARE\\Corvane Games\\GAME.EXE", "language", text),
              OsError::Ok);
    EXPECT_EQ(text, "german");
    // Deleting a file needs write permission on its folder, so the mode is put back before root
    // goes out of scope.
    chmod((root / "conf").c_str(), 0755);
}

TEST(Registry, RewritingKeepsLinesItCannotReadAndLeavesNoTemporaries)
{
    TempFolder root;
    // The unclosed quote and the garbage line stand before "Good", so the reader must recover at
    // the next line rather than give up on the rest of the key.
    const std::string damaged = "# kept comment\n"
                                "[HKEY_CURRENT_USER\\Software\\Corvane Games\\MyGame]\n"
                                "\"Broken\" = \"no end\n"
                                "garbage line\n"
                                "\"Good\" = dword:12\n";
    std::string file = root.Write("registry.cfg", damaged);
    os::Registry registry(file);
    uint32_t number = 0;
    EXPECT_EQ(registry.ReadDword(RegistryHive::CurrentUser, kUserKey, "Good", number), OsError::Ok);
    // The digits after dword: are decimal in this format; read as hex, 12 would come back as 18.
    EXPECT_EQ(number, 12u);
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "Added", "x"), OsError::Ok);
    // Adds a key the file does not have yet, so the rewrite has to append a new section as well as
    // change an existing one.
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, "Software\\Corvane Games\\Other", "New", "y"), OsError::Ok);
    std::string after = ReadAll(file);
    for (const char* kept : {"# kept comment", "\"Broken\" = \"no end", "garbage line", "\"Good\" = dword:12"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
    std::string text;
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, "Software\\Corvane Games\\Other", "New", text), OsError::Ok);
    // Only the file and its lock remain.
    size_t entries = 0;
    // Counts registry.cfg and registry.cfg.lock; a leftover temporary from either write would make
    // it three.
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(root.Path()))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

// What sits at the file's name or at its lock's that the layer cannot use. A file that cannot be
// read as settings is kept whole under a ".damaged" name and a fresh one begun; anything at the
// lock's name that is no lock file is set aside the same way, as is anything but a plain file at the
// file's name (a link moved as it is, never followed), under a numbered name when the set-aside name
// holds a folder; a lock another program holds is not waited on. Each is reported naming the file.
namespace {

// A listening socket's name, as another program leaves one.
void MakeSocket(const std::string& path)
{
    // bind creates the name in the file system and closing the descriptor does not remove it, so a
    // dead socket stays behind at path. The path has to fit sun_path, or snprintf would cut it and
    // the socket would appear under another name.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
}

}  // namespace

// Each case gets a fresh folder, puts its obstacle in place, and then makes one write that must
// succeed in spite of it. The checks that follow are that the report has the right words and
// paths, that the obstacle sits under the expected name, and that the new file works normally.
TEST(Registry, WhatCannotBeUsedAtTheFileOrItsLockIsSetAsideOrRefusedWithAReport)
{
    // One byte over the limit: 1048576 + 1 = 1048577.
    const std::string oversized((1 << 20) + 1, '#');
    // In UTF-8 the byte 0xE9 opens a three-byte character, but a quote follows it here, so the
    // text is invalid.
    const std::string latin1 = "[HKEY_CURRENT_USER\\Software\\Corvane Games\\MyGame]\n\"P\" = \"\xE9\"\n";
    const struct {
        const char* what;
        // Runs after the folder exists and before the registry is constructed. std::function gives
        // lambdas with different captures one common type for the table.
        std::function<void(TempFolder&, const std::string& file)> place;
        OsError written;
        const char* report;
        const char* setAside;  // the name below the folder that holds what was there, if any
    } cases[] = {
        {"an oversized file", [&](TempFolder& root, const std::string&) { root.Write("registry.cfg", oversized); },
         OsError::Ok, "could not be read as settings (too large or not text); it was set aside as", "registry.cfg.damaged"},
        {"a file that is no UTF-8 text", [&](TempFolder& root, const std::string&) { root.Write("registry.cfg", latin1); },
         OsError::Ok, "could not be read as settings (too large or not text)", "registry.cfg.damaged"},
        {"a folder at the file's name", [](TempFolder& root, const std::string&) { root.MakeFolder("registry.cfg/inside"); },
         OsError::Ok, "could not be read as settings (not a plain file)", "registry.cfg.damaged"},
        {"a pipe at the file's name", [](TempFolder&, const std::string& file) { mkfifo(file.c_str(), 0600); },
         OsError::Ok, "could not be read as settings (not a plain file)", "registry.cfg.damaged"},
        {"a link at the file's name", [](TempFolder& root, const std::string& file) {
             // The target exists and belongs to someone else. Following the link would read or
             // overwrite it, which the check on elsewhere.cfg at the end of the loop would show.
             symlink((root / "elsewhere.cfg").c_str(), file.c_str()); },
         OsError::Ok, "could not be read as settings (not a plain file)", "registry.cfg.damaged"},
        {"a link to a device at the file's name", [](TempFolder&, const std::string& file) {
             // /dev/zero never ends, so a reader that followed this link would not reach an end of
             // file.
             symlink("/dev/zero", file.c_str()); },
         OsError::Ok, "could not be read as settings (not a plain file)", "registry.cfg.damaged"},
        {"a socket at the file's name", [](TempFolder&, const std::string& file) { MakeSocket(file); },
         OsError::Ok, "could not be read as settings (not a plain file)", "registry.cfg.damaged"},
        {"a damaged file beside a folder at the set-aside name", [&](TempFolder& root, const std::string&) {
             root.Write("registry.cfg", latin1);
             // A plain file cannot be renamed over a folder, so the first set-aside name is
             // unusable and the numbered one has to be taken.
             root.MakeFolder("registry.cfg.damaged/x"); },
         OsError::Ok, "set aside as", "registry.cfg.2.damaged"},
        {"a folder at the lock's name beside a file at its set-aside name", [](TempFolder& root, const std::string&) {
             // The reverse clash: a folder cannot be renamed over a plain file, and the earlier
             // set-aside file should not be lost, so the lock's obstacle goes to the numbered
             // name.
             root.MakeFolder("registry.cfg.lock/x");
             root.Write("registry.cfg.lock.damaged", "an earlier one"); },
         OsError::Ok, "was no lock file", "registry.cfg.lock.2.damaged"},
        {"a folder at the lock's name and at its set-aside name", [](TempFolder& root, const std::string&) {
             // Both folders have something in them, and a rename onto a folder that is not empty
             // fails, which again leads to the numbered name.
             root.MakeFolder("registry.cfg.lock/x");
             root.MakeFolder("registry.cfg.lock.damaged/x"); },
         OsError::Ok, "was no lock file", "registry.cfg.lock.2.damaged"},
        {"a folder at the lock's name", [](TempFolder& root, const std::string&) { root.MakeFolder("registry.cfg.lock/x"); },
         OsError::Ok, "was no lock file", "registry.cfg.lock.damaged"},
        {"a link at the lock's name", [](TempFolder& root, const std::string& file) {
             symlink((root / "elsewhere.cfg").c_str(), (file + ".lock").c_str()); },
         OsError::Ok, "was no lock file", "registry.cfg.lock.damaged"},
        {"a pipe at the lock's name", [](TempFolder&, const std::string& file) { mkfifo((file + ".lock").c_str(), 0600); },
         OsError::Ok, "was no lock file", "registry.cfg.lock.damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        root.Write("elsewhere.cfg", "another program's file");
        const std::string file = root / "registry.cfg";
        c.place(root, file);
        // Held, as the engine holds the folders its registries live in.
        ASSERT_EQ(os::HoldFolder(root.Path()), OsError::Ok);
        // Remembers which object stood at the file's name before the write. lstat looks at a link
        // itself, not its target, so links can be compared too. hadAside is true only when that
        // object is the one to be moved; names starting with "registry.cfg.lock" are left out
        // because there the lock's obstacle moves instead.
        struct stat before {};
        const bool hadAside = c.setAside != nullptr && lstat(file.c_str(), &before) == 0 &&
                              std::string(c.setAside).starts_with("registry.cfg.") &&
                              !std::string(c.setAside).starts_with("registry.cfg.lock");
        os::Registry registry(file);
        EXPECT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "x", "1"), c.written);
        EXPECT_NE(registry.GetProblem().find(c.report), std::string::npos) << registry.GetProblem();
        // Holds for lock trouble as well, since the lock's path begins with the file's path.
        EXPECT_NE(registry.GetProblem().find(file), std::string::npos) << registry.GetProblem();
        if (c.setAside != nullptr)
            EXPECT_NE(registry.GetProblem().find(root / c.setAside), std::string::npos) << registry.GetProblem();
        if (c.setAside != nullptr) {
            struct stat aside {};
            ASSERT_EQ(lstat((root / c.setAside).c_str(), &aside), 0);
            // A rename keeps the inode number and a copy would get a new one, so equality shows
            // that the object was moved and not rebuilt.
            if (hadAside)
                EXPECT_EQ(aside.st_ino, before.st_ino);  // the same file, whole
            std::string text;
            EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "x", text), OsError::Ok);
            EXPECT_EQ(text, "1");
            // A second write meets nothing to report.
            EXPECT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "y", "2"), OsError::Ok);
            // The report belongs to the latest call: a write that meets no trouble must clear what
            // the first one said.
            EXPECT_EQ(registry.GetProblem(), "");
        }
        std::ifstream elsewhere(root / "elsewhere.cfg");
        // Read back in every case, not just the link ones, to show that this neighbour was never
        // touched.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(elsewhere), {}), "another program's file");
        // Gives back the hold taken above before root goes away, so that each pass starts with its
        // own folder held.
        os::ReleaseFolder(root.Path());
    }
}

// A lock another program holds is tried briefly and the write refused, said naming the lock; the
// lock given back, the next write lands.
TEST(Registry, ALockAnotherProgramHoldsRefusesTheWriteWithoutWaitingForIt)
{
    TempFolder root;
    const std::string file = root / "registry.cfg";
    os::Registry registry(file);
    // This write also creates the lock file, which the open below relies on because it does not
    // pass O_CREAT.
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "x", "1"), OsError::Ok);
    // flock ties a lock to the open file, not to the process, so a second open in this same
    // process competes with the registry just as another program would. Read-only access is enough
    // for an exclusive flock.
    const int rival = open((file + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(rival, 0);
    ASSERT_EQ(flock(rival, LOCK_EX), 0);
    EXPECT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "x", "2"), OsError::Locked);
    EXPECT_EQ(registry.GetProblem(), "\"" + file + ".lock\" is locked by another program");
    // Closing the only descriptor of that open file releases its lock.
    close(rival);
    EXPECT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "x", "3"), OsError::Ok);
    std::string text;
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "x", text), OsError::Ok);
    EXPECT_EQ(text, "3");
}

// The file in every form an installer or the system's registry editor leaves it; one that is no
// UTF-8 text is refused (a write sets it aside whole, above).
TEST(Registry, TheFileIsReadInEveryFormATextIsSavedIn)
{
    using namespace std::string_literals;
    // The doubled backslash is part of the file's text and reads back as a single one; C3 A9 is
    // the UTF-8 form of the letter that is E9 in Latin-1 and U+00E9 in Unicode.
    const std::string utf8 = "[HKEY_CURRENT_USER\\Software\\Corvane Games\\MyGame]\n\"Path\" = \"C:\\\\Caf\xC3\xA9\"\n";
    std::string le = "\xFF\xFE";
    // Widens each character to two bytes, low byte first, which is right only for characters below
    // U+0100; E9 becomes E9 00. The s suffix matters: looping over the bare literal would also
    // visit its closing zero.
    for (char c : "[HKEY_CURRENT_USER\\Software\\Corvane Games\\MyGame]\r\n\"Path\" = \"C:\\\\Caf\xE9\"\r\n"s)  // the registry editor's form
        le += std::string{c, '\0'};
    // The braces above make a string of two characters. This form goes the other way and keeps the
    // bytes but has no newline at all, so a reader that splits only at "\n" would see a single
    // line.
    std::string mac = utf8;
    std::replace(mac.begin(), mac.end(), '\n', '\r');
    const struct {
        const char* form;
        std::string bytes;
    } forms[] = {{"UTF-8", utf8}, {"with a byte-order mark", "\xEF\xBB\xBF" + utf8}, {"UTF-16 little-endian", le},
                 {"CR line ends", mac}};
    TempFolder root;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        // Each pass overwrites the same file and opens it with a new registry, and all forms must
        // give the same UTF-8 value.
        os::Registry registry(root.Write("registry.cfg", f.bytes));
        std::string text;
        EXPECT_EQ(registry.OpenKey(RegistryHive::CurrentUser, kUserKey), OsError::Ok);
        EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "Path", text), OsError::Ok);
        EXPECT_EQ(text, "C:\\Caf\xC3\xA9");
    }
    const std::string latin1 = root.Write("latin1.cfg", "[HKEY_CURRENT_USER\\Software\\Corvane Games\\MyGame]\n\"P\" = \"\xE9\"\n");
    os::Registry registry(latin1);
    std::string text;
    // A read reports BadData rather than NotFound, so a caller can tell an unreadable file from a
    // missing value.
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "P", text), OsError::BadData);
}

// Every file that cannot be read says which it is and why, for a read and for a write alike (the
// write keeping it whole under another name); a missing file is no problem.
TEST(Registry, AFileItCannotReadIsNamedWithWhy)
{
    using namespace std::string_literals;
    const std::string head = "[HKEY_CURRENT_USER\\Software\\Corvane Games\\MyGame]\n";
    // The s suffix keeps the zero bytes inside the literals. The UTF-32 mark begins with the
    // UTF-16 one, so it has to be recognised first. The unpaired case is split in two literals
    // because "a" would otherwise extend the \xFE escape; its second unit, bytes 00 D8, is 0xD800
    // at column 2.
    const struct {
        const char* kind;
        std::string bytes;  // empty: a folder at the file's name
        const char* why;
    } cases[] = {
        {"Latin-1", head + "\"P\" = \"caf\xE9\"\n", "line 2, column 11: the byte 0xE9 is not UTF-8"},
        {"UTF-16 without its mark", "[\0H\0"s, "line 1, column 2: a zero byte"},
        {"UTF-32", "\xFF\xFE\0\0[\0\0\0"s, "is UTF-32; save the text as UTF-8"},
        {"unpaired UTF-16", "\xFF\xFE" "a\0\x00\xD8"s, "line 1, column 2: the UTF-16 character 0xD800 does not pair up"},
        {"oversized", std::string((1 << 20) + 1, '#'), "holds 1048577 bytes, more than the 1048576"},
        {"a folder", "", "cannot be"},
    };
    TempFolder root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string file = root / (std::string(c.kind) + ".cfg");
        if (c.bytes.empty())
            root.MakeFolder(std::string(c.kind) + ".cfg");
        else
            root.Write(std::string(c.kind) + ".cfg", c.bytes);
        os::Registry registry(file);
        std::string text;
        EXPECT_NE(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "P", text), OsError::Ok);
        // rfind with position 0 can match only at the start, so this asks that the report begin
        // with the quoted path and a space.
        EXPECT_EQ(registry.GetProblem().rfind("\"" + file + "\" ", 0), 0u) << registry.GetProblem();
        EXPECT_NE(registry.GetProblem().find(c.why), std::string::npos) << registry.GetProblem();
        EXPECT_NE(registry.OpenKey(RegistryHive::CurrentUser, kUserKey), OsError::Ok);
        EXPECT_NE(registry.GetProblem().find(c.why), std::string::npos) << registry.GetProblem();
        // A write sets the file aside whole, says so, and begins a fresh one.
        EXPECT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "P", "x"), OsError::Ok);
        EXPECT_NE(registry.GetProblem().find(c.why), std::string::npos) << registry.GetProblem();
        EXPECT_NE(registry.GetProblem().find("it was set aside as \"" + file + ".damaged\""), std::string::npos)
            << registry.GetProblem();
        // The folder case has no bytes to compare. For the others an equal size shows that nothing
        // was cut off, even from the oversized file.
        if (!c.bytes.empty()) {
            EXPECT_EQ(std::filesystem::file_size(file + ".damaged"), c.bytes.size());
        }
        EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "P", text), OsError::Ok);
        EXPECT_EQ(text, "x");
    }
    // A missing file, key or value is an answer, not a problem; a good read clears the last one.
    os::Registry registry(root / "missing.cfg");
    std::string text;
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "P", text), OsError::NotFound);
    EXPECT_EQ(registry.GetProblem(), "");
    const std::string file = root.Write("changing.cfg", head + "\"P\" = \"caf\xE9\"\n");
    // The same object is used before and after the file changes on disk, so a read must look at
    // the file again instead of answering from what it found earlier.
    os::Registry changing(file);
    EXPECT_EQ(changing.ReadString(RegistryHive::CurrentUser, kUserKey, "P", text), OsError::BadData);
    root.Write("changing.cfg", head + "\"P\" = \"caf\xC3\xA9\"\n");
    EXPECT_EQ(changing.ReadString(RegistryHive::CurrentUser, kUserKey, "P", text), OsError::Ok);
    EXPECT_EQ(changing.GetProblem(), "");
}

// A script may store any bytes: they are written so that the file stays a text its reader takes,
// and a key that is no UTF-8 is refused.
TEST(Registry, BytesThatAreNotUtf8ReadBackAndKeepTheFileAText)
{
    TempFolder root;
    os::Registry registry(root / "registry.cfg");
    // Mixes a lone E9, a valid two-byte character and FF, which never occurs in UTF-8, so the
    // writer has to keep raw bytes apart from real characters to return all of them unchanged.
    const std::string bytes = "caf\xE9 \xC3\xA9 \xFF";
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "Caf\xE9", bytes), OsError::Ok);
    std::string text;
    // The name holds a raw byte too; only its ASCII letter differs in case from the one written,
    // and it must still match.
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "caf\xE9", text), OsError::Ok);
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(registry.WriteString(RegistryHive::CurrentUser, "Software\\Caf\xE9", "x", "1"), OsError::BadName);
    // The refused key must not have harmed the file: the earlier value is still found.
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "caf\xE9", text), OsError::Ok);
}

// ForUser takes its place from XDG_CONFIG_HOME, so the variable is set before the call. The zarn
// folder appears with the first write, not when the registry is made or read.
TEST(Registry, TheUsersFileLivesUnderTheXdgConfigFolder)
{
    TempFolder config;
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", config.Path());
    os::Registry registry = os::Registry::ForUser();
    EXPECT_EQ(registry.GetFile(), config / "zarn/registry.cfg");
    std::string text;
    EXPECT_EQ(registry.ReadString(RegistryHive::CurrentUser, kUserKey, "x", text), OsError::NotFound);
    EXPECT_FALSE(std::filesystem::exists(config / "zarn"));  // reading makes nothing
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, kUserKey, "x", "1"), OsError::Ok);
    EXPECT_TRUE(std::filesystem::exists(config / "zarn/registry.cfg"));
}

// Parent and child each add 20 values to one file. A write has to read, change and replace the
// file under the lock; otherwise one process would put back an old copy and erase what the other
// had just added.
TEST(Registry, TwoProcessesWritingAtOnceLoseNoValue)
{
    TempFolder root;
    // Made before the fork, so each process has its own copy of the object and they meet only
    // through the files on disk.
    os::Registry registry(root / "registry.cfg");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    bool allWritten = true;
    for (int i = 0; i < 20; ++i) {
        // A writer a busy machine holds back past the lock's wait is refused (Locked, said to the
        // caller) and writes again; what is checked is that no written value is lost.
        OsError written = OsError::Locked;
        // Only Locked is tried again, at most 100 times; success or any other error ends the loop,
        // and the line after it counts anything but Ok as a failure.
        for (int attempt = 0; attempt < 100 && written == OsError::Locked; ++attempt)
            written = registry.WriteDword(RegistryHive::CurrentUser, kUserKey, who + std::to_string(i), uint32_t(i));
        allWritten &= written == OsError::Ok;
    }
    // _exit runs no destructors or exit handlers, so the child neither cleans up the folder the
    // parent still uses nor carries on with the test run. Its result travels in the exit code.
    if (child == 0)
        _exit(allWritten ? 0 : 1);
    int status = 0;
    // Reading starts only once the child has ended, so all its writes are done by then.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(allWritten);
    for (const char* name : {"child", "parent"}) {
        for (int i = 0; i < 20; ++i) {
            // 99 lies outside the 0 to 19 that were written, so a read that left the output alone
            // could not pass as a match.
            uint32_t number = 99;
            EXPECT_EQ(registry.ReadDword(RegistryHive::CurrentUser, kUserKey, name + std::to_string(i), number), OsError::Ok);
            EXPECT_EQ(number, uint32_t(i));
        }
    }
}
