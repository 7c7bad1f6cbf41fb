#!/usr/bin/env bash
# Remakes the self-update test fixtures: a test certificate authority with a certificate
# for 127.0.0.1 and localhost, a second authority that the tests do not trust, and two
# minisign key pairs without a password. Test use only; nothing here ships.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ca.pem ca.key other-ca.pem other-ca.key server.pem server.key server.csr ./*.srl
days=36500
/usr/bin/openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days $days \
  -subj "/CN=Nimbra Pro test CA" -keyout ca.key -out ca.pem 2>/dev/null
/usr/bin/openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days $days \
  -subj "/CN=Untrusted test CA" -keyout other-ca.key -out other-ca.pem 2>/dev/null
/usr/bin/openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
/usr/bin/openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days $days \
  -extfile <(printf "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") \
  -out server.pem 2>/dev/null
rm -f server.csr ./*.srl ca.key other-ca.key
for name in test other; do
  rm -f "$name.pub" "$name.key"
  /usr/bin/minisign -G -W -p "$name.pub" -s "$name.key" >/dev/null
done
