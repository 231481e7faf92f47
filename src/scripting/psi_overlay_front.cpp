// The front ends of the overlay: the PS_OVERLAY script routines, the state
// actions and the console commands. Each checks and converts its arguments
// and calls the drawer's adders.
#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/sc_engine.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_mobj.h"
#include "scripting/ps_proclist.h"
#include "scripting/psi_overlay.h"
#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"
#include "scriptlang/ps_utils.h"

namespace quarn {

namespace {

// Wraps a native function for the routine list. Nothing is registered here: the returned binder
// keeps the pointer and registers the function when it is run with an executor and a name. F
// carries the C++ signature, so the parameter types of fn have to agree with the header text it is
// paired with in PSI_AddOverlayRoutines.
template <typename F>
psnativebinder_t Bind(F* fn) {
  return [fn](TPSExec& exec, const std::string& name) { RegisterNativeFunction(exec, name, fn); };
}

void OverlayClear(TPSExec*) { PS_OverlayClear(); }
// A script may call this while the game has no drawer, so the pointer is tested at each call and
// the request is dropped without a message. The routines below follow the same rule.
void OverlayDrawPatch(int32_t ticks, std::string patchname, int32_t x, int32_t y) {
  if (overlaydrawer) overlaydrawer->AddPatch(ticks, patchname, x, y);
}
void OverlayDrawPatchStretched(int32_t ticks, std::string patchname, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (overlaydrawer) overlaydrawer->AddPatchStretched(ticks, patchname, x1, y1, x2, y2);
}
// The colours are uint8_t because the script header declares them as byte. They widen to int32_t
// for the adder and so reach it as 0 to 255.
void OverlayDrawPixel(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x, int32_t y) {
  if (overlaydrawer) overlaydrawer->AddPixel(ticks, red, green, blue, x, y);
}
void OverlayDrawRect(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2) {
  if (overlaydrawer) overlaydrawer->AddRect(ticks, red, green, blue, x1, y1, x2, y2);
}
void OverlayDrawLine(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2) {
  if (overlaydrawer) overlaydrawer->AddLine(ticks, red, green, blue, x1, y1, x2, y2);
}
// The alignment numbers are 0 for left, 1 for right and 2 for centre, as in the templates for the
// state actions and console commands. The value a script gives is passed on unchecked to AddText.
void OverlayDrawText(int32_t ticks, std::string txt, int32_t align, int32_t x, int32_t y) {
  if (overlaydrawer) overlaydrawer->AddText(ticks, txt, align, x, y);
}
void OverlayDrawLeftText(int32_t ticks, std::string txt, int32_t x, int32_t y) {
  if (overlaydrawer) overlaydrawer->AddLeftText(ticks, txt, x, y);
}
void OverlayDrawRightText(int32_t ticks, std::string txt, int32_t x, int32_t y) {
  if (overlaydrawer) overlaydrawer->AddRightText(ticks, txt, x, y);
}
void OverlayDrawCenterText(int32_t ticks, std::string txt, int32_t x, int32_t y) {
  if (overlaydrawer) overlaydrawer->AddCenterText(ticks, txt, x, y);
}

// ---- State actions ----

const TCustomParamList* Params(mobj_t* actor) { return actor->state->params.get(); }
// Keeps the low eight bits of a state parameter, so a colour outside 0 to 255 wraps instead of
// being clamped: 300 becomes 44 and -1 becomes 255.
int32_t Colour(const TCustomParamList* p, int32_t i) { return p->IntVal(i) & 0xFF; }

void A_OverlayClear(mobj_t*) { PS_OverlayClear(); }
// Parameters are ticks, patch name, x, y. The check has to stay ahead of Params, because the
// pointer Params returns is used without a test of its own. The other drawing actions keep this
// order too.
void A_OverlayDrawPatch(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 4, 0) || overlaydrawer == nullptr) return;
  const TCustomParamList* p = Params(actor);
  overlaydrawer->AddPatch(p->IntVal(0), p->StrVal(1), p->IntVal(2), p->IntVal(3));
}
void A_OverlayDrawPatchStretched(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 6, 0) || overlaydrawer == nullptr) return;
  const TCustomParamList* p = Params(actor);
  overlaydrawer->AddPatchStretched(p->IntVal(0), p->StrVal(1), p->IntVal(2), p->IntVal(3), p->IntVal(4),
                                   p->IntVal(5));
}
// Parameters are ticks, red, green, blue, x, y, which is the order AddPixel takes, so they pass
// straight through except for the colour masking.
void A_OverlayDrawPixel(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 6, 0) || overlaydrawer == nullptr) return;
  const TCustomParamList* p = Params(actor);
  overlaydrawer->AddPixel(p->IntVal(0), Colour(p, 1), Colour(p, 2), Colour(p, 3), p->IntVal(4), p->IntVal(5));
}
// Parameter 0 is the ticks, 1 to 3 are the colour and 4 to 7 are x1, y1, x2, y2. The colour comes
// before the corners here, while the console command takes the corners first.
void A_OverlayDrawRect(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 8, 0) || overlaydrawer == nullptr) return;
  const TCustomParamList* p = Params(actor);
  overlaydrawer->AddRect(p->IntVal(0), Colour(p, 1), Colour(p, 2), Colour(p, 3), p->IntVal(4), p->IntVal(5),
                         p->IntVal(6), p->IntVal(7));
}
void A_OverlayDrawLine(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 8, 0) || overlaydrawer == nullptr) return;
  const TCustomParamList* p = Params(actor);
  overlaydrawer->AddLine(p->IntVal(0), Colour(p, 1), Colour(p, 2), Colour(p, 3), p->IntVal(4), p->IntVal(5),
                         p->IntVal(6), p->IntVal(7));
}
void A_OverlayDrawText(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 5, 0) || overlaydrawer == nullptr) return;
  const TCustomParamList* p = Params(actor);
  overlaydrawer->AddText(p->IntVal(0), p->StrVal(1), p->IntVal(2), p->IntVal(3), p->IntVal(4));
}
// One body for the three fixed alignments. Align comes from the template argument instead of the
// state, so x and y move down to parameters 2 and 3, and four parameters are enough where
// A_OverlayDrawText needs five. Each instance is a plain function that P_BindAction can take.
template <int32_t Align>
void A_OverlayDrawAlignedText(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 4, 0) || overlaydrawer == nullptr) return;
  const TCustomParamList* p = Params(actor);
  overlaydrawer->AddText(p->IntVal(0), p->StrVal(1), Align, p->IntVal(2), p->IntVal(3));
}

