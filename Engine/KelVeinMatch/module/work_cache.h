// What a module remembers about each record between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/allocators.h"
#include "zel_codes.h"
#include "zel_records.h"

namespace kel {

struct ModuleRecord;

/// How the last capture of a record was rated: a `kZelStatus`, a `kZelGuidance` and a `kZelAction` constant.
struct BIRStatus {
  uint16_t type = kZelStatusNotRated;
  uint16_t guidance = kZelGuidanceNone;
  uint16_t action = kZelActionNone;

  /// Rejected; the host should go on capturing.
  static constexpr BIRStatus Retry(uint16_t guidance) {
    return {kZelStatusRejected, guidance, kZelActionRetry};
  }

  /// Rejected; the record takes no capture until it is re-armed.
  static constexpr BIRStatus Withdraw(uint16_t guidance) {
    return {kZelStatusRejected, guidance, kZelActionWithdraw};
  }

  constexpr bool Accepted() const { return type == kZelStatusAccepted; }
  friend bool operator==(const BIRStatus&, const BIRStatus&) = default;
};

/// The image that a record shows. The pixels belong to the host's capture or to the work record.
struct RecordImage {
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* pixels = nullptr;
};

/// How well one block of an enrolment record agrees with the others.
struct EnrolSampleScore {
  uint32_t captureSerial = 0;
  uint32_t blockIndex = 0;  ///< The block's position when the cross-match last ran.
  double rankingScore = 0;
};

/// Entry [i][j] is the score of block i against block j as the reference.
using CrossMatchMatrix = std::array<std::array<double, kZelMaxBlocks>, kZelMaxBlocks>;

struct BIRWorkRecord {
  const uint8_t* key = nullptr;  ///< The record's data pointer; only ever compared.
  /// The record's handle, or 0 for a record that the companion library does not know. A record that the host
  /// freed without telling the module may leave its work record under an address that another's data gets.
  /// One of owner 0 is never opened again, and goes when the exported call that made it returns.
  BIRHandle owner = 0;
  RecordImage image;
  ModuleVector<uint8_t> processedImage;  ///< What `image` points to when it shows the engine's.
  bool capturePending = false;  ///< Whether the record is armed: it takes a capture, and distance guidance.
  BIRStatus status;
  ModuleVector<ModuleVector<uint8_t>> rawCaptures;  ///< Whole copies of the captures of an enrolment.

  /// Per block, room for its decoded match records and their number; see `AllocCandidateArrays`.
  ModuleVector<const void*> matchData;
  ModuleVector<uint32_t> matchCounts;

  uint32_t selectedCount = 0;  ///< Enrolment: the blocks that rank well enough to be kept.
  uint64_t enrolmentRun = 0;   ///< The enrolment run whose samples the record takes; 0 for none.
  std::array<EnrolSampleScore, kZelMaxBlocks> sampleScores{};
  CrossMatchMatrix crossMatch{};
};

/// For the caller's thread only.
struct WorkRecordTable {
  /// Below this size the table does not look for freed records as it grows.
  static constexpr size_t kFirstSweepSize = 16;

  /// In order of creation. A work record keeps its address while it lives.
  ModuleVector<ModulePtr<BIRWorkRecord>> entries;
  /// The size at which a new entry first makes the table forget freed records: at most twice what it held
  /// after the last time, or after it last shrank, so that the companion library is asked about each entry
  /// only now and then.
  size_t sweepSize = kFirstSweepSize;
  /// Whether an entry may be of a record that the companion library does not know.
  bool holdsUnknown = false;
};

/// Null when the module has not met the data pointer.
BIRWorkRecord* FindBIRWorkRecord(ModuleRecord& module, const uint8_t* key);

/// The work record of the record `owner`, whose data is at `key`. One that another record left under the key
/// is forgotten first. A record that the companion library does not know (`owner` 0) is taken for the one
/// whose work record it meets while that record lives and holds the same data, as the host's copy of its
/// `BIR` does. Any other gets a new work record each time, which the module forgets as the exported call
/// returns; so one that is opened twice in a call frees the first work record, which the first view must not
/// touch after that. Refuses with `kZelErrorMemory`, and then leaves the other work records as they were.
BIRWorkRecord& FindOrCreateBIRWorkRecord(ModuleRecord& module, const uint8_t* key, BIRHandle owner);

/// The record of the companion library that a work record is kept for, while that record lives and its data
/// is still at the key; null otherwise, and for a record that the companion library does not know.
BIR* LiveOwner(const BIRWorkRecord& work);

/// Forgets a record; nothing happens for an unknown key.
void ReleaseBIRWorkRecord(ModuleRecord& module, const uint8_t* key) noexcept;

/// Forgets the records that the companion library has freed without the module: a host may free any record
/// with `Zel_FreeBIR`.
void ForgetFreedRecords(ModuleRecord& module) noexcept;

/// Forgets the records that the companion library does not know, as an exported call that held the module
/// returns.
void ForgetHostBuiltRecords(ModuleRecord& module) noexcept;

/// Drops the raw captures.
void FreeBlockList(BIRWorkRecord& work);

/// Empties a work record. Its key, `capturePending`, sample scores and matrix stay.
void FreeBIRWorkRecord(BIRWorkRecord& work);

/// Sizes the per-block arrays unless they exist. Refuses with `kZelErrorMemory`.
void AllocCandidateArrays(const ModuleRecord& module, BIRWorkRecord& work, size_t blockCount);

/// Releases the work record of a data pointer when it goes out of scope.
class ScopedWorkRecord {
 public:
  ScopedWorkRecord(ModuleRecord& module, const uint8_t* key) : module_(module), key_(key) {}
  ScopedWorkRecord(const ScopedWorkRecord&) = delete;
  ScopedWorkRecord& operator=(const ScopedWorkRecord&) = delete;
  ~ScopedWorkRecord() { ReleaseBIRWorkRecord(module_, key_); }

 private:
  ModuleRecord& module_;
  const uint8_t* key_;
};

}  // namespace kel
