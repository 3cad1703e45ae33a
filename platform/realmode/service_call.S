// The service call of service_call.h. Each entry pushes the address of its
// own `int n; retw` and joins the common body, which loads the record, enters
// that instruction with a near return, and stores the registers and flags the
// service gave back. The program's data segment comes back from
// kovrin_data_segment in the code segment.

    .code16

    // ServiceRegisters fields (checked against the C++ layout in
    // service_call.h).
    R_AX = 0
    R_BX = 2
    R_CX = 4
    R_DX = 6
    R_SI = 8
    R_DI = 10
    R_DS = 12
    R_ES = 14
    R_FLAGS = 16

    .text
    .irp n, 10, 16, 21
    .globl kovrin_service_\n
kovrin_service_\n:
    pushw $1f
    jmp kovrin_service_common
1:  int $0x\n
    retw
    .endr

    // Stack at entry: the int instruction's address (2 bytes), the caller's
    // return address (4), the record's address (4). Every 32-bit register
    // is kept for the caller: some BIOSes change BP, SI and DI in int 10h.
kovrin_service_common:
    pushal
    movl 38(%esp), %ebp
    pushw $2f
    pushw 34(%esp)
    movw R_ES(%ebp), %es
    movw R_AX(%ebp), %ax
    movw R_BX(%ebp), %bx
    movw R_CX(%ebp), %cx
    movw R_DX(%ebp), %dx
    movw R_SI(%ebp), %si
    movw R_DI(%ebp), %di
    movw R_DS(%ebp), %ds
    retw
2:  pushfw
    movl 40(%esp), %ebp
    popw R_FLAGS(%ebp)
    movw %ax, R_AX(%ebp)
    movw %bx, R_BX(%ebp)
    movw %cx, R_CX(%ebp)
    movw %dx, R_DX(%ebp)
    movw %si, R_SI(%ebp)
    movw %di, R_DI(%ebp)
    movw %ds, R_DS(%ebp)
    movw %es, R_ES(%ebp)
    movw %cs:kovrin_data_segment, %ds
    pushw %ds
    popw %es
    popal
    addl $2, %esp
    retl

    .section .note.GNU-stack, "", @progbits
