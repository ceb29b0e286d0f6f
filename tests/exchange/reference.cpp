/*
 * Turns rendered palms into a listing of named text values, and either writes it out as the
 * reference or compares it with one read back. MakeListing serves both: it renders the shots,
 * makes each palm's products, then matches every probe with the palms of its own setup. A
 * reference handed to it replaces the fresh bytes in those matches, while the listing still shows
 * the fresh ones. Names alone tie the two sides together, so renaming a number field counts as two
 * differences: one not in the reference, one no longer made.
 */
#include "exchange/reference.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/station.h"

namespace exchange {
namespace {

constexpr size_t kPalmsPerSetup = 3;
// Identities are dealt to the setups by remainder, so a whole multiple gives each setup the same
// number of palms: with five setups there are 15, and the first setup gets 0, 5 and 10.
constexpr size_t kPalms = kPalmsPerSetup * kSetups.size();

constexpr std::string_view kHeader =
    "# What the library makes of rendered palms: the hash of each image (64-bit FNV-1a), the stored bytes\n"
    "# of each palm's templates, descriptors and probe (their size, then base64), and every number that\n"
    "# verification and identification hand back when each probe meets the palms of its setup, scores to\n"
    "# the last bit.\n"
    "#\n"
    "# The release tests compare the build with this file. A change that moves any of it on purpose\n"
    "# rewrites the file in the same commit, and says in the commit message why the bytes or scores moved:\n"
    "#   build/release/bin/template_exchange reference write tests/exchange/reference.txt\n";

// The kind decides how CheckReference treats a field that differs: an image marks its palm as
// redrawn, bytes are decoded to find where they part, and numbers are printed as they stand.
enum class Kind {
  kImage,  ///< A hash of the renderer's pixels, which the library does not make.
  kBytes,
  kNumber,
};

struct Field {
  // Must be unique and hold no space, because ReadReference splits a line at its first space and
  // refuses a name that it has seen. A value may hold spaces.
  std::string name;
  Kind kind;
  std::string value;
  std::string palm;  ///< The palm whose shots made it; empty for a comparison's numbers.
};

using Listing = std::vector<Field>;

/// A reference as read: its values by name, in the file's order.
struct Reference {
  // Kept beside the map, which sorts by name, so that fields no longer made are reported in the
  // file's order.
  std::vector<std::string> names;
  std::map<std::string, std::string, std::less<>> values;

  // The pointer leads into the map and holds only as long as the Reference does; null means that
  // the name is absent.
  const std::string* Find(std::string_view name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
  }
};

// ---- Values as text ----

std::string Hex64(uint64_t value) {
  // Sixteen digits and the terminator.
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

std::string Word(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
  return text;
}

/// Seventeen digits tell every double apart.
std::string Exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

/// 64-bit FNV-1a.
uint64_t HashOf(const Bytes& bytes) {
  // The product wraps modulo 2^64, as unsigned arithmetic does, and the XOR must come before it.
  // An empty image gives the starting value.
  uint64_t hash = 0xcbf29ce484222325;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3;
  return hash;
}

constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The size, then the bytes in base64.
std::string Encode(const Bytes& bytes) {
  // The single byte 0x4D becomes "1 TQ==", and no bytes at all become "0 " with the space kept.
  // Stripping trailing blanks from the reference would therefore damage its empty fields, since
  // Decode needs that space.
  std::string text = std::to_string(bytes.size()) + ' ';
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < count ? bytes[i + k] : 0);
    // Count bytes fill count + 1 digits and the rest is padding: one byte gives two digits and two
    // '=', three bytes give four digits.
    for (size_t k = 0; k < 4; ++k) text += k <= count ? kDigits[group >> (18 - 6 * k) & 63] : '=';
  }
  return text;
}

// Undoes Encode. It gives nullopt when the space is missing, when a character is no base64 digit,
// or when the stated size is not the size decoded.
std::optional<Bytes> Decode(std::string_view text) {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(space + 1);
  Bytes bytes;
  uint32_t group = 0;
  size_t bits = 0;
  for (const char digit : digits) {
    if (digit == '=') break;
    const size_t value = kDigits.find(digit);
    if (value == std::string_view::npos) return std::nullopt;
    // Old bits run off the top of the group without harm: at most 12 are still wanted, and the
    // cast below keeps the low eight after the shift. For "TQ" the group is 19 * 64 + 16 = 1232
    // with 12 bits, and 1232 >> 4 is 0x4D.
    group = group << 6 | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(group >> bits));
    }
  }
  // Compared as text, so a size with a leading zero is refused too. This also catches a value that
  // was cut short at a digit.
  if (std::to_string(bytes.size()) != text.substr(0, space)) return std::nullopt;
  return bytes;
}

