# Optional comparison with a widely used image library's run finder; built without it when absent.
find_path(ORVA_LEPT_INCLUDE_DIR leptonica/allheaders.h)
find_library(ORVA_LEPT_LIB NAMES leptonica lept)
if(ORVA_LEPT_INCLUDE_DIR AND ORVA_LEPT_LIB)
    target_include_directories(bench_rle_codec PRIVATE ${ORVA_LEPT_INCLUDE_DIR})
    target_link_libraries(bench_rle_codec PRIVATE ${ORVA_LEPT_LIB})
    target_compile_definitions(bench_rle_codec PRIVATE ORVA_HAVE_LEPTONICA=1)
endif()
