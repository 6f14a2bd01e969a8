# What a test run leaves in the system's temporary folders, for
# scripts/test and its rule case. Sourced, not run.
#
# The run points TMPDIR into a folder of its own, so what its programs
# leave where TMPDIR says is theirs, and is checked there. A few of them
# put things directly in the system's temporary folder (/tmp) whatever
# TMPDIR says, where the user's other programs (a browser, an editor, a
# shell's mktemp -d) make theirs during the run too. An entry made there
# during the run is the run's only by a name its own programs give:
#   dbus-*     the socket of a D-Bus daemon whose configuration says
#              unix:dir=/tmp: the accessibility bus that at-spi-bus-launcher
#              starts when the path in its runtime folder would be too long.
#              The daemon removes it as it ends, unless it is killed.
#   vantrel-*  the folders the tests make there on purpose, for another user
#              to reach or for a short socket path; but vantrel-test-*, the
#              private folders of runs, test programs and rule cases, each
#              removed by its run (this run's home is one), of which those of
#              runs beside this one come and go.
# A socket that a program still listens on is not left behind. The X
# servers' sockets (.X11-unix) are checked apart.

# The current user's sockets and folders directly in each folder given, one
# a line, sorted, but the private folders of runs and the X servers' folder.
temporary_entries() {
  local folder
  for folder in "$@"; do
    find "$folder" -mindepth 1 -maxdepth 1 -user "$(id -u)" \( -type s -o -type d \) \
      ! -name 'vantrel-test-*' ! -name .X11-unix
  done | LC_ALL=C sort
}

# new_temporary_entries BEFORE AFTER: the entries of the second list that
# the first lacks, but sockets someone listens on.
new_temporary_entries() {
  local listening entry
  listening=$(ss -xlH | awk '{ print $5 }')
  LC_ALL=C comm -13 <(printf '%s\n' "$1" | sed '/^$/d') <(printf '%s\n' "$2" | sed '/^$/d') | while read -r entry; do
    [ -S "$entry" ] && grep -qxF "$entry" <<<"$listening" && continue
    echo "$entry"
  done
}

# Whether an entry is named as the run's own programs name what they make.
named_by_the_run() {
  local name=${1##*/}
  { [[ $name == dbus-* ]] && [ -S "$1" ]; } || [[ $name == vantrel-* ]]
}

# left_by_the_run BEFORE AFTER: what the run's programs made and left among
# the new entries.
left_by_the_run() {
  local entry
  new_temporary_entries "$1" "$2" | while read -r entry; do
    if named_by_the_run "$entry"; then echo "$entry"; fi
  done
}

# made_by_others BEFORE AFTER: the other new entries, which the user's other
# programs made meanwhile.
made_by_others() {
  local entry
  new_temporary_entries "$1" "$2" | while read -r entry; do
    if ! named_by_the_run "$entry"; then echo "$entry"; fi
  done
}
