/* KOVRIN.EXE and the other DOS programs: the small model behind a 32-byte MZ
   header without relocations. DOS loads the image at PSP + 10h: that load
   segment is the code segment (CS: .text only, link addresses from 0). The
   data segment (DS = SS = ES: read-only data, data, BSS and the stack, link
   addresses from 0 again) starts at the first paragraph after the code, so
   it is CS + __code_paragraphs; the header's SS, which DOS relocates by the
   load segment, gives it to the entry stub. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 12288;
SEGMENT_LIMIT = 0x10000;
HEADER_SIZE = 0x20;

SECTIONS
{
  /* The header is in neither segment: give it an address outside them and
     place it first in the file. */
  .header 0x20000 : AT(0)
  {
    SHORT(0x5A4D)                           /* "MZ" */
    SHORT(__file_size % 512)                /* bytes in the last page */
    SHORT((__file_size + 511) / 512)        /* pages, the last one partly used */
    SHORT(0)                                /* no relocations */
    SHORT(HEADER_SIZE / 16)                 /* header paragraphs */
    SHORT(__alloc_paragraphs)               /* minimum allocation */
    SHORT(__alloc_paragraphs)               /* maximum: the block holds only the program */
    SHORT(__code_paragraphs)                /* SS, relative to the load segment: the data segment */
    SHORT(__stack_top)                      /* SP */
    SHORT(0)                                /* checksum */
    SHORT(_start)                           /* IP */
    SHORT(0)                                /* CS, relative to the load segment */
    SHORT(0x1C)                             /* relocation table (empty) */
    SHORT(0)                                /* overlay number */
    LONG(0)
  }

  .text 0 : AT(HEADER_SIZE)
  {
    __text_start = .;
    KEEP(*(.text.entry))
    *(.text.startup .text.startup.*)
    *(.text .text.*)
    __text_end = .;
  }
  __code_paragraphs = (__text_end + 15) / 16;

  .rodata 0 : AT(HEADER_SIZE + __code_paragraphs * 16)
  {
    /* No object at offset 0: its address would be the null pointer. */
    LONG(0)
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
  __file_size = HEADER_SIZE + __code_paragraphs * 16 + __image_end;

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

ASSERT(__text_end <= SEGMENT_LIMIT, "the code exceeds its 64 KB segment")
/* The stack pointer must stay below 10000h: the generated code addresses the
   stack through the whole 32-bit ESP, whose high word has to stay zero. */
ASSERT(__stack_top <= SEGMENT_LIMIT - 16, "data, BSS and the stack exceed the 64 KB data segment")
