// Entry of KOVRIN.EXE. DOS starts it with CS:IP and SS:SP from the MZ
// header, CS the load segment and SS the data segment right after the code
// (see kovrin.ld), SP at the top of the start-up's stack, above all the
// program's data, and DS = ES = the PSP. The start-up and the foreground
// run stay on that stack; the hooks' regions lie in the resident stack.
//
// Up to the processor test everything is 8086 code: on an 8086 or a 286 the
// program must still be able to say why it stops.

    .code16
    .section .text.entry, "ax"
    .globl _start
_start:
    movw %ss, %ax
    movw %ax, %cs:kovrin_data_segment
    movw %es, %cs:kovrin_psp_segment
    movw %ax, %ds
    movw %ax, %es
    cld

    // The transient data follows the resident data in the file; move it up
    // to its place above the stack before anything reads or writes it.
    movw $__data_end, %si
    movw $__transient_data_start, %di
    movw $__transient_data_size, %cx
    rep movsb

    // FLAGS test: bits 12-15 stuck at 1 mean an 8086-class processor; bits
    // 12-15 that cannot be set mean an 80286 in real mode.
    pushfw
    popw %bx                    // the flags as DOS left them
    movw %bx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je .Lclass0
    movw %bx, %ax
    orw $0xF000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %bx
    popfw
    testw $0xF000, %ax
    jz .Lclass1
    movb $2, kovrin_processor_class
    jmp .Lrun386

.Lclass0:
    pushw %bx
    popfw
    movb $0, kovrin_processor_class
    movw $.Lneed286, %si
    jmp .Lrefuse
.Lclass1:
    movb $1, kovrin_processor_class
    movw $.Lneed386, %si

// Prints "Program stopped:", the line at SI and a rule line in yellow, then
// a line with a single blank in the normal attribute, and exits with code 0.
.Lrefuse:
    movb $0x0F, %ah             // active page into BH
    int $0x10
    movb $0x08, %ah             // attribute at the cursor: the normal one
    int $0x10
    movb %ah, .Lnormal
    movb %ah, %bl               // yellow on the background already there
    andb $0xF0, %bl
    orb $0x0E, %bl
    pushw %si
    movw $.Lstopped, %si
    call .Lputs
    popw %si
    call .Lputs
    movw $78, %cx
.Lrule:
    pushw %cx
    movb $0xCD, %al
    call .Lputc
    popw %cx
    loop .Lrule
    movw $.Lcrlf, %si
    call .Lputs
    movb .Lnormal, %bl
    movw $.Lblank, %si
    call .Lputs
    movw $0x4C00, %ax
    int $0x21

// Writes the zero-terminated text at SI in attribute BL on page BH.
.Lputs:
    lodsb
    testb %al, %al
    jz 1f
    call .Lputc
    jmp .Lputs
1:  ret

// Writes AL: printable characters with their attribute first, then the
// teletype service to advance the cursor; control characters only teletype.
.Lputc:
    cmpb $0x0D, %al
    je 1f
    cmpb $0x0A, %al
    je 1f
    pushw %ax
    movb $0x09, %ah
    movw $1, %cx
    int $0x10
    popw %ax
1:  movb $0x0E, %ah
    int $0x10
    ret

// From here on the processor is a 386 or later.
.Lrun386:
    cli
    movl $__startup_stack_top, %esp  // high word zero, which the C++ code needs
    sti

    // DOS does not clear the memory beyond the image.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $__transient_bss_start, %di
    movw $__transient_bss_end, %cx
    subw %di, %cx
    rep stosb

    xorl %eax, %eax
    xorl %ebx, %ebx
    xorl %ecx, %ecx
    xorl %edx, %edx
    xorl %esi, %esi
    xorl %edi, %edi
    xorl %ebp, %ebp

    movl $__init_array_start, %esi
1:  cmpl $__init_array_end, %esi
    jae 2f
    calll *(%si)
    addl $4, %esi
    jmp 1b
2:
    calll KovrinMain
    movw $0x4C00, %ax
    int $0x21

// What stays resident of the entry: the data segment word, which the
// interrupt entries read through CS, and the step that keeps only the
// resident part of the image (see kovrin.ld).
    .section .text.resident, "ax"
    // The data segment, for the interrupt entries, which find it through
    // CS while DS is still the interrupted program's.
    .balign 2
    .globl kovrin_data_segment
