# The real metafiles of the test data beside the repository (good and damaged
# ones, up to 256 KB each), when it is there.
set -euo pipefail
out="$1"
data="../shared/emf"
[ -d "$data" ] || { echo "no metafiles in $data: no seeds"; exit 0; }
find "$data/good" "$data/corrupt" -name '*.emf' -size -256k -exec cp {} "$out/" \;
