# Optional peer: a widely used image library's median-cut quantizer and binary dithering; the
# program is built without it when it is absent.
find_path(ORVA_LEPT_INCLUDE_DIR leptonica/allheaders.h)
find_library(ORVA_LEPT_LIB NAMES leptonica lept)
if(ORVA_LEPT_INCLUDE_DIR AND ORVA_LEPT_LIB)
    target_include_directories(bench_dither PRIVATE ${ORVA_LEPT_INCLUDE_DIR})
    target_link_libraries(bench_dither PRIVATE ${ORVA_LEPT_LIB})
    target_compile_definitions(bench_dither PRIVATE ORVA_HAVE_LEPTONICA=1)
endif()