// ---- Console commands ----

bool Playing() {
  // Both conditions matter to the callers: the drawing commands use overlaydrawer without testing
  // it again, relying on this function having returned true.
  if (gamestate == GS_LEVEL && overlaydrawer != nullptr) return true;
  PrintText("Overlay drawer is available only when playing the game\r\n");
  return false;
}

bool Ticks(const std::string& word, int32_t& ticks) {
  // The fallback of -1 lets one test refuse both a negative number and a word that is not a
  // number. Zero passes. The output is written even on failure, so a caller must look at the
  // result before using it.
  ticks = TextToIntDef(word, -1);
  if (ticks >= 0) return true;
  PrintText("Ticks must be a positive number\r\n");
  return false;
}

// Cuts the first word off rest and returns it, leaving what follows the space. With "10 20 Hello
// world" it returns "10" and rest becomes "20 Hello world". The pieces go into separate strings so
// that rest is not changed while it is still being split.
std::string NextWord(std::string& rest) {
  std::string left, right;
  SplitAtChar(rest, left, right, ' ');
  rest = right;
  return left;
}

// The start every drawing command shares: nothing outside a game, the usage
// text when a parameter is missing, then the ticks; false when the command
// stops there.
bool CommandTicks(const std::string& p1, bool missing, const char* usage, int32_t& ticks) {
  // This comes first so that outside a level the player gets the message about playing, whatever
  // was typed, and not the usage text.
  if (!Playing()) return false;
  if (missing) {
    PrintText(usage);
    return false;
  }
  return Ticks(p1, ticks);
}

