/*
 * Turns ratings and match results into short English text, and turns a failed expectation into an
 * exception. Both `Describe` overloads share `WithScore`, so scores look alike wherever they are
 * printed.
 */
#include "demo/report.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace demo {
namespace {

// Fixed notation with four decimals: a score of -0.07123 with "match" gives "match, score
// -0.0712".
std::string WithScore(const std::string& decision, double score) {
  std::ostringstream text;
  text << decision << ", score " << std::fixed << std::setprecision(4) << score;
  return text.str();
}

}  // namespace

// The type is tested first, so guidance is looked at for a rejected capture alone. All results are
// string literals, which the caller can keep and must not free.
const char* DescribeStatus(const ZelRecordStatus& status) {
  if (status.type == kZelStatusAccepted) return "accepted";
  if (status.type != kZelStatusRejected) return "not rated";
  switch (status.guidance) {
    case kZelGuidanceOffLeft:
      return "the hand runs off the left edge";
    case kZelGuidanceOffRight:
      return "the hand runs off the right edge";
    case kZelGuidanceOffTop:
      return "the hand runs off the top edge";
    case kZelGuidanceOffBottom:
      return "the hand runs off the bottom edge";
    case kZelGuidanceNone:  // A small hand, when the sensor has not said that it is far away.
    case kZelGuidanceMoveCloser:
      return "move closer: the hand is missing, small or far away";
    case kZelGuidanceMoveAway:
      return "move away: the hand is too close";
    case kZelGuidanceHoldStill:
      return "hold still";
    case kZelGuidanceTooFewVeins:
      return "too few veins";
    case kZelGuidanceCaptureAgain:
      return "go on capturing";
    case kZelGuidanceNoSpots:
      return "no beam spots";
    case kZelGuidanceBadPalm:
      return "no usable palm";
    case kZelGuidanceTooDark:
      return "too dark";
    case kZelGuidanceTooBright:
      return "too bright";
    case kZelGuidanceUnevenLight:
      return "uneven light";
    // A guidance code without a case of its own still yields text, so the function never ends
    // without a return value.
    default:
      return "unknown guidance";
  }
}

std::string Describe(const example::Verification& verification) {
  return WithScore(verification.matched ? "match" : "no match", verification.score);
}

std::string Describe(const example::Identification& identification) {
  if (identification.hits.empty()) return "nobody";
  // The hits come best first, so the front one is the answer; the empty list has been dealt with
  // above, as `front` needs an element.
  const example::Hit& best = identification.hits.front();
  return WithScore("palm " + std::to_string(best.position), best.score);
}

// The expectation completes a sentence: "the palm to enrol" is thrown as "expected the palm to
// enrol".
void Expect(bool condition, const std::string& expectation) {
  if (!condition) throw std::runtime_error("expected " + expectation);
}

}  // namespace demo
