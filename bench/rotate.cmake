# Peer of the rotation and shear benchmark: a computer-vision library's affine warp.
orva_bench_peer(bench_rotate OPENCV)
