# Peers of the compositing benchmark: arithmetic and warp of a computer-vision library, the raster
# operation of an image library.
orva_bench_peer(bench_composite OPENCV)
orva_bench_peer(bench_composite LEPTONICA)
