#!/usr/bin/env bash
# Runs the orva tool as a user would and checks exit codes, streams and written files.
# Usage: orva_cli.sh PATH-TO-ORVA
set -u
orva=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# expect CODE STREAM PATTERN -- ARGS...: exit code CODE and PATTERN (grep -E) in STREAM (out|err).
expect() {
    local code=$1 stream=$2 pattern=$3
    shift 4
    "$orva" "$@" >out.txt 2>err.txt
    local got=$?
    local file=out.txt
    [[ $stream == err ]] && file=err.txt
    if [[ $got -ne $code ]] || ! grep -Eq -- "$pattern" "$file"; then
        echo "FAIL: orva $* -> exit $got (want $code), $stream lacks /$pattern/"
        sed 's/^/    out: /' out.txt | head -5
        sed 's/^/    err: /' err.txt | head -5
        failures=$((failures + 1))
    fi
}

expect 0 out '^orva [0-9]+\.[0-9]+\.[0-9]+' -- --version
expect 0 out '^usage: orva' -- --help
expect 0 out '^usage: orva' -- -h
expect 2 err '^usage: orva' --
expect 2 err "unknown command 'bogus'" -- bogus
expect 2 err 'unknown option --bogus' -- sample --bogus
expect 2 err 'unexpected argument extra' -- info extra
expect 2 err '--out needs a value' -- sample --out
expect 0 out '^usage: orva sample' -- sample --help
expect 0 out 'round-tripped exactly' -- info
expect 0 out 'crc [0-9a-f]{8}' -- sample

# Output into a relative folder, made when missing; every reported file exists.
expect 0 out 'wrote pictures/picture.bmp' -- sample --out pictures
for f in picture gray palette8 bitonal crop; do
    if [[ ! -s pictures/$f.bmp ]] || [[ $(head -c 2 pictures/$f.bmp) != BM ]]; then
        echo "FAIL: pictures/$f.bmp missing or not a BMP"
        failures=$((failures + 1))
    fi
done

# A folder that cannot be made fails before anything is reported as written.
touch plainfile
expect 1 err 'plainfile: not a folder' -- sample --out plainfile
if grep -q wrote out.txt; then
    echo "FAIL: files reported as written into a file"
    failures=$((failures + 1))
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures orva command check(s) failed"
    exit 1
fi
echo "orva command checks passed"
