// Templates of rendered palms, records put together from them, and the two matching calls with all that they
// write. Every output starts out as rubbish, so that one which is left unwritten shows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "end_to_end/host.h"
#include "host/records.h"

namespace kel::test {

using Template = std::vector<uint8_t>;
using Templates = std::vector<Template>;

inline constexpr uint32_t kBeamSensor = kZelSensorBeams;
inline constexpr uint32_t kRubbish = 0xDEADBEEF;

enum class Stages { kOne, kTwo };

/// The "HM" template of one shot of a palm, made once. A two-stage one carries its index.
const Template& TemplateOf(int palm, int shot, Stages stages = Stages::kTwo);

/// Shots 1 and 2 of a palm; shot 0 is its probe.
Templates EnrolmentOf(int palm);

/// The same for palms 0 to `count` - 1.
std::vector<Templates> GalleryOf(int count);

/// A record with the templates as its blocks.
example::Record RecordOf(ZelModule module, const Templates& templates);

/// Until it is destroyed, `answer` is the abort callback of a module on this thread. It is told the number of
/// the poll, from 1.
class AbortScript {
 public:
  AbortScript(ZelModule module, std::function<uint32_t(int poll)> answer);
  /// Answers at one poll only.
  AbortScript(ZelModule module, int poll, uint32_t answer);
  AbortScript(const AbortScript&) = delete;
  AbortScript& operator=(const AbortScript&) = delete;
  ~AbortScript();

 private:
  ZelModule module_;
  std::function<uint32_t(int)> answer_;
  int polls_ = 0;
};

struct VerifyAnswer {
  uint32_t code = kRubbish;
  uint32_t matched = kRubbish;
  uint32_t farWord = kRubbish;
  MatchOutcome outcome{};

  double Score() const { return ZelMatch_ConvFAR2Similarity(nullptr, farWord); }
};

/// Verifies the probe against the enrolled record, whoever made the two.
VerifyAnswer VerifyRecords(ZelModule module, const InputBIR& probe, const InputBIR& enrolled,
                           uint32_t level = 2);

/// The same with records made of the templates.
VerifyAnswer CallVerify(ZelModule module, const Template& probe, const Templates& enrolled,
                        uint32_t level = 2);

struct IdentifyOptions {
  bool useIndex = false;
  uint32_t capacity = 0;
  uint32_t level = 2;
  int32_t timeLimit = 0;
  std::optional<Template> secondProbe{};
  std::vector<uint32_t> withoutOutcome{};  ///< Positions whose entry of `outcomes` is null.
  std::vector<uint32_t> emptyRecords{};    ///< Positions without templates that get a record all the same.
};

struct IdentifyAnswer {
  uint32_t code = kRubbish;
  std::vector<uint32_t> positions;  ///< Of the result list.
  std::vector<double> scores;
  std::vector<uint32_t> hitNumbers;  ///< Those that were written.
  std::vector<MatchOutcome> outcomes;

  /// Whether all outputs say that nobody was found.
  bool Empty() const { return positions.empty() && hitNumbers == std::vector<uint32_t>{0}; }
};

/// A candidate without templates is absent, unless `emptyRecords` names it.
IdentifyAnswer CallIdentify(ZelModule module, const Template& probe, const std::vector<Templates>& candidates,
                            const IdentifyOptions& options = {});

/// The log of the comparisons so far.
ComparisonLog TakeComparisonLog(Host& host);

/// The ways in which an identification can search.
enum class SearchMode { kPlain, kSequential, kIndex, kPool };

ModuleSettings SettingsFor(SearchMode mode);

}  // namespace kel::test
