/*
 * Finds out why the shots of an enrolment do not agree, and puts it into words. WatchedEnrolment
 * compares the blocks of the enrolment's record before and after each shot and takes the score of
 * a failed comparison from TraceInbox, which must be listening to the module by then. Explain then
 * ends the enrolment and scores the kept samples against each other, and DescribeAll turns the
 * problems into lines. Shots are known by their index, which is the same in `names_` and
 * `samples_`.
 */
#include "demo/enrolment_reasons.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <utility>

#include "host/matching.h"

namespace demo {
namespace {

using example::ByteSpan;
using example::Check;
using example::Record;

/// The trace text of a sample that does not match the first: its line number, then its score.
constexpr const char* kMismatchTrace = "L:12015 , %lf";

/// The settings hold both scores negated, in ten-thousandths.
double FromSettings(uint32_t value) { return -static_cast<double>(value) / 10000; }

/// Where a comparison that finds no pose ends. Verification hands scores out as floats.
constexpr double kFloor = -0.3;
// As a float, -0.3 becomes about -0.300000012, while a double of exactly -0.3 would fail a strict
// comparison with the floor. The margin lets both count as at the floor.
constexpr double kFloorTolerance = 1e-6;

// Four decimals show a threshold from the settings in full, since those are held in
// ten-thousandths.
std::string Score(double score) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(4) << score;
  return text.str();
}

bool AtFloor(double score) { return score < kFloor + kFloorTolerance; }

/// At the floor, no pose of the one sample fitted the other at all.
std::string Scored(double score) {
  return " scores " + Score(score) +
         (AtFloor(score) ? " (the floor: no pose fits, as for a hand turned too far or another hand)" : "");
}

// Gives "a", "a and b" or "a, b and c", and an empty text for no names.
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

/// Sets a flag that can be read back for as long as it lives.
class FlagSetting {
 public:
  // The old value is read in the initialiser list, before the body overwrites it, so the
  // destructor has the right one to put back.
  FlagSetting(ZelModule module, int32_t flag, uint32_t value)
      : module_(module), flag_(flag), previous_(ZelMatch_GetFlags(module, flag)) {
    Check(ZelMatch_SetFlags(module, flag, value), "ZelMatch_SetFlags");
  }
  // A copy would put the old value back a second time, perhaps after a later change.
  FlagSetting(const FlagSetting&) = delete;
  FlagSetting& operator=(const FlagSetting&) = delete;
  ~FlagSetting() { ZelMatch_SetFlags(module_, flag_, previous_); }

 private:
  ZelModule module_;
  int32_t flag_;
  uint32_t previous_;
};

}  // namespace

// Only a static function is registered. It finds its inbox through the context that the module
// passes along, so that context has to be the inbox's address.
void TraceInbox::Listen(ZelModule module) const {
  Check(ZelMatch_SetCallBack(module, &TraceInbox::Receive), "ZelMatch_SetCallBack");
}

// Taking the score empties the inbox, so that it cannot be charged to a later shot as well.
std::optional<double> TraceInbox::TakeMismatchScore() { return std::exchange(mismatch_, std::nullopt); }

uint32_t TraceInbox::Receive(uint64_t context, int32_t kind, const void* data) {
  auto& inbox = *reinterpret_cast<TraceInbox*>(context);
  double score = 0;
  // The kind is tested first, because only a trace is read as text here. sscanf returns 1 only if
  // the line number fits and a score follows: "L:12015 , -0.1234" stores -0.1234. A later mismatch
  // replaces an earlier one.
  if (kind == kZelCallbackTrace && std::sscanf(static_cast<const char*>(data), kMismatchTrace, &score) == 1) {
    inbox.mismatch_ = score;
  }
  return 0;
}

// The sign turns here: a setting of 1500 becomes -0.15, so a larger setting is a more lenient
// threshold.
AgreementScores AgreementScores::Of(const ModuleSettings& settings) {
  return {.consistency = FromSettings(settings.consistencyScore),
          .acceptance = FromSettings(settings.acceptanceScore)};
}

