#!/usr/bin/env bash
# Installs what building, running and testing vorn needs, and only what is missing.
# Safe to run again: it asks apt only when a package is absent and npm only when
# the test peers' lockfile changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config git
  libboost1.81-dev libsodium-dev libargon2-dev libssl-dev libsqlite3-dev
  nlohmann-json3-dev libtomlplusplus-dev libutf8proc-dev zlib1g-dev libzstd-dev
  libqrencode-dev libspdlog-dev libfmt-dev libcurl4-openssl-dev ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev tmux zstd sqlite3
  libvterm-dev chromium xclip xvfb acl btrfs-progs
  ccache lld-19
)
# clang 19 is the first of Debian 12's clangs whose concepts support lets libstdc++ 12 offer std::expected.
if [ "${1:-}" = "--fuzz" ]; then packages+=(clang-19 libclang-rt-19-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js runs the test peers; any Node 18 or newer will do, whoever installed it.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "${1:-}" = "--peers" ] || [ "${2:-}" = "--peers" ]; then
  peers=tests/peers
  stamp=$peers/node_modules/.vorn-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s "$peers/package-lock.json" "$stamp"; then
    # npm ci refuses lockfiles without entries for other platforms' optional builds;
    # install follows the lockfile all the same.
    (cd "$peers" && npm install --no-audit --no-fund --loglevel=error)
    cp "$peers/package-lock.json" "$stamp"
  fi
fi
