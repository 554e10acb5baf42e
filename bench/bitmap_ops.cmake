# Peer of the whole-bitmap benchmark: a widely used computer-vision library's gray conversion.
orva_bench_peer(bench_bitmap_ops OPENCV)
