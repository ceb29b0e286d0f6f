// Owners for the two kinds of record: captures, which the host makes, and what the library makes of them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zel_companion.h"
#include "zel_match.h"

namespace example {

inline constexpr int kCaptureWidth = 640;
inline constexpr int kCaptureHeight = 480;

using ByteSpan = std::span<const uint8_t>;

/// The images of one capture, each 640 x 480 grey pixels in row order, or empty.
struct Planes {
  ByteSpan palm{};
  ByteSpan checkFirst{};  ///< The pair that the image checks compare.
  ByteSpan checkSecond{};
  ByteSpan ambient{};
  ByteSpan distance{};  ///< The spots of a beam sensor.
  ByteSpan secondDistance{};
};

/// A capture record, which holds copies of its images.
class Capture {
 public:
  /// Throws `std::invalid_argument` for a plane of another size.
  explicit Capture(const Planes& planes);
  explicit Capture(const ZelCapture& capture);

  BIRHandle Handle() const { return Zel_GetHandleFromBIR(record_.get()); }
  InputBIR Input() const { return {kZelInputRecord, record_.get()}; }
  /// For setting the sensor's values, and for reading the result of the image checks.
  CaptBioDataPtrs Fields() const;

 private:
  struct Free {
    void operator()(BIR* record) const { Zel_FreeBIR(Zel_GetHandleFromBIR(record)); }
  };
  std::unique_ptr<BIR, Free> record_;
};

/// A probe, an enrolment or a set of templates. These are released through the module, which then forgets at
/// once what it keeps of the record; one freed with `Zel_FreeBIR` would be forgotten by the module's next
/// `ZelMatch_EndProcess` at the latest.
class Record {
 public:
  /// Takes over a record that the library has handed out; by default there is none yet.
  explicit Record(ZelModule module, BIR* record = nullptr);
  /// A record with a copy of the `Data` of another, such as templates that were stored.
  static Record FromData(ZelModule module, ByteSpan data);
  /// A record with copies of these templates.
  static Record FromBlocks(ZelModule module, std::span<const ByteSpan> blocks);

  Record(Record&& other) noexcept;
  Record& operator=(Record&& other) noexcept;
  ~Record();

  /// Null while there is no record.
  BIR* Get() const;
  BIRHandle Handle() const { return handle_; }
  InputBIR Input() const { return {kZelInputRecord, Get()}; }
  /// For the calls that create their output record or reuse it.
  BIRHandle* Output() { return &handle_; }

  /// How the record's last capture was rated.
  ZelRecordStatus Status() const;
  bool Accepted() const { return Status().type == kZelStatusAccepted; }

  /// What to store. Like the blocks, it is valid until the record changes.
  ByteSpan Data() const;
  /// The templates in a record that the library has made, or that was made from stored data. Throws
  /// `std::invalid_argument` when the data is too short for the sizes that it gives, as damaged data may be.
  std::vector<ByteSpan> Blocks() const;

 private:
  ZelModule module_;
  BIRHandle handle_;
};

}  // namespace example
