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
    // Abort ends the program without coming back: the reset key must not
    // be left with a handler in memory that DOS is about to free.
    calll giveBackResetKey
    movb $2, %al
1:  iretw

// Ctrl-Alt-Del while the drive may be writing its flash. The BIOS keyboard
// handler asks INT 15h AH=4Fh about every scan code before acting on it,
// and drops the key when the carry comes back clear. Delete's make code
// (0x53) with Ctrl and Alt down in the BIOS shift flags is dropped; every
// other call goes on, untouched, to the handler that was there before.
    .section .text.holdResetKey, "ax"
holdResetKey:
    cmpw $0x4f53, %ax
    jne 1f
    pushw %ds
    pushw %ax
    movw $0x40, %ax
    movw %ax, %ds
    movb 0x17, %al
    notb %al
    testb $0x0c, %al    // zero when both Ctrl (0x04) and Alt (0x08) are down
    popw %ax
    popw %ds
    jnz 1f
    pushw %bp
    movw %sp, %bp
    andw $0xfffe, 6(%bp)   // the caller's carry, in the flags INT pushed
    popw %bp
    iretw
1:  ljmpw *%cs:previousKeyHandler

// The vector as the interrupt table holds it: offset, then segment.
    .section .bss.previousKeyHandler, "aw", @nobits
    .p2align 2
previousKeyHandler:
    .skip 4

// takeResetKey and giveBackResetKey change the vector of INT 15h with one
// 32-bit write, which no interrupt can split. Neither takes it twice or
// gives back a vector that is not ours. Both keep every register.
    .section .text.takeResetKey, "ax"
    .globl takeResetKey
takeResetKey:
    pushw %ds
    pushl %eax
    xorw %ax, %ax
    movw %ax, %ds
    call resetKeyIsOurs
    je 1f
    movl 0x54, %eax
    movl %eax, %cs:previousKeyHandler
    movw %cs, %ax
    shll $16, %eax
    movw $holdResetKey, %ax
    movl %eax, 0x54
1:  popl %eax
    popw %ds
    retl

    .section .text.giveBackResetKey, "ax"
    .globl giveBackResetKey
giveBackResetKey:
    pushw %ds
    pushl %eax
    xorw %ax, %ax
    movw %ax, %ds
    call resetKeyIsOurs
    jne 1f
    movl %cs:previousKeyHandler, %eax
    movl %eax, 0x54
1:  popl %eax
    popw %ds
    retl

// With DS on the interrupt table: ZF set when INT 15h points at ours.
resetKeyIsOurs:
    cmpw $holdResetKey, 0x54
    jne 1f
    movw %cs, %ax
    cmpw %ax, 0x56
1:  retw

// No executable stack wanted.
    .section .note.GNU-stack, "", @progbits
