// Makes a template smaller by dropping the chains that say least: short, outlying and loose ones.
#pragma once

#include "base/bytes.h"
#include "base/outcome.h"
#include "imaging/segment_list.h"
#include "template/page_list.h"

namespace kel {

/// Sorts the chains, least telling first, and removes the first `limit` that do not end at a junction and
/// have a free end. A limit of 0 or 1 changes nothing; a negative one is code 2.
Status PruneChainList(int limit, SegmentList& chains, ErrorRecord& error);

/// `PruneChainList` on every chain-code page.
Status SortAndPruneChains(int limit, PageList& pages, ErrorRecord& error);

/// The template pruned once and written as chain codes, however large that leaves it. Gives nothing for data
/// that is no template.
Outcome<Bytes> PruneChainRecord(ByteView stream, int limit, TemplateFormat format, ErrorRecord& error);

}  // namespace kel
