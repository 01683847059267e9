#!/usr/bin/env bash
# scripts/deps and scripts/run against fake dpkg-query, cmake and window: what each asks of them.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of the scripts, so the build folders the test makes are its own.
mkdir -p "$work/repo/scripts" "$work/bin"
cp "$root/scripts/deps" "$root/scripts/run" "$work/repo/scripts/"
log="$work/calls"

cat > "$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo "dpkg-query $*" >> "$CALLS"
# Every package installed, except one dpkg has never heard of (left out of the answer).
for p in "${@:3}"; do
  [ "$p" = "$MISSING" ] || echo "$p install ok installed"
done
FAKE
cat > "$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "cmake $*" >> "$CALLS"
if [ "$1" = -S ]; then
  build="$4"; mkdir -p "$build"; : > "$build/build.ninja"
  origin=""; for a in "$@"; do case "$a" in -DSERVICE_ORIGIN=*) origin="${a#*=}" ;; esac; done
  printf '%s\n' "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo" "VELMORI_BUILD_TESTS:BOOL=OFF" \
    "SERVICE_ORIGIN:STRING=$origin" > "$build/CMakeCache.txt"
  printf '#!/bin/sh\necho window >> "$CALLS"\n' > "$build/velmori_uk"; chmod +x "$build/velmori_uk"
fi
FAKE
cat > "$work/bin/sudo" <<'FAKE'
#!/usr/bin/env bash
echo "sudo $*" >> "$CALLS"
FAKE
cat > "$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >> "$CALLS"
FAKE
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" CALLS="$log" DISPLAY=:99 MISSING=""
unset SERVICE_ORIGIN

count() { grep -c -- "$1" "$log" || true; }

# deps: one query for every package, nothing installed when all is there.
: > "$log"
"$work/repo/scripts/deps"
[ "$(count '^dpkg-query')" = 1 ] || fail "deps asked dpkg-query $(count '^dpkg-query') times"
[ "$(count 'apt-get')" = 0 ] || fail "deps installed with everything there"

# A package missing from the answer is installed, and only that one.
: > "$log"
MISSING=edict "$work/repo/scripts/deps" >/dev/null
grep -q 'install .* edict$' "$log" || fail "deps did not install the missing package: $(cat "$log")"
grep 'install' "$log" | grep -q 'cmake' && fail "deps installed a package that is there"

# run: the first start configures, the second (same settings) only builds.
: > "$log"
"$work/repo/scripts/run"
[ "$(count '^cmake -S')" = 1 ] || fail "first run did not configure"
[ "$(count '^window')" = 1 ] || fail "first run did not start the window"
: > "$log"
"$work/repo/scripts/run"
[ "$(count '^cmake -S')" = 0 ] || fail "second run configured again"
[ "$(count '^cmake --build')" = 1 ] || fail "second run did not run the build tool"
[ "$(count '^window')" = 1 ] || fail "second run did not start the window"

# Another origin in the same folder's cache: configured again with it.
sed -i 's|^SERVICE_ORIGIN:STRING=.*|SERVICE_ORIGIN:STRING=https://elsewhere.example|' \
  "$work/repo/build-local/CMakeCache.txt"
: > "$log"
"$work/repo/scripts/run"
[ "$(count '^cmake -S')" = 1 ] || fail "run kept a folder configured for another origin"
echo "ok"
