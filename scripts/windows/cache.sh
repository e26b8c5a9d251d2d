# What deps.sh and engine-deps.sh share, sourced by both: the toolchain, the
# cache folder, the parallel jobs, the versions that name a prefix, and the
# prefix itself.
root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain=$root/cmake/windows/mingw-w64-x86_64.cmake
cache=${WENDREL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wendrelpyx-windows}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6

# The version apt would install of a binary package.
binary_version() {
  apt-cache show --no-all-versions "$1" | sed -n 's/^Version: //p' | head -n1
}

# Usage: use_prefix NAME WORK. The prefix is $cache/NAME, named by the
# compiler and the source versions, so that a new one of either makes a new
# prefix. A complete prefix is printed and ends the script; otherwise the
# prefix and the working folder $cache/WORK start empty.
use_prefix() {
  prefix=$cache/$1
  prefix=${prefix//[:~+]/_}
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
  work=$cache/$2
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
}
