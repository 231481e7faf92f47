#!/bin/bash
# A long network race: four racing nodes on 127.0.0.1 (tests/netnode/netracer,
# the demo maker's driver at every wheel) race a championship of ten-lap
# races for ten minutes of game time in real time, each losing 10 % of the
# packets that come in. Prints each node's speed against real time and
# whether the state hashes of all nodes agree for every tic.
#
#   scripts/net_longrun.sh [build dir (default build/bench)] [minutes (10)] [loss % (10)]
#
# Needs the build's netracer, legacydata and Quarn.pk3 (cmake --build DIR
# --target netracer legacydata systempak). Not part of make test.
set -e
BUILD=$(cd "${1:-build/bench}" && pwd)
MINUTES=${2:-10}
LOSS=${3:-10}
TICS=$((MINUTES * 60 * 35))
WORK=$(mktemp -d /tmp/quarn-net-longrun.XXXXXX)
# Kept when the nodes parted, for a look at their files.
trap '[ "${keep:-}" = 1 ] && echo "files kept in $WORK" || rm -rf "$WORK"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
mkdir -p "$WORK/game"
(cd "$WORK/game" && "$BUILD/bin/legacydata" container QUARNB.VOZ > /dev/null)
cp "$BUILD/bin/Quarn.pk3" "$WORK/game/"
printf '[Quarn ver 1.50]\r\n[Game]\r\nnumlaps=10\r\n' > "$WORK/game/race.ini"
ports=()
for i in 1 2 3 4; do
  ports+=($(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'))
done
pids=()
for i in 1 2 3 4; do
  cp -r "$WORK/game" "$WORK/n$i"
  args=(--hashes hashes.txt --loss "$LOSS" --endtic "$TICS")
  [ "$i" = 1 ] && args+=(--pages)
  args+=(-config race.ini -warp 1 1 -gametype 1 -nodraw -nosound -nomusic -port "${ports[$((i - 1))]}" -net "$i")
  for j in 1 2 3 4; do [ "$j" != "$i" ] && args+=(.127.0.0.1 ":${ports[$((j - 1))]}"); done
  (cd "$WORK/n$i" && exec "$BUILD/bin/netracer" "${args[@]}" > out.txt 2>&1) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for i in 1 2 3 4; do
  echo "node $i: $(grep 'netracer: speed' "$WORK/n$i/out.txt" | cut -c11-)"
  grep 'netracer: net ' "$WORK/n$i/out.txt" | cut -c11- | sed 's/^/        /'
done
# Every node ends at the same tic: the last of a node's tics may not reach
# the others before it goes, so each may see it leave a few tics (at most
# the four a node builds ahead) before that. Compare every tic before those.
same=$(python3 - "$WORK" "$TICS" <<'P'
import sys
def before_end(line):
    tic = line.split(" ")[0]
    return not tic.isdigit() or int(tic) < int(sys.argv[2]) - 5
runs = [[l for l in open(f"{sys.argv[1]}/n{i}/hashes.txt").read().split("\n") if l and before_end(l)]
        for i in (1, 2, 3, 4)]
n = min(len(r) for r in runs)
first = next((k for k in range(n) if any(r[k] != runs[0][k] for r in runs)), None)
if first is None:
    print("yes", n)
else:
    print("no", n, "- first parted at line", first + 1, ":", " | ".join(r[first] for r in runs))
P
)
echo "state hashes of all nodes equal for every level tic they all ran: $same lines"
same=${same%% *}
[ "$same" = yes ] || keep=1
[ "$status" = 0 ] && [ "$same" = yes ]
