# Fetches and unpacks a Debian source package with apt-get source, in an apt
# configuration of our own whose deb-src entries are made from this
# machine's binary entries at run time: the system's sources stay as they
# are and no host name is written anywhere. Sourced by the scripts of this
# folder.
# Usage: debian_source WORK PACKAGE   (prints the unpacked source folder)
debian_source() {
  local work=$1 package=$2 f
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" \
    "$work/apt/sources.list.d" "$work/src"
  rm -f "$work/apt/sources.list.d/"*
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      "$f" >"$work/apt/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
  done >"$work/apt/sources.list"
  local apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
    -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache"
    -o "APT::Sandbox::User=root")
  echo "windows deps: fetching the $package sources" >&2
  apt-get "${apt_options[@]}" -q update >"$work/apt-update.log" 2>&1 ||
    { cat "$work/apt-update.log" >&2; return 1; }
  # Newest version first; a mirror sometimes lists a version whose files it
  # no longer (or not yet) serves, so an older one is taken then.
  local versions=() v i j
  mapfile -t versions < <(apt-cache "${apt_options[@]}" showsrc "$package" |
    sed -n 's/^Version: //p' | sort -u)
  for ((i = 0; i < ${#versions[@]}; i++)); do
    for ((j = i + 1; j < ${#versions[@]}; j++)); do
      if dpkg --compare-versions "${versions[j]}" gt "${versions[i]}"; then
        v=${versions[i]}; versions[i]=${versions[j]}; versions[j]=$v
      fi
    done
  done
  local fetched=
  for v in "${versions[@]}"; do
    rm -rf "${work:?}/src/$package"[-_]*
    if (cd "$work/src" && apt-get "${apt_options[@]}" -q source "$package=$v" \
      >>"$work/apt-source-$package.log" 2>&1); then
      fetched=$v
      break
    fi
  done
  [ -n "$fetched" ] ||
    { cat "$work/apt-source-$package.log" >&2; return 1; }
  echo "windows deps: $package $fetched" >&2
  local src
  src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1)
  [ -n "$src" ] || { echo "windows deps: no $package sources" >&2; return 1; }
  echo "$src"
}
