// The output step at the end of a successful compile: the compiler's tables
// become the plain image records of the machine, whose writer lays out the
// bytes. So there is one writer of the image layout, and the loader's tests
// cover what the compiler hands out.
#include <algorithm>

#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// A host class object may stand in for another type; a chain of such
// stand-ins is followed a few steps at most.
constexpr int kMaxStandIns = 8;

const TPSType* WrittenTypeOf(const TPSType* type) {
  for (int i = 0; i < kMaxStandIns && type->TypeCode == tcExtClass; ++i) {
    TPSExtClass* ext = static_cast<const TPSUndefinedClassType*>(type)->ExtClass;
    TPSType* standIn = ext ? TPSPascalCompiler::ResolveTypeLink(ext->WrittenType()) : nullptr;
    if (!standIn) break;
    type = standIn;
  }
  return type;
}

uint32_t NumberOf(const TPSType* type) {
  return static_cast<uint32_t>(type ? type->TypeNumber : -1);
}

// The value bytes of an attribute are those of the constant's immediate
// form, which opens with the same type number.
std::vector<TPSImageAttr> ImageAttributes(const TPSAttributes& attributes) {
  std::vector<TPSImageAttr> out;
  for (const auto& a : attributes.Items) {
    TPSImageAttr attr;
    if (a->AType) attr.Name = a->AType->Name;
    for (const auto& v : a->Values) {
      std::string immediate;
      WriteConstantImmediate(immediate, *v);
      TPSImageAttrValue value;
      value.TypeNo = NumberOf(v->FType);
      value.Bytes = immediate.substr(4);
      attr.Values.push_back(std::move(value));
    }
    out.push_back(std::move(attr));
  }
  return out;
}

TPSImageType ImageType(const TPSType* type) {
  TPSImageType t;
  const TPSType* written = WrittenTypeOf(type);
  t.BaseType = written->TypeCode;
  switch (written->TypeCode) {
    case tcEnum: {
      // 256 and 65536 still take the shorter form.
      const uint32_t high = static_cast<const TPSEnumType*>(written)->HighValue;
      t.BaseType = high <= 256 ? tcU8 : high <= 65536 ? tcU16 : tcU32;
      break;
    }
    // Compile-time codes without a run-time type of their own, and a host
    // class that names no stand-in, are handles.
    case tcNotificationVariant:
    case tcType:
    case tcExtClass:
      t.BaseType = tcU32;
      break;
    case tcRecord:
      for (const TPSRecordFieldTypeDef& f : static_cast<const TPSRecordType*>(written)->Fields)
        t.FieldTypes.push_back(NumberOf(f.FieldType));
      break;
    case tcArray:
      t.ElementType = NumberOf(static_cast<const TPSArrayType*>(written)->ElementType);
      break;
    case tcStaticArray: {
      auto* sa = static_cast<const TPSStaticArrayType*>(written);
      t.ElementType = NumberOf(sa->ElementType);
      t.ElementCount = static_cast<uint32_t>(sa->ElementCount);
      t.StartIndex = sa->StartIndex;
      break;
    }
    case tcProcPtr:
      t.Text = ParamModeFlags(static_cast<const TPSProceduralType*>(written)->Signature);
      break;
    case tcSet:
      t.BitCount = static_cast<uint32_t>(static_cast<const TPSSetType*>(written)->BitSize());
      break;
    case tcClass: {
      const TPSCompileTimeClass* cl = static_cast<const TPSClassType*>(written)->Cl;
      t.Text = cl ? cl->Name : written->Name;
      break;
    }
    case tcInterface: {
      const TPSInterface* intf = static_cast<const TPSInterfaceType*>(written)->Intf;
      if (intf) {
        const uint8_t* g = intf->Guid;
        t.Guid.D1 = uint32_t(g[0]) | uint32_t(g[1]) << 8 | uint32_t(g[2]) << 16 |
                    uint32_t(g[3]) << 24;
        t.Guid.D2 = static_cast<uint16_t>(g[4] | g[5] << 8);
        t.Guid.D3 = static_cast<uint16_t>(g[6] | g[7] << 8);
        std::copy(g + 8, g + 16, t.Guid.D4);
      }
      break;
    }
    default:
      break;
  }
  if (type->Exported) {
    t.Exported = true;
    t.ExportName = type->Name;
  }
  t.Attributes = ImageAttributes(type->Attributes);
  return t;
}

}  // namespace

std::string TPSPascalCompiler::MakeExportDeclaration(const TPSParametersDecl& decl) const {
  std::string out = std::to_string(decl.Result ? decl.Result->TypeNumber : -1);
  for (const TPSParameterDecl& p : decl.Params) {
    out += p.Mode == modeIn ? " @" : " !";
    out += std::to_string(p.ParamType ? p.ParamType->TypeNumber : -1);
  }
  return out;
}

