; A small i386 object for the run command to disassemble.
        bits 32
        section .text
        global _main
        extern _puts
_main:
        push ebp
        mov ebp, esp
        push dword message
        call _puts
        add esp, 4
        xor eax, eax
        leave
        ret

        section .data
message db "Hello from Verdan", 0
