# RLBENCH.EXE: counts of the time-stamp counter per Real operation in the DOS
# build, with a check of the results; run it with tools/real-bench/dos_bench.py.
# Read by dos/CMakeLists.txt, whose rules it uses.
set(real_bench_dir ${CMAKE_SOURCE_DIR}/tools/real-bench)
kovrin_dos_objects(real_bench_objects
  ${DOS_DIR}/start.S ${DOS_DIR}/runtime.cpp
  ${CMAKE_SOURCE_DIR}/platform/real.cpp ${CMAKE_SOURCE_DIR}/platform/text.cpp
  ${real_bench_dir}/dos_main.cpp)
kovrin_dos_executable(RLBENCH ${real_bench_objects} ${DOS_REALMODE_OBJECTS})
set_property(GLOBAL APPEND PROPERTY KOVRIN_DOS_TOOL_BENCHES
  "real|${real_bench_dir}/dos_bench.py|${DOS_OUT}/RLBENCH.EXE")
