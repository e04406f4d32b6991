#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks what every source file owes the project before anything is built: the licence line at
# its head, and, for C++, the layout of .clang-format as clang-format 14 (Debian 12's) lays it
# out. Names each file that fails; exits 1 if any does.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every file of the tree that is not ignored, committed or not.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard | sort -u)
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||' | sort)
fi

# The sources that carry the line: C++, CMake, shell (and anything else started by #!), Python,
# desktop entries and file-manager actions, manual pages, the bash completion, XML templates.
# The licence texts and the Debian changelog have no comment syntax and carry none.
is_source() {
  case "$1" in
    *.h | *.cpp | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.sh | *.py | *.desktop | *.nemo_action | *.1 | \
      *.xml.in | */completion/*) return 0 ;;
  esac
  [ -f "$1" ] && head -c 2 "$1" | grep -q '^#!'
}

status=0
cpp=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted but not yet committed
  is_source "$f" || continue
  case "$f" in *.h | *.cpp) cpp+=("$f") ;; esac
  # On the first line, or on the second after a #! line or an XML declaration.
  first=$(head -n 1 "$f")
  case "$first" in
    '#!'* | '<?xml'*) head=$(head -n 2 "$f" | tail -n 1) ;;
    *) head=$first ;;
  esac
  if [[ "$head" != *"SPDX-License-Identifier: GPL-3.0-or-later"* ]]; then
    echo "$f: does not start with SPDX-License-Identifier: GPL-3.0-or-later" >&2
    status=1
  fi
done

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ] || ! "$format" --version | grep -q 'version 14\.'; then
  echo "clang-format 14 is needed to check the layout of the C++ files (scripts/install-deps.sh)" >&2
  exit 1
fi
if ! "$format" --dry-run -Werror "${cpp[@]}"; then
  echo "C++ files differ from .clang-format: run $format -i on the files named above" >&2
  status=1
fi
exit "$status"
