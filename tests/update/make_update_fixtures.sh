#!/bin/sh
# Makes the installer fixtures of the update tests into OUT (nothing of it is
# committed, no key included): a signing PKI whose names follow the
# maker's real chain, an "old" and a "new" Windows Installer package of a
# stub program, and copies of "new" that must be refused.
#
# usage: make_update_fixtures.sh OUT LEGAL_NAME STUB_EXE OLD_VERSION NEW_VERSION
#
# OUT receives:
#   root.cer                  the test root (DER), to add to the Root store
#   old.msi                   unsigned, installs OLD_VERSION
#   new.msi                   signed by LEGAL_NAME, chain up to the root
#   new-changed.msi           new.msi with one byte changed
#   new-other.msi             new.msi signed by "Other Publisher"
#   new-no-root.msi           new.msi signed by LEGAL_NAME under an untrusted root,
#                             which the signature leaves out
#   new-unsigned.msi          new.msi before signing
set -eu

out=$1
legal_name=$2
stub_exe=$3
old_version=$4
new_version=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-update-fixtures.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
out=$(cd "$out" && pwd)

# --- the PKI ---------------------------------------------------------------
cat > "$work/ext.cnf" <<CNF
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
CNF

key() { openssl genrsa -out "$1" 2048 2>/dev/null; }

key "$work/root.key"
openssl req -new -x509 -key "$work/root.key" -days 3650 -sha256 \
  -subj "/O=Microsoft Corporation/CN=Microsoft Identity Verification Root Certificate Authority 2020" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out "$work/root.pem"

# sign_cert NAME SUBJECT ISSUER EXT: a certificate NAME.pem for a new key NAME.key.
sign_cert() {
  key "$work/$1.key"
  openssl req -new -key "$work/$1.key" -subj "$2" -out "$work/$1.csr"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$3.pem" -CAkey "$work/$3.key" -CAcreateserial \
    -days 3650 -sha256 -extfile "$work/ext.cnf" -extensions "$4" -out "$work/$1.pem" 2>/dev/null
}
sign_cert issuer "/O=Microsoft Corporation/CN=Microsoft ID Verified CS Test CA 01" root ca
sign_cert maker "/O=$legal_name/CN=$legal_name" issuer leaf
sign_cert other "/O=Other Publisher/CN=Other Publisher" issuer leaf

# The same issuer and maker names under a root of their own that no store
# trusts; the signature carries the leaf and the issuer only.
key "$work/stray-root.key"
openssl req -new -x509 -key "$work/stray-root.key" -days 3650 -sha256 \
  -subj "/O=Corvanta Tests/CN=Corvanta Untrusted Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out "$work/stray-root.pem"
sign_cert stray-issuer "/O=Microsoft Corporation/CN=Microsoft ID Verified CS Test CA 01" stray-root ca
sign_cert stray-maker "/O=$legal_name/CN=$legal_name" stray-issuer leaf

openssl x509 -in "$work/root.pem" -outform DER -out "$out/root.cer"
cat "$work/maker.pem" "$work/issuer.pem" "$work/root.pem" > "$work/maker-chain.pem"
cat "$work/stray-maker.pem" "$work/stray-issuer.pem" > "$work/maker-no-root.pem"
cat "$work/other.pem" "$work/issuer.pem" "$work/root.pem" > "$work/other-chain.pem"

# --- the packages ------------------------------------------------------------
cp "$stub_exe" "$work/Corvanta.exe"
# package VERSION PRODUCT_GUID OUT: one per-machine x64 package of the stub.
package() {
  cat > "$work/p.wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="$2" Name="Corvanta" Language="1033" Version="$1"
           Manufacturer="$legal_name" UpgradeCode="6a4f0d3e-8a51-4a8b-9d2c-3b7f5c1e2d90">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="corvanta.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Corvanta">
          <Component Id="Program" Guid="0b8e2f61-4d7a-4c55-a0e3-9f1d6c2b7a41" Win64="yes">
            <File Id="CorvantaExe" Name="Corvanta.exe" Source="Corvanta.exe" KeyPath="yes"/>
          </Component>
          <Component Id="Registration" Guid="5c2d9a7e-1f3b-4e68-b4a0-7d8e6f5a3c12" Win64="yes">
            <RegistryKey Root="HKLM" Key="Software\\Tallowen\\Corvanta">
              <RegistryValue Name="InstallDir" Type="string" Value="[INSTALLDIR]" KeyPath="yes"/>
              <RegistryValue Name="Version" Type="string" Value="$1"/>
            </RegistryKey>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="Program"/>
      <ComponentRef Id="Registration"/>
    </Feature>
  </Product>
</Wix>
WXS
  (cd "$work" && wixl -a x64 -o "$3" p.wxs)
}
package "$old_version" "3f6a2b1c-9e8d-4c7b-a5f4-1d2e3c4b5a61" "$out/old.msi"
package "$new_version" "8d1c4e7f-2a3b-4f5e-9c8d-7b6a5e4d3c22" "$work/new-unsigned.msi"
cp "$work/new-unsigned.msi" "$out/new-unsigned.msi"

# sign CHAIN KEY OUT
sign() {
  rm -f "$3"
  osslsigncode sign -certs "$1" -key "$2" -h sha256 -n Corvanta \
    -in "$work/new-unsigned.msi" -out "$3" >/dev/null
}
sign "$work/maker-chain.pem" "$work/maker.key" "$out/new.msi"
sign "$work/other-chain.pem" "$work/other.key" "$out/new-other.msi"
sign "$work/maker-no-root.pem" "$work/stray-maker.key" "$out/new-no-root.msi"

# One byte of the signed package changed, in the middle of the file.
cp "$out/new.msi" "$out/new-changed.msi"
size=$(stat -c %s "$out/new-changed.msi")
offset=$((size / 2))
byte=$(od -An -tu1 -j "$offset" -N1 "$out/new-changed.msi" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
  dd of="$out/new-changed.msi" bs=1 seek="$offset" conv=notrunc status=none
