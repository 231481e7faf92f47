// The typed value stack. Cells live in blocks of 4096 bytes (a larger cell
// gets a block of its own) that are never moved or given back while the
// stack lives, so every cell address handed out stays valid until its cell
// is popped; Clear releases the blocks.
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {
// Keeps typed cells in push order while handing out their memory from the top of a current block.
// Alloc finds raw room, ReserveSlow makes a zeroed, typed cell of it and lists it, and StepBack
// returns to a lower block. The fill of the current block lives in top_ and is saved to the block
// when Alloc runs. Reads and writes find their cell through At, which throws on a bad index.
[[noreturn]] void OutOfStackRange() { throw EPSNativeError("Out Of Stack Range"); }
[[noreturn]] void WriteMismatch() { throw EPSNativeError(kPSTypeMismatchText); }
}  // namespace

TPSStack::~TPSStack() { Clear(); }

// Makes block k current with its first used bytes taken. It does not save the fill of the block
// being left; the caller must have done that.
void TPSStack::EnterBlock(int32_t k, int32_t used) {
  Block& b = blocks_[static_cast<size_t>(k)];
  current_ = k;
  begin_ = b.data.get();
  top_ = begin_ + used;
  end_ = begin_ + b.size;
}

// Needs a current block above the first. Blocks left empty are skipped: with fills of 800, 0 and
// the current block 2, it lands in block 0 at offset 800.
void TPSStack::StepBack() {
  blocks_[static_cast<size_t>(current_)].used = 0;
  int32_t k = current_ - 1;
  while (k > 0 && blocks_[static_cast<size_t>(k)].used == 0) --k;
  EnterBlock(k, blocks_[static_cast<size_t>(k)].used);
}

TPSTypedCell* TPSStack::Alloc(int32_t bytes) {
  // Rounds up to a multiple of 8 to keep cells aligned: 13 becomes 16.
  bytes = (bytes + 7) & ~7;
  if (!blocks_.empty()) {
    Block& b = blocks_[static_cast<size_t>(current_)];
    // StepBack later resumes from this saved fill.
    b.used = static_cast<int32_t>(top_ - begin_);
    if (b.size - b.used >= bytes) {
      auto* cell = reinterpret_cast<TPSTypedCell*>(top_);
      top_ += bytes;
      return cell;
    }
    size_t next = static_cast<size_t>(current_) + 1;
    if (next < blocks_.size() && blocks_[next].size < bytes) {
      // The blocks above the current one are empty: make room for this cell.
      for (size_t k = next; k < blocks_.size(); ++k) capacity_ -= blocks_[k].size;
      blocks_.resize(next);
    }
    if (next < blocks_.size()) {
      // Reuses a block kept from earlier, which may hold old bytes; ReserveSlow clears them.
      EnterBlock(static_cast<int32_t>(next), bytes);
      return reinterpret_cast<TPSTypedCell*>(begin_);
    }
  }
  Block fresh;
  // Whole multiples of the block size: with 4096, a cell of 5000 bytes gets 8192.
  fresh.size = bytes <= kBlockSize ? kBlockSize : (bytes + kBlockSize - 1) / kBlockSize * kBlockSize;
  fresh.data.reset(new uint8_t[static_cast<size_t>(fresh.size)]);
  capacity_ += fresh.size;
  blocks_.push_back(std::move(fresh));
  EnterBlock(static_cast<int32_t>(blocks_.size()) - 1, bytes);
  return reinterpret_cast<TPSTypedCell*>(begin_);
}

TPSTypedCell* TPSStack::ReserveSlow(TPSTypeRec* type) {
  int32_t size = kPSCellHeader + type->RealSize;
  TPSTypedCell* cell = Alloc(size);
  // Zeroing the value lets a cell be finalized even if nothing was ever stored in it.
  std::memset(static_cast<void*>(cell), 0, static_cast<size_t>(size));
  cell->FType = type;
  items_.push_back(cell);
  // Clear does not reset the counter, so a later cell at the same index gets a different serial.
  serials_.push_back(++nextSerial_);
  // Counts the rounded size, the same amount Alloc took.
  used_ += (size + 7) & ~7;
  return cell;
}

