/*
 * Appends at the terminating zero, so that successive calls build up one line, and restores the
 * earlier text when formatting fails.
 */
#include "checks/check_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kel {

void CheckTrace::Append(const char* format, ...) {
  const size_t length = std::strlen(text_.data());
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(&text_[length], capacity_ - length, format, arguments);
  va_end(arguments);
  if (written < 0) text_[length] = '\0';
}

}  // namespace kel