// ---- What this build makes ----

std::string PalmName(uint64_t identity) {
  return std::string(SetupOf(identity).name) + "/palm" + std::to_string(identity);
}

/// A palm's stored products: the reference's where it has them, so that the scores judge the matching alone.
Products StoredProducts(const std::string& palm, const Products& ours, const Reference& reference) {
  // Falls back to this build's bytes when the field is absent or does not decode, so that the
  // matches can run for a new palm or against an empty reference.
  const auto stored = [&](const char* field, const Bytes& own) {
    const std::string* value = reference.Find(palm + '/' + field);
    std::optional<Bytes> bytes = value ? Decode(*value) : std::nullopt;
    return bytes ? *bytes : own;
  };
  return {stored("templates", ours.templates), stored("descriptors", ours.descriptors),
          stored("probe", ours.probe)};
}

void AddOutcome(Listing& listing, const std::string& prefix, const MatchOutcome& outcome) {
  listing.push_back({prefix + "/valid", Kind::kNumber, std::to_string(outcome.valid)});
  listing.push_back({prefix + "/similarity", Kind::kNumber, Exact(outcome.similarity)});
  listing.push_back({prefix + "/threshold", Kind::kNumber, Exact(outcome.threshold)});
  listing.push_back({prefix + "/cardKind", Kind::kNumber, std::to_string(outcome.cardKind)});
  listing.push_back({prefix + "/securityLevel", Kind::kNumber, std::to_string(outcome.securityLevel)});
}

void AddVerification(Listing& listing, const std::string& prefix, const Verification& verification) {
  listing.push_back({prefix + "/code", Kind::kNumber, Word(verification.code)});
  listing.push_back({prefix + "/matched", Kind::kNumber, std::to_string(verification.matched)});
  listing.push_back({prefix + "/farWord", Kind::kNumber, Word(verification.farWord)});
  listing.push_back({prefix + "/score", Kind::kNumber, Exact(verification.score)});
  AddOutcome(listing, prefix, verification.outcome);
}

void AddIdentification(Listing& listing, const std::string& prefix, const Identification& identification,
                       std::span<const uint64_t> gallery) {
  listing.push_back({prefix + "/code", Kind::kNumber, Word(identification.code)});
  listing.push_back({prefix + "/hits", Kind::kNumber, std::to_string(identification.hits.size())});
  for (size_t i = 0; i < identification.hits.size(); ++i) {
    const Hit& hit = identification.hits[i];
    const std::string name = prefix + "/hit" + std::to_string(i);
    listing.push_back({name + "/entryType", Kind::kNumber, std::to_string(hit.entryType)});
    listing.push_back({name + "/position", Kind::kNumber, std::to_string(hit.position)});
    // The word is signed here; the cast prints its bit pattern, so -1 reads 0xffffffff.
    listing.push_back({name + "/farWord", Kind::kNumber, Word(static_cast<uint32_t>(hit.farWord))});
  }
  std::string numbers;
  // Identify makes room for one number per candidate, whatever the count of hits, so places that
  // the search leaves alone appear as 0.
  for (const uint32_t number : identification.hitNumbers) {
    if (!numbers.empty()) numbers += ' ';
    numbers += std::to_string(number);
  }
  listing.push_back({prefix + "/hitNumbers", Kind::kNumber, numbers});
  // The outcomes stand in the gallery's order, so index i must mean the same palm in both. The
  // name carries the palm's identity instead of its position.
  for (size_t i = 0; i < gallery.size(); ++i) {
    AddOutcome(listing, prefix + "/palm" + std::to_string(gallery[i]), identification.outcomes[i]);
  }
}

