# Peers of the flip and turn benchmark: a computer-vision library's flip and rotate, an image
# library's 1-bit flips and quarter turn.
orva_bench_peer(bench_geometry_turns OPENCV)
orva_bench_peer(bench_geometry_turns LEPTONICA)
