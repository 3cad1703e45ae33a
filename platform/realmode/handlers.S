// The platform's fixed interrupt handlers. They come with the interrupted
// program's DS; the program's data segment is kept in the code segment.

    .code16
    .text

    // Ctrl-Break (1Bh) and Ctrl-C (23h) in the foreground: note it, go on.
    .globl kovrin_break_handler
kovrin_break_handler:
    pushw %ds
    movw %cs:kovrin_data_segment, %ds
    movb $1, kovrin_break_flag
    popw %ds
    iret

    // Critical error (24h): answer "fail", so the DOS call returns an error.
    .globl kovrin_failing_critical_error_handler
kovrin_failing_critical_error_handler:
    movb $3, %al
    iret

    // Ctrl-C (23h) during DOS work in interrupt context: ignore it.
    .globl kovrin_ignoring_break_handler
kovrin_ignoring_break_handler:
    iret

    .data
    .globl kovrin_break_flag
kovrin_break_flag:
    .byte 0

    .section .note.GNU-stack, "", @progbits
