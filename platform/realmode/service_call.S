// The two routines around the `int` of a service call that takes or gives
// SI, DI, ES or DS (service_call.h). The enter routine takes the address of
// the caller's block in SI, keeps EBP, SI and DI on the stack and loads the
// four registers from the block; the leave routine stores the four that the
// service gave back in the block, restores the caller's registers, makes DS
// and ES the program's again and drops what the enter routine kept. Neither
// touches the flags after the service, so the caller sees the service's.
// The block lies in the program's data segment, as does the stack: the
// leave routine reaches both SS-relative through BP. The program's data
// segment comes back from kovrin_data_segment in the code segment. Only the
// start-up makes such calls, so the routines go with its code, given back
// at going resident.

    .code16

    // ServiceBlock fields (checked against the C++ layout in
    // service_call.h).
    B_SI = 0
    B_DI = 2
    B_ES = 4
    B_DS = 6

    .section .transient.service_call, "ax", @progbits
    // At entry: the return address (4 bytes). At exit: DI, SI (the block's
    // address), EBP.
    .globl kovrin_service_enter
kovrin_service_enter:
    xchgl %ebp, (%esp)
    pushw %si
    pushw %di
    movw B_DI(%si), %di
    movw B_ES(%si), %es
    pushw B_DS(%si)
    movw B_SI(%si), %si
    popw %ds
    jmpw *%bp

    // At entry: the return address (4 bytes), then what the enter routine
    // left.
    .globl kovrin_service_leave
kovrin_service_leave:
    movw %sp, %bp
    movw 6(%bp), %bp
    movw %si, B_SI(%bp)
    movw %di, B_DI(%bp)
    movw %es, B_ES(%bp)
    movw %ds, B_DS(%bp)
    movw %cs:kovrin_data_segment, %ds
    pushw %ds
    popw %es
    movw 4(%esp), %di
    movw 6(%esp), %si
    movl 8(%esp), %ebp
    retl $8

    .section .note.GNU-stack, "", @progbits
