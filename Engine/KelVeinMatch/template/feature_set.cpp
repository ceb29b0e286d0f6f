#include "template/feature_set.h"

#include <algorithm>
#include <utility>

namespace kel {
namespace {

/// Keeps only the list that the mask's form is encoded from.
MaskPage SourceOfMask(MaskPage mask) {
  if (mask.attr == MaskForm::kContours) {
    return {.attr = MaskForm::kContours, .seglist = std::move(mask.seglist)};
  }
  return {.attr = MaskForm::kPolygon, .linelist = std::move(mask.linelist)};
}

}  // namespace

FeatureSet ExtractFeatureSet(PageList pages) {
  FeatureSet features;
  for (TemplatePage& page : pages) {
    if (auto* vein = std::get_if<VeinPage>(&page)) {
      features.veins.push_back(std::move(vein->lines));
    } else if (auto* line = std::get_if<LinePage>(&page)) {
      features.outlines.push_back(std::move(line->seglist));
    } else if (auto* mask = std::get_if<MaskPage>(&page); mask != nullptr && mask->attr != MaskForm::kEmpty) {
      features.masks.push_back(std::move(*mask));
    }
  }
  return features;
}

PageList BuildPageList(FeatureSet features) {
  PageList pages;
  const size_t rounds = std::max({features.veins.size(), features.outlines.size(), features.masks.size()});
  for (size_t i = 0; i < rounds; ++i) {
    if (i < features.veins.size()) pages.emplace_back(VeinPage{.lines = std::move(features.veins[i])});
    if (i < features.outlines.size()) {
      pages.emplace_back(LinePage{.seglist = std::move(features.outlines[i])});
    }
    if (i < features.masks.size()) pages.emplace_back(SourceOfMask(std::move(features.masks[i])));
  }
  return pages;
}

}  // namespace kel
