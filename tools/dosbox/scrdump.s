# SCRDUMP.COM - record what the user sees, for host-side tests.
#
#   SCRDUMP SCREEN.BIN [STATE.BIN]   screen dump (see dump.inc), and
#                                    optionally the machine state:
#                                    1024 bytes interrupt vector table,
#                                    256 bytes BIOS data area, 2 bytes
#                                    largest free DOS block (paragraphs),
#                                    then the memory control block chain
#                                    (upper memory linked in while it is
#                                    read): per block its segment (2 bytes)
#                                    and its 16-byte header
#   SCRDUMP - STATE.BIN              state only
#   SCRDUMP /Cxx                     clear the screen with attribute xx
#                                    (hex) and home the cursor
#   SCRDUMP /MNAME FILE              the memory block of the program NAME
#                                    (upper case, as its memory control
#                                    block names it), from its PSP to the
#                                    block's end
# Prints nothing. Exit code 0, or 1 when a file could not be written.

        .code16
        .text
        .globl  _start
_start:
        cld
        mov     $stack_top, %sp
        # Give back memory past our small image so that the free-memory
        # figure reflects everything else in the machine.
        mov     $image_end+15, %bx
        shr     $4, %bx
        mov     $0x4a, %ah
        int     $0x21

        # Split the command tail into words: each becomes ASCIIZ in place.
        mov     $0x81, %si
        mov     0x80, %cl
        xor     %ch, %ch
        mov     %si, %di
        add     %cx, %di
        movb    $0, (%di)               # end of tail
        mov     $words, %di
        xor     %bp, %bp                # word count
next_word:
        lodsb
        or      %al, %al
        jz      parsed
        cmp     $' ', %al
        jbe     next_word
        cmp     $3, %bp
        jae     parsed
        dec     %si
        mov     %si, (%di)
        add     $2, %di
        inc     %bp
in_word:
        lodsb
        cmp     $' ', %al
        ja      in_word
        movb    $0, -1(%si)
        or      %al, %al
        jnz     next_word
parsed:
        or      %bp, %bp
        jz      done
        mov     words, %si
        cmpb    $'/', (%si)
        jne     dump_files
        mov     1(%si), %al
        and     $0xdf, %al
        add     $2, %si
        cmp     $'M', %al
        je      dump_block
        cmp     $'C', %al
        jne     fail
        call    hex_byte
        jmp     clear_screen

dump_block:
        cmp     $2, %bp
        jb      fail
        mov     $0x5802, %ax            # upper memory link state
        int     $0x21
        mov     %al, umb_link
        mov     words+2, %dx
        call    dump_program_block
        pushf
        mov     $0x5803, %ax            # set back as it was
        xor     %bh, %bh
        mov     umb_link, %bl
        int     $0x21
        popf
        jc      fail
        jmp     done

dump_files:
        cmpw    $0x002d, (%si)          # "-" alone: no screen dump
        je      1f
        mov     %si, %dx
        call    dump_screen
        jc      fail
1:      cmp     $2, %bp
        jb      done
        mov     words+2, %dx
        call    dump_state
        jc      fail
done:
        mov     $0x4c00, %ax
        int     $0x21
fail:
        mov     $0x4c01, %ax
        int     $0x21

# AL = attribute. Scroll the whole screen blank with it and home the cursor.
clear_screen:
        mov     %al, %bh
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x84, %dh           # last row
        or      %dh, %dh
        jnz     1f
        mov     $24, %dh
1:      mov     %es:0x4a, %dl           # columns
        dec     %dl
        pop     %es
        xor     %cx, %cx
        mov     $0x0600, %ax
        int     $0x10
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x62, %bh
        pop     %es
        xor     %dx, %dx
        mov     $0x02, %ah
        int     $0x10
        jmp     done

# SI -> two hex digits; AL = value. Bad digits count as 0.
hex_byte:
        call    hex_digit
        mov     %al, %ah
        shl     $4, %ah
        call    hex_digit
        or      %ah, %al
        ret
hex_digit:
        lodsb
        sub     $'0', %al
        jb      2f
        cmp     $9, %al
        jbe     1f
        and     $0xdf, %al
        sub     $('A' - '0'), %al
        jb      2f
        cmp     $5, %al
        ja      2f
        add     $10, %al
1:      ret
2:      xor     %al, %al
        ret

# DS:DX = file name. Vector table, BIOS data area, largest free block.
dump_state:
        push    %dx
        mov     $0xffff, %bx
        mov     $0x48, %ah
        int     $0x21                   # fails; BX = largest free block
        mov     %bx, free_paras
        pop     %dx
        mov     $0x3c, %ah
        xor     %cx, %cx
        int     $0x21
        jc      9f
        mov     %ax, %bx
        push    %ds
        xor     %dx, %dx
        mov     %dx, %ds
        mov     $0x500, %cx             # 0000:0000 vectors, 0000:0400 BDA
        mov     $0x40, %ah
        int     $0x21
        pop     %ds
        jc      8f
        mov     $free_paras, %dx
        mov     $2, %cx
        mov     $0x40, %ah
        int     $0x21
        jc      8f
        call    dump_mcb_chain
        jc      8f
        mov     $0x3e, %ah
        int     $0x21
        ret
