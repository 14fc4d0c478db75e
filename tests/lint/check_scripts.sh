#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_scripts.sh -- every shell script of the tree starts with its #! line and passes shellcheck (as .shellcheckrc sets it).
#
# Usage: bash tests/lint/check_scripts.sh [SOURCE_DIR]   (default: this tree)
# The scripts are the *.sh files and the files with a shell's #! line under
# tools/, tests/, platform/, docs/generate/, bench/ and .ci/; what each sources is
# checked with it.  shellcheck comes with the test set (tools/install_deps.sh test).
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
command -v shellcheck >/dev/null ||
    { echo "FAIL: shellcheck is not installed (bash tools/install_deps.sh test installs it)" >&2; exit 1; }
cd "$root"

scripts=()
while IFS= read -r -d '' file; do
    if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!(/usr/bin/env )?(/bin/)?(ba)?sh\b'; then
        scripts+=("$file")
    fi
done < <(find tools tests platform docs/generate bench .ci -type f -print0 | LC_ALL=C sort -z)
[ ${#scripts[@]} -gt 0 ] || { echo "FAIL: no scripts found under $root" >&2; exit 1; }

status=0
for file in "${scripts[@]}"; do
    [ "$(head -n 1 "$file")" = "#!/usr/bin/env bash" ] ||
        { echo "FAIL: $file does not start with #!/usr/bin/env bash" >&2; status=1; }
done
shellcheck -x "${scripts[@]}" || { echo "FAIL: shellcheck (above)" >&2; status=1; }
[ $status -eq 0 ] && echo "ok: ${#scripts[@]} scripts start with #!/usr/bin/env bash and pass shellcheck"
exit $status