// The ticks arrive in p1 and the remainder of the line in p2. For "70 10 20 Hello world", p1 is
// "70" and p2 is "10 20 Hello world", which gives x 10, y 20 and the message "Hello world".
template <int32_t Align>
void CmdText(const std::string& p1, const std::string& p2) {
  // Indexed by Align, so the entries must stay in the order left, right, centre.
  static const char* const usage[3] = {"overlaydrawtextleft [ticks] [x] [y] [message]\r\n",
                                       "overlaydrawtextright [ticks] [x] [y] [message]\r\n",
                                       "overlaydrawtextcenter [ticks] [x] [y] [message]\r\n"};
  int32_t ticks;
  if (!CommandTicks(p1, p1.empty(), usage[Align], ticks)) return;
  std::string rest = p2;
  // Each NextWord call shortens rest, so the words are read in separate statements. As arguments
  // of a single call their order of evaluation would not be fixed, and x and y could change
  // places.
  const int32_t x = TextToIntDef(NextWord(rest), -1);
  const int32_t y = TextToIntDef(NextWord(rest), -1);
  // After two words have been taken, rest is the whole message, so its inner spaces survive
  // without any quoting.
  overlaydrawer->AddText(ticks, rest, Align, x, y);
}

// The command takes the position before the colour, while AddPixel wants the colour first, so the
// values are reordered in the final call. A coordinate that is not a number becomes -1 and such a
// colour becomes 0; only missing or bad ticks stop the command.
void CmdPixel(const std::string& p1, const std::string& p2) {
  int32_t ticks;
  if (!CommandTicks(p1, p1.empty(), "overlayputpixel [ticks] [x] [y] [red] [green] [blue]\r\n", ticks)) return;
  std::string rest = p2;
  const int32_t x = TextToIntDef(NextWord(rest), -1);
  const int32_t y = TextToIntDef(NextWord(rest), -1);
  const int32_t r = TextToIntDef(NextWord(rest), 0);
  const int32_t g = TextToIntDef(NextWord(rest), 0);
  const int32_t b = TextToIntDef(NextWord(rest), 0);
  overlaydrawer->AddPixel(ticks, r, g, b, x, y);
}

// Reads count integers (and a name when wanted) from the rest of the line;
// false with the usage text when one is missing.
bool ReadArguments(const std::string& text, int32_t count, int32_t* values, std::string* name, const char* usage) {
  TScriptEngine engine(text);
  for (int32_t i = 0; i < count; ++i) {
    // Values read before a failure have already been stored, so the array may be partly filled
    // when the result is false.
    if (!engine.GetInteger()) {
      PrintText(usage);
      return false;
    }
    values[i] = engine.Number;
  }
  // The name is read after the numbers, which is why the patch commands take it as their last
  // argument. Whatever follows the last wanted token is not looked at.
  if (name != nullptr) {
    if (!engine.GetString()) {
      PrintText(usage);
      return false;
    }
    *name = engine.TokenString();
  }
  return true;
}

// The start of the drawing commands that need both parameters: the ticks,
// then the arguments.
bool DrawCommandArguments(const std::string& p1, const std::string& p2, const char* usage, int32_t& ticks,
                          int32_t count, int32_t* values, std::string* name) {
  // The && stops at the first failure, so the arguments are parsed only once the ticks are good,
  // and the two steps never both complain about one command.
  return CommandTicks(p1, p1.empty() || p2.empty(), usage, ticks) && ReadArguments(p2, count, values, name, usage);
}

// Shared by two commands with the same arguments. For "35 10 20 50 40 255 0 0" the ticks are 35
// and v holds 10, 20, 50, 40, 255, 0, 0: the corners are v[0] to v[3] and the colour is v[4] to
// v[6]. The adders want the colour first, hence the swapped groups in the calls.
template <bool Line>
void CmdRectOrLine(const std::string& p1, const std::string& p2) {
  const char* usage = Line ? "overlaydrawline [ticks] [x1] [y1] [x2] [y2] [red] [green] [blue]\r\n"
                           : "overlaydrawrect [ticks] [x1] [y1] [x2] [y2] [red] [green] [blue]\r\n";
  int32_t ticks;
  int32_t v[7];
  // ticks and v are uninitialised until this returns true, so nothing may read them before or
  // after a refusal.
  if (!DrawCommandArguments(p1, p2, usage, ticks, 7, v, nullptr)) return;
  if (Line)
    overlaydrawer->AddLine(ticks, v[4], v[5], v[6], v[0], v[1], v[2], v[3]);
  else
    overlaydrawer->AddRect(ticks, v[4], v[5], v[6], v[0], v[1], v[2], v[3]);
}

