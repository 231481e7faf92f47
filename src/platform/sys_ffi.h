#pragma once
// Calls of C functions by address whose argument types are known only at run
// time, closures that turn a C call into a call of one of our routines, and
// the dynamic-library stand-ins. Every call uses the C convention of this
// platform.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

enum sysffikind_t : uint8_t {
  sfVoid, sfU8, sfS8, sfU16, sfS16, sfU32, sfS32, sfU64, sfS64, sfFloat, sfDouble,
  sfLongDouble, sfPointer,
};

// Calls fn: args[i] points at the value of the i-th argument, result at room
// for the result (16 bytes hold every kind). False when the call cannot be
// prepared (it is then not made).
bool Sys_CallC(void* fn, sysffikind_t result, void* resultValue,
               const std::vector<sysffikind_t>& argKinds, void** args);

// A call description prepared once for one signature, for any number of
// calls of functions of that signature: nullptr when the signature has no C
// form. Sys_CallPrepared calls fn as Sys_CallC does.
struct syscallform_t;
syscallform_t* Sys_PrepareCall(sysffikind_t result, const std::vector<sysffikind_t>& argKinds);
void Sys_CallPrepared(const syscallform_t* form, void* fn, void* resultValue, void** args);
void Sys_FreeCallForm(syscallform_t* form);

// A C function of the given signature that calls handler(user, result,
// args) with args[i] pointing at each argument and result at room for the
// result. code receives the function's address; nullptr when it cannot be
// made.
struct sysclosure_t;
using sysclosurefn_t = void (*)(void* user, void* result, void** args);
sysclosure_t* Sys_NewClosure(sysffikind_t result, const std::vector<sysffikind_t>& argKinds,
                             sysclosurefn_t handler, void* user, void** code);
void Sys_FreeClosure(sysclosure_t* closure);

// Dynamic libraries: a handle, nullptr when it does not load; a symbol's
// address, nullptr when absent.
void* Sys_LoadLibrary(const std::string& path);
void* Sys_LibrarySymbol(void* library, const std::string& name);
void Sys_FreeLibrary(void* library);

}  // namespace quarn
