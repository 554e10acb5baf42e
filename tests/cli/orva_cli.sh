#!/usr/bin/env bash
# Runs the orva tool as a user would and checks exit codes, streams and written files.
# Usage: orva_cli.sh PATH-TO-ORVA
set -u
orva=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

failed() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect CODE STREAM PATTERN -- ARGS...: exit code CODE and PATTERN (grep -E) in STREAM (out|err).
expect() {
    local code=$1 stream=$2 pattern=$3
    shift 4
    "$orva" "$@" >out.txt 2>err.txt
    local got=$?
    local file=out.txt
    [[ $stream == err ]] && file=err.txt
    if [[ $got -ne $code ]] || ! grep -Eq -- "$pattern" "$file"; then
        failed "orva $* -> exit $got (want $code), $stream lacks /$pattern/"
        sed 's/^/    out: /' out.txt | head -5
        sed 's/^/    err: /' err.txt | head -5
    fi
}

# described FILE PATTERN: `orva info FILE` succeeds and prints PATTERN.
described() {
    expect 0 out "$2" -- info "$1"
}

# same A B: the two files hold the same bytes.
same() {
    cmp -s "$1" "$2" || failed "$1 and $2 differ"
}

# Commands, help and conventions.
expect 0 out '^orva [0-9]+\.[0-9]+\.[0-9]+' -- --version
expect 0 out '^picture formats: BMP' -- --version
expect 0 out '^usage: orva' -- --help
expect 0 out '^usage: orva' -- -h
expect 2 err '^usage: orva' --
expect 2 err "unknown command 'bogus'" -- bogus
expect 2 err 'unknown option --bogus' -- sample --bogus
expect 2 err 'unexpected argument extra' -- info one extra
expect 2 err '--out needs a value' -- sample --out
for c in demo sample info convert colors resize rotate flip reverse turn shear crop view combine \
    warp alpha scramble storage; do
    expect 0 out "^usage: orva $c" -- "$c" --help
    expect 0 out "^usage: orva $c" -- "$c" -h
done
expect 0 out 'round-tripped exactly' -- info
expect 0 out 'crc [0-9a-f]{8}' -- sample

# Output into a relative folder, made when missing; every reported file exists.
expect 0 out 'wrote pictures/picture.bmp' -- sample --out pictures
for f in picture gray palette8 bitonal crop; do
    if [[ ! -s pictures/$f.bmp ]] || [[ $(head -c 2 pictures/$f.bmp) != BM ]]; then
        failed "pictures/$f.bmp missing or not a BMP"
    fi
done

# A folder that cannot be made fails before anything is reported as written.
touch plainfile
expect 1 err 'plainfile: not a folder' -- sample --out plainfile
grep -q wrote out.txt && failed "files reported as written into a file"
expect 1 err 'plainfile: not a folder' -- demo --out plainfile

# Option values and file names that cannot work are usage errors (exit 2, nothing written).
# Each line: the message (with _ for spaces), then the arguments.
while read -r message args; do
    # shellcheck disable=SC2086
    expect 2 err "${message//_/ }" -- $args
    [[ -e bad.bmp ]] && failed "orva $args wrote bad.bmp" && rm -f bad.bmp
done <<'CASES'
an_output_file_is_needed flip
the_output_must_end_in flip bad.gif
--angle_DEG_is_needed rotate bad.bmp
--angle_DEG_is_needed rotate bad.bmp --angle 12x
--angle_DEG_is_needed shear bad.bmp --angle 90
--angle_takes_90 turn bad.bmp --angle 45
--fill_takes rotate bad.bmp --angle 5 --fill red
--interp_takes rotate bad.bmp --angle 5 --interp best
--bits_takes_1..8 colors bad.bmp --bits 12
--colors_takes_1..16 colors bad.bmp --bits 4 --colors 17
unknown_dithering_method colors bad.bmp --dither random
--palette_takes colors bad.bmp --palette web
give_--bits_N_or_--gray convert bad.bmp
--order_takes convert bad.bmp --bits 24 --order bgra
give_one_of_--size resize bad.bmp
give_one_of_--size resize bad.bmp --size 10x10 --percent 50
--size_takes_WxH resize bad.bmp --size 10
unknown_method resize bad.bmp --percent 50 --method magic
--rect_X,Y,W,H_is_needed crop bad.bmp --rect 1,2,3
unknown_view_perspective view bad.bmp --to sideways
give_one_of_--to_and_--set view bad.bmp
--with_FILE_is_needed combine bad.bmp
unknown_operation combine bad.bmp --with x.bmp --op blend
--points_takes warp bad.bmp --with x.bmp --points 1,2,3
--key_K_is_needed scramble bad.bmp
--key_K_is_needed scramble bad.bmp --key 4294967296
CASES
expect 2 err 'needs a value' -- rotate bad.bmp --angle