void CmdPatch(const std::string& p1, const std::string& p2) {
  int32_t ticks;
  int32_t v[2];
  std::string name;
  // The two numbers are x and y, and the name follows them on the command line although AddPatch
  // takes it before the position.
  if (!DrawCommandArguments(p1, p2, "overlaydrawpatch [ticks] [x] [y] [patch]\r\n", ticks, 2, v, &name)) return;
  overlaydrawer->AddPatch(ticks, name, v[0], v[1]);
}

void CmdPatchStretched(const std::string& p1, const std::string& p2) {
  const char* usage = "overlaydrawpatchstretched [ticks] [x1] [y1] [x2] [y2] [patch]\r\n";
  int32_t ticks;
  int32_t v[4];
  std::string name;
  if (!DrawCommandArguments(p1, p2, usage, ticks, 4, v, &name)) return;
  overlaydrawer->AddPatchStretched(ticks, name, v[0], v[1], v[2], v[3]);
}

// ---- The script class !TOverlay ----

TPSNativeClass ps_overlayclass{"TOverlay", nullptr};

// A script's overlay object: the game's drawer (Overlay), or a drawer of
// its own that a script made with Create, which the executor owns.
class TScriptOverlay : public TPSObject {
 public:
  // Leaves own_ empty, and that alone marks the object as the one that stands for the game's
  // drawer.
  TScriptOverlay() = default;
  // Takes over the drawer. own_ is not reassigned after construction, so an object stays
  // script-made, or not, for its whole life.
  explicit TScriptOverlay(std::unique_ptr<TOverlayDrawer> own) : own_(std::move(own)) {}
  const TPSNativeClass* NativeClass() const override { return &ps_overlayclass; }
  bool IsScriptMade() const { return own_ != nullptr; }
  // The global is read at each call and not stored, so the shared object follows the game's drawer
  // when that is made or shut down. The result can be null for the shared object, but not for one
  // made by Create.
  TOverlayDrawer* Drawer() const { return own_ ? own_.get() : overlaydrawer; }

  // An own drawer is cleared directly. Otherwise the call takes the same path as the OverlayClear
  // routine and state action, so clearing the game's overlay behaves alike from all three.
  void Clear() {
    if (own_)
      own_->Clear();
    else
      PS_OverlayClear();
  }
  void DrawPatch(int32_t ticks, std::string patchname, int32_t x, int32_t y) {
    // The test matters for the shared object, which has nothing to draw with while the game's
    // drawer does not exist; the call then does nothing. The methods below do the same.
    if (TOverlayDrawer* d = Drawer()) d->AddPatch(ticks, patchname, x, y);
  }
  void DrawPatchStretched(int32_t ticks, std::string patchname, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (TOverlayDrawer* d = Drawer()) d->AddPatchStretched(ticks, patchname, x1, y1, x2, y2);
  }
  void DrawPixel(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x, int32_t y) {
    if (TOverlayDrawer* d = Drawer()) d->AddPixel(ticks, red, green, blue, x, y);
  }
  void DrawRect(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2) {
    if (TOverlayDrawer* d = Drawer()) d->AddRect(ticks, red, green, blue, x1, y1, x2, y2);
  }
  void DrawLine(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2) {
    if (TOverlayDrawer* d = Drawer()) d->AddLine(ticks, red, green, blue, x1, y1, x2, y2);
  }
  void DrawText(int32_t ticks, std::string txt, int32_t align, int32_t x, int32_t y) {
    if (TOverlayDrawer* d = Drawer()) d->AddText(ticks, txt, align, x, y);
  }
  void DrawLeftText(int32_t ticks, std::string txt, int32_t x, int32_t y) {
    if (TOverlayDrawer* d = Drawer()) d->AddLeftText(ticks, txt, x, y);
  }
  void DrawRightText(int32_t ticks, std::string txt, int32_t x, int32_t y) {
    if (TOverlayDrawer* d = Drawer()) d->AddRightText(ticks, txt, x, y);
  }
  void DrawCenterText(int32_t ticks, std::string txt, int32_t x, int32_t y) {
    if (TOverlayDrawer* d = Drawer()) d->AddCenterText(ticks, txt, x, y);
  }

