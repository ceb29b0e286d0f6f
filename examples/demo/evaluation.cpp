/*
 * Measures recognition on a folder of palms with a single module. EvaluateCaptures enrols first
 * and probes afterwards, because ScoreShot compares a probe with the gallery that Enrol has
 * filled. Shots that the library has rated pass through Admit, which counts the refusals, while
 * runtime errors end in Complain and make the result false. Report then reads the counts, scores
 * and times that both passes left in the Evaluation object.
 */
#include "demo/evaluation.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "demo/capture_folder.h"
#include "demo/enrolment_reasons.h"
#include "demo/error_rates.h"
#include "demo/report.h"
#include "demo/score_file.h"
#include "host/enrolment.h"
#include "host/probe.h"

namespace demo {
namespace {

using namespace example;
namespace fs = std::filesystem;

constexpr size_t kEnrolmentShots = 3;

void PrintRate(const char* name, const Rate& rate) {
  // Without cases Share() would be 0/0 and print as NaN.
  if (rate.total == 0) return;
  std::printf("%s %.2f%% (%zu of %zu)\n", name, 100 * rate.Share(), rate.count, rate.total);
}

class Evaluation {
 public:
  Evaluation(fs::path folder, const fs::path& scoreFile) : folder_(std::move(folder)) {
    if (!scoreFile.empty()) scoreFile_.emplace(scoreFile);
    SetUpForStillFrames(module_);
    traces_.Listen(module_);
  }

  void Enrol(const PalmFiles& palm) {
    if (!palm.problem.empty()) return Complain(palm.name, palm.problem.c_str());
    // The outer Attempt covers the palm as a whole and the inner one a single shot, so an
    // unreadable shot is reported and the next one is still presented.
    Attempt(palm.name, [&] {
      WatchedEnrolment enrolment(module_, traces_);
      size_t accepted = 0;
      // A span's first() must not be asked for more than it holds, so a palm with two shots
      // presents just those two.
      for (const std::string& shot :
           std::span(palm.shots).first(std::min(kEnrolmentShots, palm.shots.size()))) {
        Attempt(shot, [&] {
          accepted += Admit(shot, enrolment.Present(LoadCapture(folder_ / shot), shot)) ? 1 : 0;
        });
      }
      if (enrolment.Finished()) {
        gallery_.push_back({palm.name, enrolment.MakeTemplates().templates});
      } else {
        ExplainFailure(palm.name, accepted, enrolment.Explain(agreement_));
      }
    });
  }

  void Probe(const PalmFiles& palm) {
    // A palm that failed to enrol is probed as well. Its shots then get no genuine score and serve
    // as impostors against the gallery.
    for (size_t i = kEnrolmentShots; i < palm.shots.size(); ++i) {
      Attempt(palm.shots[i], [&] { ScoreShot(palm.shots[i], palm.name); });
    }
  }

  void Report(size_t palmCount) const {
    size_t refused = 0;
    for (const auto& [guidance, count] : refusals_) refused += count;
    std::printf("\nrefused captures: %zu of %zu\n", refused, rated_);
    for (const auto& [guidance, count] : refusals_) {
      std::printf("  %zu %s: %s\n", count, count == 1 ? "capture" : "captures", guidance.c_str());
    }
    if (problems_ > 0) std::printf("left out after an error: %zu (named above)\n", problems_);
    // A palm adds at most one gallery entry, so the difference cannot wrap. Palms that were listed
    // with a problem count as failed too.
    std::printf("failed enrolments: %zu of %zu\n", palmCount - gallery_.size(), palmCount);
    ReportErrorRates();
    // ScoreShot stores a capture time before its first verification time, so both medians have a
    // value here.
    if (!verificationTimes_.empty()) {
      std::printf("median capture %.2f ms, median verification %.2f ms\n", *Median(captureTimes_),
                  *Median(verificationTimes_));
    }
  }

  bool Clean() const { return problems_ == 0; }

 private:
  struct EnrolledPalm {
    std::string name;
    Record templates;
  };

  void ScoreShot(const std::string& shot, const std::string& owner) {
    // Loading comes before the run and the stopwatch, so a bad file starts no run and the time to
    // read it is not measured.
    const Capture capture = LoadCapture(folder_ / shot);
    const Run run(module_, kZelProcessVerify);
    const Stopwatch processing;
    const Record probe = ProcessProbe(module_, capture);
    const double captureTime = processing.Milliseconds();
    if (!Admit(shot, probe.Status())) return;
    captureTimes_.push_back(captureTime);

    ProbeScores scores;
    for (const EnrolledPalm& palm : gallery_) {
      const Stopwatch verifying;
      const double score = Verify(module_, probe, palm.templates).score;
      verificationTimes_.push_back(verifying.Milliseconds());
      if (scoreFile_) scoreFile_->Add(shot, palm.name, score);
      if (palm.name == owner) {
        scores.genuine = score;
      } else {
        scores.impostors.push_back(score);
      }
    }
    // Reached once the whole gallery is scored, so an exception midway leaves no partial entry
    // here. With an empty gallery the entry holds no scores and adds nothing to the rates.
    scores_.push_back(std::move(scores));
  }

