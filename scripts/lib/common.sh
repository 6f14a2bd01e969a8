# Shared by scripts/run and scripts/test: package installation and the build.
# Sourced, not run.

VANTREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VANTREL_BUILD=${VANTREL_BUILD:-$VANTREL_ROOT/build}

# Installs the Debian packages of scripts/packages.txt that are missing,
# asking dpkg about all of them at once.
ensure_packages() {
  local wanted name status missing=()
  local -A installed=()
  wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$VANTREL_ROOT/scripts/packages.txt")
  # Unknown packages are left out of the answer, with a complaint on stderr.
  # shellcheck disable=SC2086 # one package a word
  while read -r name status; do
    [ "$status" = installed ] && installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' $wanted 2>/dev/null || true)
  for package in $wanted; do
    [ -n "${installed[$package]:-}" ] || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Stops with what to do when build folder $1 holds files this user cannot
# write, as a run as root made before it handed them back: ninja would fail
# on its log instead, with nothing changed.
check_build_owner() {
  [ "$(id -u)" -eq 0 ] && return 0
  local folder=$1 foreign
  foreign=$(find "$folder" ! -user "$(id -u)" -print -quit 2>/dev/null || true)
  [ -z "$foreign" ] && return 0
  echo "$folder holds files of another user ($foreign), left by a run as root." \
    "Give them back with: sudo chown -R $(id -un): $folder" >&2
  exit 1
}

# Under sudo, gives everything root owns in the clone (build/ and build-nopch/
# above all) to the user who ran sudo, so that their own scripts/run and
# scripts/test can write there again. Only a clone of that user's is touched.
give_clone_to_sudo_user() {
  [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ] && [ "$SUDO_UID" != 0 ] || return 0
  [ "$(stat -c %u "$VANTREL_ROOT")" = "$SUDO_UID" ] || return 0
  find "$VANTREL_ROOT" -xdev -user 0 -exec chown -h "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" {} + ||
    echo "Some files in $VANTREL_ROOT still belong to root: sudo chown -R $SUDO_UID:${SUDO_GID:-$SUDO_UID} $VANTREL_ROOT" >&2
}

# Configures $VANTREL_BUILD once, with any further cmake options given.
configure() {
  check_build_owner "$VANTREL_BUILD"
  [ -f "$VANTREL_BUILD/build.ninja" ] && return 0
  cmake -S "$VANTREL_ROOT" -B "$VANTREL_BUILD" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# Configures (once) and builds into $VANTREL_BUILD.
build() {
  configure
  cmake --build "$VANTREL_BUILD"
}

# Configures (once) and builds only the programs scripts/run starts: the
# application and the two it runs beside itself in its rehearsals (the
# synthetic composer and the Smart Capture fixture), not the tests and
# benchmarks.
build_application() {
  configure
  cmake --build "$VANTREL_BUILD" --target vantrel vantrel-paste-composer vantrel-smart-fixture
}

# Compiles the libraries once more, without precompiled headers, into
# $VANTREL_ROOT/build-nopch: the shared precompiled header would hide a file
# that does not include what it uses. Neither optimised nor with debug
# information, since only whether each file compiles counts.
build_libraries_without_pch() {
  local folder=$VANTREL_ROOT/build-nopch
  check_build_owner "$folder"
  [ -f "$folder/build.ninja" ] ||
    cmake -S "$VANTREL_ROOT" -B "$folder" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
      -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF >/dev/null
  # Every library of ours, as the build lists them for scripts/check-layers.
  local libraries
  libraries=$(awk 'NF { print "vantrel_" $1 }' "$folder/layers.txt")
  # shellcheck disable=SC2086 # one target a word
  cmake --build "$folder" --target $libraries
}

# Points HOME and the XDG folders into a new private folder, so that the
# fixtures' own programs (openbox, Xorg) touch nobody's files. Sets
# VANTREL_PRIVATE_HOME; the caller removes it when done.
use_private_home() {
  VANTREL_PRIVATE_HOME=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-test-run-XXXXXX")
  export HOME=$VANTREL_PRIVATE_HOME XDG_CONFIG_HOME=$VANTREL_PRIVATE_HOME/config \
    XDG_DATA_HOME=$VANTREL_PRIVATE_HOME/data XDG_CACHE_HOME=$VANTREL_PRIVATE_HOME/cache
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
}

# Whether the build declares tests with this label.
has_tests() { ! ctest --test-dir "$VANTREL_BUILD" -N -L "$1" | grep -q 'Total Tests: 0'; }
