#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
packages="clang libclang-rt-14-dev g++ g++-multilib binutils make cmake googletest libgtest-dev dosbox python3 qemu-system-x86 mtools xvfb xdotool zip librsvg2-bin"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
