# Peers of the resize benchmarks: a computer-vision library's resize, an image library's rank
# reduction of 1-bit pages.
orva_bench_peer(bench_resize OPENCV)
orva_bench_peer(bench_resize LEPTONICA)
