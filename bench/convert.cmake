# Peers of the conversion benchmark: colour conversion of three widely used image libraries.
orva_bench_peer(bench_convert OPENCV)
orva_bench_peer(bench_convert LEPTONICA)
orva_bench_peer(bench_convert VIPS)
