# Peer of the run-length benchmark: a widely used image library's run finder.
orva_bench_peer(bench_rle_codec LEPTONICA)