8:      mov     $0x3e, %ah
        int     $0x21
        stc
9:      ret

# BX = handle. Writes the chain from the first block, at most 128 blocks,
# up to the 'Z' block. Returns CF set on a DOS error.
dump_mcb_chain:
        mov     $0x5802, %ax            # upper memory link state
        int     $0x21
        jc      1f
        mov     %al, umb_link
        push    %bx
        mov     $0x5803, %ax
        mov     $1, %bx                 # link upper memory in
        int     $0x21
        pop     %bx
1:      push    %es
        push    %bx
        mov     $0x52, %ah              # list of lists; first block at ES:BX-2
        int     $0x21
        mov     %es:-2(%bx), %ax
        pop     %bx
        pop     %es
        mov     %ax, mcb_segment
        mov     $128, %si
2:      mov     $mcb_segment, %dx
        mov     $2, %cx
        mov     $0x40, %ah
        int     $0x21
        jc      4f
        push    %ds
        mov     mcb_segment, %ds
        xor     %dx, %dx
        mov     $16, %cx
        mov     $0x40, %ah
        int     $0x21
        mov     0, %cl                  # 'M' or 'Z'
        mov     3, %dx                  # paragraphs
        pop     %ds
        jc      4f
        cmp     $'Z', %cl
        je      3f
        dec     %si
        jz      3f
        mov     mcb_segment, %ax
        add     %dx, %ax
        inc     %ax
        mov     %ax, mcb_segment
        jmp     2b
3:      clc
4:      pushf                           # set the link back as it was
        push    %bx
        mov     $0x5803, %ax
        xor     %bh, %bh
        mov     umb_link, %bl
        int     $0x21
        pop     %bx
        popf
        ret

# SI = program name, DX = file name. Finds the program's own block (owner =
# block + 1) with upper memory linked in and writes it. CF set when there is
# no such block or on a DOS error.
dump_program_block:
        push    %dx
        mov     $0x5803, %ax
        mov     $1, %bx
        int     $0x21                   # upper memory linked in
        push    %es
        mov     $0x52, %ah
        int     $0x21
        mov     %es:-2(%bx), %ax
        pop     %es
        mov     $512, %cx               # at most this many blocks
1:      push    %ds
        mov     %ax, %ds
        mov     1, %bx                  # owner
        mov     3, %dx                  # paragraphs
        mov     0, %bp                  # 'M' or 'Z' in the low byte
        pop     %ds
        mov     %ax, %di
        inc     %di
        cmp     %di, %bx
        jne     3f
        push    %si                     # the name at 8, zero-padded
        push    %es
        mov     %ax, %es
        mov     $8, %di
2:      mov     (%si), %bl
        inc     %si
        cmp     %es:(%di), %bl
        jne     4f
        inc     %di
        or      %bl, %bl
        jz      5f
        cmp     $16, %di
        jb      2b
        cmpb    $0, (%si)
        je      5f
4:      pop     %es
        pop     %si
3:      mov     %bp, %bx
        cmp     $'Z', %bl
        je      9f
        add     %dx, %ax
        inc     %ax
        loop    1b
9:      pop     %dx
        stc
        ret
5:      pop     %es
        pop     %si
        pop     %bx                     # file name
        inc     %ax                     # the PSP
        push    %ax
        push    %dx
        mov     %bx, %dx
        mov     $0x3c, %ah
        xor     %cx, %cx
        int     $0x21
        mov     %ax, %bx                # handle
        pop     %si                     # paragraphs left
        pop     %di                     # segment
        jc      8f
6:      or      %si, %si
        jz      7f
        mov     $0x800, %cx             # 32 KB at a time
        cmp     %cx, %si
        jae     1f
        mov     %si, %cx
1:      sub     %cx, %si
        push    %cx
        shl     $4, %cx
        push    %ds
        mov     %di, %ds
        xor     %dx, %dx
        mov     $0x40, %ah
        int     $0x21
        pop     %ds
        pop     %cx
        jc      8f
        add     %cx, %di
        jmp     6b
7:      mov     $0x3e, %ah
        int     $0x21
        clc
        ret
8:      stc
        ret

mcb_segment:
        .word   0
umb_link:
        .byte   0

        .include "dump.inc"

free_paras:
        .word   0
words:
        .word   0, 0, 0
        .balign 2
        .space  256
stack_top:
image_end:
