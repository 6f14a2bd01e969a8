# The X servers the tests run on. Sourced, not run. Each start function
# exports the display it started and records the processes to stop; the
# caller traps EXIT with stop_displays so they end on failure too.

VANTREL_DISPLAY_PIDS=()
VANTREL_DISPLAY_DIRS=()

stop_displays() {
  # A killed server's wait status is non-zero; under set -e in the caller's
  # EXIT trap that would turn a passing run into a failure.
  for pid in "${VANTREL_DISPLAY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${VANTREL_DISPLAY_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  VANTREL_DISPLAY_PIDS=()
  [ ${#VANTREL_DISPLAY_DIRS[@]} -eq 0 ] || rm -rf "${VANTREL_DISPLAY_DIRS[@]}"
  VANTREL_DISPLAY_DIRS=()
}

# Waits for a server started with -displayfd to name its display, on fd 3 of
# the given fifo; prints the display number.
read_display_number() {
  local fifo=$1 number
  if ! read -r -t 60 number <"$fifo"; then
    echo "display fixture: the X server did not start" >&2
    return 1
  fi
  echo "$number"
}

# Returns once a window manager runs on display $1: openbox drops map
# requests that arrive while it starts, so tests must not begin before it
# has announced itself on the root window. A minute only bounds a failed
# start: a busy machine may take several seconds.
wait_for_window_manager() {
  local display=$1 deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  echo "display fixture: the window manager did not start on $display" >&2
  return 1
}

# Xvfb with the extensions the application uses, and openbox as window
# manager. Sets VANTREL_XVFB_DISPLAY.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/vantrel-xvfb-XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension RANDR +extension COMPOSITE \
    +extension MIT-SHM +extension XTEST +extension XFIXES +extension X-Resource 3>"$fifo" >/dev/null 2>&1 &
  VANTREL_DISPLAY_PIDS+=($!)
  local number
  number=$(read_display_number "$fifo") || { rm -f "$fifo"; return 1; }
  rm -f "$fifo"
  VANTREL_XVFB_DISPLAY=":$number"
  DISPLAY=$VANTREL_XVFB_DISPLAY openbox --sm-disable >/dev/null 2>&1 &
  VANTREL_DISPLAY_PIDS+=($!)
  wait_for_window_manager "$VANTREL_XVFB_DISPLAY" || return 1
  export VANTREL_XVFB_DISPLAY
}

# Xorg with the dummy driver and two outputs side by side (1280x800 at 0,0 and
# 1024x768 at 1280,0), for the tests that need several displays. Sets
# VANTREL_MULTIHEAD_DISPLAY.
start_multihead() {
  local fifo config_dir
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/vantrel-xorg-XXXXXX")
  config_dir=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-xorg-conf-XXXXXX")
  VANTREL_DISPLAY_DIRS+=("$config_dir")
  cp "$VANTREL_ROOT/tests/fixture/xorg-dummy.conf" "$config_dir/"
  mkfifo "$fifo"
  Xorg -displayfd 3 -noreset -nolisten tcp -configdir "$config_dir" -config xorg-dummy.conf \
    -logfile "$config_dir/Xorg.log" 3>"$fifo" >/dev/null 2>&1 &
  VANTREL_DISPLAY_PIDS+=($!)
  local number
  number=$(read_display_number "$fifo") || { rm -f "$fifo"; cat "$config_dir/Xorg.log" >&2; return 1; }
  rm -f "$fifo"
  VANTREL_MULTIHEAD_DISPLAY=":$number"
  (
    export DISPLAY=$VANTREL_MULTIHEAD_DISPLAY
    xrandr --output DUMMY0 --mode 1280x800 --pos 0x0 --primary
    xrandr --newmode vantrel-second 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync
    xrandr --addmode DUMMY1 vantrel-second
    xrandr --output DUMMY1 --mode vantrel-second --pos 1280x0
  ) || return 1
  DISPLAY=$VANTREL_MULTIHEAD_DISPLAY openbox --sm-disable >/dev/null 2>&1 &
  VANTREL_DISPLAY_PIDS+=($!)
  wait_for_window_manager "$VANTREL_MULTIHEAD_DISPLAY" || return 1
  export VANTREL_MULTIHEAD_DISPLAY
}
