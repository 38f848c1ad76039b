// The private class registry, the object factory and the locked string list.
#include <gtest/gtest.h>

#include "platform/classes/ClassInfo.h"
#include "plugin/untClassRegist.h"
#include "plugin/untObjectFactory.h"
#include "plugin/untObjectStringList.h"
#include "report/bwnTalvenor.h"
#include "tests/support/PluginUnits.h"

namespace {

// Base and leaf form a two-step chain below TComponent, so a test can register the leaf and look
// for the base.
class TRegBase : public TComponent {
  T_CLASS(TRegBase, TComponent)
public:
  using TComponent::TComponent;
};
class TRegLeaf : public TRegBase {
  T_CLASS(TRegLeaf, TRegBase)
public:
  using TRegBase::TRegBase;
};
// Its class info carries the name in capitals, so a clash with TRegBase is found only if names are
// compared without regard to letter case.
class TRegImpostor : public TComponent {  // same name as TRegBase, another class
  T_CLASS(TRegImpostor, TComponent)
public:
  using TComponent::TComponent;
};
constinit const TClassInfo TRegBase::ClassInfo_ = ComponentClass<TRegBase>("TRegBase");
constinit const TClassInfo TRegLeaf::ClassInfo_ = ComponentClass<TRegLeaf>("TRegLeaf");
constinit const TClassInfo TRegImpostor::ClassInfo_ = ComponentClass<TRegImpostor>("TREGBASE");

// Throws after its constructor has finished, so the factory meets a failure on a complete object.
// Its own text, "broken", must not reach the caller.
class TFailingComponent : public TComponent {
  T_CLASS(TFailingComponent, TComponent)
public:
  explicit TFailingComponent(TComponent* owner) : TComponent(owner) {}
  void AfterConstruction() override { throw Exception("broken"); }
};
constinit const TClassInfo TFailingComponent::ClassInfo_ = ComponentClass<TFailingComponent>("TFailingComponent");

// The ancestors are found up to TPersistent; TObject above it is not in the registry.
TEST(ClassRegistTest, TheReportWindowAndItsAncestorsAreFoundUnderAnyLetterCase)
{
  for (const char* name :
       {"TbfrmTalvenor", "TBFRMTALVENOR", "tfrmbstrvtc", "TfrmBsCld", "TfrmBase", "TForm", "TCustomForm",
        "TScrollingWinControl", "TWinControl", "TControl", "TComponent", "TPersistent"})
    EXPECT_NE(FindRegClass(name), nullptr) << name;
  EXPECT_EQ(FindRegClass("tbfrmtalvenor"), ClassOf<TbfrmTalvenor>());
  EXPECT_EQ(FindRegClass("TObject"), nullptr);
  EXPECT_EQ(FindRegClass("TNoSuch"), nullptr);
}

// No test here unregisters its classes, so the registry carries over from one test to the next and
// repeated registration has to be accepted. Registering the leaf is enough to make TRegBase known.
TEST(ClassRegistTest, RegisteringStopsAtTheFirstRegisteredAncestorAndRepeatsHarmlessly)
{
  RegClass(ClassOf<TRegLeaf>());
  EXPECT_EQ(FindRegClass("TRegLeaf"), ClassOf<TRegLeaf>());
  EXPECT_EQ(FindRegClass("TRegBase"), ClassOf<TRegBase>());
  EXPECT_NO_THROW(RegClass(ClassOf<TRegLeaf>()));
  EXPECT_NO_THROW(RegClass(ClassOf<TRegBase>()));
}

TEST(ClassRegistTest, ADifferentClassOfARegisteredNameIsADuplicate)
{
  RegClass(ClassOf<TRegBase>());
  try {
    RegClass(ClassOf<TRegImpostor>());
    ADD_FAILURE() << "registered a duplicate";
  } catch (const EFilerError& e) {
    // The message spells the name as the newcomer does, and the entry made first stays in place.
    EXPECT_EQ(e.Message(), "A class named TREGBASE already exists");
  }
  EXPECT_EQ(FindRegClass("TRegBase"), ClassOf<TRegBase>());
}

TEST(ClassRegistTest, NearestBaseAndBetterGroup)
{
  // For TRegLeaf both bases of the component group are ancestors, and the nearer one, TComponent,
  // is given. TStringList is no component and falls back to TPersistent. TObject lies above both
  // bases, hence null.
  TRegGroup persistent(ClassOf<TPersistent>());
  TRegGroup component(ClassOf<TComponent>());
  component.AddBaseClass(ClassOf<TPersistent>());
  EXPECT_EQ(component.NearestBase(ClassOf<TRegLeaf>()), ClassOf<TComponent>());
  EXPECT_EQ(component.NearestBase(ClassOf<TStringList>()), ClassOf<TPersistent>());
  EXPECT_EQ(component.NearestBase(ClassOf<TObject>()), nullptr);
  // The group whose nearest base is the more derived wins in either argument order: TComponent
  // beats TPersistent. A null group loses to a real one.
  EXPECT_EQ(TRegGroup::BetterGroup(&persistent, &component, ClassOf<TRegLeaf>()), &component);
  EXPECT_EQ(TRegGroup::BetterGroup(&component, &persistent, ClassOf<TRegLeaf>()), &component);
  EXPECT_EQ(TRegGroup::BetterGroup(&persistent, nullptr, ClassOf<TRegLeaf>()), &persistent);
  EXPECT_EQ(TRegGroup::BetterGroup(nullptr, nullptr, ClassOf<TRegLeaf>()), nullptr);
  // Equal bases: the first group.
  TRegGroup persistent2(ClassOf<TPersistent>());
  EXPECT_EQ(TRegGroup::BetterGroup(&persistent2, &persistent, ClassOf<TRegLeaf>()), &persistent2);
}

// The three classes cannot be created as components, yet a caller sees one exception type and one
// text, whatever was thrown inside.
TEST(ObjectFactoryTest, EveryFailureEndsAsOneMessage)
{
  for (TClass cls : {ClassOf<TPersistent>(), ClassOf<TFailingComponent>(), ClassOf<TControl>()}) {
    try {
      TObjectFactory::CreateObject(nullptr, cls);
      ADD_FAILURE() << cls->Name;
    } catch (const TObjectFactionError& e) {
      EXPECT_EQ(e.Message(), "创建对象失败！") << cls->Name;
    }
  }
}

TEST(ObjectFactoryTest, FormsAreSetToTheirDesignedPosition)
{
  TComponent* f = TObjectFactory::CreateObject(nullptr, ClassOf<TfrmBase>());
  ASSERT_TRUE(f->InheritsFrom(ClassOf<TForm>()));
  // The factory overrides the position that the form's stored properties set.
  EXPECT_EQ(static_cast<TForm*>(f)->Position(), poDesigned);  // stored: poDesktopCenter
  TObject::Free(f);
}

TEST(ObjectFactoryTest, AControlOwnedByAWindowedControlGetsItAsParent)
{
  TPanel* owner = Create<TPanel>(nullptr);
  TComponent* c = TObjectFactory::CreateObject(owner, ClassOf<TPanel>());
  EXPECT_EQ(static_cast<TControl*>(c)->Parent(), owner);
  // The owner frees the panel it owns, so c must not be freed as well.
  TObject::Free(owner);
}

// The second argument of AddPointerRef tells how a variable is cleared. With 0 it is a plain
// pointer and is only set to null; with 1 it holds a counted interface, which is released first.
// The object counted points to has one reference, from _AddRef, so that release takes it to 0.
TEST(ObjectFactoryTest, InstanceClearsItsVariablesAndFreesItsObjectsOnDestruction)
{
  auto* factory = new TObjectFactory;
  TInterfacePtr<IObjectFactory> ref(factory);
  void* plain = factory;
  IInterface* counted = new TInterfacedObject;
  counted->_AddRef();
  factory->AddPointerRef(&plain, 0);
  factory->AddPointerRef(&counted, 1);
  factory->AddOwnedObject(new TStringList);  // ASan reports it if it is not freed
  // Drops the only reference to the factory, which destroys it; factory must not be used from here
  // on.
  ref.Clear();
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(counted, nullptr);  // released: the object freed itself
}

// Deleting entry 0 moves "x" to 0 and "DEF" to 1, so the same lookup now finds the second list.
// The lists live on the stack and stay the test's own.
TEST(ObjectStringListTest, DuplicateNamesFindTheFirstAndMoveUpAfterADelete)
{
  TObjectStringList l;
  TStringList a, b;
  l.AddObject("Def", &a);
  l.AddObject("x", nullptr);
  l.AddObject("DEF", &b);
  EXPECT_EQ(l.IndexOf("def"), 0);
  l.Delete(0);
  EXPECT_EQ(l.IndexOf("def"), 1);
  EXPECT_EQ(l.Objects(1), &b);
  l.Lock();  // re-entrant: the owner of the lock goes on using the list
  EXPECT_EQ(l.Count(), 2);
  l.Unlock();
}

}  // namespace