# Inputs that cannot be read fail with the library's status, and nothing is written.
expect 1 err 'missing.bmp.*Z_ERR_FILE_READ' -- flip missing.bmp out.bmp
echo 'not a picture' >text.txt
expect 1 err 'not a BMP, PNG, JPEG or TIFF file.*Z_ERR_INVALID_FORMAT' -- flip text.txt out.bmp
[[ -e out.bmp ]] && failed "a failed command left out.bmp"

# The sample picture as a BMP, and operations that undo each other give it back byte for byte.
expect 0 out '^wrote s.bmp \(640x480, 24 bpp\)' -- crop s.bmp --rect 0,0,640,480
described s.bmp '640 x 480 pixels'
described s.bmp 'perspective  4 \(bottom-left\)'
head -c 1000 s.bmp >short.bmp
expect 1 err 'short.bmp.*Z_ERR_CORRUPT_DATA' -- info short.bmp
expect 0 out 'wrote a.bmp' -- flip s.bmp a.bmp
expect 0 out 'wrote b.bmp' -- flip a.bmp b.bmp
same s.bmp b.bmp
cmp -s s.bmp a.bmp && failed "flip left the picture as it was"
expect 0 out 'wrote a.bmp' -- reverse s.bmp a.bmp
expect 0 out 'wrote b.bmp' -- reverse a.bmp b.bmp
same s.bmp b.bmp
expect 0 out 'wrote t90.bmp \(480x640' -- turn s.bmp t90.bmp
expect 0 out 'wrote b.bmp \(640x480' -- turn t90.bmp b.bmp --angle 270
same s.bmp b.bmp
expect 0 out 'wrote t180.bmp' -- turn s.bmp t180.bmp --angle 180
expect 0 out 'wrote b.bmp' -- rotate t180.bmp b.bmp --angle 180 --interp nearest
same s.bmp b.bmp
expect 0 out 'wrote sc.bmp' -- scramble s.bmp sc.bmp --key 12345 --rect 100,50,300,200
cmp -s s.bmp sc.bmp && failed "scramble left the picture as it was"
expect 0 out 'wrote b.bmp' -- scramble sc.bmp b.bmp --key 12345 --rect 100,50,300,200 --inverse
same s.bmp b.bmp
expect 0 out 'wrote b.bmp' -- combine s.bmp b.bmp --with s.bmp --op and
same s.bmp b.bmp
expect 0 out 'wrote b.bmp' -- view s.bmp b.bmp --to top-left
same s.bmp b.bmp

# Sizes and depths of results.
expect 0 out 'wrote r.bmp \(320x240' -- resize r.bmp --percent 50
expect 0 out 'wrote r.bmp \(200x150' -- resize r.bmp --size 200x0 --method spline
expect 0 out 'wrote r.bmp \(64x64' -- resize s.bmp r.bmp --size 64x64 --method nearest
expect 0 out 'wrote g.bmp \(640x480, 8 bpp' -- convert g.bmp --gray
described g.bmp 'gray ramp from black'
expect 0 out 'wrote p.bmp \(640x480, 4 bpp' -- convert p.bmp --bits 4
expect 0 out 'palette of 16 colours' -- colors c.bmp --bits 4 --dither stucki
described c.bmp '4 bits per pixel'
expect 0 out 'palette of 7 colours' -- colors c.bmp --bits 8 --colors 7 --dither none
expect 0 out 'palette of 256 colours' -- colors c.bmp --palette cube --dither ordered
expect 0 out 'wrote rot.bmp \(480x640' -- rotate rot.bmp --angle 90 --grow
expect 0 out 'wrote rot.bmp \(640x480' -- rotate rot.bmp --angle 12.5 --fill 00ff00 --interp cubic
expect 0 out 'wrote sh.bmp \(1119x480|wrote sh.bmp \(1120x480' -- shear sh.bmp --angle 45
expect 0 out 'wrote sh.bmp \(640x(1119|1120)' -- shear sh.bmp --angle -45 --vertical
expect 0 out 'wrote cr.bmp \(100x50' -- crop s.bmp cr.bmp --rect 10,20,100,50
expect 1 err 'Z_ERR_OUT_OF_RANGE' -- crop s.bmp cr.bmp --rect 700,20,100,50
expect 0 out 'wrote v.bmp \(480x640' -- view s.bmp v.bmp --set left-top
expect 0 out 'wrote w.bmp \(640x480' -- warp s.bmp w.bmp --with r.bmp --bilinear
expect 1 err 'warp: Z_ERR_INVALID_PARAMETER' -- warp s.bmp w.bmp --with r.bmp --points 0,0,10,0,10,10,20,5
expect 0 out 'wrote cb.bmp' -- combine s.bmp cb.bmp --with r.bmp --at 300,200 --op xor
expect 0 out 'pixels unchanged' -- storage s.bmp
grep -q 'DIFFER' out.txt && failed "storage: pixels differ"
expect 0 out 'compressed \(1 bit\) +compressed' -- storage

