#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (as root), only when something is missing.
# Usage: scripts/deps.sh [--32] [--ci] [--bench]
#   --32     the 32-bit toolchain and libraries
#   --ci     what the CI entry adds: clang with its sanitizer and libFuzzer runtimes, valgrind
#   --bench  the benchmark peers that bench/run measures when present
set -euo pipefail

with32=0
withci=0
withbench=0
for arg in "$@"; do
    case "$arg" in
    --32) with32=1 ;;
    --ci) withci=1 ;;
    --bench) withbench=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
    esac
done

# libpng-dev, libjpeg62-turbo-dev and libtiff-dev: the orva tool's picture formats (and the DIB
# reader's reference pictures); python3-numpy and python3-pytest: the Python binding's tests.
want=(cmake g++ make pkg-config libgtest-dev googletest libbenchmark-dev libzstd-dev libjbig-dev
      libjpeg62-turbo-dev libpng-dev libtiff-dev python3 python3-numpy python3-pytest)
if (( with32 )); then
    want+=(g++-multilib)
fi
if (( withci )); then
    want+=(clang-14 libclang-rt-14-dev valgrind)
fi
if (( withbench )); then
    want+=(libopencv-dev libleptonica-dev libvips-dev python3-pil)
fi

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

want32=()
if (( with32 )); then
    for p in libzstd-dev:i386 libjbig-dev:i386 libjpeg62-turbo-dev:i386; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || want32+=("$p")
    done
fi

if (( ${#missing[@]} + ${#want32[@]} == 0 )); then
    exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} ${want32[*]} (run as root to install them)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if (( ${#want32[@]} > 0 )); then
    dpkg --add-architecture i386
fi
apt-get update -qq
if (( ${#missing[@]} > 0 )); then
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if (( ${#want32[@]} > 0 )); then
    # The 32-bit codec libraries are optional: without them the 32-bit build skips the modules.
    apt-get install -y -qq --no-install-recommends "${want32[@]}" >/dev/null ||
        echo "note: 32-bit codec libraries not available; the 32-bit build skips the codec modules" >&2
fi
