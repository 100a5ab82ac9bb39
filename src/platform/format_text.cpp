// printf into a std::string, for every layer.
#include <cstdarg>
#include <cstdio>

#include "platform/format_text.h"

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int len = vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text;
  // An encoding error (negative length) yields an empty string.
  if (len > 0) {
    text.resize((size_t)len);
    vsnprintf(text.data(), (size_t)len + 1, fmt, again);
  }
  va_end(again);
  return text;
}
