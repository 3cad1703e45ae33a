# CFBENCH.EXE: the code-forming benchmark in the DOS build (counts of the
# time-stamp counter); run it with tools/codeform-bench/dos_bench.py. Read by
# dos/CMakeLists.txt, whose rules it uses.
set(bench_dir ${CMAKE_SOURCE_DIR}/tools/codeform-bench)
set(bench_product ${KOVRIN_PRODUCT_SOURCES})
list(FILTER bench_product EXCLUDE REGEX "/startup/program_start\\.cpp$")
kovrin_dos_objects(bench_objects
  ${DOS_DIR}/start.S ${DOS_DIR}/runtime.cpp ${bench_product}
  ${bench_dir}/dos_main.cpp ${bench_dir}/bursts.cpp
  ${CMAKE_SOURCE_DIR}/tests/ir/find_threshold_reference.cpp)
kovrin_dos_executable(CFBENCH ${bench_objects} ${DOS_REALMODE_OBJECTS})
set_property(GLOBAL APPEND PROPERTY KOVRIN_DOS_TOOL_BENCHES
  "codeform|${bench_dir}/dos_bench.py|${DOS_OUT}/CFBENCH.EXE")