std::string Describe(const EnrolmentProblem& problem, const AgreementScores& scores) {
  using Kind = EnrolmentProblem::Kind;
  switch (problem.kind) {
    case Kind::kNoMatchWithFirst:
      return problem.probe + " against " + problem.enrolled + Scored(problem.score) + ", below " +
             Score(scores.consistency) + ", which a shot must reach against the first";
    case Kind::kDisagree:
      return problem.probe + " against " + problem.enrolled + Scored(problem.score) + ", below " +
             Score(scores.acceptance) + ", from which two shots agree";
    case Kind::kTooLarge:
      // The last shot's sample never showed up in the record, so its size is unknown and the count
      // leaves it out.
      return Listed(problem.shots) + " agree, but their templates make too large a record (" +
             std::to_string(problem.knownBytes) + " bytes without the last)";
  }
  return {};
}

std::vector<std::string> DescribeAll(const std::vector<EnrolmentProblem>& problems,
                                     const AgreementScores& scores) {
  std::vector<std::string> lines;
  const std::string* first = nullptr;  // An enrolment keeps its first sample.
  std::vector<std::string> failedAgainstFirst;
  bool atFloor = false;
  for (const EnrolmentProblem& problem : problems) {
    lines.push_back(Describe(problem, scores));
    // This kind carries no score, so it must not reach the test for the floor.
    if (problem.kind == EnrolmentProblem::Kind::kTooLarge) continue;
    atFloor = atFloor || AtFloor(problem.score);
    if (problem.kind != EnrolmentProblem::Kind::kNoMatchWithFirst) continue;
    if (first == nullptr) first = &problem.enrolled;
    if (problem.enrolled == *first && std::ranges::count(failedAgainstFirst, problem.probe) == 0) {
      failedAgainstFirst.push_back(problem.probe);
    }
  }
  // One failure does not tell which of the two shots is bad. If B and C both fail against A, A is
  // the likelier cause. Names are counted once, so one shot cannot make up both failures.
  if (failedAgainstFirst.size() >= 2) {
    lines.push_back(*first + " may be the shot at fault: " + Listed(failedAgainstFirst) +
                    " fail against it, and every shot is measured against the first usable one");
  }
  if (atFloor) {
    lines.push_back(
        "see how far a hand may move between shots: docs/host-guide.md, \"How far a hand may move\"");
  }
  return lines;
}

WatchedEnrolment::WatchedEnrolment(ZelModule module, TraceInbox& inbox)
    : module_(module), inbox_(inbox), traceFlag_(ZelMatch_GetFlags(module, kZelFlagTrace)) {
  // Tracing is on and any old score thrown away before the enrolment begins, so whatever the inbox
  // holds later comes from this enrolment.
  Check(ZelMatch_SetFlags(module, kZelFlagTrace, 1), "kZelFlagTrace");
  inbox_.TakeMismatchScore();
  enrolment_.emplace(module);
}

WatchedEnrolment::~WatchedEnrolment() {
  // Members are destroyed only after this body, so the enrolment is ended by hand while its trace
  // flag is still set.
  enrolment_.reset();
  ZelMatch_SetFlags(module_, kZelFlagTrace, traceFlag_);
}