/// Only compact templates are confirmed by a card, with the descriptors that were stored with them.
void AddCardAnswer(Listing& listing, const std::string& prefix, const CardAnswer& card) {
  listing.push_back({prefix + "/result", Kind::kNumber, std::to_string(card.result)});
  listing.push_back({prefix + "/weightCount", Kind::kNumber, std::to_string(card.weightCount)});
  listing.push_back({prefix + "/value", Kind::kNumber, Word(card.value)});
  listing.push_back({prefix + "/firstLimit", Kind::kNumber, std::to_string(card.firstLimit)});
  listing.push_back({prefix + "/secondLimit", Kind::kNumber, std::to_string(card.secondLimit)});
}

/// Everything this build makes and hands back; the comparisons take their templates and probes from the
/// reference where it has them.
Listing MakeListing(const Reference& reference) {
  Listing listing;
  std::array<std::vector<uint64_t>, kSetups.size()> palms;
  // The galleries below hold references into these products, so the map must outlive them and its
  // entries must stay as they are.
  std::map<uint64_t, Products> stored;
  for (uint64_t identity = 0; identity < kPalms; ++identity) {
    const Setup& setup = SetupOf(identity);
    const std::string palm = PalmName(identity);
    const Shots shots = RenderShots(setup, identity);
    for (size_t i = 0; i < shots.size(); ++i) {
      const std::string shot = palm + "/shot" + std::to_string(i);
      listing.push_back({shot + "/palm", Kind::kImage, Hex64(HashOf(shots[i].palm)), palm});
      if (setup.beams) {
        listing.push_back({shot + "/distance", Kind::kImage, Hex64(HashOf(shots[i].distance)), palm});
      }
    }
    // The station lasts for this statement only, so each palm is enrolled by a module of its own;
    // the matches further down share one per setup.
    const Products ours = Station(setup).Make(shots);
    listing.push_back({palm + "/templates", Kind::kBytes, Encode(ours.templates), palm});
    listing.push_back({palm + "/descriptors", Kind::kBytes, Encode(ours.descriptors), palm});
    listing.push_back({palm + "/probe", Kind::kBytes, Encode(ours.probe), palm});
    // The listing above has this build's bytes, and only the matches use the reference's. That way
    // changed templates do not also shift the scores.
    stored.emplace(identity, StoredProducts(palm, ours, reference));
    palms[identity % kSetups.size()].push_back(identity);
  }

  // The card's answers come last, so that the fields before them keep their places.
  Listing cards;
  for (size_t s = 0; s < kSetups.size(); ++s) {
    const Station station(kSetups[s]);
    std::vector<Stored> gallery;
    for (const uint64_t identity : palms[s]) {
      gallery.push_back({stored.at(identity).templates, stored.at(identity).descriptors});
    }
    for (const uint64_t probe : palms[s]) {
      const std::string prefix = std::string(kSetups[s].name) + "/probe" + std::to_string(probe);
      // The probe's own palm is among these, so three palms give nine verifications per setup:
      // three of owners and six of strangers. A name reads like compact/probe2/palm7.
      for (const uint64_t enrolled : palms[s]) {
        AddVerification(listing, prefix + "/palm" + std::to_string(enrolled),
                        station.Verify(stored.at(probe).probe, stored.at(enrolled).templates));
      }
      const Identification identification = station.Identify(stored.at(probe).probe, gallery);
      AddIdentification(listing, prefix + "/identify", identification, palms[s]);
      // Must agree with the setups whose palms have descriptors: for the others Identify passes no
      // card vector, and there is no answer to record.
      if (kSetups[s].enrolMode == kZelEnrolModeCompact) {
        AddCardAnswer(cards, prefix + "/identify/card", identification.card);
      }
    }
  }
  listing.insert(listing.end(), cards.begin(), cards.end());
  return listing;
}

// ---- The file ----

Reference ReadReference(const char* path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  Reference reference;
  std::string line;
  // Comment lines and empty lines are counted as well, so the number in the message is the one
  // that an editor shows.
  for (size_t number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line.front() == '#') continue;
    const size_t space = line.find(' ');
    // The test for a space comes first, since the cut needs its position. The emplace then both
    // stores the value and, by its false, reveals a repeated name.
    if (space == std::string::npos ||
        !reference.values.emplace(line.substr(0, space), line.substr(space + 1)).second) {
      throw std::runtime_error(std::string(path) + ':' + std::to_string(number) +
                               ": not a new name and a value");
    }
    reference.names.push_back(line.substr(0, space));
  }
  return reference;
}

