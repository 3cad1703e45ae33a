// Entry stubs of the interrupt hooks: the steps described in
// platform/hooks.h, driven by the Hook record bound to each entry.
//
// Frame on the interrupted stack, addressed through BP (SS-relative, so the
// interrupted program's ESP high word does not matter):
//   0 GS, 2 FS, 4 ES, 6 pushal (EDI ESI EBP ESP EBX EDX ECX EAX),
//   38 Hook*, 42 DS, 44 FLAGS at entry, 46 the interrupt's IP CS FLAGS.
//
// The program's data segment comes from kovrin_data_segment, which lies in
// the code segment: at entry CS is the only register known to be ours. The
// check and the work take their context in EAX, as every C++ function of
// the DOS build takes its first argument.

    .code16

    // Hook record fields (checked against the C++ layout in hook_entry.cpp).
    H_STEPS = 0
    H_BUSY = 4
    H_CHECK = 8
    H_WORK = 12
    H_CONTEXT = 16
    H_REGION_TOP = 20
    H_CHECK_REGION_TOP = 22
    H_PREVIOUS_SEGMENT = 24
    H_PREVIOUS_OFFSET = 26
    H_SAVED_SS = 28
    H_SAVED_ESP = 32

    CALL_PREVIOUS_FIRST = 0x01
    RAISE_61_AFTER = 0x08
    CHECK_PASSES_ON = 0x10

    F_GS = 0
    F_FS = 2
    F_ES = 4
    F_EDI = 6
    F_ESI = 10
    F_EBP = 14
    F_EBX = 22
    F_EDX = 26
    F_ECX = 30
    F_EAX = 34
    F_HOOK = 38
    F_DS = 42
    F_FLAGS = 44

    HOOK_ENTRIES = 8

    .text
    .irp n, 0, 1, 2, 3, 4, 5, 6, 7
kovrin_hook_entry_\n:
    pushfw
    cli
    pushw %ds
    movw %cs:kovrin_data_segment, %ds
    pushl kovrin_hook_slots + 4 * \n
    jmp kovrin_hook_common
    .endr

kovrin_hook_common:
    pushal
    pushw %es
    pushw %fs
    pushw %gs
    movw %sp, %bp
    pushw %ds
    popw %es
    cld
    movl F_HOOK(%bp), %ebx

    // The check, on a stack of its own; a true result ends the interrupt.
    // The interrupted stack is kept on the check's stack, not in the Hook:
    // the Hook's saved stack belongs to the work, which may be the code
    // interrupted.
    cmpl $0, H_CHECK(%bx)
    je .Lprestep
    movw %ss, %dx
    movl %esp, %ecx
    movw %ds, %ax
    movw %ax, %ss
    movzwl H_CHECK_REGION_TOP(%bx), %esp
    pushl %edx
    pushl %ecx
    movl H_CONTEXT(%bx), %eax
    calll *H_CHECK(%bx)
    cli
    popl %ecx
    popl %edx
    movw %dx, %ss
    movl %ecx, %esp
    testb %al, %al
    jz .Lprestep
    testb $CHECK_PASSES_ON, H_STEPS(%bx)
    jz .Lrestore

    // Straight on to the previous handler: DS and the flags at entry move
    // down over the Hook pointer, and the handler's address takes their
    // place right above the interrupt's own frame, so that after the pops
    // a far return enters the handler as the interrupt would have, and its
    // iret goes back to the interrupted code. The Hook may lie in memory
    // already given back; nothing has been allocated since.
    movw F_DS(%bp), %ax
    movw %ax, F_HOOK(%bp)
    movw F_FLAGS(%bp), %ax
    movw %ax, F_HOOK+2(%bp)
    movw H_PREVIOUS_OFFSET(%bx), %ax
    movw %ax, F_DS(%bp)
    movw H_PREVIOUS_SEGMENT(%bx), %ax
    movw %ax, F_FLAGS(%bp)
    popw %gs
    popw %fs
    popw %es
    popal
    popw %ds
    popfw
    lretw

.Lprestep:
    testb $CALL_PREVIOUS_FIRST, H_STEPS(%bx)
    jz .Lbusy

    // The previous handler as an interrupt, with the registers as they were
    // at entry (DS excepted): an iret frame back to .Lchained, then a far
    // return into the handler.
    pushfw
    pushw %cs
    pushw $.Lchained
    pushw H_PREVIOUS_SEGMENT(%bx)
    pushw H_PREVIOUS_OFFSET(%bx)
    movw F_ES(%bp), %es
    movw F_FS(%bp), %fs
    movw F_GS(%bp), %gs
    movl F_EDI(%bp), %edi
    movl F_ESI(%bp), %esi
    movl F_EBX(%bp), %ebx
    movl F_EDX(%bp), %edx
    movl F_ECX(%bp), %ecx
    movl F_EAX(%bp), %eax
    movl F_EBP(%bp), %ebp
    lretw
.Lchained:
    cli
    movw %cs:kovrin_data_segment, %ds
    pushw %ds
    popw %es
    cld
    movw %sp, %bp
    movl F_HOOK(%bp), %ebx

.Lbusy:
    cli
    movl H_BUSY(%bx), %esi
    movb $1, %al
    xchgb %al, (%si)
    testb %al, %al
    jnz .Lrestore

    // The own work, on the hook's region: SS = DS, ESP high word zero.
    movw %ss, H_SAVED_SS(%bx)
    movl %esp, H_SAVED_ESP(%bx)
    movw %ds, %ax
    movw %ax, %ss
    movzwl H_REGION_TOP(%bx), %esp
    movl H_CONTEXT(%bx), %eax
    calll *H_WORK(%bx)
    cli
    movw H_SAVED_SS(%bx), %ss
    movl H_SAVED_ESP(%bx), %esp
    movl H_BUSY(%bx), %esi
    movb $0, (%si)

.Lrestore:
    testb $RAISE_61_AFTER, H_STEPS(%bx)
    jnz .Lrestore61
    popw %gs
    popw %fs
    popw %es
    popal
    addw $4, %sp
    popw %ds
    popfw
    iret

    // The previous DOS-idle handler, reached through int 61h after the own
    // work; its flags go back to the interrupted code. It starts with the
    // interrupted code's flags in its frame, as if that code's own int had
    // reached it, so a handler that leaves them alone returns the
    // interrupt flag as it was.
.Lrestore61:
    popw %gs
    popw %fs
    popw %es
    popal
    addw $4, %sp
    popw %ds
    addw $2, %sp
    pushw %bp
    movw %sp, %bp
    pushw 6(%bp)
    popfw
    popw %bp
    int $0x61
    lret $2

    .section .rodata
    .balign 2
    .globl kovrin_hook_entries
kovrin_hook_entries:
    .irp n, 0, 1, 2, 3, 4, 5, 6, 7
    .word kovrin_hook_entry_\n
    .endr

    .data
    .balign 4
    .globl kovrin_hook_slots
kovrin_hook_slots:
    .fill HOOK_ENTRIES, 4, 0

    .section .note.GNU-stack, "", @progbits
