#!/bin/sh
# Runs a command in a private home with a keyring daemon (unlocked, or locked with
# ZELKOR_KEYRING_LOCKED=1) on the current
# (private, dbus-run-session) session bus.
set -eu
scratch=$(mktemp -d)
trap 'kill "${GNOME_KEYRING_PID:-}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'test-keyring' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID
# The daemon claims its bus name after the command above has returned; a call before then
# would have the bus start a second, empty keyring in its place.
tries=0
until dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q true; do
  tries=$((tries + 1))
  # Only a hang reaches the bound (bench/lib-proc-cost.sh's bench_hang_seconds).
  [ "$tries" -le $((20 * ${ZELKOR_HANG_SECONDS:-600})) ] || { echo "the keyring daemon never came on the bus" >&2; exit 1; }
  sleep 0.05
done
if [ "${ZELKOR_KEYRING_LOCKED:-}" = 1 ]; then
  # The login keyring exists and is locked again, as after a login that did not unlock it;
  # with no prompter to ask for its password, it stays so.
  dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
fi
"$@"
