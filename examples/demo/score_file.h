#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace demo {

/// A CSV file of probe, palm and score. Throws when it cannot be written.
class ScoreFile {
 public:
  explicit ScoreFile(const std::filesystem::path& path);

  void Add(const std::string& probe, const std::string& palm, double score);

 private:
  void Flush();

  std::filesystem::path path_;
  std::ofstream out_;
};

}  // namespace demo
