/*
 * Turns a serialised template into the plain index of versions 1 to 3 and appends it as a page.
 * The stream is decoded once; the spectrum gives the first two blocks, and the chain points give
 * the three histograms where the version has them. The first step that fails ends the work with
 * its status, and nothing is appended.
 */
#include "index/index_features.h"

#include "index/chain_histograms.h"
#include "index/index_page.h"
#include "index/spectrum_features.h"
#include "index/template_veins.h"

namespace kel {

IndexResult<Bytes> BuildTemplateIndexFeatures(ByteView stream, int indexType, ErrorRecord& error) {
  const auto features = DecodeIndexSource(stream, error);
  if (!features) return features.GetStatus();
  const auto spectrum = CalcSpectrumFeatures(*features);
  if (!spectrum) return spectrum.GetStatus();

  // Type 4 also ends up as version 1 here, since only 2 and 3 have the plain histograms.
  const int version = HasChainHistograms(indexType) ? indexType : kSpectrumIndexVersion;
  IndexFeaturesWriter out(version);
  out.AddBlock(IndexBlock::kRings, spectrum->rings);
  out.AddBlock(IndexBlock::kWedges, spectrum->wedges);
  if (HasChainHistograms(version)) {
    const VeinChains chains = CollectChainPoints(*features);
    const auto curvature = CalcCurvatureIndex(chains);
    if (!curvature) return curvature.GetStatus();
    // Chains that one histogram accepts, all accept.
    out.AddBlock(IndexBlock::kCurvature, *curvature);
    out.AddBlock(IndexBlock::kDirection, *CalcSegmentDirectionIndex(chains));
    out.AddBlock(IndexBlock::kPosition, *CalcPositionIndex(chains));
  }
  return out.Finish();
}

IndexResult<Bytes> AppendIndexToTemplate(ByteView stream, int indexType, ErrorRecord& error) {
  const auto features = BuildTemplateIndexFeatures(stream, indexType, error);
  if (!features) return features.GetStatus();
  // The type picks the page just as it picked the blocks above: 534 bytes with histograms, 256
  // without. The two choices must stay in step, or the features may not fit.
  return AppendIndexPage(stream, *features,
                         HasChainHistograms(indexType) ? kFullIndexPageLength : kSpectrumIndexPageLength);
}

IndexResult<EngineVector<Bytes>> AppendIndexToTemplates(std::span<const ByteView> streams, int indexType,
                                                        ErrorRecord& error) {
  return ForEachTemplate(streams,
                         [&](ByteView stream) { return AppendIndexToTemplate(stream, indexType, error); });
}

}  // namespace kel