int32_t TPSPascalCompiler::BuildMasterProcedure() {
  std::string code;
  auto call = [&code](int32_t procNo) {
    code.push_back(static_cast<char>(OpCall));
    code += IntToBytes(procNo);
  };
  for (auto& block : InitializationBlocks)
    if (!block->Proc->Data.empty()) call(block->ProcNo);
  call(MainBlock->ProcNo);
  for (auto it = FinalizationBlocks.rbegin(); it != FinalizationBlocks.rend(); ++it)
    if (!(*it)->Proc->Data.empty()) call((*it)->ProcNo);
  code.push_back(static_cast<char>(OpReturn));
  TPSInternalProcedure* master = AddInternalProcedure();
  master->Name = "!MASTERPROC";
  master->NameHash = NameHash(master->Name);
  master->OriginalName = "Master proc";
  master->Data = std::move(code);
  return static_cast<int32_t>(Procs.size()) - 1;
}

void TPSPascalCompiler::WriteDebugNames() {
  std::string rec(1, '\0');
  for (auto& p : Procs) {
    if (auto* ip = dynamic_cast<TPSInternalProcedure*>(p.get())) {
      if (ip != MainBlock->Proc) rec += ip->OriginalName;
    } else if (auto* ep = dynamic_cast<TPSExternalProcedure*>(p.get())) {
      if (ep->RegProc) rec += ep->RegProc->DeclaredName;
    }
    rec.push_back('\1');
  }
  rec.push_back('\0');
  rec.push_back('\1');
  for (auto& v : Vars) {
    rec += v->OrgName;
    rec.push_back('\1');
  }
  rec.push_back('\0');
  AppendDebugOutput(rec);
}

bool TPSPascalCompiler::WriteImage() {
  if (OnOutputReady && !OnOutputReady(this)) return false;
  const int32_t master = BuildMasterProcedure();
  WriteDebugNames();

  // An attribute value of a type nothing else used still needs its number;
  // marking one type can bring in types with attributes of their own.
  auto markAttributeTypes = [this](TPSAttributes& attributes) {
    bool marked = false;
    auto mark = [&](TPSType* t) {
      if (!t || ResolveTypeLink(t)->Used) return;
      MarkTypeUsed(t);
      marked = true;
    };
    for (auto& a : attributes.Items)
      for (auto& v : a->Values) {
        mark(v->FType);
        if (v->FType && v->FType->TypeCode == tcType) mark(v->TypeValue);
      }
    return marked;
  };
  for (auto& p : Procs) markAttributeTypes(p->Attributes);
  for (bool marked = true; marked;) {
    marked = false;
    for (auto& t : Types)
      if (t->Used && markAttributeTypes(t->Attributes)) marked = true;
  }

  TPSImage image;
  image.MainProc = master;

  std::vector<const TPSType*> numbered(static_cast<size_t>(TypeCounter), nullptr);
  for (auto& t : Types)
    if (t->Used && t->TypeNumber >= 0 && t->TypeNumber < TypeCounter)
      numbered[static_cast<size_t>(t->TypeNumber)] = t.get();
  for (const TPSType* t : numbered) {
    if (t) {
      image.Types.push_back(ImageType(t));
    } else {
      // A number handed out to no type of the list: keep the numbering.
      image.Types.emplace_back();
      image.Types.back().BaseType = tcU32;
    }
  }

  for (auto& p : Procs) {
    TPSImageProc ip;
    if (auto* proc = dynamic_cast<TPSInternalProcedure*>(p.get())) {
      ip.Name = proc->Name;
      ip.Decl = MakeExportDeclaration(proc->Decl);
      ip.Code = proc->Data;
    } else {
      ip.External = true;
      const TPSRegProc* reg = static_cast<TPSExternalProcedure*>(p.get())->RegProc;
      ip.HasDecl = reg && !reg->ImportDecl.empty();
      if (reg) {
        if (reg->Named) ip.Name = reg->Name;
        ip.Decl = reg->ImportDecl;
      }
    }
    ip.Attributes = ImageAttributes(p->Attributes);
    image.Procs.push_back(std::move(ip));
  }

  for (auto& v : Vars) {
    TPSImageVar iv;
    iv.TypeNo = NumberOf(v->VarType);
    iv.ExportName = v->ExportName;
    image.Vars.push_back(std::move(iv));
  }

  output_ = PSWriteImage(image);
  return true;
}

}  // namespace quarn
