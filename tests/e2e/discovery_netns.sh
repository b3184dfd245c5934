#!/usr/bin/env bash
# Stations find servers between network namespaces that this test makes itself: a bridge in a
# namespace of its own and one namespace each for two servers and a station, joined by veth pairs,
# addressed in 10.213.0.0/24. Every datagram stays inside them; no real interface takes part.
#   discovery_netns.sh SERVER FINDSERVER DEMO_WORKSPACE
# Exit 77 (skipped) where network namespaces cannot be made (not root, no iproute2, a container
# without the right).
set -uo pipefail
server=$(realpath "$1") findserver=$(realpath "$2") demo=$(realpath "$3")

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "making network namespaces needs root"
command -v ip >/dev/null || skip "no ip command (iproute2)"

tag=tsd$$
bridge=${tag}br
one=${tag}s1 two=${tag}s2 station=${tag}st
ip netns add "$bridge" 2>/dev/null || skip "network namespaces cannot be made here"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    wait 2>/dev/null
    for namespace in "$bridge" "$one" "$two" "$station"; do ip netns del "$namespace" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

ip -n "$bridge" link add br0 type bridge && ip -n "$bridge" link set br0 up || skip "no bridge device here"
number=1
for namespace in "$one" "$two" "$station"; do
    ip netns add "$namespace" &&
        ip -n "$bridge" link add "p$number" type veth peer name eth0 netns "$namespace" &&
        ip -n "$bridge" link set "p$number" master br0 up &&
        ip -n "$namespace" link set lo up &&
        ip -n "$namespace" addr add "10.213.0.$number/24" dev eth0 &&
        ip -n "$namespace" link set eth0 up &&
        ip -n "$namespace" route add default dev eth0 || skip "no veth pair here"
    number=$((number + 1))
done

# A workspace from the demo with its server.ini lines added; NAME the testing it runs.
workspace() {
    local dir=$work/$1
    shift
    cp -r "$demo" "$dir"
    for line in "$@"; do printf '%s\r\n' "$line" >>"$dir/server.ini"; done
}

# start NAMESPACE WORKSPACE TESTING: `server run` there, its input on descriptor 10+N of this shell.
start() {
    local namespace=$1 dir=$work/$2 testing=$3 input=$work/$2.in
    mkfifo "$input"
    exec {fd}<>"$input"
    ip netns exec "$namespace" sh -c 'cd "$1" && exec "$2" run "$3"' sh "$dir" "$server" "$testing" \
        <"$input" >"$dir.out" 2>&1 &
    pids+=($!)
    eval "input_$2=$fd"
    for _ in $(seq 100); do
        grep -q 'Порт диалога' "$dir.out" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "$2: the run did not open its ports: $(cat "$dir.out")"
}

tell() { # tell WORKSPACE LINE: a line on the input of that workspace's run
    local fd
    eval "fd=\$input_$1"
    echo "$2" >&"$fd"
}

# search EXPECTED_EXIT [NAME]: the station's search from its namespace; its output in $found.
search() {
    local expected=$1
    shift
    found=$(ip netns exec "$station" "$findserver" 6000 "$@")
    local status=$?
    [ $status -eq "$expected" ] || fail "findserver $* exited $status, not $expected: $found"
}

expect_found() { # expect_found WHAT LINES...: $found is these lines, in this order
    local what=$1
    shift
    local wanted
    wanted=$(printf '%s\n' "$@")
    [ "$found" = "$wanted" ] || fail "$what: found
$found
instead of
$wanted"
}

echo "--- no server"
search 3
expect_found "no server" none

echo "--- one server"
workspace first
start "$one" first demo
grep -q 'Станции находят сервер сами: UDP-порт 6002' "$work/first.out" || fail "first: $(cat "$work/first.out")"
search 0
expect_found "one server" "demo|3|10.213.0.1|6000|6001"

echo "--- two servers: the examinee picks Физика"
workspace second
(cd "$work/second" && "$server" create Физика Tests/physics.tst:3 >/dev/null) || fail "create Физика"
start "$two" second Физика
search 0
expect_found "two servers" "demo|3|10.213.0.1|6000|6001" "Физика|1|10.213.0.2|6000|6001"
search 0 Физика
expect_found "the pick" "demo|3|10.213.0.1|6000|6001" "Физика|1|10.213.0.2|6000|6001" \
    "themes Физика: движение, энергия и электрические цепи"

echo "--- a run that stopped taking examinees"
# An examinee at a question keeps the first run going after its stop.
ip netns exec "$station" bash -c 'exec 3<>/dev/tcp/10.213.0.1/6000
    printf "Get theme\r\nGet number of questions\r\nIvanov\r\n" >&3
    sleep 60' &
pids+=($!)
for _ in $(seq 100); do
    grep -q 'Участник: Ivanov' "$work/first.out" && break
    sleep 0.1
done
tell first stop
for _ in $(seq 100); do
    grep -q 'Завершение тестирования' "$work/first.out" && break
    sleep 0.1
done
grep -q 'Тестирование закончено' "$work/first.out" && fail "first: the run ended instead of waiting for Ivanov"
search 0
expect_found "one stopped" "Физика|1|10.213.0.2|6000|6001"

echo "--- a server with DISCOVERY=0"
tell second stop
wait "${pids[1]}" 2>/dev/null
workspace third DISCOVERY=0
start "$two" third demo
grep -q 'Станции находят сервер сами' "$work/third.out" && fail "third answers with DISCOVERY=0"
search 3
expect_found "discovery off" none

[ $failures -eq 0 ] && echo "discovery between namespaces: as expected"
[ $failures -eq 0 ]
