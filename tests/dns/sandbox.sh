#!/usr/bin/env bash
# Runs a command against a DNS server of its own, with nothing leaving the machine:
#   sandbox.sh RECORDS COMMAND...
# The command runs in a network and mount namespace of its own with only the loopback up, its
# /etc/resolv.conf pointing at 127.0.0.1 (one try of one second per query), its /etc/hosts
# naming only localhost and its /etc/nsswitch.conf asking those two alone for hosts (so that no
# name service of the machine's, such as a resolver daemon reached by a socket, answers). There dnsmasq answers from RECORDS alone, a dnsmasq configuration file
# (host-record=, ptr-record=, server=/zone/address): every other name, and every address
# without a ptr-record, does not exist. A zone given a server= on a loopback address where
# nothing listens gets no answer.
# Exits 77 (a skip for ctest) where the namespace, the mounts or dnsmasq cannot be had, and
# otherwise with the command's exit code.
set -euo pipefail
if (($# < 2)); then
  echo "usage: sandbox.sh RECORDS COMMAND..." >&2
  exit 2
fi
records=$(realpath "$1")
shift

if [[ ${VEMBLOW_IN_DNS_SANDBOX:-} != 1 ]]; then
  dnsmasq=$(command -v dnsmasq || echo /usr/sbin/dnsmasq)
  if [[ ! -x $dnsmasq ]] || ! unshare -n -m true 2>/dev/null; then
    echo "SKIP: no dnsmasq, or no network namespace to be made here" >&2
    exit 77
  fi
  VEMBLOW_IN_DNS_SANDBOX=1 DNSMASQ=$dnsmasq exec unshare -n -m bash "$0" "$records" "$@"
fi

skip() {
  echo "SKIP: $*" >&2
  exit 77
}
work=$(mktemp -d)
dnsmasq_pid=
cleanup() {
  [[ -n $dnsmasq_pid ]] && kill "$dnsmasq_pid" 2>/dev/null && wait "$dnsmasq_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up || skip "cannot bring the loopback up"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$work/resolv.conf"
printf '127.0.0.1 localhost\n::1 localhost\n' >"$work/hosts"
printf 'hosts: files dns\n' >"$work/nsswitch.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf || skip "cannot mount over /etc/resolv.conf"
mount --bind "$work/hosts" /etc/hosts || skip "cannot mount over /etc/hosts"
mount --bind "$work/nsswitch.conf" /etc/nsswitch.conf || skip "cannot mount over /etc/nsswitch.conf"

"$DNSMASQ" --keep-in-foreground --conf-file="$records" --no-resolv --no-hosts --no-poll \
  --listen-address=127.0.0.1 --bind-interfaces --port=53 --user=root --pid-file="$work/pid" \
  --local=/#/ 2>"$work/dnsmasq.err" &
dnsmasq_pid=$!
# Ready once it listens on 127.0.0.1:53 (0100007F:0035 in /proc/net/udp).
for _ in $(seq 100); do
  grep -q ' 0100007F:0035 ' /proc/net/udp && break
  kill -0 "$dnsmasq_pid" 2>/dev/null || { cat "$work/dnsmasq.err" >&2; exit 1; }
  sleep 0.05
done
grep -q ' 0100007F:0035 ' /proc/net/udp || { cat "$work/dnsmasq.err" >&2; exit 1; }

set +e
"$@"
rc=$?
set -e
exit $rc
