# KEYFEED.COM - type scripted keys into the program under test.
#
#   KEYFEED SCRIPT.TXT
#
# Stays resident on int 16h. Script lines (blank lines and lines starting
# with '#' or ';' are ignored, case does not matter):
#   1E61     a key word: scan code in the high byte, character in the low
#   WAIT n   let at least n timer ticks pass before the next item
#   DUMP     write the screen to SCR01.BIN, SCR02.BIN, ... (format of
#            dump.inc) at the moment the next item is reached
#
# Items are taken only when the BIOS keyboard buffer is empty and the
# program asks for a key: a read (AH=00h/10h) takes items at once (a WAIT
# blocks the read), a check (AH=01h/11h) only when the check before it
# found the buffer empty too. A single check therefore never takes a key,
# so a loop that drains pending keys before a prompt does not eat the
# script, while a loop that polls for a key gets one on its second try.
# Keys go into the buffer through the BIOS (AH=05h); the call then goes on
# to the BIOS as usual. Once the script is used up the hook is transparent.

        .code16
        .text
        .globl  _start
_start:
        jmp     init

        .equ    IT_END, 0
        .equ    IT_KEY, 1
        .equ    IT_WAIT, 2
        .equ    IT_DUMP, 3

old16:          .long   0
cur:            .word   items           # current item
wait_start:     .word   0               # tick (low word) when a WAIT began
checked_empty:  .byte   0               # last check found no key
snap_no:        .byte   0
saved_ss:       .word   0
saved_sp:       .word   0
saved_psp:      .word   0
snap_name:      .ascii  "SCR00.BIN\0"

int16:
        cmp     $0x00, %ah
        je      on_read
        cmp     $0x10, %ah
        je      on_read
        cmp     $0x01, %ah
        je      on_check
        cmp     $0x11, %ah
        je      on_check
chain:
        ljmp    *%cs:old16

on_read:
        movb    $0, %cs:checked_empty
        push    %ax
        mov     $1, %al
        call    feed
        pop     %ax
        jmp     chain

on_check:
        push    %ax
        call    buffer_empty
        jnz     1f
        xor     %al, %al
        xchg    %al, %cs:checked_empty
        or      %al, %al
        jz      2f
        xor     %al, %al
        call    feed
        jmp     3f
1:      movb    $0, %cs:checked_empty
        jmp     3f
2:      movb    $1, %cs:checked_empty
3:      pop     %ax
        jmp     chain

# ZF set when the BIOS keyboard buffer holds no key. Clobbers AX.
buffer_empty:
        push    %ds
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x1a, %ax
        cmp     0x1c, %ax
        pop     %ds
        ret

# Low word of the BIOS tick count in AX.
ticks:
        push    %ds
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x6c, %ax
        pop     %ds
        ret

# Take items until a key is stored or the script cannot go on now.
# AL = 1: may block in a WAIT (a read); 0: return instead (a check).
feed:
        push    %bx
        push    %cx
        push    %dx
        push    %si
        push    %ds
        push    %cs
        pop     %ds
        mov     %al, %dl
feed_next:
        call    buffer_empty
        jnz     feed_done
        mov     cur, %si
        mov     (%si), %al
        cmp     $IT_END, %al
        je      feed_done
        cmp     $IT_KEY, %al
        je      feed_key
        cmp     $IT_DUMP, %al
        je      feed_dump
        # WAIT
        call    ticks
        sub     wait_start, %ax
        cmp     1(%si), %ax
        jae     feed_advance
        or      %dl, %dl
        jz      feed_done
        sti
        hlt
        jmp     feed_next
feed_dump:
        push    %dx
        call    snapshot
        pop     %dx
        jmp     feed_advance
feed_key:
        mov     1(%si), %cx
        mov     $0x05, %ah
        pushfw
        lcallw  *old16
        call    advance
        jmp     feed_done
feed_advance:
        call    advance
        jmp     feed_next
feed_done:
        pop     %ds
        pop     %si
        pop     %dx
        pop     %cx
        pop     %bx
        ret

# Step to the next item; a WAIT starts counting when it is reached.
advance:
        mov     cur, %si
        add     $3, %si
        mov     %si, cur
        cmpb    $IT_WAIT, (%si)
        jne     1f
        call    ticks
        mov     %ax, wait_start
1:      ret

# Dump the screen to the next SCRnn.BIN, on our own stack and PSP so the
# program's stack and file handles are not used.
snapshot:
        incb    snap_no
        mov     snap_no, %al
        xor     %ah, %ah
        mov     $10, %cl
        div     %cl
        add     $0x3030, %ax
        mov     %al, snap_name+3
        mov     %ah, snap_name+4
        cli
        mov     %ss, saved_ss
        mov     %sp, saved_sp
        push    %cs
        pop     %ss
        mov     $own_stack_top, %sp
        sti
        push    %es
        push    %di
        push    %bp
        mov     $0x62, %ah
        int     $0x21
        mov     %bx, saved_psp
        mov     %cs, %bx
        mov     $0x50, %ah
        int     $0x21
        mov     $snap_name, %dx
        call    dump_screen
        mov     saved_psp, %bx
        mov     $0x50, %ah
        int     $0x21
        pop     %bp
        pop     %di
        pop     %es
        cli
        mov     saved_ss, %ss
        mov     saved_sp, %sp
        sti
        ret

        .include "dump.inc"

# Last resident code: runs once at installation. It moves the parsed
# script over the installer and stays resident; nothing after the
# script is kept.
finish:
        rep movsb
        mov     $0x3100, %ax
        int     $0x21

        .balign 2
        .space  384
own_stack_top:
items:

# ---- not resident ----

