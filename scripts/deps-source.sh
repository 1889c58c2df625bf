# Sourced by scripts/build-deps and bench/net/h2-deps: Debian's source packages fetched and
# unpacked into a folder of their own, a CMake project's cross-build, nghttp2's build and libcurl's
# options and ALPN change, written here once.
# The caller sets src (where sources are unpacked) and log_name (the prefix of its messages).

log() { printf '%s: %s\n' "$log_name" "$*" >&2; }

source_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

# Every version of a source package the archive lists, newest first.
source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V -r | uniq
}

fetch_source() { # name [version] -> prints the unpacked folder (the newest version unless given)
  local name=$1 ver=${2:-} dir
  [ -n "$ver" ] || ver=$(source_version "$name")
  [ -n "$ver" ] || { log "no source package for $name (deb-src missing?)"; exit 1; }
  dir=$(find "$src" -maxdepth 1 -type d -name "$name-*" | head -n 1)
  if [ -z "$dir" ] || [ "$(cat "$src/$name.version" 2>/dev/null)" != "$ver" ]; then
    # Fetched aside first, so a version that cannot be had leaves the one unpacked before.
    rm -rf "$src/.fetch" && mkdir -p "$src/.fetch"
    (cd "$src/.fetch" && apt-get source -q "$name=$ver" >/dev/null 2>&1) ||
      { rm -rf "$src/.fetch"; log "cannot fetch $name $ver"; exit 1; }
    rm -rf "$src/$name"-* "$src/$name"_*
    mv "$src/.fetch"/* "$src/" && rmdir "$src/.fetch"
    echo "$ver" > "$src/$name.version"
    dir=$(find "$src" -maxdepth 1 -type d -name "$name-*" | head -n 1)
  fi
  echo "$dir"
}

host=i686-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix

# cmake_cross SOURCE BUILD PREFIX LOG [cmake options...]: configures, builds and installs a CMake
# project for i686 Windows, its output in LOG-configure.log and LOG-build.log. Builds with
# deps_jobs jobs (default: every core).
cmake_cross() {
  local source=$1 build=$2 prefix=$3 logs=$4
  shift 4
  rm -rf "$build"
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=$cc -DCMAKE_RC_COMPILER=$host-windres \
    -DCMAKE_FIND_ROOT_PATH=/usr/$host -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$logs-configure.log" 2>&1 ||
    { tail -n 40 "$logs-configure.log"; exit 1; }
  cmake --build "$build" -j"${deps_jobs:-$(nproc)}" >"$logs-build.log" 2>&1 ||
    { tail -n 40 "$logs-build.log"; exit 1; }
  cmake --install "$build" >/dev/null
}

# The options of every libcurl build: static, Schannel, zlib, HTTP(S) only, no CA bundle or path of
# the build machine. The caller adds whether the tool is built and whether HTTP/2 is in.
curl_options=(-DBUILD_SHARED_LIBS=OFF -DCURL_STATICLIB=ON -DBUILD_TESTING=OFF
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DHTTP_ONLY=ON
  -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_MANUAL=OFF)

# nghttp2_cross PREFIX LOGS: nghttp2, the library only and static, into PREFIX. With both
# clock_gettime (winpthreads) and GetTickCount64 found, its time source does not compile:
# clock_gettime it is.
nghttp2_cross() {
  local dir
  dir=$(fetch_source nghttp2)
  log "building nghttp2 $(source_version nghttp2)"
  cmake_cross "$dir" "$2-build" "$1" "$2" -DCMAKE_CXX_COMPILER=$cxx \
    -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF -DENABLE_DOC=OFF \
    -DENABLE_FAILMALLOC=OFF -DHAVE_GETTICKCOUNT64=OFF
}

# curl_alpn_source COPY: prints a copy (at COPY) of curl's source whose Schannel offers ALPN under
# Wine too; build it with -DHAS_ALPN=1 (curl compiles it only for MSVC, the mingw-w64 headers have
# what it needs). curl turns ALPN off below Windows 8.1, which has none (kept), and under Wine,
# whose Schannel has it: without it no HTTP/2 under Wine, where the tests run. Fails if curl's
# check is not the expected one.
curl_alpn_source() {
  local dir copy=$1 file
  dir=$(fetch_source curl) || exit 1
  rm -rf "$copy" && cp -r "$dir" "$copy" || exit 1
  file="$copy/lib/vtls/schannel.c"
  perl -0 -i -pe 's/!GetProcAddress\(GetModuleHandle\(TEXT\("ntdll"\)\),\s*"wine_get_version"\)\s*&&\s*//s or die' \
    "$file" || { log "curl: its Schannel ALPN condition is not the one this script changes"; exit 1; }
  grep -q 'backend->use_alpn = connssl->alpn &&' "$file" && ! grep -q wine_get_version "$file" ||
    { log "curl: its Schannel ALPN condition is not the one this script changes"; exit 1; }
  echo "$copy"
}
