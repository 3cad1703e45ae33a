/* KOVRIN.EXE: one 64 KB segment (CS = DS = SS = ES) holding code, data, BSS
   and the stack, behind a 32-byte MZ header without relocations. DOS loads
   the image at PSP + 10h; the code runs with every segment register equal to
   that load segment, so link addresses start at 0. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 8192;
SEGMENT_LIMIT = 0x10000;

SECTIONS
{
  /* The header is not part of the segment: give it an address outside it
     and place it first in the file. */
  .header 0x20000 : AT(0)
  {
    SHORT(0x5A4D)                           /* "MZ" */
    SHORT(__file_size % 512)                /* bytes in the last page */
    SHORT((__file_size + 511) / 512)        /* pages, the last one partly used */
    SHORT(0)                                /* no relocations */
    SHORT(2)                                /* header paragraphs */
    SHORT(__alloc_paragraphs)               /* minimum allocation */
    SHORT(__alloc_paragraphs)               /* maximum: the block holds only the program */
    SHORT(0)                                /* SS, relative to the load segment */
    SHORT(__stack_top)                      /* SP */
    SHORT(0)                                /* checksum */
    SHORT(_start)                           /* IP */
    SHORT(0)                                /* CS, relative to the load segment */
    SHORT(0x1C)                             /* relocation table (empty) */
    SHORT(0)                                /* overlay number */
    LONG(0)
  }

  .text 0 : AT(0x20)
  {
    __text_start = .;
    KEEP(*(.text.entry))
    *(.text.startup .text.startup.*)
    *(.text .text.*)
    __text_end = .;
  }

  .rodata :
  {
    __rodata_start = .;
    *(.rodata .rodata.*)
    __rodata_end = .;
  }

  .data :
  {
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    KEEP(*(.ctors))
    __init_array_end = .;
    . = ALIGN(16);
    __data_end = .;
  }
  __image_end = .;
  __file_size = __image_end + 0x20;

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }

  __stack_bottom = __bss_end;
  __stack_top = __stack_bottom + STACK_SIZE;
  __alloc_paragraphs = (__stack_top - __image_end + 15) / 16;

  /DISCARD/ :
  {
    *(.comment)
    *(.note .note.*)
    *(.eh_frame .eh_frame_hdr)
    *(.fini_array .fini_array.* .dtors)
  }
}

/* The stack pointer must stay below 10000h: the generated code addresses the
   stack through the whole 32-bit ESP, whose high word has to stay zero. */
ASSERT(__stack_top <= SEGMENT_LIMIT - 16, "KOVRIN.EXE: code, data, BSS and the 8 KB stack exceed the 64 KB segment")
