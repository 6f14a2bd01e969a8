# The benches' desktop: a private home, a 3840x2160 Xvfb with openbox, a
# tray, a wallpaper and some windows, and the resident application started
# with its timing log. Sourced, not run; the caller sets `root` (the
# repository) and `vantrel` (the program), and calls `start_desktop` then
# `start_vantrel`. Everything started goes on EXIT.

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-bench-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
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

now_us() { echo $(($(date +%s%N) / 1000)); }

# The server, its window manager and tray, the wallpaper and the windows.
start_desktop() {
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp +extension RANDR +extension COMPOSITE \
    +extension MIT-SHM +extension XTEST +extension XFIXES +extension X-Resource 3>"$work/displayfd" >/dev/null 2>&1 &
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
  convert -size 960x540 plasma:steelblue-wheat -resize 3840x2160! "$work/wallpaper.png"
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

# A pause without a process of its own: a read that times out on a FIFO
# nobody writes.
mkfifo "$work/never"
exec 4<>"$work/never"
pause_5ms() { read -r -t 0.005 -u 4 _ || true; }

# Polls until another process reads a PNG from the clipboard; prints the
# milliseconds since $1 (microseconds of the start). Each try starts a
# process, so back to back they would take a core away from what is measured
# (half of a two-core machine): 5 ms pass between tries. xclip takes the whole
# selection from the X server before it writes anything; the poll then reads
# the signature and drops the rest, since writing 4 MB to a file costs this
# kind of machine up to 60 ms of page-cache time that belongs to the reader.
await_png() {
  local start=$1 signature
  for _ in $(seq 2000); do
    signature=
    IFS= LC_ALL=C read -r -N 8 signature < <(xclip -selection clipboard -t image/png -o 2>/dev/null) || true
    if [ "${signature:1:3}" = PNG ]; then
      echo $((($(now_us) - start) / 1000))
      return 0
    fi
    pause_5ms
  done
  echo "no PNG reached the clipboard" >&2
  return 1
}

timing_lines() { grep -c "\"event\":\"$1\"" "$metrics" 2>/dev/null || true; }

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
  xdotool windowactivate --sync "$id" key ctrl+w 2>/dev/null || true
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
