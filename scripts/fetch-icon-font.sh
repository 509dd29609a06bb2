#!/usr/bin/env bash
# Fetches the icon font (Font Awesome 5 Free, Solid, 5.9.0, SIL OFL 1.1) from the npm registry and
# stores it with its licence among the user interface's resources. Run by hand when the font changes;
# the fetched files are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=src/yarvik/qml/fonts
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent @fortawesome/fontawesome-free@5.9.0 >/dev/null && tar xzf fortawesome-fontawesome-free-5.9.0.tgz)
mkdir -p "$dest"
cp "$tmp/package/webfonts/fa-solid-900.ttf" "$dest/fa-solid-900.ttf"
cp "$tmp/package/LICENSE.txt" "$dest/FontAwesome-LICENSE.txt"
