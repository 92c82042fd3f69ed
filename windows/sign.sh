#!/bin/sh
# Signs a Windows program in place with osslsigncode:
#   sign.sh CERTIFICATE.p12 PASSWORD_FILE FILE
# The password is read from its file by osslsigncode itself, so it is never on a command line.
# FT_SIGN_TIMESTAMP_URL, when set, adds a timestamp, which keeps the signature valid after the
# certificate expires.
set -eu
p12=$1
password_file=$2
file=$3
signed=$file.signed
set -- sign -pkcs12 "$p12" -readpass "$password_file" -h sha256 -n "플로팅 타이머" \
    -in "$file" -out "$signed"
[ -z "${FT_SIGN_TIMESTAMP_URL:-}" ] || set -- "$@" -ts "$FT_SIGN_TIMESTAMP_URL"
rm -f "$signed"
if ! osslsigncode "$@" >/dev/null; then
    rm -f "$signed"
    echo "sign.sh: cannot sign $file" >&2
    exit 1
fi
mv -f "$signed" "$file"
echo "sign.sh: signed $file"
