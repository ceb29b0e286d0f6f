#include "template/field_table.h"

#include <array>
#include <concepts>
#include <tuple>
#include <type_traits>
#include <utility>

#include "template/structure_pages.h"

namespace kel {
namespace {

constexpr SourceFile kFile{46};

/// An array that is stored behind a count of type `Count`.
template <typename Count>
struct ArrayRow {
  const char* countName = nullptr;
  const char* name = nullptr;
  const char* capacityName = nullptr;   ///< A further dump line with the entries allocated.
  const char* ownershipName = nullptr;  ///< A further dump line with the ownership word of the array.
};

/// `Walk` hands a record's fields, in stored order, to a walker, and stops when that answers false:
/// `Values` for scalars in place, `Embedded` for a stored record, `Derived` for one that is never stored,
/// `Transient` for a field that only dumps mention, `Array` for counted entries. The records of an array
/// also state `kLeastSize`, their stored size with every array in them empty.
template <typename Record>
struct FieldTable;

template <>
struct FieldTable<Segment> {
  static constexpr size_t kLeastSize = 3;
  static bool Walk(auto& w, auto& r) {
    return w.Values("val", r.val) && w.Transient("delta") &&
           w.Array(ArrayRow<uint16_t>{"num", "point", "allocnum"}, r.point);
  }
};

template <>
struct FieldTable<SegmentList> {
  static bool Walk(auto& w, auto& r) {
    return w.Values("attr", r.attr) && w.Values("dnum", r.dnum) && w.Values("size", r.size) &&
           w.Values("offset", r.offset) &&
           w.Array(ArrayRow<uint16_t>{"num", "segment", "allocnum"}, r.segment);
  }
};

template <>
struct FieldTable<LinePage> {
  static bool Walk(auto& w, auto& r) {
    return w.Embedded("linelist", r.linelist) && w.Derived("seglist", r.seglist);
  }
};

template <>
struct FieldTable<MaskPage> {
  static bool Walk(auto& w, auto& r) { return w.Values("attr", r.attr) && FieldTable<LinePage>::Walk(w, r); }
};

template <>
struct FieldTable<BytePage> {
  static bool Walk(auto& w, auto& r) {
    return w.Values("attr", r.attr) && w.Array(ArrayRow<uint16_t>{"len", "vec"}, r.vec);
  }
};

template <>
struct FieldTable<SubimageRecord> {
  static constexpr size_t kLeastSize = 12;
  static bool Walk(auto& w, auto& r) {
    return w.Values("size", r.size) && w.Values("offset", r.offset) &&
           w.Array(ArrayRow<uint32_t>{.countName = "bytes", .name = "image", .ownershipName = "alloc"},
                   r.image);
  }
};

template <>
struct FieldTable<ImageRecord> {
  static constexpr size_t kLeastSize = 12;
  static bool Walk(auto& w, auto& r) {
    return w.Values("size", r.size) && w.Values("attr", r.attr) &&
           w.Array(ArrayRow<uint32_t>{"num", "subimage"}, r.subimage);
  }
};

template <>
struct FieldTable<ImageListPage> {
  static bool Walk(auto& w, auto& r) { return w.Array(ArrayRow<uint32_t>{"num", "image"}, r.image); }
};

template <>
struct FieldTable<RectListPage> : FieldTable<ImageListPage> {};

template <>
struct FieldTable<StatisRecord> {
  static constexpr size_t kLeastSize = 8;
  static bool Walk(auto& w, auto& r) { return w.Values("count", r.count) && w.Values("val", r.val); }
};

template <>
struct FieldTable<StatisPage> {
  static bool Walk(auto& w, auto& r) { return w.Array(ArrayRow<uint32_t>{"num", "statis"}, r.statis); }
};

template <>
struct FieldTable<AffineRecord> {
  static constexpr size_t kLeastSize = 12;
  static bool Walk(auto& w, auto& r) { return w.Values("A", r.a); }
};

template <>
struct FieldTable<AffinePage> {
  static bool Walk(auto& w, auto& r) { return w.Array(ArrayRow<uint32_t>{"num", "affine"}, r.affine); }
};

template <>
struct FieldTable<MatchListRecord> {
  static constexpr size_t kLeastSize = 16;
  static bool Walk(auto& w, auto& r) { return w.Values("similar", r.similar) && w.Values("A", r.a); }
};

template <>
struct FieldTable<MatchListPage> {
  static bool Walk(auto& w, auto& r) { return w.Array(ArrayRow<uint32_t>{"num", "match"}, r.match); }
};

/// An array entry that is a record; any other is a group of scalars.
template <typename Entry>
concept RecordEntry = requires { FieldTable<std::remove_const_t<Entry>>::kLeastSize; };

template <typename Record>
bool WalkFields(auto& walker, Record& record) {
  return FieldTable<std::remove_const_t<Record>>::Walk(walker, record);
}

/// Calls `visit` with the scalars that a field consists of: one, a pair such as a point, or an array.
template <typename Field>
auto VisitScalars(Field& field, auto visit) {
  if constexpr (StreamScalar<Field>) {
    return visit(field);
  } else if constexpr (std::ranges::range<Field>) {
    return std::apply(visit, field);
  } else {
    auto& [first, second] = field;
    return visit(first, second);
  }
}

/// What the writer and the reader have in common. `Walker` supplies `Values` and `Array`.
template <typename Walker>
class StreamWalker {
 public:
  bool Embedded(const char* /*name*/, auto& record) { return WalkFields(Self(), record); }
  bool Derived(const char* /*name*/, auto& /*record*/) { return true; }
  bool Transient(const char* /*name*/) { return true; }

