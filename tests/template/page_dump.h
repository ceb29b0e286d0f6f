// What a dump of pages says, as a string that tests can compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "template/page_stream.h"

namespace kel::test {

inline std::string Dump(const PageList& pages) {
  std::FILE* file = std::tmpfile();
  DumpPageList(*file, pages);
  std::string text(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  return text;
}

}  // namespace kel::test
