# Optional peers for the geometry benchmark: a widely used computer-vision library's flip and
# rotate, and a document-image library's 1-bit flips and quarter turn; each linked only when
# installed.
find_package(OpenCV QUIET COMPONENTS core)
if(OpenCV_FOUND)
    target_include_directories(bench_geometry_turns PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_link_libraries(bench_geometry_turns PRIVATE ${OpenCV_LIBS})
    target_compile_definitions(bench_geometry_turns PRIVATE ORVA_HAVE_OPENCV=1)
endif()
find_path(ORVA_LEPT_INCLUDE_DIR leptonica/allheaders.h)
find_library(ORVA_LEPT_LIB NAMES leptonica lept)
if(ORVA_LEPT_INCLUDE_DIR AND ORVA_LEPT_LIB)
    target_include_directories(bench_geometry_turns PRIVATE ${ORVA_LEPT_INCLUDE_DIR})
    target_link_libraries(bench_geometry_turns PRIVATE ${ORVA_LEPT_LIB})
    target_compile_definitions(bench_geometry_turns PRIVATE ORVA_HAVE_LEPTONICA=1)
endif()