 private:
  // Deleting the object deletes this drawer and the items in it. It is null in the shared object,
  // so the game's drawer is never freed from here.
  std::unique_ptr<TOverlayDrawer> own_;
};

// The object behind every script's Overlay variable. It holds nothing of its
// own (it finds the game's drawer at each call), so it lives as long as the
// program.
TScriptOverlay* SharedOverlay() {
  // Made on the first call and then shared by all executors. PS_FreeScriptOverlay refuses it
  // because it is not script-made, so a script that frees its Overlay variable cannot destroy it
  // for others.
  static TScriptOverlay* const shared = new TScriptOverlay();
  return shared;
}

// Runs as the executor's clean-up callback and also directly from PS_FreeScriptOverlay. data must
// be the TScriptOverlay pointer given to AddResource, since a cast from void* cannot check the
// type. The executor is told to let go of the object before the delete, while the pointer is still
// valid.
void ReleaseScriptOverlay(TPSExec* exec, void* data) {
  auto* o = static_cast<TScriptOverlay*>(data);
  exec->ReleaseObject(o);
  delete o;
}

// Create: a drawer of the script's own, without a screen look-up (it is
// never copied to the screen), held as a resource of the executor so that
// it goes when the executor is cleared or freed.
bool CreateScriptOverlay(TPSExec* exec, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  // The top of the stack is the cell for the result, and the one below it holds the number of the
  // class type as a tcU32. A missing cell, a wrong base type or an unknown type number makes the
  // call fail.
  if (st->Count() < 2) return false;
  TPSTypedCell* typeCell = st->GetItem(st->Count() - 2);
  if (typeCell->FType->BaseType != tcU32 ||
      !exec->GetType(static_cast<int32_t>(PSLoad<uint32_t>(typeCell->Data()))))
    return false;
  TPSTypedCell* rc = st->GetItem(st->Count() - 1);
  void* d = rc->Data();
  const TPSTypeRec* t = rc->FType;
  // The result cell may be a pointer to the script's variable. VarTarget then moves d and t on to
  // the variable itself, so the class test below looks at the real target.
  if (t->BaseType == tcPointer) psadapt::VarTarget(rc, d, t);
  // Thrown before anything is allocated, so a mismatch leaves no drawer behind.
  if (t->BaseType != tcClass) throw EPSNativeError(kPSTypeMismatchText);
  auto* o = new TScriptOverlay(std::make_unique<TOverlayDrawer>());
  // From here on the executor is responsible for the object, so a script that never calls Free
  // does not leak it.
  exec->AddResource(ReleaseScriptOverlay, o);
  // Script variables of a class type hold a 32-bit handle, not a C++ pointer.
  PSStore<uint32_t>(d, exec->ObjectToHandle(o));
  return true;
}

// Free: a script-made overlay goes at once; the game's stays.
bool FreeOverlayHandler(TPSExec* exec, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  if (st->Count() < 1) return false;
  // The result is ignored on purpose of the rule above: freeing the shared object, or a null one,
  // does nothing and still counts as a successful call.
  PS_FreeScriptOverlay(exec, PSClassObject(exec, st->GetItem(st->Count() - 1)));
  return true;
}

}  // namespace

