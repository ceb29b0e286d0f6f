#include "identify/packed_templates.h"

#include <optional>
#include <utility>

#include "engine/match_engine.h"
#include "module/failure.h"
#include "module/log_writers.h"

namespace kel {
namespace {

/// The index that a value of `kZelFlagEnrolIndexMode` stands for, and the byte limit that goes with it.
struct IndexChoice {
  int type;
  size_t pageSize;
  size_t limit;
};

constexpr IndexChoice kSmallIndex{.type = 1, .pageSize = 256, .limit = 2338};
constexpr IndexChoice kLargeIndex{.type = 3, .pageSize = 534, .limit = 3010};
constexpr uint32_t kLargeIndexMode = 2;
constexpr uint32_t kIndexedTemplateCount = 2;

/// The most chains that shrinking takes from one template.
constexpr int kPruneLimit = 2;

IndexChoice ChooseIndex(const ModuleRecord& module) {
  return module.enrolment.indexMode == kLargeIndexMode ? kLargeIndex : kSmallIndex;
}

bool AppendsIndex(const ModuleRecord& module) {
  return module.sensor.HasBeams() && module.capture.enrolLineMapMode == 1 &&
         static_cast<int32_t>(module.enrolment.indexMode) > 0 &&
         module.enrolment.templatesPerEnrolment == kIndexedTemplateCount;
}

/// Packs the templates, then shrinks them from the last to the first until they fit `limit` together with
/// `reserved` further bytes. Empty when they do not, or when one cannot be packed.
std::optional<EngineVector<Bytes>> PackWithin(ModuleRecord& module, std::span<const ByteView> templates,
                                              size_t reserved, size_t limit) {
  MatchEngine& engine = RequireEngine(module);
  EngineVector<Bytes> packed(templates.size());
  size_t total = reserved;
  const auto pack = [&](size_t index, ByteView plain) {
    auto bytes = engine.PackTemplateCompact(plain);
    if (!bytes) return false;
    total = total - packed[index].size() + bytes->size();
    packed[index] = std::move(*bytes);
    return true;
  };

  for (size_t i = 0; i < templates.size(); ++i) {
    if (!pack(i, templates[i])) return std::nullopt;
  }
  for (size_t i = templates.size(); total > limit && i-- > 0;) {
    const Bytes shrunk = RequireValue(module, engine.ReduceChainTemplate(templates[i], kPruneLimit));
    if (!pack(i, shrunk)) return std::nullopt;
    LogShapedTemplate(module, i, shrunk);
  }
  if (total > limit) return std::nullopt;
  return packed;
}

}  // namespace

bool PackedTemplatesFit(ModuleRecord& module, std::span<const ByteView> samples) {
  const IndexChoice index = ChooseIndex(module);
  const size_t reserved = AppendsIndex(module) ? samples.size() * index.pageSize : 0;
  return PackWithin(module, samples, reserved, index.limit).has_value();
}

OwnedBIR MakePackedTemplates(ModuleRecord& module, std::span<const ByteView> samples) {
  if (!AppendsIndex(module)) {
    const auto packed = RequireValue(module, PackWithin(module, samples, 0, kSmallIndex.limit));
    return PackTemplatesIntoBIR(module, ViewsOf(packed));
  }
  const IndexChoice index = ChooseIndex(module);
  EngineVector<Bytes> indexed;
  for (const ByteView sample : samples) {
    indexed.push_back(RequireValue(module, RequireEngine(module).AppendIndexBlock(sample, index.type)));
  }
  const auto packed = RequireValue(module, PackWithin(module, ViewsOf(indexed), 0, index.limit));
  return PackTemplatesIntoBIR(module, ViewsOf(packed));
}

}  // namespace kel
