// Memory that never fails (memory.cpp).
// Part of platform.h, which other folders include.
#pragma once

#include <cstddef>

// Memory that never fails: out of memory ends the program with exit code 254
// after the message "Out of memory! Press a key twice to abort..".
void* XMalloc(size_t size);
void* XCalloc(size_t count, size_t size);
char* XStrdup(const char* text);
// Makes operator new take the same path.
void InstallNewHandler();
[[noreturn]] void OutOfMemory(bool leadingNewline);
