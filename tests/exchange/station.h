// Rendered palms, and a module that enrols and matches them, in each of the setups that stored templates
// come from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/enrolment.h"
#include "host/records.h"
#include "host/session.h"

namespace exchange {

using Bytes = std::vector<uint8_t>;

struct Setup {
  const char* name;
  bool beams = false;
  bool indexed = false;
  uint32_t lineMapMode = 1;
  uint32_t correctionMode = 0;
  uint32_t enrolMode = kZelEnrolModePlain;
};

inline constexpr std::array kSetups{
    Setup{.name = "one-stage", .lineMapMode = 0},
    Setup{.name = "two-stage"},
    Setup{.name = "compact", .enrolMode = kZelEnrolModeCompact},
    Setup{.name = "indexed", .beams = true, .indexed = true},
    Setup{.name = "posture-corrected", .beams = true, .correctionMode = 1},
};

/// The setup of a palm: they take turns.
inline const Setup& SetupOf(uint64_t identity) { return kSetups[identity % kSetups.size()]; }

struct Shot {
  Bytes palm;
  Bytes distance;  ///< Empty without beams.

  example::Capture Capture() const { return example::Capture({.palm = palm, .distance = distance}); }
};

/// One for the probe, and enough for an enrolment that drops a sample or two.
using Shots = std::array<Shot, 6>;

/// The shots of a palm, with the camera of its setup.
Shots RenderShots(const Setup& setup, uint64_t identity);

/// What a build makes of a palm's shots.
struct Products {
  Bytes templates;
  Bytes descriptors;  ///< Empty unless the template is compact.
  Bytes probe;
};

/// Everything that one verification hands back. A failed call leaves the fields as they were.
struct Verification {
  uint32_t code = kZelOk;
  uint32_t matched = 0;
  uint32_t farWord = 0;
  double score = 0;  ///< What the module makes of `farWord`.
  MatchOutcome outcome{};
};

struct Hit {
  uint32_t entryType = 0;
  uint32_t position = 0;
  int32_t farWord = 0;
};

/// The card's side of the last card check of a search, as its `MatchLog` tells it; all 0 when no card was
/// asked.
struct CardAnswer {
  uint32_t result = 0;       ///< 1 accepted, 0 refused.
  uint32_t weightCount = 0;  ///< The weights of the elements that counted, added up.
  uint32_t value = 0;        ///< Their weighted differences, added up.
  int32_t firstLimit = 0;
  int32_t secondLimit = 0;
};

/// Everything that one identification hands back.
struct Identification {
  uint32_t code = kZelOk;
  std::vector<Hit> hits;
  std::vector<uint32_t> hitNumbers;    ///< Room for one per candidate.
  std::vector<MatchOutcome> outcomes;  ///< Per candidate.
  CardAnswer card;
};

/// The stored form of an enrolled palm.
struct Stored {
  const Bytes& templates;
  const Bytes& descriptors;
};

/// A module in one of the setups.
class Station {
 public:
  explicit Station(const Setup& setup);

  Products Make(const Shots& shots) const;

  /// Whether the probe matches the stored templates.
  bool Verifies(const Bytes& probe, const Bytes& stored) const;

  Verification Verify(const Bytes& probe, const Bytes& stored) const;

  /// Searches the stored palms for the probe, in index mode where the setup has an index.
  Identification Identify(const Bytes& probe, std::span<const Stored> gallery) const;

 private:
  void SetFlag(int32_t flag, uint32_t value) const;
  example::EnrolledPalm Enrol(std::span<const Shot> shots) const;
  example::Record Unpacked(example::Record stored) const;

  /// Receives the logs, which the module's callback hands over during a call.
  struct Logs {
    std::optional<MatchLog> match;
  };
  static uint32_t Receive(uint64_t context, int32_t kind, const void* data);

  Setup setup_;
  std::unique_ptr<Logs> logs_ = std::make_unique<Logs>();
  example::Session module_;
};

}  // namespace exchange