# --quiet: nothing on stdout, the file still written.
"$orva" flip q.bmp --quiet >out.txt 2>err.txt || failed "flip --quiet failed"
[[ -s out.txt || -s err.txt ]] && failed "--quiet printed something"
[[ -s q.bmp ]] || failed "--quiet wrote no q.bmp"

# The codec formats this build has.
formats=$("$orva" --version | sed -n 's/^picture formats: //p')
if [[ $formats == *PNG* ]]; then
    expect 0 out 'wrote g.png' -- convert g.png --gray
    described g.png 'gray ramp from black'
    [[ $(head -c 4 g.png | tail -c 3) == PNG ]] || failed "g.png is no PNG"
    expect 0 out 'wrote s.png' -- view s.bmp s.png --to top-left
    expect 0 out 'wrote b.bmp' -- view s.png b.bmp --to bottom-left
    same s.bmp b.bmp
    expect 0 out 'wrote am.png \(640x480, 32 bpp' -- alpha s.png am.png --mask g.png
    expect 0 out 'wrote ga.png \(640x480, 8 bpp' -- alpha am.png ga.png
    expect 0 out 'wrote g2.png' -- convert g.png g2.png --gray
    same g2.png ga.png
fi
if [[ $formats == *TIFF* ]]; then
    expect 0 out 'wrote v.tif \(640x480' -- view s.bmp v.tif --to left-bottom
    described v.tif 'perspective  8 \(left-bottom\)'
    described v.tif '640 x 480 pixels \(stored rows 480 x 640\)'
    expect 0 out 'wrote b.bmp' -- view v.tif b.bmp --to bottom-left
    same s.bmp b.bmp
    expect 0 out 'wrote page.tif \(640x480, 1 bpp' -- colors page.tif --bits 1 --palette fixed --dither none
    described page.tif '1 bits per pixel'
    expect 0 out 'wrote page90.tif \(480x640, 1 bpp' -- turn page.tif page90.tif
    expect 0 out 'wrote b.tif' -- turn page90.tif b.tif --angle 270
    expect 0 out 'wrote b.bmp' -- flip b.tif b.bmp
    expect 0 out 'wrote p.bmp' -- flip page.tif p.bmp
    same p.bmp b.bmp
fi
if [[ $formats == *JPEG* ]]; then
    expect 0 out 'wrote j.jpg \(320x240' -- resize j.jpg --percent 50
    described j.jpg '320 x 240 pixels'
    expect 0 out 'wrote jg.jpg' -- convert jg.jpg --gray
    described jg.jpg 'gray ramp from black'
fi

# Damaged files of each format fail with a status and a cause, and nothing is written.
for f in g.png v.tif j.jpg; do
    [[ -s $f ]] || continue
    head -c 300 "$f" >"cut-$f"
    expect 1 err "cut-$f \\(.+\\): Z_ERR_(CORRUPT_DATA|INVALID_FORMAT)" -- flip "cut-$f" cut.bmp
    [[ -e cut.bmp ]] && failed "flip of cut-$f wrote cut.bmp" && rm -f cut.bmp
done

# The demo: default folder orva-demo in the current folder; every reported file exists.
expect 0 out 'writing into orva-demo/' -- demo
grep -Eq 'rotate.* ms .*orva-demo/rotated\.' out.txt || failed "demo: no timed rotate line"
n=0
for f in $(grep -Eo 'orva-demo/[a-z0-9-]+\.(png|bmp)' out.txt | sort -u); do
    [[ -s $f ]] || failed "demo reported $f but did not write it"
    n=$((n + 1))
done
[[ $n -ge 10 ]] || failed "demo wrote $n pictures"
expect 0 out 'writing into there/' -- demo s.bmp --out there
[[ -s there/page-turned.png || -s there/page-turned.bmp ]] || failed "demo --out wrote no page"

if [[ $failures -ne 0 ]]; then
    echo "$failures orva command check(s) failed"
    exit 1
fi
echo "orva command checks passed"