void PS_RegisterOverlayClass(TPSPascalCompiler& compiler) {
  // Makes a second call on the same compiler harmless. It also skips the variable and the alias,
  // which the first call has already added.
  if (compiler.FindClass("!TOverlay") != nullptr) return;
  // TObject is looked up here as the base class, so it has to be registered with the compiler
  // beforehand.
  TPSCompileTimeClass* c = compiler.AddClass(compiler.FindClass("TObject"), "!TOverlay");
  // These headers are what scripts are compiled against, while PS_RegisterOverlayRuntimeClass
  // supplies the code by method name. Names, parameter order and types must match on both sides:
  // Integer is int32_t, byte is uint8_t and string is std::string in TScriptOverlay.
  static const char* const kMethods[] = {
      "Constructor Create",
      "Procedure Clear",
      "Procedure DrawPatch( const ticks : Integer; const patchname : string; const x, y : Integer)",
      "Procedure DrawPatchStretched( const ticks : Integer; const patchname : string; const x1, y1, x2, y2 : Integer)",
      "Procedure DrawPixel( const ticks : Integer; const red, green, blue : byte; const x, y : Integer)",
      "Procedure DrawRect( const ticks : Integer; const red, green, blue : byte; const x1, y1, x2, y2 : Integer)",
      "Procedure DrawLine( const ticks : Integer; const red, green, blue : byte; const x1, y1, x2, y2 : Integer)",
      "Procedure DrawText( const ticks : Integer; const txt : string; const align : Integer; const x, y : Integer)",
      "Procedure DrawLeftText( const ticks : Integer; const txt : string; const x, y : Integer)",
      "Procedure DrawRightText( const ticks : Integer; const txt : string; const x, y : Integer)",
      "Procedure DrawCenterText( const ticks : Integer; const txt : string; const x, y : Integer)",
  };
  for (const char* m : kMethods) c->AddMethodFromHeader(m);
  // Only declares the variable. Its value is filled in by PS_BindOverlayObject, which looks it up
  // in the executor under the upper-case name.
  AddExportedVariable(&compiler, "Overlay", "!TOverlay");
  // Scripts name the class without the mark.
  if (compiler.FindType("TOverlay") == nullptr) compiler.AddTypeAliasByName("TOverlay", "!TOverlay");
}

void PS_RegisterOverlayRuntimeClass(TPSRuntimeClassImporter& importer, const TPSNativeClass* root) {
  // The parent is not known when the static descriptor is built, so it is set here, before the
  // class is added.
  ps_overlayclass.Parent = root;
  TPSRuntimeClass* c = importer.AddClass(&ps_overlayclass, "!TOVERLAY");
  // Create is entered by hand because its handler works on the raw stack and needs the executor to
  // own the new object. The hash is taken from the name, so the name must be set first.
  auto create = std::make_unique<TClassItem>();
  create->Name = "CREATE";
  create->NameHash = NameHash(create->Name);
  create->Kind = ciVirtualConstructor;
  create->Handler = &CreateScriptOverlay;
  create->Signature = psadapt::TAdapter<uint32_t>::Mode();
  c->Items.push_back(std::move(create));
  c->AddVirtualMethod("Clear", &TScriptOverlay::Clear);
  c->AddMethod("DrawPatch", &TScriptOverlay::DrawPatch);
  c->AddMethod("DrawPatchStretched", &TScriptOverlay::DrawPatchStretched);
  c->AddMethod("DrawPixel", &TScriptOverlay::DrawPixel);
  c->AddMethod("DrawRect", &TScriptOverlay::DrawRect);
  c->AddMethod("DrawLine", &TScriptOverlay::DrawLine);
  c->AddMethod("DrawText", &TScriptOverlay::DrawText);
  c->AddMethod("DrawLeftText", &TScriptOverlay::DrawLeftText);
  c->AddMethod("DrawRightText", &TScriptOverlay::DrawRightText);
  c->AddMethod("DrawCenterText", &TScriptOverlay::DrawCenterText);
  // Free gets a handler of its own so that it goes through PS_FreeScriptOverlay, which tells
  // script-made overlays from the shared one, instead of simply deleting the object.
  auto free = std::make_unique<TClassItem>();
  free->Name = "FREE";
  free->NameHash = NameHash(free->Name);
  free->Kind = ciMethod;
  free->Handler = &FreeOverlayHandler;
  free->Signature = psadapt::TAdapter<void>::Mode();
  c->Items.push_back(std::move(free));
}

void PS_BindOverlayObject(TPSExec& exec) {
  const int32_t index = exec.FindVariable("OVERLAY");
  if (index < 0) return;
  TPSTypedCell* cell = exec.GetGlobalVariable(index);
  // A variable that happens to have this name but is not of a class type is left untouched,
  // because storing a handle would overwrite its value.
  if (cell == nullptr || cell->FType == nullptr || cell->FType->BaseType != tcClass) return;
  PSStore<uint32_t>(cell->Data(), exec.ObjectToHandle(SharedOverlay()));
}

