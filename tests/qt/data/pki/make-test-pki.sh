#!/usr/bin/env bash
# Makes the test PKI of the payment-request tests: the PEM certificates and
# keys beside this script, which are checked in (the tests never run the
# OpenSSL command line). Run it again only to change the set; the keys come
# out different each time, which the tests do not mind.
#
#   root            RSA-2048 CA, trusted by the tests (2020 to 2099)
#   intermediate    RSA-2048 CA under root
#   leaf-rsa        RSA-2048, CN merchant.example, under intermediate
#   leaf-ec         P-256, CN ec-merchant.example, under intermediate
#   leaf-sha1       RSA-2048, CN sha1-merchant.example, signed with SHA-1
#   leaf-nocn       RSA-2048 without a common name, under intermediate
#   leaf-expired    RSA-2048, valid 2001 to 2002, under intermediate
#   leaf-future     RSA-2048, valid 2090 to 2099, under intermediate
#   intermediate-expired  the intermediate's key in a CA certificate of 2001 to 2002
#   selfsigned      P-256, CN self.example, signed by itself
#   unknown-root    RSA-2048 CA that the tests never trust
#   leaf-unknown    RSA-2048, CN unknown.example, under unknown-root
#   root-expired    RSA-2048 CA of 2001 to 2002 (left out when roots load)
#   tls-localhost   RSA-2048 TLS server certificate for localhost and
#                   127.0.0.1, under root
#   tls-untrusted   RSA-2048 self-signed TLS server certificate for localhost
#
# Requires the openssl command (Debian package openssl).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

valid_from=200101000000Z
valid_to=20991231235959Z

cat > ca.cnf <<'EOF'
[ ca ]
default_ca = test_ca
[ test_ca ]
database = index.txt
new_certs_dir = .
serial = serial
policy = anything
unique_subject = no
copy_extensions = none
email_in_dn = no
[ anything ]
commonName = optional
organizationName = optional
[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[ leaf_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[ tls_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[ selfsigned_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
[ tls_selfsigned_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
EOF
: > index.txt
echo 1000 > serial

rsa_key() { openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key"; }
ec_key() { openssl genpkey -quiet -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key"; }
csr() { openssl req -new -key "$1.key" -subj "$2" -out "$1.csr"; }

# sign NAME ISSUER EXTENSION DIGEST FROM TO: NAME.csr signed by ISSUER
# (or by its own key with -selfsign when ISSUER is "self").
sign() {
  local name=$1 issuer=$2 ext=$3 md=$4 from=$5 to=$6
  if [ "$issuer" = self ]; then
    openssl ca -batch -config ca.cnf -selfsign -keyfile "$name.key" -in "$name.csr" -out "$name.pem" \
      -extensions "$ext" -md "$md" -startdate "$from" -enddate "$to" -notext 2> /dev/null
  else
    openssl ca -batch -config ca.cnf -cert "$issuer.pem" -keyfile "$issuer.key" -in "$name.csr" -out "$name.pem" \
      -extensions "$ext" -md "$md" -startdate "$from" -enddate "$to" -notext 2> /dev/null
  fi
}

rsa_key root; csr root "/O=Yeltcoin Tests/CN=Yeltcoin Test Root"
sign root self ca_ext sha256 "$valid_from" "$valid_to"
rsa_key intermediate; csr intermediate "/O=Yeltcoin Tests/CN=Yeltcoin Test Intermediate"
sign intermediate root ca_ext sha256 "$valid_from" "$valid_to"

rsa_key leaf-rsa; csr leaf-rsa "/O=Example Shop/CN=merchant.example"
sign leaf-rsa intermediate leaf_ext sha256 "$valid_from" "$valid_to"
ec_key leaf-ec; csr leaf-ec "/O=Example Shop/CN=ec-merchant.example"
sign leaf-ec intermediate leaf_ext sha256 "$valid_from" "$valid_to"
rsa_key leaf-sha1; csr leaf-sha1 "/O=Example Shop/CN=sha1-merchant.example"
sign leaf-sha1 intermediate leaf_ext sha1 "$valid_from" "$valid_to"
rsa_key leaf-nocn; csr leaf-nocn "/O=No Name Shop"
sign leaf-nocn intermediate leaf_ext sha256 "$valid_from" "$valid_to"
rsa_key leaf-expired; csr leaf-expired "/O=Example Shop/CN=expired.example"
sign leaf-expired intermediate leaf_ext sha256 010101000000Z 020101000000Z
rsa_key leaf-future; csr leaf-future "/O=Example Shop/CN=future.example"
sign leaf-future intermediate leaf_ext sha256 20900101000000Z "$valid_to"

# The intermediate once more, out of date: a chain that holds it fails
# wherever it stands.
cp intermediate.key intermediate-expired.key
csr intermediate-expired "/O=Yeltcoin Tests/CN=Yeltcoin Test Intermediate"
sign intermediate-expired root ca_ext sha256 010101000000Z 020101000000Z

ec_key selfsigned; csr selfsigned "/O=Example Shop/CN=self.example"
sign selfsigned self selfsigned_ext sha256 "$valid_from" "$valid_to"

rsa_key unknown-root; csr unknown-root "/O=Elsewhere/CN=Unknown Test Root"
sign unknown-root self ca_ext sha256 "$valid_from" "$valid_to"
rsa_key leaf-unknown; csr leaf-unknown "/O=Elsewhere/CN=unknown.example"
sign leaf-unknown unknown-root leaf_ext sha256 "$valid_from" "$valid_to"

rsa_key root-expired; csr root-expired "/O=Yeltcoin Tests/CN=Expired Test Root"
sign root-expired self ca_ext sha256 010101000000Z 020101000000Z

rsa_key tls-localhost; csr tls-localhost "/O=Yeltcoin Tests/CN=localhost"
sign tls-localhost root tls_ext sha256 "$valid_from" "$valid_to"
rsa_key tls-untrusted; csr tls-untrusted "/O=Elsewhere/CN=localhost"
sign tls-untrusted self tls_selfsigned_ext sha256 "$valid_from" "$valid_to"

for name in root intermediate leaf-rsa leaf-ec leaf-sha1 leaf-nocn leaf-expired leaf-future intermediate-expired \
            selfsigned unknown-root leaf-unknown root-expired tls-localhost tls-untrusted; do
  cp "$name.pem" "$here/$name.pem"
done
for name in leaf-rsa leaf-ec leaf-sha1 leaf-nocn leaf-expired leaf-future intermediate selfsigned leaf-unknown \
            tls-localhost tls-untrusted; do
  cp "$name.key" "$here/$name.key"
done
echo "made the test PKI in $here"
