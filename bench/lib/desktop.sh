# The benches' desktop: a private home, a 3840x2160 Xvfb with openbox, a
# tray, a wallpaper and some windows, and the resident application started
# with its timing log. Sourced, not run; the caller sets `root` (the
# repository) and `vantrel` (the program), and calls `start_desktop` then
# `start_vantrel`; `screen_size` set first gives the screen another size.
# Everything started goes on EXIT (bash runs that trap on a signal's end
# too).

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-bench-XXXXXX")
pids=()
# Ends the processes given: SIGTERM, up to 10 s for them to go, then SIGKILL.
end_processes() {
  local pid deadline=$((SECONDS + 10))
  kill "$@" 2>/dev/null || true
  for pid in "$@"; do
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
cleanup() {
  [ "${#pids[@]}" -eq 0 ] || end_processes "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The analytics question was answered in an earlier run, as it has been for
# a resident application: no dialog waits at launch.
mkdir -p -m 700 "$XDG_CONFIG_HOME/Vantrel"
(umask 077 && printf '{"analyticsEnabled": {"bool": false}}\n' >"$XDG_CONFIG_HOME/Vantrel/local.vantrel.mac.json")

metrics=$work/metrics.jsonl
screen_size=${screen_size:-3840x2160}

now_us() { echo $(($(date +%s%N) / 1000)); }

# The server, its window manager and tray, the wallpaper and the windows.
# Options for Xvfb may come in the array xvfb_options.
start_desktop() {
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -nolisten tcp +extension RANDR +extension COMPOSITE \
    +extension MIT-SHM +extension XTEST +extension XFIXES +extension X-Resource ${xvfb_options[@]+"${xvfb_options[@]}"} \
    3>"$work/displayfd" >/dev/null 2>&1 &
  pids+=($!)
  local number
  read -r -t 30 number <"$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$number
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  trayer --edge bottom --align right --widthtype pixel --width 200 >/dev/null 2>&1 &
  pids+=($!)

  # A soft photographic wallpaper (a small plasma scaled up) and windows of
  # text, a picture and a logo, as a working desktop shows them.
  convert -size 960x540 plasma:steelblue-wheat -resize "$screen_size!" "$work/wallpaper.png"
  display -window root "$work/wallpaper.png" || true # it sets the background, then exits with 1
  # ImageMagick's policy refuses text from files, so the text is an argument.
  text_of() { sed -n "1,${2}p" "$1" | sed -e 's/%/%%/g' -e 's/\\/\\\\/g'; }
  convert -size 1500x1700 xc:white -font DejaVu-Sans-Mono -pointsize 15 -fill black \
    -annotate +12+24 "$(text_of "$root/src/workflow/CaptureWorkflow.cpp" 95)" "$work/code.png"
  convert -size 1100x900 xc:'#fdfdfd' -font DejaVu-Sans -pointsize 18 -fill '#222' \
    -annotate +20+40 "$(text_of "$root/docs/architecture.md" 38)" "$work/notes.png"
  convert rose: -resize 900x600! "$work/photo.png"
  convert logo: -resize 700x525! "$work/logo.png"
  display -geometry +120+80 "$work/code.png" &
  pids+=($!)
  display -geometry +1750+200 "$work/notes.png" &
  pids+=($!)
  display -geometry +2300+1250 "$work/photo.png" &
  pids+=($!)
  display -geometry +1200+1350 "$work/logo.png" &
  pids+=($!)
}

# The resident application with its hot keys (full screen: Ctrl+Shift+5);
# sets vantrel_pid once its "launch" line is written.
start_vantrel() {
  "$vantrel" --metrics "$metrics" >"$work/vantrel.log" 2>&1 &
  vantrel_pid=$!
  pids+=($vantrel_pid)
  for _ in $(seq 400); do
    grep -q '"launch"' "$metrics" 2>/dev/null && break
    sleep 0.05
  done
  grep -q '"launch"' "$metrics" || { echo "vantrel did not start" >&2; cat "$work/vantrel.log" >&2; exit 1; }
}

# Owns the clipboard with plain text, so the next PNG on it is new.
clear_clipboard() { printf 'bench' | xclip -selection clipboard -i; }

# The clipboard reader that presses the hot keys and reads the PNGs
# (build/vantrel-clipboard-probe): one process, connected all along, that asks
# for the PNG as soon as the clipboard changes owner, so neither a program
# started per try nor a pause between tries is counted. Takes the one in the
# measured build, else the one of this tree's build.
start_probe() {
  local probe=$build/vantrel-clipboard-probe
  [ -x "$probe" ] || probe=$root/build/vantrel-clipboard-probe
  [ -x "$probe" ] || { echo "no vantrel-clipboard-probe: build first" >&2; exit 1; }
  mkfifo "$work/probe-in" "$work/probe-out"
  "$probe" <"$work/probe-in" >"$work/probe-out" &
  pids+=($!)
  exec 5>"$work/probe-in" 6<"$work/probe-out"
}

# Reads the probe's answer to one command: a number, else the failure.
probe_answer() {
  local answer
  read -r -t 35 answer <&6 || answer="error the clipboard reader did not answer"
  case $answer in
  error*) echo "${answer#error }" >&2; return 1 ;;
  esac
  echo "$answer"
}

# Presses the keys (keysym names: Control_L Shift_L 5) and prints the milliseconds until the
# next PNG on the clipboard was read, then the reader's new pages meanwhile.
hotkey_to_png() { echo "key $*" >&5; probe_answer; }

# Starts waiting for the next PNG on the clipboard; png_read_at then prints
# the wall-clock microseconds when it was read.
watch_png() {
  echo watch >&5
  [ "$(probe_answer)" = ready ]
}
png_read_at() { probe_answer; }

# Readies the desktop as one in use is before the application starts, so
# that its first capture pays only for its own first time: a key pressed on
# the benches' keyboard (the X server announces a keyboard's first key as a
# new keyboard, and Qt then fetches the keymap again, 6-13 ms, which a user's
# own keyboard does not cause), and two screen-sized PNGs passed through the
# clipboard to the reader (the X server's and the reader's first large
# transfers).
warm_desktop() {
  xdotool key shift
  for _ in 1 2; do
    clear_clipboard
    watch_png
    maim | xclip -selection clipboard -t image/png -i
    png_read_at >/dev/null
  done
}

# 0 too before the timing log exists.
timing_lines() {
  local count
  count=$(grep -c "\"event\":\"$1\"" "$metrics" 2>/dev/null) || true
  echo "${count:-0}"
}

# The last value of a field in the timing log's lines of an event.
last_figure() { grep "\"event\":\"$1\"" "$metrics" | tail -1 | grep -o "\"$2\":[0-9.]*" | cut -d: -f2; }

# Waits until the timing log has more than $2 lines of event $1.
await_line() {
  for _ in $(seq 400); do
    [ "$(timing_lines "$1")" -gt "$2" ] && return 0
    sleep 0.01
  done
  return 1
}

# Hides the editor the way a user does, with Close Window (Ctrl+W).
close_editor() {
  local id
  id=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1) || true
  [ -n "$id" ] || return 0
  # --sync waits for the activation, which may never come.
  timeout 10 xdotool windowactivate --sync "$id" key ctrl+w 2>/dev/null || true
  for _ in $(seq 200); do
    if ! xdotool search --onlyvisible --name '^Vantrel$' >/dev/null 2>&1; then
      # A user's next capture comes seconds later, after the window manager
      # has moved the focus on.
      sleep 0.3
      return 0
    fi
    sleep 0.01
  done
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
