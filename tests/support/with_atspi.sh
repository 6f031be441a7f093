#!/usr/bin/env bash
# Runs a command as on a desktop that a screen reader watches, apart from any real one: an X
# server of its own (Xvfb), a private session bus, and on it the accessibility bus with its
# registry (at-spi2-core). Qt's accessibility bridge needs a real platform (xcb): the offscreen
# one has none.
set -euo pipefail

[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "with_atspi.sh: at-spi2-core missing (run scripts/setup)" >&2; exit 1; }

if [ -z "${QUORVEL_ATSPI_INNER:-}" ]; then
  export QUORVEL_ATSPI_INNER=1
  exec xvfb-run -a -s '-screen 0 1280x800x24' dbus-run-session -- "$0" "$@"
fi

# The session bus starts the accessibility bus (and on it the registry) when first asked for
# its address; asked now, it is there before the program looks.
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done

export QT_QPA_PLATFORM=xcb
# Under AddressSanitizer: libxkbcommon-x11, which reads the X keymap for the xcb platform,
# strndup()s names that end exactly at their buffer's end; the strict string check takes that
# for an over-read in the system library. Every other check stays on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QUORVEL_ATSPI_SESSION=1
exec "$@"
