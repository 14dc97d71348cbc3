; The 16-bit edition's entry: the task's start-up with Windows (InitTask,
; WaitEvent, InitApp), the command line copied into the data segment (the
; compiled code reaches only near data), then the program's own start-up.
; What the start-up returns ends the task.
BITS 16
%include "thunks16.inc"

COMMAND_LINE_SIZE equ 256   ; the system gives at most 127 characters

MODULE_NAMES

extern TrawlexMain16   ; int TrawlexMain16(unsigned instance, unsigned previous, char* line, unsigned show)

section .bss
instance: resw 1
previous: resw 1
show:     resw 1
command_line: resb COMMAND_LINE_SIZE

section .text.start16 progbits alloc exec
global Start16
Start16:
  FARCALL M_KERNEL, 91       ; InitTask: AX 0 on failure, DI instance, SI previous, ES:BX line, DX show
  or ax, ax
  jz .fail
  movzx esp, sp              ; the compiled code addresses the stack through ESP and EBP
  xor ebp, ebp
  mov [instance], di
  mov [previous], si
  mov [show], dx
  mov si, bx
  mov di, command_line
  mov cx, COMMAND_LINE_SIZE - 1
.copy:
  mov al, [es:si]
  or al, al
  jz .copied
  cmp al, 13
  je .copied
  mov [di], al
  inc si
  inc di
  loop .copy
.copied:
  mov byte [di], 0
  push ds
  pop es
  push word 0
  FARCALL M_KERNEL, 30       ; WaitEvent(0)
  push word [instance]
  FARCALL M_USER, 5          ; InitApp
  or ax, ax
  jz .fail
  push ds
  pop es
  movzx esp, sp
  movzx eax, word [show]
  push eax
  push dword command_line
  movzx eax, word [previous]
  push eax
  movzx eax, word [instance]
  push eax
  call dword TrawlexMain16
  mov ah, 0x4C
  int 0x21
.fail:
  mov ax, 0x4C01
  int 0x21