bool PS_FreeScriptOverlay(TPSExec* exec, TPSObject* object) {
  // The cast gives null both for a null object and for an object of another class, so one test
  // covers these cases, and IsScriptMade then rules out the shared overlay.
  auto* o = dynamic_cast<TScriptOverlay*>(object);
  if (o == nullptr || !o->IsScriptMade()) return false;
  // The entry must leave the executor's resource list before the object is deleted. Otherwise
  // clearing the executor later would run ReleaseScriptOverlay a second time on freed memory.
  exec->DeleteResource(o);
  ReleaseScriptOverlay(exec, o);
  return true;
}

// Each entry pairs the header that scripts see with the native function that serves it. Nothing
// here compares the two, so a changed parameter has to be changed in both places.
void PSI_AddOverlayRoutines(TProcedureList& u) {
  u.Add("procedure OverlayClear;", Bind(&OverlayClear));
  u.Add("procedure OverlayDrawPatch(const ticks : Integer; const patchname : string; const x, y : Integer);",
        Bind(&OverlayDrawPatch));
  u.Add("procedure OverlayDrawPatchStretched(const ticks: Integer; const patchname: string; const x1, y1, x2, y2: "
        "Integer);",
        Bind(&OverlayDrawPatchStretched));
  u.Add("procedure OverlayDrawPixel(const ticks : Integer; const red, green, blue : byte; const x, y : Integer);",
        Bind(&OverlayDrawPixel));
  u.Add("procedure OverlayDrawRect(const ticks: Integer; const red, green, blue: byte; const x1, y1, x2, y2: "
        "Integer);",
        Bind(&OverlayDrawRect));
  u.Add("procedure OverlayDrawLine(const ticks: Integer; const red, green, blue: byte; const x1, y1, x2, y2: "
        "Integer);",
        Bind(&OverlayDrawLine));
  u.Add("procedure OverlayDrawText(const ticks : Integer; const txt : string; const align : Integer; const x, y : "
        "Integer);",
        Bind(&OverlayDrawText));
  u.Add("procedure OverlayDrawLeftText(const ticks : Integer; const txt : string; const x, y : Integer);",
        Bind(&OverlayDrawLeftText));
  u.Add("procedure OverlayDrawRightText(const ticks : Integer; const txt : string; const x, y : Integer);",
        Bind(&OverlayDrawRightText));
  u.Add("procedure OverlayDrawCenterText(const ticks : Integer; const txt : string; const x, y : Integer);",
        Bind(&OverlayDrawCenterText));
}

void PS_BindOverlayActions() {
  P_BindAction("OverlayClear", A_OverlayClear);
  P_BindAction("OverlayDrawPatch", A_OverlayDrawPatch);
  P_BindAction("OverlayDrawPatchStretched", A_OverlayDrawPatchStretched);
  P_BindAction("OverlayDrawPixel", A_OverlayDrawPixel);
  P_BindAction("OverlayDrawRect", A_OverlayDrawRect);
  P_BindAction("OverlayDrawLine", A_OverlayDrawLine);
  P_BindAction("OverlayDrawText", A_OverlayDrawText);
  // The three aligned actions differ only in the template number, which becomes the align argument
  // of AddText: 0 left, 1 right, 2 centre.
  P_BindAction("OverlayDrawLeftText", A_OverlayDrawAlignedText<0>);
  P_BindAction("OverlayDrawRightText", A_OverlayDrawAlignedText<1>);
  P_BindAction("OverlayDrawCenterText", A_OverlayDrawAlignedText<2>);
}

void PS_AddOverlayCommands() {
  // The first command stands for the whole set: if it exists, all are taken as registered.
  // Renaming it below means renaming it here as well.
  if (C_CmdExists("overlaydrawtextleft")) return;
  C_AddCmd("overlaydrawtextleft", CmdText<0>);
  C_AddCmd("overlaydrawtextright", CmdText<1>);
  C_AddCmd("overlaydrawtextcenter", CmdText<2>);
  // One entry with two names for the same handler; the usage text in CmdPixel shows the second.
  C_AddCmd("overlaydrawpixel, overlayputpixel", CmdPixel);
  C_AddCmd("overlaydrawrect", CmdRectOrLine<false>);
  C_AddCmd("overlaydrawline", CmdRectOrLine<true>);
  C_AddCmd("overlaydrawpatch", CmdPatch);
  C_AddCmd("overlaydrawpatchstretched", CmdPatchStretched);
}

}  // namespace quarn
