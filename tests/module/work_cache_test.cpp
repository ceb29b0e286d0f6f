#include "module/work_cache.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "module/module_fixture.h"
#include "module/records.h"

namespace kel::test {

// The table asks the companion library which of its records are freed only when it has grown to twice what it
// held after it last asked, or after a release; a record freed behind the module's back shows when it asks.
class WorkCache : public ModuleFixture {
 protected:
  /// A record that the companion library made, open in the module.
  OwnedBIR OpenRecord() {
    static constexpr uint8_t kEmpty[] = {'P', 0, 1, 0, 0xFF, 0xFF, 0, 0};
    BIRHandle handle = 0;
    EXPECT_EQ(Zel_CreateBIR(kEmpty, sizeof kEmpty, &handle), 0U);
    OwnedBIR record(&GetBIRFromHandle(module, handle), {&module});
    OpenBIRView(module, *record);
    return record;
  }

  void OpenRecords(size_t count) {
    for (size_t i = 0; i < count; ++i) open.push_back(OpenRecord());
  }

  /// Opens a record and frees it with the companion library, then opens more until the module has forgotten
  /// it. Returns the size of the table then, which is the size at which it asked.
  size_t SizeAtWhichAFreedRecordIsForgotten() {
    OwnedBIR freed = OpenRecord();
    const uint8_t* const key = freed->data;
    // The freed record's data lives on in another record, so that no record opened later gets its address.
    BIRHandle keeper = 0;
    EXPECT_EQ(Zel_CreateBIR(freed->data, 8, &keeper), 0U);
    BIR* keeperRecord = &GetBIRFromHandle(module, keeper);
    std::swap(freed->data, keeperRecord->data);
    keepers.push_back(keeper);
    Zel_FreeBIR(Zel_GetHandleFromBIR(freed.release()));
    while (FindBIRWorkRecord(module, key) != nullptr && open.size() < 1000) open.push_back(OpenRecord());
    return module.workRecords.entries.size();
  }

  void TearDown() override {
    for (const BIRHandle keeper : keepers) Zel_FreeBIR(keeper);
  }

  std::vector<OwnedBIR> open;
  std::vector<BIRHandle> keepers;
};

TEST_F(WorkCache, AsksWhenItHasDoubledSinceItLastAskedOrShrank) {
  OpenRecords(WorkRecordTable::kFirstSweepSize);
  // Opening the freed record asks about the first 16, and it is forgotten when the table holds 32.
  EXPECT_EQ(SizeAtWhichAFreedRecordIsForgotten(), 2 * WorkRecordTable::kFirstSweepSize);

  open.resize(11);
  EXPECT_EQ(module.workRecords.entries.size(), 11U);
  EXPECT_EQ(SizeAtWhichAFreedRecordIsForgotten(), 22U);
}

// What the host calls from its callbacks during a call lies inside that call.
TEST_F(WorkCache, ForgetsARecordThatTheHostBuiltAsTheOutermostCallReturns) {
  const OwnedBIR known = OpenRecord();
  uint8_t data[] = {'P', 0, 1, 0, 0xFF, 0xFF, 0, 0};
  BIR hostBuilt{.length = kZelBirHeaderSize + sizeof data, .data = data};
  {
    const ExportCall call(module);
    OpenBIRView(module, hostBuilt);
    { const ExportCall fromCallback(module); }
    EXPECT_NE(FindBIRWorkRecord(module, data), nullptr);
  }
  EXPECT_EQ(FindBIRWorkRecord(module, data), nullptr);
  EXPECT_NE(FindBIRWorkRecord(module, known->data), nullptr);
}

}  // namespace kel::test