void TPSStack::FinalizeCell(TPSTypedCell* cell) { FinalizeValue(cell->Data(), cell->FType); }

void TPSStack::PopTo(int32_t count) {
  // A negative count empties the stack.
  if (count < 0) count = 0;
  while (Count() > count) Pop();
}

void TPSStack::Clear() {
  // Values are finalized from the top down while their blocks still exist; the blocks go
  // afterwards.
  for (size_t i = items_.size(); i-- > 0;) {
    TPSTypedCell* cell = items_[i];
    if (NeedsFinalization(cell->FType)) FinalizeValue(cell->Data(), cell->FType);
  }
  items_.clear();
  serials_.clear();
  blocks_.clear();
  current_ = 0;
  begin_ = top_ = end_ = nullptr;
  capacity_ = 0;
  used_ = 0;
}

TPSTypedCell* TPSStack::At(int32_t index) const {
  // Negative indexes count from the top: with 3 cells, -1 is cell 2 and -4 is out of range.
  int64_t i = index < 0 ? int64_t(Count()) + index : index;
  if (i < 0 || i >= Count()) OutOfStackRange();
  return items_[static_cast<size_t>(i)];
}

int32_t TPSStack::ReadInt(int32_t index) const {
  TPSTypedCell* c = At(index);
  return GetValueInt(c->Data(), c->FType);
}
uint32_t TPSStack::ReadUInt(int32_t index) const {
  TPSTypedCell* c = At(index);
  return GetValueUInt(c->Data(), c->FType);
}
int64_t TPSStack::ReadInt64(int32_t index) const {
  TPSTypedCell* c = At(index);
  return GetValueInt64(c->Data(), c->FType);
}
long double TPSStack::ReadReal(int32_t index) const {
  TPSTypedCell* c = At(index);
  return GetValueReal(c->Data(), c->FType);
}
std::string TPSStack::ReadAnsiString(int32_t index) const {
  TPSTypedCell* c = At(index);
  return GetValueAnsiString(c->Data(), c->FType);
}
std::u16string TPSStack::ReadWideString(int32_t index) const {
  TPSTypedCell* c = At(index);
  return GetValueWideString(c->Data(), c->FType);
}
std::u16string TPSStack::ReadUnicodeString(int32_t index) const {
  TPSTypedCell* c = At(index);
  return GetValueUnicodeString(c->Data(), c->FType);
}

void TPSStack::WriteInt(int32_t index, int32_t v) {
  TPSTypedCell* c = At(index);
  // The setter reports a type it cannot store into by returning false, which becomes an exception
  // here.
  if (!SetValueInt(c->Data(), c->FType, v)) WriteMismatch();
}
void TPSStack::WriteUInt(int32_t index, uint32_t v) {
  TPSTypedCell* c = At(index);
  if (!SetValueUInt(c->Data(), c->FType, v)) WriteMismatch();
}
void TPSStack::WriteInt64(int32_t index, int64_t v) {
  TPSTypedCell* c = At(index);
  if (!SetValueInt64(c->Data(), c->FType, v)) WriteMismatch();
}
void TPSStack::WriteReal(int32_t index, long double v) {
  TPSTypedCell* c = At(index);
  if (!SetValueReal(c->Data(), c->FType, v)) WriteMismatch();
}
void TPSStack::WriteAnsiString(int32_t index, std::string_view v) {
  TPSTypedCell* c = At(index);
  if (!SetValueAnsiString(c->Data(), c->FType, v)) WriteMismatch();
}
void TPSStack::WriteWideString(int32_t index, std::u16string_view v) {
  TPSTypedCell* c = At(index);
  if (!SetValueWideString(c->Data(), c->FType, v)) WriteMismatch();
}
void TPSStack::WriteUnicodeString(int32_t index, std::u16string_view v) {
  TPSTypedCell* c = At(index);
  SetValueUnicodeString(c->Data(), c->FType, v);
}

}  // namespace quarn
