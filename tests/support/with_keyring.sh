#!/usr/bin/env bash
# Runs a command against a real password store: a private D-Bus session bus (dbus-run-session)
# with GNOME Keyring's Secret Service, its login keyring made and unlocked for the run, in a
# fresh home that is removed afterwards. The daemon's process id is in QUORVEL_TEST_KEYRING_PID
# (a test stops it with SIGSTOP to get a store that does not answer). Both the daemon and the
# bus end with the command.
#
#   tests/support/with_keyring.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${QUORVEL_KEYRING_SESSION:-}" ]; then
  for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "with_keyring: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -m 700 "$home/run"
  status=0
  QUORVEL_KEYRING_SESSION=1 HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run \
    dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

# Inside the private bus.
printf '%s' "quorvel-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
daemon=$!
stop_daemon() {
  kill -CONT "$daemon" 2>/dev/null || true
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
}
trap stop_daemon EXIT

owned=0
for _ in $(seq 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    owned=1
    break
  fi
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.05
done
[ "$owned" = 1 ] || { echo "with_keyring: gnome-keyring-daemon did not take the Secret Service name" >&2; exit 1; }

export QUORVEL_TEST_KEYRING_PID=$daemon
status=0
"$@" || status=$?
exit "$status"
