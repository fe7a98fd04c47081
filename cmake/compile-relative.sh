#!/usr/bin/env bash
# Compiler launcher of the fuzz tree (QV_FUZZ, CMakeLists.txt): the paths a
# compile is given are named as its -ffile-prefix-map options name the
# paths inside it, relative to the build folder, where Ninja runs the
# compile, instead of by their absolute paths. The compiler keeps some
# paths as it is given them, which no prefix map rewrites: AddressSanitizer
# names each object's globals by the file compiled, and places each global
# in the file named by its include folder or by the #include of a unity
# batch (which CMake writes with absolute paths). So named, one tree builds
# the same executables in any folder, and the fuzz targets, whose runs
# follow the executable's layout, run alike.
# A unity batch is compiled as a copy beside it (*.relative.cxx) that
# includes its files by their paths from the copy's folder.
# Usage: compile-relative.sh <compiler or launcher> <arguments...>
set -euo pipefail
maps=()
for argument in "$@"; do
  [[ "$argument" == -ffile-prefix-map=*=* ]] && maps+=("${argument#-ffile-prefix-map=}")
done

# The path as the maps name it: the longest folder mapped that holds it.
mapped() {
  local path="$1" best="" chosen="" map from
  for map in "${maps[@]}"; do
    from="${map%%=*}"
    if [[ ("$path" == "$from" || "$path" == "$from"/*) && ${#from} -gt ${#best} ]]; then
      best="$from"
      chosen="${map#*=}"
    fi
  done
  if [ "$path" = "$best" ]; then
    echo "$chosen"
  elif [ -n "$best" ]; then
    echo "$chosen/${path#"$best"/}"
  else
    echo "$path"
  fi
}

# A unity batch's copy whose includes are relative to its folder; the name
# of the copy, or of the batch when it includes nothing the maps name.
relative_batch() {
  local batch="$1" copy="${1%.cxx}.relative.cxx" up="" folder line included
  folder="$(dirname "$batch")"
  while [ "$folder" != . ]; do
    up="../$up"
    folder="$(dirname "$folder")"
  done
  {
    while IFS= read -r line || [ -n "$line" ]; do
      if [[ "$line" =~ ^#include\ \"(/[^\"]*)\"$ ]]; then
        included="$(mapped "${BASH_REMATCH[1]}")"
        [[ "$included" != /* ]] && included="$up$included"
        line="#include \"$included\""
      fi
      printf '%s\n' "$line"
    done <"$batch"
  } >"$copy.tmp"
  mv -f "$copy.tmp" "$copy"
  echo "$copy"
}

command=()
while [ $# -gt 0 ]; do
  case "$1" in
  -c)
    command+=("$1")
    shift
    [ $# -gt 0 ] || break
    file="$(mapped "$1")"
    file="${file#./}"
    [[ "$file" == */Unity/unity_*.cxx && "$file" != /* ]] && file="$(relative_batch "$file")"
    command+=("$file")
    ;;
  -I/*) command+=("-I$(mapped "${1#-I}")") ;;
  *) command+=("$1") ;;
  esac
  shift
done
exec "${command[@]}"
