/*
 * Makes C calls whose signature is known only at run time, and the reverse: C entry points that
 * land in a handler. Each list of kinds becomes an array of libffi types and a prepared
 * description (cif); calls then pass through an aligned scratch room, from which the result is
 * copied at its own size. Call forms and closures hold raw pointers into themselves, so each must
 * outlive every use made of it. Thin wrappers over the dynamic loader close the file.
 */
#include "platform/sys_ffi.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cstring>
#include <memory>

namespace quarn {

namespace {

ffi_type* FfiType(sysffikind_t k) {
  switch (k) {
    case sfVoid: return &ffi_type_void;
    case sfU8: return &ffi_type_uint8;
    case sfS8: return &ffi_type_sint8;
    case sfU16: return &ffi_type_uint16;
    case sfS16: return &ffi_type_sint16;
    case sfU32: return &ffi_type_uint32;
    case sfS32: return &ffi_type_sint32;
    case sfU64: return &ffi_type_uint64;
    case sfS64: return &ffi_type_sint64;
    case sfFloat: return &ffi_type_float;
    case sfDouble: return &ffi_type_double;
    case sfLongDouble: return &ffi_type_longdouble;
    case sfPointer: return &ffi_type_pointer;
  }
  return nullptr;
}

// Integers narrower than a register come back widened to ffi_arg.
bool IsNarrowInt(sysffikind_t k) { return k >= sfU8 && k <= sfS32; }
size_t KindSize(sysffikind_t k) {
  switch (k) {
    case sfU8: case sfS8: return 1;
    case sfU16: case sfS16: return 2;
    case sfU32: case sfS32: case sfFloat: return 4;
    case sfLongDouble: return 16;
    case sfVoid: return 0;
    default: return 8;
  }
}

// A call's result from libffi's return room into the caller's value: an
// integer narrower than a register comes widened to ffi_arg.
void StoreResult(sysffikind_t result, const unsigned char* room, void* resultValue) {
  // libffi fills a whole ffi_arg for these kinds, while the caller's variable may be no wider than
  // the kind. An sfU8 result of 200 arrives in a full ffi_arg and one byte holding 200 is copied,
  // so nothing beyond it is touched.
  if (IsNarrowInt(result)) {
    ffi_arg wide;
    std::memcpy(&wide, room, sizeof wide);
    uint64_t v = static_cast<uint64_t>(wide);
    std::memcpy(resultValue, &v, KindSize(result));  // little-endian: the low bytes
  } else {
    std::memcpy(resultValue, room, KindSize(result));
  }
}

}  // namespace

bool Sys_CallC(void* fn, sysffikind_t result, void* resultValue,
               const std::vector<sysffikind_t>& argKinds, void** args) {
  if (!fn) return false;
  std::vector<ffi_type*> types;
  for (sysffikind_t k : argKinds) {
    if (k == sfVoid) return false;
    types.push_back(FfiType(k));
  }
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), FfiType(result),
                   types.data()) != FFI_OK)
    return false;
  // The call does not write to the caller's memory directly, as libffi may store more than the
  // result's own size.
  alignas(16) unsigned char room[32] = {};
  ffi_call(&cif, reinterpret_cast<void (*)()>(fn), room, args);
  if (result == sfVoid) return true;
  StoreResult(result, room, resultValue);
  return true;
}

struct syscallform_t {
  ffi_cif cif;
  std::vector<ffi_type*> types;  // the cif points at them
  sysffikind_t result;
};

syscallform_t* Sys_PrepareCall(sysffikind_t result, const std::vector<sysffikind_t>& argKinds) {
  // Filled on the heap and completely before ffi_prep_cif, since cif keeps the address of the type
  // array and a later push_back could move it. For a refused signature the unique_ptr frees the
  // form.
  auto f = std::make_unique<syscallform_t>();
  for (sysffikind_t k : argKinds) {
    if (k == sfVoid) return nullptr;
    f->types.push_back(FfiType(k));
  }
  f->result = result;
  if (ffi_prep_cif(&f->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(f->types.size()), FfiType(result),
                   f->types.data()) != FFI_OK)
    return nullptr;
  return f.release();
}

