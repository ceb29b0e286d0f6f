// The public headers compile as C, and a C host links against both libraries. After the first function comes
// the C that docs/host-guide.md shows, with what it needs: the tests run it, and check that the guide shows
// it word for word as it is here.
#include "end_to_end/c_host.h"

#include <stdlib.h>
#include <string.h>

uint32_t RunEmptyVerificationFromC(const ModuleSettings* settings) {
  ZelModule module = NULL;
  uint32_t code = ZelMatch_InitModule(&module, 0, kZelSensorPlain, settings, 0);
  if (code == kZelOk) code = ZelMatch_BeginProcess(module, kZelProcessVerify);
  if (code == kZelOk) code = ZelMatch_EndProcess(module);
  ZelMatch_FreeModule(module);
  return code;
}

/// Where a record's data gives its block count, and where its block ids begin; see `BIR`.
enum { kBlockCountOffset = 6, kBlockIdsOffset = 8 };

static uint16_t ReadU16(const uint8_t* bytes) {
  uint16_t value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

static void WriteU16(uint8_t* bytes, size_t value) {
  const uint16_t word = (uint16_t)value;
  memcpy(bytes, &word, sizeof word);
}

/// Whether stored data holds all the bytes that its block sizes give, as damaged data may not.
static int BlocksFit(const uint8_t* data, size_t size) {
  if (size < kBlockIdsOffset) return 0;
  const size_t count = ReadU16(data + kBlockCountOffset);
  const size_t sizes = kBlockIdsOffset + 4 * count;
  size_t end = sizes + 2 * count;
  for (size_t i = 0; i < count && end <= size; ++i) end += ReadU16(data + sizes + 2 * i);
  return end <= size;
}

/// Makes a record, `*record`, of `count` templates that lie end to end, `sizes[i]` bytes each, with the data
/// of a record that the library makes (see `BIR`). Returns 0 or a code.
uint32_t MakeTemplateRecord(const uint8_t* templates, const int32_t* sizes, size_t count, BIRHandle* record) {
  const size_t sizesOffset = kBlockIdsOffset + 4 * count;
  const size_t header = sizesOffset + 2 * count;
  size_t length = header;
  for (size_t i = 0; i < count; ++i) length += (size_t)sizes[i];
  uint8_t* data = calloc(length, 1);  // The block ids stay 0.
  if (data == NULL) return kZelErrorMemory;
  const uint16_t one = 1;
  data[0] = 'P';
  data[1] = (uint8_t)(*(const uint8_t*)&one == 0);  // 1 on a big-endian host
  WriteU16(data + 2, 1);                            // the version
  WriteU16(data + 4, 65535);                        // new
  WriteU16(data + kBlockCountOffset, count);
  for (size_t i = 0; i < count; ++i) WriteU16(data + sizesOffset + 2 * i, (size_t)sizes[i]);
  memcpy(data + header, templates, length - header);
  const uint32_t code = Zel_CreateBIR(data, (uint32_t)length, record);
  free(data);
  return code;
}

/// Makes a record to search, `*record`, of the stored data of packed templates. Returns 0 or a code;
/// damaged data is `kZelErrorArgument`, or `kZelErrorProcessing` when only the templates are damaged.
uint32_t UnpackStoredTemplates(ZelModule module, const uint8_t* stored, size_t size, BIRHandle* record) {
  if (!BlocksFit(stored, size)) return kZelErrorArgument;
  const size_t count = ReadU16(stored + kBlockCountOffset);
  if (count == 0 || count > kZelMaxBatchTemplates) return kZelErrorArgument;
  uint8_t* unpacked = malloc(count * kZelUnpackedBatchEntrySize);
  if (unpacked == NULL) return kZelErrorMemory;
  // The templates alone, as they lie behind the header. Handed the header too, the command would copy it,
  // with the packed sizes, in front of the unpacked templates.
  const size_t sizesOffset = kBlockIdsOffset + 4 * count;
  ZelUnpackBatch batch = {.headerLength = 0,
                          .count = (int32_t)count,
                          .packed = stored + sizesOffset + 2 * count,
                          .unpacked = unpacked};
  for (size_t i = 0; i < count; ++i) batch.packedSizes[i] = ReadU16(stored + sizesOffset + 2 * i);
  uint32_t code = ZelMatch_ProcessSub(module, kZelCommandUnpackBatch, &batch, NULL, NULL);
  if (code == kZelOk) code = MakeTemplateRecord(unpacked, batch.unpackedSizes, count, record);
  free(unpacked);
  return code;
}

/// Makes a record to verify, `*record`, of the stored data of a compact template. Returns 0 or a code;
/// damaged data is `kZelErrorArgument`, or `ZEL_UNPACK_FAILED` when only the template is damaged.
uint32_t UnpackStoredCompactTemplate(ZelModule module, const uint8_t* stored, size_t size,
                                     BIRHandle* record) {
  if (!BlocksFit(stored, size) || ReadU16(stored + kBlockCountOffset) != 1) return kZelErrorArgument;
  const size_t templateSize = ReadU16(stored + kBlockIdsOffset + 4);
  uint8_t* packed = (uint8_t*)stored + kBlockIdsOffset + 6;
  uint8_t unpacked[kZelUnpackedCompactSize];
  ZelUnpackBuffer buffer = {.size = kZelUnpackedCompactSize, .bytes = unpacked};
  // The size goes in place of a pointer. The command only reads the template.
  const uint32_t code =
      ZelMatch_ProcessSub(module, kZelCommandUnpackCompact, (void*)(uintptr_t)templateSize, packed, &buffer);
  if (code != kZelOk) return code;
  return MakeTemplateRecord(buffer.bytes, &buffer.size, 1, record);
}
