#!/bin/sh
# Makes, at build time, the certificates of the tests' loopback HTTPS server:
# a test CA that the tests add to their Wine prefix's trusted roots, a server
# certificate from it for localhost and the product host, and a second CA
# with its own server certificate that nothing trusts. No key is committed.
#   make_test_certs.sh OUTDIR PRODUCT_HOST
set -eu
out=$1
host=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

make_ca() { # name subject
  openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 3650 \
    -keyout "$tmp/$1.key" -out "$tmp/$1.pem" -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_server() { # name ca san
  openssl req -newkey rsa:2048 -sha256 -nodes -keyout "$tmp/$1.key" -out "$tmp/$1.csr" \
    -subj "/CN=localhost" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" \
    >"$tmp/$1.ext"
  openssl x509 -req -in "$tmp/$1.csr" -CA "$tmp/$2.pem" -CAkey "$tmp/$2.key" -CAcreateserial \
    -days 3650 -sha256 -extfile "$tmp/$1.ext" -out "$tmp/$1.pem" 2>/dev/null
}

make_ca ca "/CN=Corvanta Test Root CA"
make_server server ca "DNS:localhost,DNS:$host,DNS:www.$host"
make_ca untrusted_ca "/CN=Corvanta Untrusted Test CA"
make_server untrusted_server untrusted_ca "DNS:localhost"
openssl x509 -in "$tmp/ca.pem" -outform DER -out "$tmp/ca.der"

for f in ca.pem ca.der server.pem server.key untrusted_server.pem untrusted_server.key; do
  cp "$tmp/$f" "$out/$f"
done
