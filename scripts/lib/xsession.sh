# Shell helpers for driving the client in a real X window on a private Xvfb display, shared by
# scripts/install-test and tests/app/where_things_are_kept.sh. Source it; it needs Xvfb and
# xdotool. Every helper fails (non-zero) instead of waiting forever.

# Starts Xvfb on a free display, with any further arguments given to Xvfb; sets XVFB_PID and
# DISPLAY.
xsession_start() {
  local fifo dir
  dir=$(mktemp -d)
  fifo=$dir/displayfd
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp "$@" 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local number
  if ! read -r -t 20 number <"$fifo"; then
    rm -rf "$dir"
    echo "xsession: Xvfb did not start" >&2
    return 1
  fi
  rm -rf "$dir"
  export DISPLAY=:$number
}

xsession_stop() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

# Prints the id of a visible window whose title is exactly $1, waiting up to $2 seconds
# (default 60).
xsession_wait_window() {
  local title=$1 limit=${2:-60} id
  local deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  echo "xsession: no window titled '$title' within ${limit}s" >&2
  return 1
}

# Waits up to $2 seconds (default 30) until no visible window is titled $1.
xsession_wait_gone() {
  local title=$1 limit=${2:-30}
  local deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -n "$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true)" ] || return 0
    sleep 0.2
  done
  echo "xsession: the window titled '$title' is still there after ${limit}s" >&2
  return 1
}

# Logs in through the login window $1 as a person would: the user name box, Tab, the password
# box, Enter. $2 user name, $3 password (ASCII).
xsession_log_in() {
  local window=$1 user=$2 password=$3
  xdotool windowfocus --sync "$window"
  # The user name box has the focus when the window opens; clear whatever it holds.
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "$user"
  xdotool key Tab ctrl+a BackSpace
  xdotool type --delay 20 "$password"
  xdotool key Return
}
