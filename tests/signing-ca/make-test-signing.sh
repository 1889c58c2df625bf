#!/usr/bin/env bash
# Test-only code signing: a throw-away certificate authority, code-signing certificates for the
# maker and for another company, and signed, unsigned and tampered copies of the given PE files.
#   make-test-signing.sh OUTDIR FILE...
# For each FILE (stem.ext) OUTDIR receives stem.unsigned.ext, stem.maker.ext (organisation in
# mixed case), stem.maker-cjk.ext (Chinese text around the name), stem.other.ext (another
# company), stem.lookalike.ext (a company whose name only looks like the maker's in a double-byte
# code page: 講 is D6 76 in code page 936, so "講elmora" holds the bytes of "velmora") and
# stem.tampered.ext (maker-signed, then one byte changed).
# Keys are made here, at test time, in the build folder; they sign nothing but test files.
set -euo pipefail
out=$1; shift
mkdir -p "$out/ca"
ca=$out/ca
export LC_ALL=C.UTF-8

ext=$ca/codesign.ext
cat >"$ext" <<'X'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
X

if [ ! -f "$ca/root.crt" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$ca/root.key" -out "$ca/root.crt" -days 3650 \
    -sha256 -utf8 -subj "/C=CN/O=Qor Test Authority/CN=Qor Test Root" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl x509 -in "$ca/root.crt" -outform DER -out "$ca/root.der"
fi

issue() {  # name subject
  local name=$1 subject=$2
  [ -f "$ca/$name.chain.pem" ] && return 0
  openssl req -new -newkey rsa:2048 -nodes -keyout "$ca/$name.key" -out "$ca/$name.csr" -sha256 \
    -utf8 -subj "$subject" 2>/dev/null
  openssl x509 -req -in "$ca/$name.csr" -CA "$ca/root.crt" -CAkey "$ca/root.key" -CAcreateserial \
    -days 3650 -sha256 -extfile "$ext" -out "$ca/$name.crt" 2>/dev/null
  cat "$ca/$name.crt" "$ca/root.crt" >"$ca/$name.chain.pem"
}
issue maker "/C=CN/O=VeLmOrA Software Co./CN=VeLmOrA Code Signing"
issue maker-cjk "/C=CN/ST=北京/O=北京VELMORA网络科技有限公司/CN=维尔莫拉代码签名"
issue other "/C=US/O=Brightwell Labs Inc./CN=Brightwell Labs Code Signing"
issue lookalike "/C=CN/O=講elmora Trading/CN=講elmora Code Signing"

sign() {  # name in out
  rm -f "$3"
  osslsigncode sign -h sha256 -certs "$ca/$1.chain.pem" -key "$ca/$1.key" -in "$2" -out "$3" >/dev/null
}

for file in "$@"; do
  base=$(basename "$file")
  stem=${base%.*}
  suffix=${base##*.}
  cp -f "$file" "$out/$stem.unsigned.$suffix"
  for who in maker maker-cjk other lookalike; do
    sign "$who" "$file" "$out/$stem.$who.$suffix"
  done
  # One byte of the code changed after signing: the digest no longer matches.
  tampered=$out/$stem.tampered.$suffix
  cp -f "$out/$stem.maker.$suffix" "$tampered"
  byte=$(od -An -tu1 -j1024 -N1 "$tampered" | tr -d ' ')
  printf "\\x$(printf %02x $((byte ^ 0xff)))" | dd of="$tampered" bs=1 seek=1024 conv=notrunc status=none
done
