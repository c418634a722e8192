/* A .COM program: one 64 KiB segment that DOS loads at offset 0x100,
   behind the program segment prefix, with CS = DS = ES = SS. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest call chain needs about 4 KiB (QZSIM.COM, with the simulated
   machine on the stack); the rest is room for interrupt handlers, which
   run on the program's stack. */
STACK_RESERVE = 0x2000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;

    /* DOS does not clear this; the start-up code does. */
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /* The lowest stack pointer the program may start with. */
    __stack_floor = __bss_end + STACK_RESERVE;

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}

/* DOS starts a .COM program with SP = 0xFFFE when the segment is whole. */
ASSERT(__stack_floor <= 0xFFFE, "the program and its data leave no room for the stack in 64 KiB")

/* The PSP sits at offset 0 of the same segment. */
psp_command_tail_length = 0x80;
psp_command_tail = 0x81;
psp_environment_segment = 0x2C;
