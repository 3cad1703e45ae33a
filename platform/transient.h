// Code that never runs in a resident copy: start-up, installation and the
// foreground console. The DOS build places it after the resident code and
// gives it back when the program stays resident; a resident caller of it
// fails that build's link. Whole units of this kind are listed in
// dos/CMakeLists.txt instead of being marked function by function.
#pragma once

// One section per marked function (its kind's prefix and its line), so that
// the linker can still drop the unused ones one by one.
#define LINE_SECTION_NAME(prefix, line) prefix "." #line
#define LINE_SECTION(prefix, line) LINE_SECTION_NAME(prefix, line)
#define TRANSIENT_CODE [[gnu::section(LINE_SECTION(".transient", __LINE__))]]

// A constant of a transient unit that resident code reads as well: it stays
// with the resident data.
#define RESIDENT_CONSTANT [[gnu::section(".rodata.resident")]]

// A function of a resident unit that only the service log calls: the DOS
// build places it with the service log's code at the end of the resident
// code, which a copy without the log gives back (dos/kovrin.ld.in).
#define SERVICE_LOG_CODE [[gnu::section(LINE_SECTION(".service_log", __LINE__))]]

// A function of a resident unit that only the robust code former calls: the
// DOS build places it with that former's code, last in the resident code,
// which a copy with the standard former gives back.
#define ROBUST_FORMER_CODE [[gnu::section(LINE_SECTION(".robust_former", __LINE__))]]
