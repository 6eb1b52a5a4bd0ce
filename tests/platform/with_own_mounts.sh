#!/bin/sh
# Runs a test program in a mount namespace of its own, where its tests may mount small file systems
# (a tmpfs, a loop-mounted ext2) that go with the program however it ends. Exits 77 (skipped) when
# the system gives no such namespace.
unshare --mount --propagation private true 2>/dev/null ||
  { echo "with_own_mounts.sh: no mount namespace of our own can be had here (unshare --mount)"; exit 77; }
ZARN_OWN_MOUNTS=1 exec unshare --mount --propagation private "$@"
