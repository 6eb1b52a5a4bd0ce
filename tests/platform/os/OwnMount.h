#pragma once
// A small file system of a test's own, mounted at a fresh folder: a tmpfs of a given size, or an
// ext2 whose inodes of 128 bytes keep no birth times, made in a file and mounted through a loop
// device. Mounting wants a mount namespace of the test program's own, so that nothing stays
// mounted however the program ends: ctest runs these tests through with_own_mounts.sh, which
// gives one and says so in ZARN_OWN_MOUNTS. Elsewhere, or where the system will not mount, the
// mount says why not and the test skips.
#include "TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>

class OwnMount {
public:
    enum class Kind { Tmpfs, Ext2WithoutBirthTimes };

    OwnMount(Kind kind, uint64_t bytes)
    {
        if (std::getenv("ZARN_OWN_MOUNTS") == nullptr) {
            mWhyNot = "mounts a file system of its own: run by ctest through with_own_mounts.sh";
            return;
        }
        mPath = mFolders.MakeFolder("mounted");
        if (kind == Kind::Tmpfs) {
            const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
            if (mount("tmpfs", mPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
                mWhyNot = "cannot mount a tmpfs here";
        } else {
            const std::string image = mFolders / "ext2.img";
            const std::string make = "truncate -s " + std::to_string(bytes) + " '" + image +
                                     "' && mkfs.ext2 -q -F -I 128 -b 1024 -m 0 '" + image + "' >/dev/null 2>&1";
            const std::string attach = "mount -o loop '" + image + "' '" + mPath + "' >/dev/null 2>&1";
            if (std::system(make.c_str()) != 0)
                mWhyNot = "cannot make an ext2 file system (mkfs.ext2 from e2fsprogs)";
            else if (std::system(attach.c_str()) != 0)
                mWhyNot = "cannot mount a file system through a loop device here";
        }
        mMounted = mWhyNot.empty();
    }
    ~OwnMount()
    {
        if (mMounted)
            umount2(mPath.c_str(), MNT_DETACH);
    }
    OwnMount(const OwnMount&) = delete;
    OwnMount& operator=(const OwnMount&) = delete;

    const std::string& WhyNot() const { return mWhyNot; }
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& relative) const { return mPath + "/" + relative; }
    // Bytes an unprivileged writer may still put there.
    uint64_t Free() const
    {
        struct statvfs st {};
        return statvfs(mPath.c_str(), &st) == 0 ? uint64_t(st.f_bavail) * st.f_frsize : 0;
    }

private:
    TempFolder mFolders;
    std::string mPath;
    std::string mWhyNot;
    bool mMounted = false;
};

#define SKIP_UNLESS_MOUNTED(mount)                   \
    if (!(mount).WhyNot().empty())                   \
        GTEST_SKIP() << (mount).WhyNot()
