// Format: printf into a std::string (format_text.cpp).
// Part of platform.h, which other folders include.
#pragma once

#include <string>

// Formats into a std::string (printf rules).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