/// Where two byte strings part, in words.
std::string Difference(const Bytes& old, const Bytes& now) {
  // The mismatch stops at the end of the shorter string, so where one merely continues the other,
  // the offset is the shorter size. For 1 2 3 against 1 2 it is 2: was 0x03, now the end.
  const size_t offset = static_cast<size_t>(std::ranges::mismatch(old, now).in1 - old.begin());
  const auto byte = [offset](const Bytes& bytes) {
    // The words and their terminator fill the eight characters exactly; longer words need a larger
    // array.
    char text[8] = "the end";
    if (offset < bytes.size()) std::snprintf(text, sizeof text, "0x%02x", bytes[offset]);
    return std::string(text);
  };
  char text[160];
  std::snprintf(text, sizeof text, "%zu bytes, now %zu; from byte %zu: was %s, now %s", old.size(),
                now.size(), offset, byte(old).c_str(), byte(now).c_str());
  return text;
}

}  // namespace

void WriteReference(const char* path) {
  // With an empty reference every match runs on what this build has just made.
  const Listing listing = MakeListing({});
  std::ofstream file(path, std::ios::binary);
  file << kHeader;
  for (const Field& field : listing) file << field.name << ' ' << field.value << '\n';
  // A file that did not open has failed already and ignores the writes, so this one test covers
  // opening, writing and flushing.
  if (!file.flush()) throw std::runtime_error(std::string("cannot write ") + path);
  std::printf("%s: %zu palms, %zu fields\n", path, kPalms, listing.size());
}

bool CheckReference(const char* path) {
  const Reference reference = ReadReference(path);
  const Listing listing = MakeListing(reference);

  // Palms whose images differ say nothing of the library: the renderer drew other pixels.
  std::set<std::string> redrawn;
  size_t differences = 0;
  for (const Field& field : listing) {
    const std::string* old = reference.Find(field.name);
    if (field.kind != Kind::kImage || !old || *old == field.value) continue;
    std::printf("%s: the renderer drew other pixels (hash was %s, now %s)\n", field.name.c_str(),
                old->c_str(), field.value.c_str());
    redrawn.insert(field.palm);
    // Counted per image, so a change of the renderer alone makes the check fail too, though the
    // bytes of that palm are passed over.
    ++differences;
  }

  std::set<std::string> made;
  for (const Field& field : listing) {
    // Recorded before any field is skipped; otherwise the last loop would report images and
    // redrawn palms as no longer made.
    made.insert(field.name);
    const std::string* old = reference.Find(field.name);
    // Numbers carry no palm and so are compared even when a palm was redrawn: they come from the
    // reference's own bytes where it has them.
    if (field.kind == Kind::kImage || (old && *old == field.value) || redrawn.contains(field.palm)) continue;
    ++differences;
    if (!old) {
      std::printf("%s: not in the reference\n", field.name.c_str());
    } else if (field.kind == Kind::kBytes) {
      // The old text comes from a file and may not decode, whereas the new one comes straight from
      // Encode and is dereferenced without a test.
      const std::optional<Bytes> before = Decode(*old);
      std::printf(
          "%s: %s\n", field.name.c_str(),
          before ? Difference(*before, *Decode(field.value)).c_str() : "the reference's bytes are damaged");
    } else {
      std::printf("%s: was %s, now %s\n", field.name.c_str(), old->c_str(), field.value.c_str());
    }
  }
  for (const std::string& name : reference.names) {
    if (!made.contains(name)) {
      std::printf("%s: no longer made\n", name.c_str());
      ++differences;
    }
  }

  // The first number counts this build's fields only, while the second also includes names that
  // just the reference has.
  std::printf("%s: %zu fields, %zu differ", path, listing.size(), differences);
  if (!redrawn.empty()) {
    std::printf("; the renderer drew other pixels for %zu %s, whose bytes are not compared", redrawn.size(),
                redrawn.size() == 1 ? "palm" : "palms");
  }
  std::printf("\n");
  if (differences != 0) {
    std::printf(
        "A change that means to move them writes the reference anew in the same commit, and says why:\n"
        "  template_exchange reference write %s\n",
        path);
  }
  return differences == 0;
}

}  // namespace exchange
