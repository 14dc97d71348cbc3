/* The 16-bit edition's two segments: code from offset 0 (the entry first),
   data from offset 10h (Windows keeps the first 16 bytes of the automatic
   data segment). The NE writer's tables get sections of their own. */
ENTRY(Start16)
SECTIONS {
  .text 0 : { *(.text.start16) *(.text .text.*) }
  .data 0 : AT(0x10000) {
    . = 0x10;
    *(.rodata .rodata.*) *(.data .data.*) *(.data.rel.ro*)
  }
  /* Zeroed data follows the initialised part; it takes no room in the file. */
  .bss ADDR(.data) + SIZEOF(.data) (NOLOAD) : AT(0x60000) {
    __bss16_start = .;
    *(.bss .bss.*) *(COMMON)
    __data16_end = .;
  }
  .ne_imports 0 : AT(0x20000) { KEEP(*(.ne_imports)) }
  .ne_exports 0 : AT(0x30000) { KEEP(*(.ne_exports)) }
  .ne_modules 0 : AT(0x40000) { KEEP(*(.ne_modules)) }
  .init_array 0 : AT(0x50000) { *(.init_array*) *(.ctors*) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(SIZEOF(.init_array) == 0, "trawlex16: static constructors cannot run in the 16-bit edition")
