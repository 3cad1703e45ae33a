# CAPBENCH.EXE: the capture handler's cost per edge in the DOS build (counts
# of the time-stamp counter); tools/capture-bench/dos_bench.py runs it in
# DOSBox with the virtual remote. Read by dos/CMakeLists.txt, whose rules it
# uses; registered for tests/dos as a benchmark.
set(bench_dir ${CMAKE_SOURCE_DIR}/tools/capture-bench)
set(bench_product ${KOVRIN_PRODUCT_SOURCES})
list(FILTER bench_product EXCLUDE REGEX "/startup/program_start\\.cpp$")
kovrin_dos_objects(bench_objects
  ${DOS_DIR}/start.S ${DOS_DIR}/runtime.cpp ${bench_product} ${bench_dir}/dos_main.cpp)
kovrin_dos_executable(CAPBENCH ${bench_objects} ${DOS_REALMODE_OBJECTS})
set_property(GLOBAL APPEND PROPERTY KOVRIN_DOS_TOOL_BENCHES
  "capture|${bench_dir}/dos_bench.py|${DOS_OUT}/CAPBENCH.EXE")