  void ExplainFailure(const std::string& palm, size_t accepted,
                      const std::vector<EnrolmentProblem>& problems) const {
    // With two accepted shots that disagree, this heading gives the count and the lines printed
    // below still give the disagreement.
    if (accepted < kEnrolmentShots) {
      std::printf("  %s is not enrolled: %zu usable shots of the three needed\n", palm.c_str(), accepted);
    } else if (problems.empty()) {
      std::printf("  %s is not enrolled, though its shots agree\n", palm.c_str());
    } else {
      std::printf("  %s is not enrolled:\n", palm.c_str());
    }
    for (const std::string& line : DescribeAll(problems, agreement_)) std::printf("    %s\n", line.c_str());
  }

  // Counts a rated capture, and returns whether it was accepted.
  bool Admit(const std::string& shot, const ZelRecordStatus& status) {
    // A shot that fails to load throws before it gets here, so it counts in problems_ and not in
    // rated_.
    ++rated_;
    if (status.type == kZelStatusAccepted) return true;
    std::printf("  %s is refused: %s\n", shot.c_str(), DescribeStatus(status));
    ++refusals_[DescribeStatus(status)];
    return false;
  }

  // One bad file must not cost the results of all the others.
  template <typename Action>
  void Attempt(const std::string& subject, Action action) {
    // Exceptions other than std::runtime_error pass through and end the evaluation.
    try {
      action();
    } catch (const std::runtime_error& error) {
      Complain(subject, error.what());
    }
  }

  void Complain(const std::string& subject, const char* problem) {
    std::fprintf(stderr, "error: %s: %s\n", (folder_ / subject).string().c_str(), problem);
    ++problems_;
  }

  void ReportErrorRates() const {
    if (const auto rate = EqualErrorRate(scores_)) {
      std::printf("equal error rate %.2f%%\n", 100 * *rate);
    } else {
      std::printf(
          "no equal error rate: it takes scores of probes against their own palms and against others\n");
    }
    PrintRate("rank-1 rate", RankOneRate(scores_));
    const ErrorRates errors = ErrorsAt(scores_, kThresholds[kDefaultFarLevel]);
    PrintRate("false rejects at the example threshold", errors.falseRejects);
    PrintRate("false accepts at the example threshold", errors.falseAccepts);
  }

  fs::path folder_;
  std::optional<ScoreFile> scoreFile_;
  // The order of these members matters: module_ is built from settings_ and the context of
  // traces_, so it must follow both. Destruction runs the other way, so traces_ outlives module_,
  // and the records in gallery_ are gone before it.
  TraceInbox traces_;
  const ModuleSettings settings_ = MakeExampleSettings();
  const AgreementScores agreement_ = AgreementScores::Of(settings_);
  Session module_{Session::kPlainSensor, settings_, traces_.Context()};
  std::vector<EnrolledPalm> gallery_;

  size_t rated_ = 0;
  size_t problems_ = 0;
  std::map<std::string, size_t> refusals_;
  std::vector<ProbeScores> scores_;
  std::vector<double> captureTimes_;
  std::vector<double> verificationTimes_;
};

// Shows progress, in ten lines at most.
template <typename Step>
void ForEachPalm(const char* activity, const std::vector<PalmFiles>& palms, Step step) {
  // A tenth of the palms, rounded up, but at least 10: 250 palms give 25 and ten lines, 101 give
  // 11 and nine lines, and fewer than ten show none.
  const size_t interval = std::max<size_t>((palms.size() + 9) / 10, 10);
  std::printf("%s %zu palms\n", activity, palms.size());
  for (size_t done = 1; done <= palms.size(); ++done) {
    step(palms[done - 1]);
    if (done % interval == 0) std::printf("  %zu of %zu done\n", done, palms.size());
  }
}

}  // namespace

void SetUpForStillFrames(ZelModule module) {
  // A still frame has no frame before it to show the hand at rest, and no second one to choose from.
  Check(ZelMatch_SetFlags(module, kZelFlagStabilityThreshold, static_cast<uint32_t>(-1)),
        "kZelFlagStabilityThreshold");
  Check(ZelMatch_SetFlags(module, kZelFlagCapturesPerTemplate, 1), "kZelFlagCapturesPerTemplate");
  // Otherwise a verification stops at the first template that is good enough.
  Check(ZelMatch_SetFlags(module, kZelFlagScoreAllTemplates, 1), "kZelFlagScoreAllTemplates");
}

bool EvaluateCaptures(const fs::path& folder, const fs::path& scoreFile) {
  const std::vector<PalmFiles> palms = ListPalms(folder);
  Evaluation evaluation(folder, scoreFile);
  ForEachPalm("Enrolling", palms, [&](const PalmFiles& palm) { evaluation.Enrol(palm); });
  ForEachPalm("Scoring the probes of", palms, [&](const PalmFiles& palm) { evaluation.Probe(palm); });
  evaluation.Report(palms.size());
  return evaluation.Clean();
}

}  // namespace demo
