// What the compiler expects of a C++ runtime, for a program with no
// library beneath it: the memory primitives it calls for copies and
// clearing, and the entries that virtual functions reference.
#include <cstddef>

// String instructions with DS = ES = the program's segment. Written in
// assembly so that the compiler cannot turn them back into calls to
// themselves.
extern "C" void* memcpy(void* destination, const void* source, std::size_t count) {
    void* start = destination;
    asm volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
    return start;
}

extern "C" void* memset(void* destination, int value, std::size_t count) {
    void* start = destination;
    asm volatile("rep stosb" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
    return start;
}

extern "C" void* memmove(void* destination, const void* source, std::size_t count) {
    if (destination <= source || static_cast<const char*>(source) + count <= destination)
        return memcpy(destination, source, count);
    // Overlapping with the destination above: copy from the end down.
    void* start = destination;
    char* last = static_cast<char*>(destination) + count - 1;
    const char* lastSource = static_cast<const char*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(lastSource), "+c"(count) : : "memory");
    return start;
}

// A call through an unfinished object cannot be carried on; end the
// process at once with the code no run of the program uses.
extern "C" void __cxa_pure_virtual() {
    asm volatile("movw $0x4cff, %%ax\n\tint $0x21" : : : "memory");
    for (;;) {
    }
}

// Virtual destructors reference these; nothing here is ever allocated.
void operator delete(void*) noexcept {}
void operator delete(void*, std::size_t) noexcept {}
