/*
 * Renders a palm's shots and runs them through a matching module configured for one setup. Make
 * turns shots into stored bytes, and Verify and Identify turn such bytes back into records, unpack
 * the templates as the setup requires, and match them. The constructor sets the callback and all
 * flags, so the other methods rely on a module that is ready. Logs come back through Receive into
 * logs_, which Identify reads after asking for delivery.
 */
#include "exchange/station.h"

#include <cstdint>
#include <stdexcept>

#include "demo/rendered_sensor.h"
#include "host/index_mode.h"
#include "host/matching.h"
#include "host/unpacking.h"

namespace exchange {
namespace {

using example::Record;

// A record that holds nothing gives empty bytes, which Identify reads as a palm without a card.
Bytes DataOf(const Record& record) {
  return record.Get() ? Bytes(record.Data().begin(), record.Data().end()) : Bytes();
}

}  // namespace

Shots RenderShots(const Setup& setup, uint64_t identity) {
  const palm::Palm hand(identity);
  const palm::Camera camera = setup.beams ? palm::kWideAngleCamera : palm::Camera{};
  Shots shots;
  for (size_t i = 0; i < shots.size(); ++i) {
    // The first argument differs for every shot of every palm: with six shots, palm 2 takes 12 to
    // 17 and palm 3 starts at 18.
    const palm::Shot shot = palm::RandomShot(identity * shots.size() + i, {.shift = 3, .roll = 5}, camera);
    shots[i].palm = palm::Render(hand, shot).pixels;
    if (setup.beams) shots[i].distance = palm::RenderDistanceImage(hand, shot).pixels;
  }
  return shots;
}

// The module is given the address of the logs, so logs_ must be declared before module_: members
// are built in that order and destroyed in reverse, and the logs outlive the module.
Station::Station(const Setup& setup)
    : setup_(setup),
      module_(setup.beams ? demo::kBeamSensor : example::Session::kPlainSensor,
              example::MakeExampleSettings(), reinterpret_cast<uintptr_t>(logs_.get())) {
  example::Check(ZelMatch_SetCallBack(module_, Receive), "ZelMatch_SetCallBack");
  if (setup.beams) demo::CalibrateBeamSensor(module_);
  if (setup.indexed) example::EnableIndexMode(module_);
  if (setup.enrolMode == kZelEnrolModeCompact) SetFlag(kZelFlagCompactPacking, 1);
  SetFlag(kZelFlagEnrolLineMapMode, setup.lineMapMode);
  SetFlag(kZelFlagVerifyLineMapMode, setup.lineMapMode);
  SetFlag(kZelFlagCorrectionMode, setup.correctionMode);
  SetFlag(kZelFlagEnrolMode, setup.enrolMode);
}

Products Station::Make(const Shots& shots) const {
  // The first shot is kept for the probe, so that a palm is never verified with a sample that it
  // was enrolled from.
  const example::EnrolledPalm enrolled = Enrol(std::span(shots).subspan(1));
  const example::Run run(module_, kZelProcessVerify);
  return {DataOf(enrolled.templates), DataOf(enrolled.descriptors),
          DataOf(demo::MakeProbe(module_, shots.front().Capture()))};
}

bool Station::Verifies(const Bytes& probe, const Bytes& stored) const {
  const Verification verification = Verify(probe, stored);
  // Verify only records the code, so a failed call has to be stopped here before it passes for a
  // refusal.
  example::Check(verification.code, "ZelMatch_VerifyMatch");
  return verification.matched != 0;
}

Verification Station::Verify(const Bytes& probe, const Bytes& stored) const {
  const Record templates = Unpacked(Record::FromData(module_, stored));
  const example::Run run(module_, kZelProcessVerify);
  const Record probeRecord = Record::FromData(module_, probe);
  const InputBIR probeInput = probeRecord.Input();
  const InputBIR templatesInput = templates.Input();
  const uint32_t farLevel = example::kDefaultFarLevel;
  Verification result;
  MatchOutcome* const outcome = &result.outcome;
  // The code is kept, not checked, because the reference lists it like any other number.
  result.code = ZelMatch_VerifyMatch(module_, &farLevel, nullptr, nullptr, &probeInput, &templatesInput,
                                     nullptr, &result.matched, &result.farWord, nullptr, nullptr, &outcome);
  result.score = ZelMatch_ConvFAR2Similarity(module_, result.farWord);
  return result;
}

Identification Station::Identify(const Bytes& probe, std::span<const Stored> gallery) const {
  std::vector<Record> candidates;
  std::vector<BIR*> records;
  std::vector<Record> cards;
  std::vector<const uint8_t*> cardVectors;
  for (const Stored& stored : gallery) {
    candidates.push_back(Unpacked(Record::FromData(module_, stored.templates)));
    records.push_back(candidates.back().Get());
    // A compact template's descriptors stand for the owner's card, whose vector is their block.
    if (stored.descriptors.empty()) {
      // The null keeps the vectors in step with the candidates, which the search receives as
      // parallel arrays.
      cardVectors.push_back(nullptr);
      continue;
    }
    cards.push_back(Record::FromData(module_, stored.descriptors));
    const example::ByteSpan vector = cards.back().Blocks().at(0);
    // The search gets a bare pointer without a length, so the size has to be checked here.
    if (vector.size() != kZelCardVectorSize) throw std::runtime_error("a card vector of another size");
    cardVectors.push_back(vector.data());
  }
  const example::Run run(module_, kZelProcessIdentify);
  const Record probeRecord = Record::FromData(module_, probe);
  const InputBIR probeInput = probeRecord.Input();
  const CandidateSet set{.count = static_cast<uint32_t>(records.size()), .records = records.data()};
  const InputCandidates input{.form = 0, .set = &set};

  Identification result;
  // Sized before the pointers below are taken, since a later resize could move the outcomes away
  // from under them.
  result.outcomes.resize(gallery.size());
  result.hitNumbers.resize(gallery.size());
  std::vector<MatchOutcome*> outcomes;
  for (MatchOutcome& outcome : result.outcomes) outcomes.push_back(&outcome);
  const uint32_t farLevel = example::kDefaultFarLevel;
  uint32_t count = 0;
  CandidateResult** list = nullptr;
  result.code =
      ZelMatch_IdentifyMatch(module_, &farLevel, nullptr, nullptr, &probeInput, &input, 0,
                             setup_.indexed ? 1 : 0, static_cast<uint32_t>(gallery.size()), &count, &list,
                             result.hitNumbers.data(), outcomes.data(), 0, cardVectors.data(), nullptr);
  // The hits are copied out, position included, because the list is released right after this
  // loop.
  for (const CandidateResult* entry : std::span(list, count)) {
    result.hits.push_back({entry->entryType, *entry->candidateInfo, entry->farWord});
  }
  // This command takes its count in place of a pointer.
  ZelMatch_ProcessSub(module_, kZelCommandReleaseResults, list, reinterpret_cast<void*>(uintptr_t{count}),
                      nullptr);

  // Drops whatever an earlier call left, so that the log read below can only be one delivered by
  // the next command.
  logs_->match.reset();
  example::Check(ZelMatch_ProcessSub(module_, kZelCommandDeliverLogs, nullptr, nullptr, nullptr),
                 "ZelMatch_ProcessSub");
  if (!logs_->match) throw std::runtime_error("the search delivered no match log");
  const ComparisonLog& log = logs_->match->comparison;
  result.card = {log.cardResult, log.cardWeightCount, log.cardValue, log.cardFirstLimit, log.cardSecondLimit};
  return result;
}

uint32_t Station::Receive(uint64_t context, int32_t kind, const void* data) {
  if (kind != kZelCallbackLog) return 0;
  const auto& block = *static_cast<const LogBlock*>(data);
  // The size tells a match log from the other kinds of log, which are ignored. The log is copied,
  // and a later one replaces it.
  if (block.size == sizeof(MatchLog)) {
    reinterpret_cast<Logs*>(context)->match = *static_cast<const MatchLog*>(block.log);
  }
  return 0;
}

void Station::SetFlag(int32_t flag, uint32_t value) const {
  example::Check(ZelMatch_SetFlags(module_, flag, value), "ZelMatch_SetFlags");
}

// Presents shots until the enrolment is finished and leaves the rest unused. Running out of shots
// first is an error that names the setup.
example::EnrolledPalm Station::Enrol(std::span<const Shot> shots) const {
  example::Enrolment enrolment(module_);
  for (const Shot& shot : shots) {
    enrolment.Present(shot.Capture());
    if (enrolment.Finished()) return enrolment.MakeTemplates();
  }
  throw std::runtime_error(std::string("a palm does not enrol: ") + setup_.name);
}

// Compact is asked first, so a setup that was both compact and indexed would take the compact way.
// Plain templates pass through unchanged.
Record Station::Unpacked(Record stored) const {
  if (setup_.enrolMode == kZelEnrolModeCompact) return example::UnpackCompactTemplate(module_, stored);
  if (setup_.indexed) return example::UnpackTemplates(module_, stored);
  return stored;
}

}  // namespace exchange
