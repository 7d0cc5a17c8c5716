#!/usr/bin/env bash
# The browser page: gleantxt.html built with Emscripten (the web preset),
# then its tests in Debian's Chromium, driven by playwright-core from npm,
# held against the command line of the developer's build. About a minute.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v em++ >/dev/null || need+=(emscripten)
[ -d /usr/share/nodejs/acorn ] || need+=(node-acorn)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
command -v chromium >/dev/null || need+=(chromium)
command -v bsdtar >/dev/null || need+=(libarchive-tools)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

# The page's build command, exactly as README.md gives it.
page_command=$(sed -n '/<!-- page-command -->/{n;n;p;q}' README.md)
[ -n "$page_command" ] || { echo "README.md has no page command" >&2; exit 1; }
echo "+ $page_command"
bash -euo pipefail -c "$page_command"

# The command line the page is held against: the developer's build, made
# by the test command before this step (or here, when run alone).
[ -x build-test/gleantxt ] || { cmake --preset dev >/dev/null && cmake --build --preset dev -j"$(nproc)" --target gleantxt; }
echo "+ page tests"
GLEANTXT_BINARY=$PWD/build-test/gleantxt node --test web/tests/