kovrin_data_segment: .word 0
    // The program's PSP, for the step below.
kovrin_psp_segment: .word 0

// [[noreturn]] void KeepResidentImage(uint8_t exitCode), the exit code in
// AL as C++ passes a first argument.
//
// Moves the data segment (data, the resident stack and BSS) up to
// kovrin_resident_data_end and the count of bytes after it that
// kovrin_resident_tail points to down to the first paragraph after the resident
// code, over the transient code (and over the parts of the optional code at
// its end whose bytes kovrin_service_log_used and kovrin_robust_former_used
// point to are 0), and terminates staying resident with the
// block up to there. Offsets in the data segment stay valid; the segment
// is kept only in kovrin_data_segment and in DS, ES and SS, so all four are
// set to the new one. Interrupts stay off from the copy until SS is the new
// segment: a hook entered in between would work on the old copy. SP stays
// where it is, on the start-up's stack: in the new segment that lies above
// what was copied and still inside the block, and nothing is popped from it
// before DOS, which keeps its own stack, gives it back.
    .globl KeepResidentImage
KeepResidentImage:
    movb %al, %bl               // the exit code
    movw kovrin_resident_data_end, %dx
    movw kovrin_resident_tail, %si
    addw (%si), %dx
    addw $15, %dx
    shrw $4, %dx                // paragraphs of the data segment kept
    // The optional code at the end of the resident code is given back from
    // the end down to the last part the copy runs.
    movw $__resident_code_paragraphs, %cx
    movw kovrin_robust_former_used, %si
    cmpb $0, (%si)
    jne 1f
    movw $__robust_code_paragraphs, %cx
    movw kovrin_service_log_used, %si
    cmpb $0, (%si)
    jne 1f
    movw $__optional_code_paragraphs, %cx
1:  movw %cs, %ax
    addw %cx, %ax
    cli
    // The resident stack painted, so that the deepest use of each region
    // can be read from the resident copy (the footprint benchmark). No hook
    // is at work: this runs on the start-up's stack, which lies above what
    // the copy keeps and stays in the block until DOS gives it back.
    pushw %ax
    movw $__stack_bottom, %di
    movw $__stack_top, %cx
    subw %di, %cx
    movb $0x5A, %al
    cld
    rep stosb
    popw %ax
    movw %ax, %es
    xorw %si, %si
    xorw %di, %di
    movw %dx, %cx
    shlw $3, %cx                // words
    rep movsw
    movw %ax, %ds
    movw %ax, %ss
    movw %ax, %cs:kovrin_data_segment
    sti
    addw %ax, %dx
    subw %cs:kovrin_psp_segment, %dx
    movb %bl, %al
    movb $0x31, %ah
    int $0x21


    .section .rodata
.Lstopped:  .asciz "Program stopped:\r\n"
.Lneed286:  .asciz "Minimum requirement is 286 processor!\r\n"
.Lneed386:  .asciz "Minimum requirement is 386 processor!\r\n"
.Lcrlf:     .asciz "\r\n"
.Lblank:    .asciz " \r\n"

    // The end of what a resident copy keeps of the data segment: the end of
    // the resident BSS, unless the C++ entry keeps less of its last object;
    // and where the count of the bytes after that end it keeps as well lies,
    // which the entry sets when that object fills a part of its own size.
    .section .data.resident, "aw"
    .balign 2
    .globl kovrin_resident_data_end
kovrin_resident_data_end: .word __bss_end
    .globl kovrin_resident_tail
kovrin_resident_tail: .word .Lno_tail
.Lno_tail: .word 0
    // Where the bytes lie that tell whether the resident copy runs each part
    // of the optional code at the end of the resident code; by default it
    // runs both.
    .globl kovrin_service_log_used, kovrin_robust_former_used
kovrin_service_log_used: .word .Lused
kovrin_robust_former_used: .word .Lused
.Lused: .byte 1

    .data
    .globl kovrin_processor_class
kovrin_processor_class: .byte 0
.Lnormal:   .byte 7

    .section .note.GNU-stack, "", @progbits
