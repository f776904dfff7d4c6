#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, and
# the one npm package the canvasport test addons build against.
# Idempotent: only what is missing is installed.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  liblldb-15-dev lldb-15 python3-lldb-15
  openjdk-17-jdk-headless junit5
  nodejs libuv1-dev node-typescript
  g++-mingw-w64-x86-64-posix
  g++-aarch64-linux-gnu
)
# ccache is not installed on purpose: the build uses it only where a machine already has it.

# Node-API headers: a Node.js package from nodejs.org ships them itself; with
# Debian's own nodejs they come in libnode-dev.
if [ ! -f /usr/include/node/node_api.h ] && [ ! -f /usr/local/include/node/node_api.h ]; then
  packages+=(libnode-dev)
fi

# npm comes with a Node.js package from nodejs.org; Debian's nodejs needs it apart.
command -v npm >/dev/null 2>&1 || packages+=(npm)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# node-addon-api, the C++ wrappers over Node-API used by canvasport's test and
# benchmark addons (header-only). Debian's node-addon-api package depends on
# Debian's nodejs, so it comes from npm, pinned, into a fixed folder that
# CMake searches without network (cmake/node_addon_api.cmake).
node_addon_api_version=8.9.2
node_addon_api_prefix=/usr/local/lib/node-addon-api
node_addon_api_pkg="$node_addon_api_prefix/node_modules/node-addon-api/package.json"
if ! grep -q "\"version\": \"$node_addon_api_version\"" "$node_addon_api_pkg" 2>/dev/null; then
  echo "installing: node-addon-api@$node_addon_api_version (npm) into $node_addon_api_prefix"
  "${sudo_cmd[@]}" npm install --prefix "$node_addon_api_prefix" --save-exact --no-audit --no-fund --loglevel=error \
    "node-addon-api@$node_addon_api_version" >/dev/null
fi
