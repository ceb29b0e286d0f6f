// Any bytes, taken as a template, get a result or an error from the decoder and from the in-place walkers.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "support/memory_watch.h"
#include "template/capture_info.h"
#include "template/extension_stream.h"
#include "template/flag_word.h"
#include "template/item_summary.h"
#include "template/mask_page.h"
#include "template/template_codec.h"
#include "template/template_drawing.h"

namespace kel {
namespace {

// Runs one input through decoding and re-encoding, then through the walkers, which read it in
// place or edit a copy. Most results are discarded, since finishing without a crash is the test;
// Require turns a broken expectation into an abort that the fuzzer reports. A memory watch spans
// both halves and is checked last.
void Require(bool condition) {
  if (!condition) std::abort();
}

/// What decodes can be linked and written in any form, and the plain form brings the same lines back.
void ExerciseDecoding(ByteView stream) {
  ErrorRecord error;
  auto pages = DecodeTemplate(stream, error);
  // Checked before later calls reuse the record. A result may also be empty without having failed,
  // and then no error is demanded.
  Require(!pages.Failed() || error.set);
  if (!pages) return;

  if (const auto plain = EncodeTemplate(*pages, {.kind = VeinKind::kSegmentList}, error)) {
    const auto again = DecodeFeatureSet(plain->bytes, error);
    Require(again && again->veins == ExtractFeatureSet(*pages).veins);
  }
  if (const auto* mask = FindPage<MaskPage>(*pages)) static_cast<void>(RenderMaskPage(*mask, error));
  static_cast<void>(BuildItemSummary(stream, error));
  static_cast<void>(DrawTemplateRGB(stream, error));
  static_cast<void>(LinkPageListSegmentEnds(4, *pages, error));

  using enum VeinKind;
  constexpr std::array kKinds{kChainCode, kOldChainCode, kVector, kVariant};
  // The input's length picks the form, so a replay takes the same path: 6 bytes give 6 % 4 = 2,
  // kVector.
  if (const auto coded = EncodeTemplate(*pages, {.kind = kKinds[stream.size() % kKinds.size()]}, error)) {
    static_cast<void>(DecodeTemplate(coded->bytes, error));
  }
}

void ExerciseWalkers(ByteView stream) {
  ErrorRecord error;
  static_cast<void>(FindStreamPage(stream, PageType::kChainCode, error));
  static_cast<void>(GetTemplateBlockField(stream, error));
  static_cast<void>(GetCaptureInfo(stream, CaptureInfoField::kIndexType, error));
  static_cast<void>(GetCaptureInfo(stream, CaptureInfoField::kEngineVersion, error));
  const auto stripped = StripExtensionPages(std::array{stream}, error);
  // No streams left is accepted, but a first stream that remains must have become strictly
  // shorter.
  Require(!stripped || stripped->streams.empty() || stripped->streams.front().size() < stream.size());

  Bytes copy(stream.begin(), stream.end());
  // Any outcome but kMoved must leave the bytes untouched. The writers below work on whatever
  // order results.
  if (MoveExtensionsLast(copy, error) != MoveResult::kMoved) Require(std::ranges::equal(copy, stream));
  const std::array writable{MutableByteView(copy)};
  static_cast<void>(SetTemplateBlockField(writable, 0xFFFF, error));
  static_cast<void>(StampCaptureInfo(copy, {7, 2, 1, 1023}, error));
  static_cast<void>(WriteExtensionInStreams(writable, Bytes(300, 1), ExtensionId::kIndex, error));
}

}  // namespace
}  // namespace kel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kel::test::MemoryWatch memory;
  kel::ExerciseDecoding({data, size});
  kel::ExerciseWalkers({data, size});
  // Both exercises have returned, so their local results are already destroyed when the balance is
  // taken.
  kel::Require(memory.Balanced());
  return 0;
}
