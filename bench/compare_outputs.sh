#!/usr/bin/env bash
# Runs a matrix of conversions through two heatmap binaries and compares, case by case, the
# standard output, the standard error, the exit status and the picture's bytes:
#   bench/compare_outputs.sh BEFORE AFTER
# The inputs (every bench style as counts, tables as pandas and R write them, triplets, Matrix
# Market, .npy of every dtype, gzip and zstd of some, and faulty ones for the messages) are made
# in a temporary folder by bench/make_matrix (built into build/ if missing) and python3 without
# numpy. Every input runs under a set of options (none, --fit smaller and larger, PNG, the
# canvas when the build has it) on 1 and 15 threads, from the file and from a pipe. Prints the
# cases that differ and the count of cases run; exits 1 when any differs. CHANGED (bash
# patterns of input names, blank-separated, default none) names inputs whose messages are
# meant to differ: they are counted apart, and do not fail the comparison.
set -uo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 BEFORE AFTER" >&2
    exit 2
fi
before=$(realpath "$1") after=$(realpath "$2")
cd "$(dirname "$0")/.."
make_matrix=build/bench/make_matrix
if [ ! -x "$make_matrix" ]; then
    cmake -S . -B build >/dev/null && cmake --build build -j 8 --target make_matrix >/dev/null || exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/in
mkdir -p "$in"

for style in smooth clean integers long exponents numpy fixed; do
    "$make_matrix" 90 130 "$style" >"$in/$style.txt"
done
"$make_matrix" 400 300 smooth >"$in/large.txt"
gzip -c "$in/smooth.txt" >"$in/smooth.txt.gz"
zstd -q -c "$in/smooth.txt" >"$in/smooth.txt.zst"

python3 - "$in" <<'EOF'
import math, random, struct, sys
d = sys.argv[1]
random.seed(7)
R, C = 37, 53
val = lambda i, j: math.sin(i / 5.0) * math.cos(j / 7.0) * 100
def write(name, text):
    with open(f"{d}/{name}", "w", encoding="utf-8") as f: f.write(text)
rows = [[val(i, j) for j in range(C)] for i in range(R)]
write("plain.csv", "".join(",".join(f"{v:.6g}" for v in r) + "\n" for r in rows))
write("pandas.csv", "," + ",".join(f"c{j}" for j in range(C)) + "\n" +
      "".join(f"{i}," + ",".join(f"{v:.6g}" for v in r) + "\n" for i, r in enumerate(rows)))
write("r.csv", ",".join(f'"V{j}"' for j in range(C)) + "\n" +
      "".join(f'"r{i}",' + ",".join(f"{v:.6g}" if (i + j) % 11 else "NA" for j, v in enumerate(r)) + "\n"
              for i, r in enumerate(rows)))
write("semicolon.csv", "".join(";".join(f"{v:.4f}".replace(".", ",") for v in r) + "\n" for r in rows))
write("header.tsv", "\t".join(f"h{j}" for j in range(C)) + "\n" +
      "".join("\t".join(f"{v:.5g}" for v in r) + "\n" for r in rows))
write("missing.csv", "".join(",".join("nan" if (i * j) % 7 == 3 else f"{v:.6g}" for j, v in enumerate(r)) + "\n"
                             for i, r in enumerate(rows)))