init:
        cld
        # Script file name: first word of the command tail.
        mov     $0x81, %si
        mov     0x80, %cl
        xor     %ch, %ch
        mov     %si, %di
        add     %cx, %di
        movb    $0, (%di)
1:      lodsb
        or      %al, %al
        jz      usage
        cmp     $' ', %al
        jbe     1b
        lea     -1(%si), %dx
2:      lodsb
        cmp     $' ', %al
        ja      2b
        movb    $0, -1(%si)

        mov     $0x3d00, %ax
        int     $0x21
        jc      no_file
        mov     %ax, %bx
        mov     $filebuf, %dx
        mov     $FILE_MAX, %cx
        mov     $0x3f, %ah
        int     $0x21
        jc      no_file
        mov     %ax, %bp                # bytes read
        mov     $0x3e, %ah
        int     $0x21
        cmp     $FILE_MAX, %bp
        jae     too_big
        mov     $filebuf, %si
        add     %si, %bp
        movb    $0, (%bp)               # end of text
        mov     $itembuf, %di

parse_line:
        call    skip_blanks
        or      %al, %al
        jz      parse_end
        cmp     $'\n', %al
        je      eol
        cmp     $'#', %al
        je      skip_rest
        cmp     $';', %al
        je      skip_rest
        and     $0xdf, %al
        cmp     $'W', %al
        je      word_wait
        cmp     $'D', %al
        jne     word_key
        # "DUMP" (and 'D' + 3 hex digits is a key: tell them apart)
        mov     1(%si), %al
        and     $0xdf, %al
        cmp     $'U', %al
        jne     word_key
        add     $4, %si
        movb    $IT_DUMP, (%di)
        movw    $0, 1(%di)
        add     $3, %di
        jmp     end_of_item
word_wait:
        add     $4, %si
        call    skip_blanks
        call    decimal
        jc      bad_line
        movb    $IT_WAIT, (%di)
        mov     %ax, 1(%di)
        add     $3, %di
        jmp     end_of_item
word_key:
        xor     %bx, %bx
        mov     $4, %cx
3:      lodsb
        call    hex_value
        jc      bad_line
        shl     $4, %bx
        or      %al, %bl
        loop    3b
        movb    $IT_KEY, (%di)
        mov     %bx, 1(%di)
        add     $3, %di
end_of_item:
        cmp     $itembuf_end, %di
        jae     too_big
        call    skip_blanks
        or      %al, %al
        jz      parse_end
        cmp     $'\n', %al
        je      eol
        cmp     $'#', %al
        je      skip_rest
        jmp     bad_line
skip_rest:
        lodsb
        or      %al, %al
        jz      parse_end
        cmp     $'\n', %al
        jne     skip_rest
        jmp     parse_line
eol:
        inc     %si
        jmp     parse_line

parse_end:
        movb    $IT_END, (%di)
        add     $3, %di
        mov     %di, %cx
        sub     $itembuf, %cx           # bytes of items

        cmpb    $IT_WAIT, itembuf
        jne     4f
        call    ticks
        mov     %ax, wait_start
4:
        push    %cx
        mov     $0x3516, %ax
        int     $0x21
        mov     %bx, old16
        mov     %es, old16+2
        push    %ds
        pop     %es
        mov     $int16, %dx
        mov     $0x2516, %ax
        int     $0x21

        # The environment is not needed while resident.
        push    %es
        mov     0x2c, %es
        mov     $0x49, %ah
        int     $0x21
        pop     %es
        movw    $0, 0x2c

        pop     %cx
        mov     $items, %dx
        add     %cx, %dx
        add     $15, %dx
        shr     $4, %dx
        mov     $itembuf, %si
        mov     $items, %di
        jmp     finish

# SI -> text; skips blanks and tabs and CR; AL = next char, SI points at it.
skip_blanks:
        lodsb
        cmp     $' ', %al
        je      skip_blanks
        cmp     $'\t', %al
        je      skip_blanks
        cmp     $'\r', %al
        je      skip_blanks
        dec     %si
        ret

# AL = hex digit character -> AL = value; CF on a bad digit.
hex_value:
        sub     $'0', %al
        jb      9f
        cmp     $9, %al
        jbe     8f
        and     $0xdf, %al
        sub     $('A' - '0'), %al
        jb      9f
        cmp     $5, %al
        ja      9f
        add     $10, %al
8:      clc
        ret
9:      stc
        ret

# SI -> decimal digits; AX = value; CF when there is no digit.
decimal:
        xor     %bx, %bx
        xor     %cx, %cx
1:      mov     (%si), %al
        sub     $'0', %al
        jb      2f
        cmp     $9, %al
        ja      2f
        inc     %si
        inc     %cx
        xor     %ah, %ah
        imul    $10, %bx, %bx
        add     %ax, %bx
        jmp     1b
2:      mov     %bx, %ax
        cmp     $1, %cx
        ret

usage:
        mov     $msg_usage, %dx
        jmp     error
no_file:
        mov     $msg_file, %dx
        jmp     error
too_big:
        mov     $msg_big, %dx
        jmp     error
bad_line:
        mov     $msg_line, %dx
error:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4c02, %ax
        int     $0x21

msg_usage:  .ascii  "KEYFEED: usage: KEYFEED script\r\n$"
msg_file:   .ascii  "KEYFEED: cannot read the script\r\n$"
msg_big:    .ascii  "KEYFEED: script too long\r\n$"
msg_line:   .ascii  "KEYFEED: bad script line\r\n$"

        .equ    FILE_MAX, 0x6000
        .balign 16
filebuf:
        .equ    itembuf, filebuf + FILE_MAX + 16
        .equ    itembuf_end, itembuf + 0x3000
