# Optional peer for the rotation and shear benchmark: a widely used computer-vision library's
# affine warp, linked only when it is installed.
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
    target_include_directories(bench_rotate PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_link_libraries(bench_rotate PRIVATE ${OpenCV_LIBS})
    target_compile_definitions(bench_rotate PRIVATE ORVA_HAVE_OPENCV=1)
endif()