write("allmissing.csv", "a,b\nnan,NA\n,N/A\n")
write("badvalue.csv", "1,2,3\n4,café,6\n")
write("ragged.csv", "1,2,3\n4,5\n")
write("triplets.txt", "".join(f"{i} {j} {val(i, j):.6g}\n" for i in range(R) for j in range(C) if (i + j) % 5))
write("named.tsv", "".join(f"g{i}\ts{j}\t{val(i, j):.5g}\n" for i in range(20) for j in range(30)))
write("badtriplet.txt", "1 2 3\ncafé 1 2\n")
write("badtripletvalue.txt", "1 2 3\n1 1 c\\a\x01fé\n")
write("mmbadtoken.mtx", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1 café\n")
write("badcounts.txt", "3 3\n1 2 x\n")
write("shortcounts.txt", "3 3\n1 2 3 4\n")
write("toomany.txt", "2 2\n1 2 3 4 5\n")
write("allmissing.txt", "2 2\nnan nan nan nan\n")
write("nocount.txt", "x 3\n1 2 3\n")
write("negcount.txt", "3 -1\n")
write("hugecount.txt", "3 99999999999\n")
write("swapped.txt", "3 2\n1 2 3\n4 5 6\n")
write("zerocounts.txt", "0 0\n5 6\n")
write("novalue.txt", "2 2\nx\n")
write("tablelike.txt", "1,2\n3,4\n")
write("mm.mtx", "%%MatrixMarket matrix coordinate real general\n% c\n40 60 5\n1 1 1.5\n40 60 -2\n3 7 4\n"
                "20 30 8\n5 5 0\n")
write("mmarray.mtx", "%%MatrixMarket matrix array real general\n3 2\n1\n2\n3\n4\n5\n6\n")
write("mmbad.mtx", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 x 3\n")
write("empty.txt", "")
with open(f"{d}/picture.png", "wb") as f: f.write(b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR")
with open(f"{d}/arrays.npz", "wb") as f: f.write(b"PK\x03\x04\x14\0\0\0")
def npy(name, descr, shape, data, fortran=False, version=1):
    dic = "{'descr': '%s', 'fortran_order': %s, 'shape': (%s), }" % (
        descr, "True" if fortran else "False", "".join(f"{s}, " for s in shape).rstrip(" ") if len(shape) != 1 else f"{shape[0]},")
    lead = 12 if version >= 2 else 10
    while (lead + len(dic) + 1) % 64: dic += " "
    dic += "\n"
    head = b"\x93NUMPY" + bytes([version, 0]) + (struct.pack("<I", len(dic)) if version >= 2 else struct.pack("<H", len(dic)))
    with open(f"{d}/{name}", "wb") as f: f.write(head + dic.encode() + data)
NR, NC = 45, 70
cells = [val(i, j) for i in range(NR) for j in range(NC)]
for code, fmt, conv in [("<f4", "<f", float), (">f4", ">f", float), ("<f8", "<d", float), (">f8", ">d", float),
                        ("<f2", "<e", float), ("|i1", "<b", lambda v: int(v) % 128), ("<i2", "<h", int),
                        ("<i4", "<i", int), ("<i8", "<q", int), ("|u1", "<B", lambda v: int(abs(v)) % 256),
                        ("<u2", "<H", lambda v: int(abs(v))), ("<u4", "<I", lambda v: int(abs(v))),
                        ("<u8", "<Q", lambda v: int(abs(v))), ("|b1", "<?", lambda v: v > 0)]:
    data = b"".join(struct.pack(fmt, conv(v)) for v in cells)
    npy(f"m_{code[1:]}_{'big' if code[0] == '>' else 'le'}.npy", code, (NR, NC), data)
npy("fortran.npy", "<f4", (NR, NC), b"".join(struct.pack("<f", val(i, j)) for j in range(NC) for i in range(NR)), fortran=True)
npy("v2.npy", "<f8", (NR, NC), b"".join(struct.pack("<d", v) for v in cells), version=2)
npy("vector.npy", "<f4", (NC,), b"".join(struct.pack("<f", v) for v in cells[:NC]))
npy("nans.npy", "<f4", (2, 2), struct.pack("<4f", *[float("nan")] * 4))
npy("short.npy", "<f4", (NR, NC), b"\0" * 100)
npy("badshape.npy", "<f4", (2, 2, 2), b"\0" * 32)
npy("complex.npy", "<c8", (2, 2), b"\0" * 32)
npy("utf8descr.npy", "<f\\\\é", (2, 2), b"\0" * 16)
npy("big.npy", "<f4", (300, 400), b"".join(struct.pack("<f", val(i, j)) for i in range(300) for j in range(400)))
EOF
gzip -c "$in/m_f4_le.npy" >"$in/m_f4_le.npy.gz"
zstd -q -c "$in/pandas.csv" >"$in/pandas.csv.zst"
gzip -c "$in/triplets.txt" >"$in/triplets.txt.gz"
gzip -c "$in/mm.mtx" >"$in/mm.mtx.gz"
gzip -c "$in/picture.png" >"$in/picture.png.gz"
printf 'not gzip' | gzip -c | head -c 15 >"$in/damaged.gz"

# The mode options each input is read with.
modeOf() {
    case $1 in
    *triplet* | named.tsv) echo "--triplets" ;;
    r.csv) echo "-t" ;;
    *.csv | *.csv.* | *.tsv) echo "-t" ;;
    *) echo "" ;;
    esac
}
optionSets=("" "--fit=40x30" "--fit=40x30 --reduce=max" "--fit=500x400" "-f png" "-f png --fit=40x30 --transpose"
    "-s 2 --origin=lower --clip=5" "--log --missing-color=00ff00")
if "$before" --help 2>&1 | grep -q -- --colorbar; then
    optionSets+=("--colorbar --title=T" "--colorbar -f png --fit=40x30")
fi

read -r -a changedPatterns <<< "${CHANGED:-}"
meantToDiffer() {
    local pattern
    for pattern in "${changedPatterns[@]}"; do
        # shellcheck disable=SC2053
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}
cases=0 differing=0 changed=0
out=$work/out
mkdir -p "$out"
# Runs one binary on one case: the picture to $2.pic, standard output, error and status beside.
runOne() {
    local binary=$1 prefix=$2 source=$3 pipe=$4
    shift 4
    if [ "$pipe" = 1 ]; then
        (cd "$out" && "$binary" "$@" - "$prefix.pic" <"$source" >"$prefix.stdout" 2>"$prefix.stderr")
    else
        (cd "$out" && "$binary" "$@" "$source" "$prefix.pic" >"$prefix.stdout" 2>"$prefix.stderr")
    fi
    echo $? >"$out/$prefix.status"
    # Messages name the file; the two runs name the same one.
    [ -f "$out/$prefix.pic" ] || : >"$out/$prefix.pic"
}
for file in "$in"/*; do
    name=$(basename "$file")
    mode=$(modeOf "$name")
    for options in "${optionSets[@]}"; do
        for threads in 1 15; do
            for pipe in 0 1; do
                # shellcheck disable=SC2086
                runOne "$before" a "$file" $pipe $mode $options -j $threads
                # shellcheck disable=SC2086
                runOne "$after" b "$file" $pipe $mode $options -j $threads
                cases=$((cases + 1))
                for part in stdout stderr status pic; do
                    if ! cmp -s "$out/a.$part" "$out/b.$part"; then
                        if meantToDiffer "$name"; then
                            changed=$((changed + 1))
                            break
                        fi
                        differing=$((differing + 1))
                        echo "differs ($part): $name $mode $options -j $threads$([ $pipe = 1 ] && echo ' (pipe)')"
                        [ "$part" = pic ] || diff "$out/a.$part" "$out/b.$part" | head -4
                        break
                    fi
                done
                rm -f "$out"/a.* "$out"/b.*
            done
        done
    done
done
echo "$cases cases, $differing differing, $changed meant to differ"
[ "$differing" -eq 0 ]
