/*
 * Writes scores as CSV rows and flushes after each, so that a failure surfaces at the row that
 * caused it.
 */
#include "demo/score_file.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace demo {
namespace {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::ostringstream field;
  // The quote is its own escape character here, as CSV wants it: a"b becomes "a""b".
  field << std::quoted(text, '"', '"');
  return field.str();
}

}  // namespace

ScoreFile::ScoreFile(const std::filesystem::path& path) : path_(path), out_(path) {
  // The number format stays with the stream, so `Add` need not set it again.
  out_ << "probe,palm,score\n" << std::fixed << std::setprecision(4);
  Flush();
}

void ScoreFile::Add(const std::string& probe, const std::string& palm, double score) {
  out_ << CsvField(probe) << ',' << CsvField(palm) << ',' << score << '\n';
  Flush();
}

void ScoreFile::Flush() {
  // A file that could not be opened fails here too, already in the constructor.
  if (!out_.flush()) throw std::runtime_error(path_.string() + " cannot be written");
}

}  // namespace demo
