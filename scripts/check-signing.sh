#!/usr/bin/env bash
# Checks signing a release as an office would, with a throw-away CA and
# code-signing certificate made here (nothing secret is kept): packs a signed
# release into KEEP/dist (default: a temporary folder), time-stamped by a
# throw-away RFC 3161 time-stamp server on this machine (openssl ts, served on
# 127.0.0.1), checks that osslsigncode verifies its .exe, launcher and .msi
# against that CA and names the signer, that the .exe still verifies at a time
# after the certificate has expired where the same signature without the time
# stamp fails, that the .msi installs the signed programs, that one changed byte
# fails the verification, that the signed .exe without its signature is the
# unsigned one, and that a wrong password fails the packing with a clear message
# and leaves the release folder untouched. The test command then runs the
# end-to-end tests against KEEP/dist's .exe and checks KEEP/dist's .msi under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=${1:-}
"$root/scripts/install-deps.sh" osslsigncode openssl unzip msitools python3
work=$(mktemp -d /tmp/signing-XXXXXX)
tsa_pid=''
trap '[[ -z $tsa_pid ]] || kill "$tsa_pid" 2>/dev/null; rm -rf "$work"' EXIT
out=${keep:-$work/out}
mkdir -p "$out"
exe=vanto_converter_css_egecko.exe

fail() {
  echo "Signing check failed: $1" >&2
  exit 1
}

# A CA and a code-signing certificate of a made-up office, valid for two days.
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj "/CN=Test-CA Lohnbuero" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/O=Lohnbuero Beispiel GmbH/CN=Lohnbuero Beispiel GmbH" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
  -out signer.crt 2>/dev/null
password="Gehe1m-$RANDOM$RANDOM"
printf '%s\n' "$password" >password.txt
openssl pkcs12 -export -inkey signer.key -in signer.crt -certfile ca.crt -passout file:password.txt -out signer.p12
printf 'falsch\n' >wrong-password.txt

# A time-stamp authority of the made-up CA, answering RFC 3161 requests on a port of
# 127.0.0.1 as a public time-stamp server does over the network.
openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Test-TSA Lohnbuero" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' >tsa.ext
openssl x509 -req -in tsa.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650 -extfile tsa.ext -out tsa.crt 2>/dev/null
printf '[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\nserial = %s/tsa-serial\nsigner_digest = sha256\n%s\n' \
  "$work" 'default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
accuracy = secs:1' >tsa.cnf
echo 01 >tsa-serial
python3 - "$work" >tsa-port.txt 2>tsa.log <<'PYTHON' &
import http.server, os, subprocess, sys, tempfile
work = sys.argv[1]
class TimeStamp(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        with tempfile.TemporaryDirectory() as folder:
            query, reply = os.path.join(folder, "query"), os.path.join(folder, "reply")
            with open(query, "wb") as f:
                f.write(self.rfile.read(int(self.headers["Content-Length"])))
            subprocess.run(["openssl", "ts", "-reply", "-config", f"{work}/tsa.cnf", "-queryfile", query,
                            "-signer", f"{work}/tsa.crt", "-inkey", f"{work}/tsa.key", "-chain", f"{work}/ca.crt",
                            "-out", reply], check=True, capture_output=True)
            with open(reply, "rb") as f:
                answer = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamp)
print(server.server_address[1], flush=True)
server.serve_forever()
PYTHON
tsa_pid=$!
for ((i = 0; i < 100; i++)); do [[ -s tsa-port.txt ]] && break; sleep 0.1; done
[[ -s tsa-port.txt ]] || { cat tsa.log; fail "the time-stamp server did not start"; }
timestamp_url=http://127.0.0.1:$(cat tsa-port.txt)

# A wrong password: the packing fails, says why, and writes nothing.
if "$root/scripts/package-windows.sh" --sign-pkcs12 signer.p12 --password-file wrong-password.txt \
  --dist "$work/wrong" >wrong.log 2>&1; then
  fail "packing with a wrong password succeeded"
fi
grep -q "^Signing failed, nothing was packed" wrong.log || { cat wrong.log; fail "no clear message for a wrong password"; }
[[ ! -e $work/wrong ]] || fail "a failed signing left $work/wrong behind"
echo "A wrong password fails the packing, with: $(grep '^Signing failed' wrong.log)"

"$root/scripts/package-windows.sh" --sign-pkcs12 signer.p12 --password-file password.txt --timestamp-url "$timestamp_url" \
  --dist "$out/dist" >signed.log 2>&1 || { cat signed.log tsa.log; fail "packing with the right password failed"; }
! grep -q "$password" signed.log wrong.log || fail "the password appears in the output"
signed=$out/dist/$exe

osslsigncode verify -CAfile ca.crt -TSA-CAfile ca.crt -in "$signed" >verify.log 2>&1 || { cat verify.log; fail "the signature does not verify"; }
grep -q "Subject: .*CN *= *Lohnbuero Beispiel GmbH" verify.log || { cat verify.log; fail "the signer is not named"; }
grep -q "Message digest algorithm  : SHA256" verify.log || { cat verify.log; fail "not signed with SHA-256"; }
echo "osslsigncode verify against the test CA:"
grep -E 'Message digest algorithm  :|Signer #0:|Subject:|Issuer :|Signature verification' verify.log | sed 's/^[[:space:]]*/    /'

