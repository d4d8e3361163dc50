#!/usr/bin/env bash
# Checks every CI workflow file against the CI service's schema, and that the checker rejects a
# broken one (so a checker that passes everything cannot hide a broken workflow).
#
#   check_workflows.sh VALIDATOR WORKFLOW_DIR BROKEN_WORKFLOW

set -uo pipefail

validator=$1 folder=$2 broken=$3

[ -x "$validator" ] || { echo "FAIL: the workflow checker $validator is missing; './run deps' installs it" >&2; exit 1; }

if "$validator" "$broken" >/dev/null 2>&1; then
    echo "FAIL: the checker accepted $broken, which is not a valid workflow" >&2
    exit 1
fi

shopt -s nullglob
files=("$folder"/*.yml "$folder"/*.yaml)
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no workflow files in $folder" >&2; exit 1; }

status=0
for file in "${files[@]}"; do
    if "$validator" "$file"; then
        echo "ok: $file"
    else
        echo "FAIL: $file does not match the schema (see above)" >&2
        status=1
    fi
done
exit $status
