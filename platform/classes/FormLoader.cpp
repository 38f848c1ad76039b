/*
 * Turns parsed form descriptions into live components. A Loader walks one description depth first:
 * it sets a component's properties, then creates or finds each child and descends into it.
 * References to components wait in a list until the whole tree exists, and the Loaded calls come
 * last. Each description gets a fresh Loader, while the components under the root carry over from
 * an ancestor's description to the next. The class registry at the end supplies the classes to
 * create, so a class must be registered before a description that names it is loaded.
 */
#include "platform/classes/FormLoader.h"

#include <memory>
#include <vector>

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormResource.h"

namespace {

// Created on first use and freed by ClassesFinalization, so that no static
// destructor's order matters at unload.
std::vector<TClass>* gClasses = nullptr;

// Searches from the most derived class upwards, so an entry redeclared in a derived class hides
// the ancestor's entry of the same name.
const TPropInfo* FindProp(TClass cls, std::string_view name)
{
  for (TClass c = cls; c; c = c->Parent)
    for (const TPropInfo& p : c->Props)
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

const TFieldInfo* FindField(TClass cls, std::string_view name)
{
  for (TClass c = cls; c; c = c->Parent)
    for (const TFieldInfo& f : c->Fields)
      if (SameText(f.Name, name)) return &f;
  return nullptr;
}

class Loader final : public TLoadContext {
public:
  Loader(TComponent* root, std::string_view file) : FRoot(root), FFile(file) {}

  std::string_view FileName() const override { return FFile; }

  // The target may be described further down than the reference, so APPLY is kept with its line
  // and runs only after the whole tree has been read.
  void AddFixup(int line, std::string name, std::function<void(TComponent*)> apply) override
  {
    FFixups.push_back({line, std::move(name), std::move(apply)});
  }

  // Handlers are looked up in the root's class, whichever component's event is being set.
  const TMethodInfo* FindMethod(std::string_view name) override
  {
    for (TClass c = FRoot->ClassType(); c; c = c->Parent)
      for (const TMethodInfo& m : c->Methods)
        if (SameText(m.Name, name)) return &m;
    return nullptr;
  }

  TComponent* Root() override { return FRoot; }

  void Load(const TDfmObject& doc, bool descendant)
  {
    // LoadFormDescription takes DESCENDANT from the document itself, so these two checks can only
    // fail for the chain in InitInheritedComponent.
    if (descendant && doc.kind != TDfmObject::Kind::Inherited)
      Fail(doc.line, "the description of a derived form must begin with 'inherited'");
    if (!descendant && doc.kind == TDfmObject::Kind::Inherited)
      Fail(doc.line, "'inherited' without an ancestor description");
    if (!FRoot->InheritsFrom(FindRootClass(doc)))
      Fail(doc.line, "the description is of class " + doc.className + ", not of " + std::string(FRoot->ClassName()));
    FRoot->SetLoading(true);
    if (!doc.name.empty()) FRoot->SetName(UniqueRootName(doc.name));
    Apply(doc, FRoot);
    // References resolve among the components the root owns. The root is not in its own list, so
    // its name is compared separately.
    for (Fixup& f : FFixups) {
      TComponent* c = FRoot->FindComponent(f.name);
      if (!c && SameText(f.name, FRoot->Name())) c = FRoot;
      if (!c) Fail(f.line, "unknown component '" + f.name + "'");
      f.apply(c);
    }
    // Apply lists a component after its children, so children hear Loaded before their parents and
    // the root hears it last. In a chain of descriptions the root gets one call for each.
    for (TComponent* c : FLoaded) c->Loaded();
    FRoot->Loaded();
  }

private:
  struct Fixup {
    int line;
    std::string name;
    std::function<void(TComponent*)> apply;
  };

  // A second instance of a form gets NAME_1, NAME_2... so that names stay
  // unique under the common owner.
  std::string UniqueRootName(const std::string& name)
  {
    TComponent* owner = FRoot->Owner();
    // The root's own current name does not count as taken, so applying a second description to the
    // same root does not add a suffix.
    auto taken = [&](const std::string& n) {
      TComponent* c = owner ? owner->FindComponent(n) : nullptr;
      return c && c != FRoot;
    };
    if (!taken(name)) return name;
    for (int i = 1;; ++i) {
      std::string n = name + "_" + std::to_string(i);
      if (!taken(n)) return n;
    }
  }

  // Accepts the root's class or any ancestor, because an ancestor's description is also applied to
  // a root of a derived class.
  TClass FindRootClass(const TDfmObject& doc)
  {
    for (TClass c = FRoot->ClassType(); c; c = c->Parent)
      if (SameText(c->Name, doc.className)) return c;
    Fail(doc.line, "the description is of class " + doc.className + ", not of " + std::string(FRoot->ClassName()));
  }

  // Walks a dotted name one part at a time. For Font.Name, Font is looked up in the component's
  // class and its Object accessor gives the sub-object; Name is then looked up in that object's
  // class and set there.
  void SetProperty(TObject* obj, const TDfmProperty& p)
  {
    TObject* target = obj;
    std::string_view rest = p.name;
    for (;;) {
      auto dot = rest.find('.');
      std::string_view part = rest.substr(0, dot);
      const TPropInfo* info = FindProp(target->ClassType(), part);
      if (!info) Fail(p.line, "unknown property '" + std::string(part) + "' of " + std::string(target->ClassName()));
      if (dot != std::string_view::npos) {
        if (!info->Object)
          Fail(p.line, "property '" + std::string(part) + "' of " + std::string(target->ClassName()) +
                           " has no sub-properties");
        target = info->Object(target);
        rest = rest.substr(dot + 1);
        continue;
      }
      if (info->Set) {
        info->Set(target, p.value, *this);
      } else if (p.value.kind == TDfmValue::Kind::Collection &&
                 info->Object(target)->InheritsFrom(ClassOf<TCollection>())) {
        auto* coll = static_cast<TCollection*>(info->Object(target));
        // Emptying first makes a derived form's list replace the inherited one instead of adding
        // to it.
        coll->Clear();
        for (const TDfmItem& item : p.value.items) {
          TCollectionItem* it = coll->Add();
          for (const TDfmProperty& ip : item.props) SetProperty(it, ip);
        }
      } else {
        Fail(p.line, "property '" + std::string(part) + "' of " + std::string(target->ClassName()) + " cannot take a " +
                         p.value.KindName());
      }
      return;
    }
  }

  void Apply(const TDfmObject& o, TComponent* comp)
  {
    for (const TDfmProperty& p : o.props) SetProperty(comp, p);
    for (const TDfmObject& child : o.children) {
      if (child.name.empty()) Fail(child.line, "a child component needs a name");
      // Components are looked up in the root however deeply they are nested, so a name must be
      // unique in the whole form, not just among siblings.
      TComponent* c = FRoot->FindComponent(child.name);
      if (child.kind == TDfmObject::Kind::Inherited) {
        if (!c) Fail(child.line, "no inherited component '" + child.name + "'");
        if (!SameText(c->ClassName(), child.className))
          Fail(child.line, "inherited component '" + child.name + "' is a " + std::string(c->ClassName()) + ", not a " +
                               child.className);
      } else {
        if (c) Fail(child.line, "a component named '" + child.name + "' already exists");
        TClass cls = GetClass(child.className);
        if (!cls) Fail(child.line, "unknown class '" + child.className + "'");
        if (!cls->Create) Fail(child.line, "class '" + child.className + "' cannot be created");
        c = cls->Create(FRoot);
        c->SetLoading(true);
        try {
          // SetName knows nothing of the description, so its error is raised again with the
          // child's line.
          c->SetName(child.name);
        } catch (const Exception& e) {
          Fail(child.line, e.Message());
        }
        // Each new child needs a field of its own name in the root's class or an ancestor; Bind
        // stores the component there and reports false if it does not fit.
        const TFieldInfo* field = FindField(FRoot->ClassType(), child.name);
        if (!field) Fail(child.line, "no published field '" + child.name + "' in " + std::string(FRoot->ClassName()));
        if (!field->Bind(FRoot, c)) Fail(child.line, "field '" + child.name + "' does not hold a " + child.className);
      }
      // The parent is set before the child's own properties, so their setters run with it in
      // place. This also happens for inherited children, using the component they are nested under
      // here.
      c->SetParentComponent(comp);
      Apply(child, c);
      FLoaded.push_back(c);
    }
  }

  TComponent* FRoot;
  std::string_view FFile;
  std::vector<Fixup> FFixups;
  std::vector<TComponent*> FLoaded;
};

}  // namespace

// Has the shape of a property setter, so a property table entry that uses it accepts the property
// and drops its value.
void DfmIgnore(TObject*, const TDfmValue&, TLoadContext&) {}

void LoadFormDescription(TComponent* root, std::string_view text, std::string_view fileName)
{
  TDfmObject doc = ReadFormDescription(text, fileName);
  bool descendant = doc.kind == TDfmObject::Kind::Inherited;
  Loader(root, fileName).Load(doc, descendant);
}

void InitInheritedComponent(TComponent* root)
{
  // Collected most derived first and applied in reverse. If TDerived and its ancestor TBase both
  // have a form, TBase is loaded with descendant false, then TDerived with true. Classes without a
  // form are skipped.
  std::vector<const TFormResource*> chain;
  for (TClass c = root->ClassType(); c; c = c->Parent)
    if (c->Form) chain.push_back(c->Form);
  bool descendant = false;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TDfmObject doc = ReadFormDescription((*it)->Text, (*it)->Path);
    Loader(root, (*it)->Path).Load(doc, descendant);
    descendant = true;
  }
}

void RegisterClass(TClass cls)
{
  if (!gClasses) gClasses = new std::vector<TClass>;
  for (TClass c : *gClasses) {
    // Registering the same class again does nothing; only a different class with an equal name,
    // letter case ignored, is refused.
    if (c == cls) return;
    if (SameText(c->Name, cls->Name)) throw EFilerError(Format(SDuplicateClass, {cls->Name}));
  }
  gClasses->push_back(cls);
}

void RegisterClasses(std::initializer_list<TClass> classes)
{
  for (TClass c : classes) RegisterClass(c);
}

TClass GetClass(std::string_view name)
{
  if (!gClasses) return nullptr;
  for (TClass c : *gClasses)
    if (SameText(c->Name, name)) return c;
  return nullptr;
}

void ClassesFinalization()
{
  delete gClasses;
  // With the pointer cleared, GetClass finds nothing, a repeated call is harmless and a later
  // registration starts a new list.
  gClasses = nullptr;
}
