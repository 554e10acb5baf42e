# Optional peer for the conversion benchmark: a widely used computer-vision library's colour
# conversion, linked only when it is installed.
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
    target_include_directories(bench_convert PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_link_libraries(bench_convert PRIVATE ${OpenCV_LIBS})
    target_compile_definitions(bench_convert PRIVATE ORVA_HAVE_OPENCV=1)
endif()