 protected:
  bool Entries(const char* name, auto& entries) {
    for (auto& entry : entries) {
      if constexpr (RecordEntry<std::remove_reference_t<decltype(entry)>>) {
        if (!WalkFields(Self(), entry)) return false;
      } else {
        if (!Self().Values(name, entry)) return false;
      }
    }
    return true;
  }

 private:
  Walker& Self() { return static_cast<Walker&>(*this); }
};

class FieldWriter : public StreamWalker<FieldWriter> {
 public:
  explicit FieldWriter(ByteWriter& out) : out_(out) {}

  bool Values(const char* /*name*/, const auto& field) {
    VisitScalars(field, [&](auto... scalars) { out_.Write(scalars...); });
    return true;
  }

  template <typename Count, typename Entry>
  bool Array(const ArrayRow<Count>& row, const EngineVector<Entry>& entries) {
    if (!std::in_range<Count>(entries.size())) return false;
    out_.Write(static_cast<Count>(entries.size()));
    return Entries(row.name, entries);
  }

 private:
  ByteWriter& out_;
};

class FieldReader : public StreamWalker<FieldReader> {
 public:
  explicit FieldReader(ByteReader& in) : in_(in) {}

  bool Values(const char* /*name*/, auto& field) {
    return VisitScalars(field, [&](auto&... scalars) { return in_.ReadInto(scalars...); });
  }

  template <typename Count, typename Entry>
  bool Array(const ArrayRow<Count>& row, EngineVector<Entry>& entries) {
    size_t leastSize = sizeof(Entry);
    if constexpr (RecordEntry<Entry>) leastSize = FieldTable<Entry>::kLeastSize;
    const auto count = in_.Read<Count>();
    if (!count || *count > in_.Remaining() / leastSize) return false;
    entries.resize(*count);
    return Entries(row.name, entries);
  }

 private:
  ByteReader& in_;
};

class FieldDumper {
 public:
  explicit FieldDumper(std::FILE& out) : out_(&out) {}

  bool Values(const char* name, const auto& field) {
    std::fputs(name, out_);
    PrintValues(field);
    return true;
  }

  bool Embedded(const char* name, const auto& record) {
    std::fprintf(out_, ">>%s (embedded)\n", name);
    WalkFields(*this, record);
    std::fprintf(out_, "<<%s (embedded)\n", name);
    return true;
  }