# The time stamp is what keeps the signature valid once the certificate (here
# valid for two days) has expired: verified five days on, the release's .exe
# passes, the same .exe signed without a time stamp fails.
later=$(($(date +%s) + 5 * 86400))
grep -q "Timestamp Server Signature verification: ok" verify.log || { cat verify.log; fail "the .exe carries no valid time stamp"; }
osslsigncode verify -CAfile ca.crt -TSA-CAfile ca.crt -time "$later" -in "$signed" >stamped-later.log 2>&1 ||
  { cat stamped-later.log; fail "the time-stamped .exe does not verify after the certificate has expired"; }
osslsigncode sign -pkcs12 signer.p12 -readpass password.txt -h sha256 -in "$root/build/windows/program/$exe" \
  -out unstamped.exe >/dev/null 2>&1 || fail "signing without a time stamp failed"
if osslsigncode verify -CAfile ca.crt -time "$later" -in unstamped.exe >unstamped-later.log 2>&1; then
  fail "a signature without a time stamp still verifies after the certificate has expired"
fi
grep -q "certificate has expired" unstamped-later.log || { cat unstamped-later.log; fail "the unstamped signature failed otherwise"; }
echo "Time-stamped by the test time-stamp server ($(grep -m1 'Timestamp time:' verify.log | sed 's/^[[:space:]]*//')):"
echo "    five days on, after the certificate has expired, the .exe still verifies; without the time stamp:"
echo "    $(grep -m1 'Error: certificate has expired' unstamped-later.log | sed 's/^[[:space:]]*//')"

unzip -q -o "$out/dist/"*.zip "$exe" Exporte-zusammenfassen.exe Kurzanleitung.txt IT-Hinweise.txt -d zipped
cmp -s zipped/$exe "$signed" || fail "the zip does not hold the signed .exe"
osslsigncode verify -CAfile ca.crt -TSA-CAfile ca.crt -in zipped/Exporte-zusammenfassen.exe >launcher.log 2>&1 ||
  { cat launcher.log; fail "the launcher in the zip is not signed"; }
grep -q "Timestamp Server Signature verification: ok" launcher.log || { cat launcher.log; fail "the launcher has no time stamp"; }
echo "The launcher in the zip verifies too, time-stamped"
msi=$(ls "$out/dist/"*.msi)
osslsigncode verify -CAfile ca.crt -TSA-CAfile ca.crt -in "$msi" >msi.log 2>&1 || { cat msi.log; fail "the .msi is not signed"; }
grep -q "Subject: .*CN *= *Lohnbuero Beispiel GmbH" msi.log || { cat msi.log; fail "the .msi's signer is not named"; }
grep -q "Timestamp Server Signature verification: ok" msi.log || { cat msi.log; fail "the .msi has no time stamp"; }
msiextract -C extracted "$msi" >/dev/null
installed=$(find extracted -name $exe)
cmp -s "$installed" "$signed" || fail "the .msi does not install the signed .exe"
osslsigncode verify -CAfile ca.crt -TSA-CAfile ca.crt -in "$(dirname "$installed")/Exporte-zusammenfassen.exe" >/dev/null 2>&1 ||
  fail "the .msi does not install the signed launcher"
echo "The .msi verifies too, time-stamped, and installs the signed .exe and launcher"
# The guides in the zip name the version, the IT guide the signed programs'
# checksums; both end every line with CR LF and are UTF-8.
version=$("$root/scripts/version.sh")
for guide in Kurzanleitung.txt IT-Hinweise.txt; do
  grep -q "(Version $version)" "zipped/$guide" || fail "$guide does not name version $version"
  ! grep -q "@[A-Z0-9]*@" "zipped/$guide" || fail "$guide has a placeholder left"
  [[ $(grep -c $'\r$' "zipped/$guide") -eq $(wc -l <"zipped/$guide") ]] || fail "$guide has a line without CR LF"
  iconv -f UTF-8 -t UTF-8 "zipped/$guide" >/dev/null || fail "$guide is not UTF-8"
done
for program in "$signed" zipped/Exporte-zusammenfassen.exe; do
  grep -q "$(sha256sum "$program" | cut -d' ' -f1)" zipped/IT-Hinweise.txt ||
    fail "IT-Hinweise.txt lacks the SHA-256 of the signed $(basename "$program")"
done
echo "Both guides name version $version, IT-Hinweise.txt the signed programs' SHA-256, with CR LF, in UTF-8"
(cd "$out/dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match"

cp "$signed" changed.exe
offset=$(($(stat -c %s changed.exe) / 2))
printf '\x5a' | dd of=changed.exe bs=1 seek=$offset conv=notrunc 2>/dev/null
cmp -s changed.exe "$signed" && { printf '\x5b' | dd of=changed.exe bs=1 seek=$offset conv=notrunc 2>/dev/null; }
if osslsigncode verify -CAfile ca.crt -TSA-CAfile ca.crt -in changed.exe >changed.log 2>&1; then fail "a changed byte still verifies"; fi
echo "One changed byte fails the verification: $(grep -m1 'MISMATCH' changed.log | sed 's/ *$//')"

osslsigncode remove-signature -in "$signed" -out removed.exe >/dev/null
cmp -s removed.exe "$root/build/windows/program/$exe" || fail "the signed .exe without its signature differs from the unsigned one"
echo "Without its signature the signed .exe is the unsigned one:"
sha256sum "$root/build/windows/program/$exe" "$signed" removed.exe | sed "s|$root/build/windows/program/|unsigned |; s|$out/dist/|signed |; s|  removed.exe|  signature removed|"