void Sys_CallPrepared(const syscallform_t* form, void* fn, void* resultValue, void** args) {
  alignas(16) unsigned char room[32] = {};
  // libffi takes the description as writable but does not change it.
  ffi_call(const_cast<ffi_cif*>(&form->cif), reinterpret_cast<void (*)()>(fn), room, args);
  const sysffikind_t result = form->result;
  if (result == sfVoid) return;
  StoreResult(result, room, resultValue);
}

void Sys_FreeCallForm(syscallform_t* form) { delete form; }

struct sysclosure_t {
  ffi_closure* closure = nullptr;
  ffi_cif cif;
  std::vector<ffi_type*> types;
  sysffikind_t result;
  sysclosurefn_t handler;
  void* user;
};

namespace {

// libffi runs this for each call of a closure's code address; data is the sysclosure_t given to
// ffi_prep_closure_loc. The handler writes into room at the kind's own size and the value is
// widened here, so handlers need not know about ffi_arg.
void ClosureEntry(ffi_cif*, void* ret, void** args, void* data) {
  auto* c = static_cast<sysclosure_t*>(data);
  alignas(16) unsigned char room[32] = {};
  c->handler(c->user, room, args);
  if (c->result == sfVoid) return;
  if (IsNarrowInt(c->result)) {
    uint64_t v = 0;
    std::memcpy(&v, room, KindSize(c->result));
    // Sign-extend the signed kinds as the caller expects a full register.
    if (c->result == sfS8) v = static_cast<uint64_t>(int64_t(int8_t(v)));
    // A handler's -2 reads as v = 0xFFFE; through int16_t it becomes 0xFFFFFFFFFFFFFFFE, still -2
    // in the full register. Unsigned kinds keep the zeros above their own bytes.
    if (c->result == sfS16) v = static_cast<uint64_t>(int64_t(int16_t(v)));
    if (c->result == sfS32) v = static_cast<uint64_t>(int64_t(int32_t(v)));
    ffi_arg wide = static_cast<ffi_arg>(v);
    std::memcpy(ret, &wide, sizeof wide);
  } else {
    std::memcpy(ret, room, KindSize(c->result));
  }
}

}  // namespace

sysclosure_t* Sys_NewClosure(sysffikind_t result, const std::vector<sysffikind_t>& argKinds,
                             sysclosurefn_t handler, void* user, void** code) {
  auto c = std::make_unique<sysclosure_t>();
  for (sysffikind_t k : argKinds) {
    if (k == sfVoid) return nullptr;
    c->types.push_back(FfiType(k));
  }
  c->result = result;
  c->handler = handler;
  c->user = user;
  if (ffi_prep_cif(&c->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(c->types.size()),
                   FfiType(result), c->types.data()) != FFI_OK)
    return nullptr;
  void* exec = nullptr;
  // The writable closure and its executable address may differ: the first is for preparing and
  // freeing, exec is what C code calls.
  c->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &exec));
  if (!c->closure) return nullptr;
  // c.get() is stored as the data of ClosureEntry, so the object must stay at this address until
  // Sys_FreeClosure.
  if (ffi_prep_closure_loc(c->closure, &c->cif, ClosureEntry, c.get(), exec) != FFI_OK) {
    ffi_closure_free(c->closure);
    return nullptr;
  }
  *code = exec;
  return c.release();
}

void Sys_FreeClosure(sysclosure_t* closure) {
  if (!closure) return;
  ffi_closure_free(closure->closure);
  delete closure;
}

// RTLD_NOW makes a library with unresolved functions fail here instead of at the first call of
// one; RTLD_LOCAL keeps its symbols from libraries loaded later.
void* Sys_LoadLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* Sys_LibrarySymbol(void* library, const std::string& name) {
  return library ? dlsym(library, name.c_str()) : nullptr;
}

void Sys_FreeLibrary(void* library) {
  if (library) dlclose(library);
}

}  // namespace quarn
