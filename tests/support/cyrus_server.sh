#!/bin/sh
# Runs a private Cyrus IMAP with its CardDAV module on loopback for the client tests:
#   cyrus_server.sh DIR HTTP_PORT IMAP_PORT USER PASSWORD
# Everything lives under DIR (made reachable for the cyrus user). The user's INBOX is made by
# one IMAP login (only imapd creates it, and without it every DAV request answers 500); then
# DIR/ready appears. master runs until this script is terminated.
set -eu
dir=$1 http_port=$2 imap_port=$3 user=$4 password=$5
bin=/usr/lib/cyrus/bin
mkdir -p "$dir/conf" "$dir/spool" "$dir/run/socket" "$dir/run/proc" "$dir/run/lock" "$dir/sieve"
# Every parent must be reachable by the cyrus user (mktemp makes 0700 folders).
p=$dir
while [ "$p" != / ]; do chmod o+x "$p" 2>/dev/null || true; p=$(dirname "$p"); done
conf=$dir/imapd.conf
cat > "$conf" <<CONF
configdirectory: $dir/conf
defaultpartition: default
partition-default: $dir/spool
proc_path: $dir/run/proc
mboxname_lockpath: $dir/run/lock
sievedir: $dir/sieve
lmtpsocket: $dir/run/socket/lmtp
idlesocket: $dir/run/socket/idle
notifysocket: $dir/run/socket/notify
servername: localhost
admins: cyrus
allowplaintext: yes
sasl_pwcheck_method: auxprop
sasl_auxprop_plugin: sasldb
sasl_sasldb_path: $dir/sasldb2
sasl_mech_list: PLAIN LOGIN
httpmodules: carddav
httpallowcompress: yes
autocreate_quota: 0
umask: 077
CONF
cat > "$dir/cyrus.conf" <<CONF
START {
  recover cmd="$bin/ctl_cyrusdb -C $conf -r"
}
SERVICES {
  imap cmd="$bin/imapd -C $conf" listen="127.0.0.1:$imap_port" prefork=0
  http cmd="$bin/httpd -C $conf" listen="127.0.0.1:$http_port" prefork=0
}
EVENTS {
}
CONF
printf '%s' "$password" | saslpasswd2 -p -c -f "$dir/sasldb2" -u localhost "$user"
chown -R cyrus:mail "$dir"
chmod 644 "$conf" "$dir/cyrus.conf"
chmod 640 "$dir/sasldb2"
$bin/master -C "$conf" -M "$dir/cyrus.conf" -p "$dir/run/master.pid" -D &
master=$!
trap 'kill -TERM $master 2>/dev/null; wait $master 2>/dev/null; exit 0' TERM INT HUP
python3 - "$imap_port" "$user" "$password" <<'PY'
import imaplib, sys, time
port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
for attempt in range(200):
    try:
        m = imaplib.IMAP4("127.0.0.1", port)
        m.login(user, password)
        m.logout()
        sys.exit(0)
    except (OSError, imaplib.IMAP4.error):
        time.sleep(0.05)
sys.exit("no IMAP login on port %d" % port)
PY
touch "$dir/ready"
wait $master
