// Name indexes over the compiler's tables.
#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

// Brings the index up to date on demand: only the entries from indexed onward are hashed, so a
// table can grow between lookups without telling the index. Each bucket holds its positions in
// ascending order, which PickIndex needs to tell oldest from newest. An entry is hashed once, at
// the first lookup after it was added, so its name must be final by then.
template <typename T, typename HashOf>
const std::vector<int32_t>* IndexLookup(std::unordered_map<uint32_t, std::vector<int32_t>>& map,
                                        size_t& indexed, const std::vector<std::unique_ptr<T>>& table,
                                        uint32_t hash, HashOf hashOf) {
  // A table shorter than the indexed count has lost entries. The buckets could hold stale
  // positions, so indexing starts over from entry 0.
  if (table.size() < indexed) {
    map.clear();
    indexed = 0;
  }
  for (; indexed < table.size(); ++indexed)
    map[hashOf(*table[indexed])].push_back(static_cast<int32_t>(indexed));
  auto it = map.find(hash);
  return it == map.end() ? nullptr : &it->second;
}

// Scans the candidates of one hash from the wanted end for the name.
template <typename T, typename NameIs>
int32_t PickIndex(const std::vector<int32_t>* candidates, const std::vector<std::unique_ptr<T>>& table,
                  bool last, NameIs nameIs) {
  if (!candidates) return -1;
  const int32_t n = static_cast<int32_t>(candidates->size());
  // With three candidates and last set, k = 0, 1, 2 visits positions 2, 1, 0, so the newest entry
  // wins. The name test settles hash collisions.
  for (int32_t k = 0; k < n; ++k) {
    int32_t i = (*candidates)[last ? n - 1 - k : k];
    if (static_cast<size_t>(i) < table.size() && nameIs(*table[i])) return i;
  }
  return -1;
}

// An external procedure has no name of its own and borrows that of its registration. Without one
// it hashes to 0, and ProcName returns null, so it can't match any name.
uint32_t ProcHash(const TPSProcedure& p) {
  if (auto* ip = dynamic_cast<const TPSInternalProcedure*>(&p)) return ip->NameHash;
  if (auto* ep = dynamic_cast<const TPSExternalProcedure*>(&p)) return ep->RegProc ? ep->RegProc->NameHash : 0;
  return 0;
}

const std::string* ProcName(const TPSProcedure& p) {
  if (auto* ip = dynamic_cast<const TPSInternalProcedure*>(&p)) return &ip->Name;
  if (auto* ep = dynamic_cast<const TPSExternalProcedure*>(&p)) return ep->RegProc ? &ep->RegProc->Name : nullptr;
  return nullptr;
}

}  // namespace

// Needed when entries are renamed or replaced while the table keeps its length, which the size
// test in IndexLookup can't notice.
void TPSPascalCompiler::ResetNameIndexes() {
  for (TNameIndex* idx : {&typeIndex_, &constIndex_, &varIndex_, &procIndex_, &regProcIndex_}) {
    idx->map.clear();
    idx->indexed = 0;
  }
}

// The comparison is exact, so the caller must pass the name in upper case. With last set a later
// type hides an earlier one of the same name.
int32_t TPSPascalCompiler::FindTypeIndex(const std::string& upper, bool last) const {
  uint32_t hash = NameHash(upper);
  auto* c = IndexLookup(typeIndex_.map, typeIndex_.indexed, Types, hash,
                        [](const TPSType& t) { return t.NameHash; });
  return PickIndex(c, Types, last,
                   [&](const TPSType& t) { return t.NameHash == hash && t.Name == upper; });
}

int32_t TPSPascalCompiler::FindConstIndex(const std::string& upper) const {
  uint32_t hash = NameHash(upper);
  auto* c = IndexLookup(constIndex_.map, constIndex_.indexed, Constants, hash,
                        [](const TPSConstant& k) { return k.NameHash; });
  return PickIndex(c, Constants, true,
                   [&](const TPSConstant& k) { return k.NameHash == hash && k.Name == upper; });
}

int32_t TPSPascalCompiler::FindVarIndex(const std::string& upper) const {
  uint32_t hash = NameHash(upper);
  auto* c = IndexLookup(varIndex_.map, varIndex_.indexed, Vars, hash,
                        [](const TPSVar& v) { return v.NameHash; });
  return PickIndex(c, Vars, true,
                   [&](const TPSVar& v) { return v.NameHash == hash && v.Name == upper; });
}

int32_t TPSPascalCompiler::FindProcIndex(const std::string& upper) const {
  uint32_t hash = NameHash(upper);
  auto* c = IndexLookup(procIndex_.map, procIndex_.indexed, Procs, hash, ProcHash);
  return PickIndex(c, Procs, true, [&](const TPSProcedure& p) {
    const std::string* name = ProcName(p);
    return name && ProcHash(p) == hash && *name == upper;
  });
}

// Shares the index of FindProcIndex but searches from the front, so of several open forward
// declarations with one name the oldest is returned. Internal procedures whose Forwarded flag is
// off are skipped.
int32_t TPSPascalCompiler::FindForwardIndex(const std::string& upper) const {
  uint32_t hash = NameHash(upper);
  auto* c = IndexLookup(procIndex_.map, procIndex_.indexed, Procs, hash, ProcHash);
  return PickIndex(c, Procs, false, [&](const TPSProcedure& p) {
    auto* ip = dynamic_cast<const TPSInternalProcedure*>(&p);
    return ip && ip->Forwarded && ip->NameHash == hash && ip->Name == upper;
  });
}

int32_t TPSPascalCompiler::FindRegProcIndex(const std::string& upper) const {
  uint32_t hash = NameHash(upper);
  auto* c = IndexLookup(regProcIndex_.map, regProcIndex_.indexed, RegProcs, hash,
                        [](const TPSRegProc& r) { return r.NameHash; });
  return PickIndex(c, RegProcs, true,
                   [&](const TPSRegProc& r) { return r.NameHash == hash && r.Name == upper; });
}

}  // namespace quarn