  bool Derived(const char* name, const auto& record) { return Embedded(name, record); }

  bool Transient(const char* name) {
    std::fprintf(out_, "%s: skipped\n", name);
    return true;
  }

  template <typename Count, typename Entry>
  bool Array(const ArrayRow<Count>& row, const EngineVector<Entry>& entries) {
    const auto count = static_cast<Count>(entries.size());
    Values(row.countName, count);
    if (row.capacityName != nullptr) Values(row.capacityName, static_cast<Count>(entries.capacity()));
    // The word says whether the record or the stream it was read from owns the bytes. Records are read from
    // memory, whose bytes a reader maps rather than copies, so the word is 0 even where there are bytes.
    if (row.ownershipName != nullptr) Values(row.ownershipName, Count{0});
    if (count != 0) PrintEntries(row.name, entries);
    return true;
  }

 private:
  void PrintValues(const auto& field) {
    VisitScalars(field, [&](auto first, auto... rest) {
      std::fprintf(out_, " = %d", static_cast<int>(first));
      (std::fprintf(out_, " %d", static_cast<int>(rest)), ...);
      std::fprintf(out_, " (%s)\n",
                   sizeof(first) == 1   ? "unsigned char"
                   : sizeof(first) == 2 ? "unsigned short"
                                        : "int");
    });
  }

  template <typename Entry>
  void PrintEntries(const char* name, const EngineVector<Entry>& entries) {
    const auto count = static_cast<int>(entries.size());
    if constexpr (RecordEntry<Entry>) {
      std::fprintf(out_, ">>%s (pointer to %d elements)\n", name, count);
      for (int index = 0; index < count; ++index) {
        std::fprintf(out_, "%s[%d]:\n", name, index);
        WalkFields(*this, entries[index]);
      }
      std::fprintf(out_, "<<%s (pointer to %d elements)\n", name, count);
    } else {
      for (int index = 0; index < count; ++index) {
        std::fprintf(out_, "%s[%d]", name, index);
        PrintValues(entries[index]);
      }
    }
  }

  std::FILE* out_;
};

}  // namespace

template <typename Record>
Status WriteStruct(ByteWriter& out, const Record& record, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  FieldWriter writer(out);
  if (!WalkFields(writer, record)) return Fail(kFile, ErrorCode::kNotPossible, error);
  return kOk;
}

template <typename Record>
std::optional<Record> ReadStruct(ByteReader& in, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  FieldReader reader(in);
  Record record;
  if (!WalkFields(reader, record)) return std::nullopt;
  return record;
}

template <typename Record>
void DumpStruct(std::FILE& out, const Record& record) {
  FieldDumper dumper(out);
  WalkFields(dumper, record);
}

// NOLINTBEGIN(bugprone-macro-parentheses): the argument is a type
#define KEL_INSTANTIATE_FIELD_TABLE(Record)                              \
  template Status WriteStruct(ByteWriter&, const Record&, ErrorRecord&); \
  template std::optional<Record> ReadStruct(ByteReader&, ErrorRecord&);  \
  template void DumpStruct(std::FILE&, const Record&)
// NOLINTEND(bugprone-macro-parentheses)

KEL_INSTANTIATE_FIELD_TABLE(SegmentList);
KEL_INSTANTIATE_FIELD_TABLE(LinePage);
KEL_INSTANTIATE_FIELD_TABLE(MaskPage);
KEL_INSTANTIATE_FIELD_TABLE(BytePage);
KEL_INSTANTIATE_FIELD_TABLE(ImageListPage);
KEL_INSTANTIATE_FIELD_TABLE(RectListPage);
KEL_INSTANTIATE_FIELD_TABLE(StatisPage);
KEL_INSTANTIATE_FIELD_TABLE(AffinePage);
KEL_INSTANTIATE_FIELD_TABLE(MatchListPage);

}  // namespace kel
