# Sourced by the tests that run zarn: a private folder for the run ($root, which the caller
# removes) holding the user's folders, so that no run reads or writes the real ones.
root=$(mktemp -d)
mkdir -p "$root/docs" "$root/config" "$root/data" "$root/run"
chmod 700 "$root/run"
export XDG_DOCUMENTS_DIR="$root/docs" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run" \
    XDG_STATE_HOME="$root/state"
