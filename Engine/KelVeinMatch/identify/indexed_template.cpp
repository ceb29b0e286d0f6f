/*
 * Reads the traits of a template, decides which formats the settings bar, and obtains the index of
 * a probe. A probe that carries an index has it extracted; for others the engine builds one. Both
 * ways end in the same structure, whose version is read from the resulting data.
 */
#include "identify/indexed_template.h"

#include <utility>

#include "engine/match_engine.h"
#include "identify/comparator.h"

namespace kel {
namespace {

Bytes ExtractProbeIndex(MatchEngine& engine, const SearchFaults& faults, ByteView probe) {
  // One template goes in, so the front record is the one wanted, and it is moved out.
  auto records = engine.ExtractIndex({&probe, 1}, kReweightedIndexVersion);
  if (!records) faults.Refuse(FaultOf(records.GetStatus(), SearchFault::kProbeIndex), kZelErrorProcessing);
  return std::move(records->front());
}

Bytes BuildProbeIndex(ModuleRecord& module, const SearchFaults& faults, ByteView probe, int version) {
  auto indexed = module.engine->AppendIndexBlock(probe, version);
  if (indexed) return std::move(*indexed);
  // An ordinary identification fails with the bare code, while other operations also report which
  // fault it was.
  if (faults.Operation() == SearchOperation::kIdentify) Refuse(module, kZelErrorProcessing);
  faults.Refuse(SearchFault::kCallFailed, kZelErrorProcessing);
}

}  // namespace

TemplateTraits ReadTraits(MatchEngine& engine, ByteView stream) {
  const auto kind = engine.GetTemplateFormat(stream);
  // An unrecognised stream gives default traits instead of a failure, so it is up to the caller's
  // checks to turn it away.
  if (!kind) return {};
  return {kind->tag, kind->formatFlag, KindWordOf(engine, stream)};
}

bool IsBarredOldHL(const ModuleRecord& module, const TemplateTraits& traits) {
  return traits.tag == FormatTag::kHL && traits.Revision() < kFlagWordRevision &&
         !module.identification.admitOldHL;
}

bool IsBarredH2(const ModuleRecord& module, const TemplateTraits& traits) {
  return traits.tag == FormatTag::kH2 && module.identification.preselection.admitH2 == 0;
}

ProbeIndex MakeProbeIndex(ModuleRecord& module, const SearchFaults& faults, ByteView probe,
                          int versionToBuild) {
  MatchEngine& engine = *module.engine;
  ProbeIndex index;
  // `versionToBuild` affects just the building; extraction asks for `kReweightedIndexVersion`
  // regardless.
  index.data = ReadTraits(engine, probe).HasIndex() ? ExtractProbeIndex(engine, faults, probe)
                                                    : BuildProbeIndex(module, faults, probe, versionToBuild);
  // An unreadable version becomes 0, which leaves the decision to the caller's own version check.
  index.version = engine.GetTemplateIndexVersion(index.data, false).value_or(0);
  return index;
}

}  // namespace kel
