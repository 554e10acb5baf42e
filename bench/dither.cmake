# Peer of the colour-reduction benchmark: an image library's median-cut quantizer and binary
# dithering.
orva_bench_peer(bench_dither LEPTONICA)