ZelRecordStatus WatchedEnrolment::Present(const example::Capture& capture, const std::string& name) {
  // A copy, because NoteBlocks rebuilds `blockShots_`, and the comparison below needs the state
  // before this shot.
  const std::vector<size_t> before = blockShots_;
  const size_t shot = names_.size();
  names_.push_back(name);
  // The empty entry keeps `samples_` in step with `names_`, and NoteBlocks fills it if the record
  // took the new sample.
  samples_.emplace_back();
  const ZelRecordStatus status = enrolment_->Present(capture);
  const std::optional<double> mismatch = inbox_.TakeMismatchScore();
  NoteBlocks(before);
  // The blocks are noted before this return, so `blockShots_` is up to date for rejected shots
  // too.
  if (status.type != kZelStatusAccepted || enrolment_->Finished()) return status;

  if (mismatch && !before.empty()) {
    problems_.push_back({.kind = EnrolmentProblem::Kind::kNoMatchWithFirst,
                         .probe = name,
                         .enrolled = names_[before.front()],
                         .score = *mismatch});
  } else if (std::ranges::count(blockShots_, shot) == 0) {
    // The new sample agreed, and the record then let go of the samples that qualified, but for its first.
    EnrolmentProblem problem{.kind = EnrolmentProblem::Kind::kTooLarge};
    // If the record held shots 0, 1 and 2 and keeps only 0 after shot 3, then 1 and 2 are listed
    // as dropped. Shot 0 is listed although it stays, since it agreed too, and the known bytes are
    // those of 0, 1 and 2.
    for (const size_t earlier : before) {
      if (earlier == before.front() || std::ranges::count(blockShots_, earlier) == 0) {
        problem.shots.push_back(names_[earlier]);
        problem.knownBytes += samples_[earlier].size();
      }
    }
    problem.shots.push_back(name);
    problems_.push_back(std::move(problem));
  }
  return status;
}

// `before` is taken by value, since every match is struck from it so that no shot is claimed
// twice. The new list follows the order of the record's blocks.
void WatchedEnrolment::NoteBlocks(std::vector<size_t> before) {
  blockShots_.clear();
  const Record& record = enrolment_->Samples();
  if (record.Get() == nullptr) return;
  for (const ByteSpan block : record.Blocks()) {
    // Each block that the record held before is one of its earlier shots, so two shots that made the same
    // sample are two blocks; any other block holds the newest shot's sample.
    const auto known =
        std::ranges::find_if(before, [&](size_t shot) { return std::ranges::equal(samples_[shot], block); });
    if (known == before.end()) {
      // The bytes are copied because the block is only a view into the record, while the sample is
      // needed after the enrolment has ended.
      samples_.back().assign(block.begin(), block.end());
      blockShots_.push_back(samples_.size() - 1);
    } else {
      blockShots_.push_back(*known);
      before.erase(known);
    }
  }
}

// Call this once, after the last shot: it ends the enrolment that Present needs and hands over the
// problems noted so far.
std::vector<EnrolmentProblem> WatchedEnrolment::Explain(const AgreementScores& scores) {
  enrolment_.reset();
  std::vector<EnrolmentProblem> problems = std::move(problems_);
  const example::Run run(module_, kZelProcessVerify);
  for (const size_t enrolled : blockShots_) {
    // Every pair is scored both ways, as either sample may do worse as the probe; three kept
    // samples make six comparisons. A score equal to the threshold still agrees.
    for (const size_t probe : blockShots_) {
      if (probe == enrolled) continue;
      const double score = ScoreSample(module_, samples_[probe], samples_[enrolled]);
      if (score < scores.acceptance) {
        problems.push_back({.kind = EnrolmentProblem::Kind::kDisagree,
                            .probe = names_[probe],
                            .enrolled = names_[enrolled],
                            .score = score});
      }
    }
  }
  return problems;
}

double ScoreSample(ZelModule module, ByteSpan probe, ByteSpan enrolled) {
  // Declared before the records, so the flag gets its old value back only after they have been
  // released.
  const FlagSetting noSecondStage(module, kZelFlagSecondStage, 0);
  Check(ZelMatch_SetFlags(module, kZelFlagScoreAllTemplates, 1), "kZelFlagScoreAllTemplates");
  // With a single block on each side, the score can only belong to this pair of samples.
  const Record probeRecord = Record::FromBlocks(module, std::array{probe});
  const Record enrolledRecord = Record::FromBlocks(module, std::array{enrolled});
  return example::Verify(module, probeRecord, enrolledRecord).score;
}

}  // namespace demo
