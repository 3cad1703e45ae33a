# STBENCH.EXE: the command-store benchmark in the DOS build (counts of the
# time-stamp counter); run it with tools/store-bench/dos_bench.py. Read by
# dos/CMakeLists.txt, whose rules it uses. Only the objects the lookup and
# the load need go in.
set(store_bench_dir ${CMAKE_SOURCE_DIR}/tools/store-bench)
kovrin_dos_objects(store_bench_objects
  ${DOS_DIR}/start.S ${DOS_DIR}/runtime.cpp
  ${CMAKE_SOURCE_DIR}/platform/text.cpp
  ${CMAKE_SOURCE_DIR}/platform/command_line.cpp
  ${CMAKE_SOURCE_DIR}/config/text_file.cpp
  ${CMAKE_SOURCE_DIR}/config/value_text.cpp
  ${CMAKE_SOURCE_DIR}/config/key_names.cpp
  ${CMAKE_SOURCE_DIR}/config/key_file.cpp
  ${CMAKE_SOURCE_DIR}/config/file_names.cpp
  ${CMAKE_SOURCE_DIR}/commands/command_index.cpp
  ${CMAKE_SOURCE_DIR}/commands/command_file.cpp
  ${CMAKE_SOURCE_DIR}/platform/dos_context.cpp
  ${CMAKE_SOURCE_DIR}/platform/guards.cpp
  ${store_bench_dir}/store_files.cpp ${store_bench_dir}/dos_main.cpp)
kovrin_dos_executable(STBENCH ${store_bench_objects} ${DOS_REALMODE_OBJECTS})
set_property(GLOBAL APPEND PROPERTY KOVRIN_DOS_TOOL_BENCHES
  "storebench|${store_bench_dir}/dos_bench.py|${DOS_OUT}/STBENCH.EXE")
