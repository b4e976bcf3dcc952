#!/bin/sh
# Starts TarvixLauncher in the user's own catalogue directory, made on first use.
# The launcher works on the QVT.ini and QVT.CSV of the directory it starts in;
# started from the menu, that is
#   ${XDG_DATA_HOME:-$HOME/.local/share}/tarvixlauncher/catalogue
# The launcher itself is the program beside this script.
set -eu

data=${XDG_DATA_HOME:-}
# A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
case $data in
/*) ;;
*) data=${HOME:?HOME is not set}/.local/share ;;
esac
dir=$data/tarvixlauncher/catalogue

here=$(dirname -- "$(readlink -f -- "$0")")
mkdir -p -- "$dir"
cd -- "$dir"
exec "$here/tarvixlauncher" "$@"
