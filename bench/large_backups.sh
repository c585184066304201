#!/usr/bin/env bash
# Backups past what one cabinet holds, timed against the plain tools doing the
# same work, on an ext4 file system of their own (a loop-mounted image), so the
# disk a backup takes beyond its archive is read exactly:
#   mixed   3 GiB of documents, text and incompressible files in My Documents,
#           plus the mail stores: backup, --verify and restore; against
#           `cp -r` + `gcab -cz` of the same files
#   many    200,000 small files: backup and restore; against `tar -czf`
#   single  one 5 GiB file: backup and restore, compared bit for bit
# Each timed step starts with earlier writes synced; the two timed sides run
# in both orders. Reported: time ratios, peak memory (maximum resident set),
# peak extra disk use against the archive's size.
#
# Usage (as root, for the mount): bench/large_backups.sh [BUILD-DIR] [CASE]...
set -euo pipefail

build=$(realpath "${1:-build}")
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(mixed many single)
backup="$build/backup"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/qvx-large.XXXXXX")
disk="$work/disk"
cleanup() {
    [ -n "${sampler:-}" ] && kill "$sampler" 2>/dev/null
    mountpoint -q "$disk" && umount "$disk"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$disk"
truncate -s 48G "$work/disk.img"
mkfs.ext4 -q -E lazy_itable_init=0 "$work/disk.img"
mount -o loop "$work/disk.img" "$disk"

used_bytes() { df --output=used -B1 "$disk" | tail -1 | tr -d ' '; }

# Keeps the highest use of the file system seen, in bytes, in a file.
cat >"$work/sampler.sh" <<'EOF'
#!/usr/bin/env bash
peak=0
while :; do
    used=$(df --output=used -B1 "$1" | tail -1 | tr -d ' ')
    [ "$used" -gt "$peak" ] && peak=$used && echo "$peak" >"$2"
    sleep 0.05
done
EOF
chmod +x "$work/sampler.sh"

# The report, whatever a timed command's own output is sent to.
exec 3>&1

# timed LABEL COMMAND...: runs the command after a sync; leaves its seconds,
# its peak memory in kB and the file system's peak use above the start in
# LAST_SECONDS, LAST_KB and LAST_EXTRA.
timed() {
    local label=$1
    shift
    sync
    local base
    base=$(used_bytes)
    echo "$base" >"$work/peak"
    "$work/sampler.sh" "$disk" "$work/peak" &
    sampler=$!
    /usr/bin/time -f "%e %M" -o "$work/time" "$@"
    kill "$sampler"
    wait "$sampler" 2>/dev/null || true
    sampler=
    read -r LAST_SECONDS LAST_KB <"$work/time"
    LAST_EXTRA=$(($(cat "$work/peak") - base))
    printf '  %-28s %8.2f s  %7d MB peak memory  %8d MB peak extra disk\n' \
        "$label" "$LAST_SECONDS" $((LAST_KB / 1024)) $((LAST_EXTRA >> 20)) >&3
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# make_prefix NAME: a sample environment on the image; prints its My Documents.
make_prefix() {
    local prefix="$disk/$1"
    "$build/qvx-sample-env" "$prefix" >/dev/null
    echo "$prefix/drive_c/users/$(id -un)/Documents"
}

tree_sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

newest_archive() { ls -t "$1"/drive_c/users/*/"Quorvex Backups"/*.qvx | head -1; }

# Every file of an archive: a set has parts beside its first.
archive_bytes() { du -cb "${1%.qvx}"* | tail -1 | cut -f1; }

ours_backup() { WINEPREFIX="$1" timed "backup --backup" "$backup" --backup >/dev/null 2>"$work/backup.err"; }

# restore_and_compare PREFIX DOCS SUMS: empties My Documents, restores the
# newest archive and compares the tree with the sums taken before.
restore_and_compare() {
    local archive
    archive=$(newest_archive "$1")
    find "$2" -mindepth 1 -delete
    WINEPREFIX="$1" timed "backup --restore" "$backup" --restore "$archive" >/dev/null 2>"$work/restore.err"
    if diff <(tree_sums "$2") "$3" >/dev/null; then
        echo "  restored tree identical to the original"
    else
        echo "  RESTORED TREE DIFFERS"
        return 1
    fi
}

# timed_pair PEER-LABEL PEER-FUNCTION PREFIX: the peer, ours, ours, the peer;
# prints both ratios and leaves the newest archive in place.
timed_pair() {
    local label=$1 peer=$2 prefix=$3
    timed "$label" bash -c "$peer"
    local peer_first=$LAST_SECONDS
    peer_clean
    ours_backup "$prefix"
    local ours_second=$LAST_SECONDS archive
    archive=$(newest_archive "$prefix")
    local size
    size=$(archive_bytes "$archive")
    echo "  archive $((size >> 20)) MB; peak extra disk is the archive + $(((LAST_EXTRA - size) >> 20)) MB"
    rm -f "${archive%.qvx}"*
    ours_backup "$prefix"
    local ours_first=$LAST_SECONDS
    timed "$label" bash -c "$peer"
    local peer_second=$LAST_SECONDS
    peer_clean
    echo "  ours / ($label): $(ratio "$ours_second" "$peer_first") (peer first)," \
        "$(ratio "$ours_first" "$peer_second") (ours first)"
}

peer_clean() { rm -rf "$disk/peer" "$disk/peer.cab" "$disk/peer.tgz"; }

case_mixed() {
    echo "mixed: 3 GiB in My Documents plus the mail stores"
    local prefix="$disk/mixed"
    docs=$(make_prefix mixed)
    "$build/cabcorpus" "$docs/corpus" 3072 >/dev/null
    tree_sums "$docs" >"$work/sums"
    mapfile -t stores < <(find "$prefix/drive_c/users" -path '*Outlook Express' -type d)
    export docs disk
    export STORES="${stores[*]@Q}"
    timed_pair "cp -r + gcab -cz" copy_and_gcab "$prefix"
    WINEPREFIX="$prefix" timed "backup --verify" "$backup" --verify "$(newest_archive "$prefix")" >/dev/null 2>"$work/verify.err"
    restore_and_compare "$prefix" "$docs" "$work/sums"
    rm -rf "$prefix"
}

copy_and_gcab() {
    mkdir "$disk/peer"
    eval "local stores=($STORES)"
    cp -r "$docs" "${stores[@]}" "$disk/peer/"
    (cd "$disk/peer" && find . -type f -print0 | xargs -0 gcab -cz "$disk/peer.cab")
}

case_many() {
    echo "many: 200,000 small files in My Documents"
    local prefix="$disk/many"
    docs=$(make_prefix many)
    python3 - "$docs/many" <<'EOF'
import os, random, sys
root = sys.argv[1]
random.seed(7)
words = b"note budget meeting mail draft review list project report inbox".split()
for folder in range(400):
    path = os.path.join(root, "folder%03d" % folder)
    os.makedirs(path)
    for file in range(500):
        body = b" ".join(random.choice(words) for _ in range(random.randint(20, 400)))
        with open(os.path.join(path, "file%03d.txt" % file), "wb") as out:
            out.write(body)
EOF
    tree_sums "$docs" >"$work/sums"
    export docs disk
    timed_pair "tar -czf" tar_of_documents "$prefix"
    restore_and_compare "$prefix" "$docs" "$work/sums"
    rm -rf "$prefix"
}

tar_of_documents() { tar -czf "$disk/peer.tgz" -C "$docs" .; }

case_single() {
    echo "single: one 5 GiB file in My Documents"
    local prefix="$disk/single"
    docs=$(make_prefix single)
    head -c $((5 << 30)) /dev/urandom >"$docs/film.avi"
    tree_sums "$docs" >"$work/sums"
    ours_backup "$prefix"
    restore_and_compare "$prefix" "$docs" "$work/sums"
    rm -rf "$prefix"
}

export -f copy_and_gcab tar_of_documents
for name in "${cases[@]}"; do
    "case_$name"
done
