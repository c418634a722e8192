// Start-up of a .COM program. DOS jumps to offset 0x100 with every segment
// register on the program's segment and SP at the top of it; ESP's upper
// half, the direction flag and the uninitialised data are whatever they
// were. The compiled code is 32-bit code with size prefixes: it calls with
// calll and returns with retl.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    cmpw $__stack_floor, %sp
    jb no_room
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $__init_array_start, %si
run_constructors:
    cmpw $__init_array_end, %si
    jae constructed
    calll *(%si)
    addw $4, %si
    jmp run_constructors
constructed:
    calll dosStart
    movb $0x4c, %ah
    int $0x21

// Less than a whole segment: say so through DOS and end before the stack
// can run into the program.
no_room:
    movw $no_room_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4cff, %ax
    int $0x21
no_room_text:
    .ascii "Not enough memory\r\n$"

// Ctrl-C and Ctrl-Break: returning with IRET tells DOS to carry on with
// what it was doing, so a transfer is never cut off halfway.
    .section .text.ignoreBreak, "ax"
    .globl ignoreBreak
ignoreBreak:
    iretw

// A disk error: fail the call so that the program sees the error, rather
// than ask the operator. Where DOS does not allow Fail, abort: a retried or
// ignored read could hand the drive bytes that are not the image.
    .section .text.failCriticalError, "ax"
    .globl failCriticalError
failCriticalError:
    movb $3, %al
    testb $0x08, %ah
    jnz 1f
    movb $2, %al
1:  iretw

// No executable stack wanted.
    .section .note.GNU-stack, "", @progbits
