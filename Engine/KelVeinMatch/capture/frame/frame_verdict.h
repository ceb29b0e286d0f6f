#pragma once

namespace kel {

/// What the capture stages make of a frame. The engine hands the numbers on as capture verdicts.
enum class FrameVerdict {
  kAccepted = 0,
  kNoPalm = 1,            ///< No usable palm, or too little hand after edge trimming.
  kNeedAnotherFrame = 2,  ///< There is no previous frame yet, or the hand moved.
  kTooFewLines = 3,       ///< Vein extraction found too few usable lines.
  kOffLeft = 4,           ///< The hand runs off the first column.
  kOffRight = 5,          ///< The hand runs off the last column.
  kOffTop = 6,            ///< The hand runs off the first row.
  kOffBottom = 7,         ///< The hand runs off the last row, or lies too low.
  kHandTooSmall = 8,      ///< No hand, one below the minimum size, or no crop box fits.
  kOffSeveralEdges = 9,   ///< The hand runs off two opposite edges, or off more than two.
};

}  // namespace kel
