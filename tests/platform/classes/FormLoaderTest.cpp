// The form description reader and loader: values, inheritance, references,
// handlers bound most derived first, and errors that name file, line and name.
#include <gtest/gtest.h>

#include <string>

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormLoader.h"

namespace {

enum TShade { shLight, shDark };

}  // namespace

// A template has to be specialised in a namespace that encloses it, so the unnamed namespace is
// closed before this and opened again after it. It must also stand before the property table,
// whose Shade and Shades entries need it.
template <>
struct TEnumInfo<TShade> {
  // The names as a description writes them. A word that is not in this list, such as shPurple, is
  // refused as an unknown value.
  static constexpr TEnumName<TShade> Names[] = {{"shLight", shLight}, {"shDark", shDark}};
  static constexpr bool AcceptsInteger = false;
};

namespace {

using TEvent = std::function<void(TObject*)>;

// A component with one property of each kind the loader handles: number, text, enumeration, set,
// reference, owned object and event. The fields are public so that tests can read what the loader
// stored.
class TBox : public TComponent {
  T_CLASS(TBox, TComponent)
public:
  using TComponent::TComponent;
  int Size = 0;
  std::string Text;
  TShade Shade = shLight;
  TSet<TShade> Shades;
  // Only a reference; the box does not own its buddy.
  TBox* Buddy = nullptr;
  TStringList Lines;
  TEvent OnPoke;
  // Boxes nested in this one by the description. This is separate from ownership, which lies with
  // the form.
  std::vector<TBox*> Inside;
  void SetSize(int32_t v) { Size = v; }
  void SetText(const std::string& v) { Text = v; }
  void SetShade(TShade v) { Shade = v; }
  void SetShades(TSet<TShade> v) { Shades = v; }
  void SetBuddy(TBox* v) { Buddy = v; }
  TStrings* GetLines() { return &Lines; }
  void SetParentComponent(TComponent* p) override
  {
    // The class check makes the cast valid; a null parent or one of another class is ignored.
    if (p && p->InheritsFrom(ClassOf<TBox>())) static_cast<TBox*>(p)->Inside.push_back(this);
  }
};

// Plain values go in through a setter. Lines has a getter instead, as the loader fills the
// existing list through 'Lines.Strings' and does not replace it. An event is bound straight to its
// member.
constexpr TPropInfo kBoxProps[] = {
    T_PROP("Size", &TBox::SetSize),     T_PROP("Text", &TBox::SetText),   T_PROP("Shade", &TBox::SetShade),
    T_PROP("Shades", &TBox::SetShades), T_PROP("Buddy", &TBox::SetBuddy), T_OBJPROP("Lines", &TBox::GetLines),
    T_EVENT("OnPoke", &TBox::OnPoke),
};
constinit const TClassInfo TBox::ClassInfo_ = ComponentClass<TBox>("TBox", kBoxProps);

// A form is itself a box, so a description can set Size, Text and OnPoke on it directly.
class TBaseForm : public TBox {
  T_CLASS(TBaseForm, TBox)
public:
  using TBox::TBox;
  // Null until the loader creates an object of the same name and stores it here.
  TBox* boxA = nullptr;
  TBox* boxB = nullptr;
  std::string Poked;
  void Poke(TObject*) { Poked = "base"; }
};
// The loader looks up each object's name among these fields; a name without one, such as boxZ, is
// an error.
constexpr TFieldInfo kBaseFields[] = {T_FIELD(TBaseForm, boxA), T_FIELD(TBaseForm, boxB)};
constexpr TMethodInfo kBaseMethods[] = {T_METHOD(TBaseForm, Poke)};
constinit const TClassInfo TBaseForm::ClassInfo_ =
    ComponentClass<TBaseForm>("TBaseForm", {}, kBaseFields, kBaseMethods);

class TDerivedForm : public TBaseForm {
  T_CLASS(TDerivedForm, TBaseForm)
public:
  using TBaseForm::TBaseForm;
  TBox* boxC = nullptr;
  // Hides the inherited Poke and does not override it, as neither is virtual. Which of them an
  // event calls therefore depends on which method table the loader searches first.
  void Poke(TObject*) { Poked = "derived"; }
};
// Lists only what this class adds; boxA and boxB are found through the parent's table.
constexpr TFieldInfo kDerivedFields[] = {T_FIELD(TDerivedForm, boxC)};
constexpr TMethodInfo kDerivedMethods[] = {T_METHOD(TDerivedForm, Poke)};
constinit const TClassInfo TDerivedForm::ClassInfo_ =
    ComponentClass<TDerivedForm>("TDerivedForm", {}, kDerivedFields, kDerivedMethods);

// Text joins a quoted part, where a doubled quote stands for one, with two characters given by
// their code numbers, which gives a'b你好. boxA refers to boxB before boxB has been read, so
// references can only be settled after the objects exist.
const char* const kBase = R"(object BaseForm: TBaseForm
  Size = 3
  Text = 'a''b' + #20320#22909
  OnPoke = Poke
  object boxA: TBox
    Size = -12
    Shade = shDark
    Shades = [shLight, shDark]
    Buddy = boxB
    Lines.Strings = (
      'one'
      '二')
  end
  object boxB: TBox
    Buddy = boxA
  end
end
)";

// Applied on top of kBase. 'inherited' takes up the existing boxA and changes it, while 'object'
// creates boxC inside it. OnPoke is not mentioned here.
const char* const kDerived = R"(inherited DerivedForm: TDerivedForm
  Size = 4
  inherited boxA: TBox
    Size = 7
    object boxC: TBox
      Text = '内'
    end
  end
end
)";

class FormLoaderTest : public ::testing::Test {
protected:
  // Objects are created from the class name in the text, so TBox must be registered first. This
  // runs once for each test suite, hence again for the error tests derived from this fixture, and
  // registering the same class twice has to be harmless.
  static void SetUpTestSuite() { RegisterClass(ClassOf<TBox>()); }
};

TEST_F(FormLoaderTest, LoadsValuesChildrenReferencesAndEvents)
{
  TBaseForm* f = Create<TBaseForm>(nullptr);
  LoadFormDescription(f, kBase, "base.dfm");
  EXPECT_EQ(f->Name(), "BaseForm");
  EXPECT_EQ(f->Size, 3);
  EXPECT_EQ(f->Text, "a'b你好");
  ASSERT_NE(f->boxA, nullptr);
  ASSERT_NE(f->boxB, nullptr);
  EXPECT_EQ(f->boxA->Size, -12);
  EXPECT_EQ(f->boxA->Shade, shDark);
  EXPECT_TRUE(f->boxA->Shades.Contains(shLight) && f->boxA->Shades.Contains(shDark));
  EXPECT_EQ(f->boxA->Buddy, f->boxB);  // a reference to a component read later
  EXPECT_EQ(f->boxB->Buddy, f->boxA);
  ASSERT_EQ(f->boxA->Lines.Count(), 2);
  EXPECT_EQ(f->boxA->Lines[1], "二");
  // Stops the test if nothing was bound, as calling an empty std::function throws.
  ASSERT_TRUE(f->OnPoke);
  f->OnPoke(f);
  EXPECT_EQ(f->Poked, "base");
  TObject::Free(f);
}

TEST_F(FormLoaderTest, DescendantAppliesOnTopAndItsHandlerReplacesTheAncestors)
{
  TDerivedForm* f = Create<TDerivedForm>(nullptr);
  // The ancestor's description has to come first: the derived one changes objects that the first
  // one creates.
  LoadFormDescription(f, kBase, "base.dfm");
  LoadFormDescription(f, kDerived, "derived.dfm");
  EXPECT_EQ(f->Size, 4);
  EXPECT_EQ(f->boxA->Size, 7);
  EXPECT_EQ(f->boxA->Shade, shDark);  // kept from the ancestor
  ASSERT_NE(f->boxC, nullptr);
  // boxC sits in a field of the form, yet its parent is boxA, the object it is nested in.
  EXPECT_EQ(f->boxA->Inside, std::vector<TBox*>{f->boxC});
  // The binding comes from the base text alone. It reaches the derived Poke because the name is
  // looked up from the form's actual class upwards.
  f->OnPoke(f);
  EXPECT_EQ(f->Poked, "derived");
  TObject::Free(f);
}

struct BadCase {
  const char* text;
  const char* message;  // expected "file:line: ..." text
};

class FormLoaderErrorTest : public FormLoaderTest, public ::testing::WithParamInterface<BadCase> {};

// Compares the whole message, so file, line and wording are all fixed. The form is freed after a
// failed load too, along with whatever was created before the error.
TEST_P(FormLoaderErrorTest, NamesFileLineAndName)
{
  TBaseForm* f = Create<TBaseForm>(nullptr);
  try {
    LoadFormDescription(f, GetParam().text, "bad.dfm");
    ADD_FAILURE() << "loaded";
  } catch (const EFilerError& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
  }
  TObject::Free(f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormLoaderErrorTest,
    ::testing::Values(
        BadCase{"object F: TBaseForm\n  Colour = 1\nend\n", "bad.dfm:2: unknown property 'Colour' of TBaseForm"},
        BadCase{"object F: TBaseForm\n  object boxA: TNoSuch\n  end\nend\n", "bad.dfm:2: unknown class 'TNoSuch'"},
        BadCase{"object F: TBaseForm\n  object boxZ: TBox\n  end\nend\n",
                "bad.dfm:2: no published field 'boxZ' in TBaseForm"},
        BadCase{"object F: TBaseForm\n  object boxA: TBox\n    Shade = shPurple\n  end\nend\n",
                "bad.dfm:3: unknown value 'shPurple'"},
        BadCase{"object F: TBaseForm\n  OnPoke = Prod\nend\n", "bad.dfm:2: unknown method 'Prod' of TBaseForm"},
        BadCase{"object F: TBaseForm\n  Buddy = nobody\nend\n", "bad.dfm:2: unknown component 'nobody'"},
        BadCase{"object F: TBaseForm\n  Size = 'x'\nend\n", "bad.dfm:2: expected an integer, found a string"},
        BadCase{"object F: TBaseForm\n  Text = 'open\nend\n", "bad.dfm:2: unterminated string"},
        BadCase{"object F: TBaseForm\n  Size = 1\n", "bad.dfm:3: missing 'end' of object 'F'"},
        BadCase{"object F: TDerivedForm\nend\n",
                "bad.dfm:1: the description is of class TDerivedForm, not of TBaseForm"},
        BadCase{"object F: TBaseForm\n  object boxA: TBox\n  end\n  object boxA: TBox\n  end\nend\n",
                "bad.dfm:4: a component named 'boxA' already exists"},
        BadCase{"object F: TBaseForm\nend\nobject G: TBaseForm\nend\n", "bad.dfm:3: text after the final 'end'"}));

TEST_F(FormLoaderTest, AFailedLoadLeavesNothingBehindWhenTheFormIsFreed)
{
  // The owner frees what was created before the error; ASan checks the rest.
  TBaseForm* f = Create<TBaseForm>(nullptr);
  // boxA has already been created when its unknown property stops the load.
  EXPECT_THROW(LoadFormDescription(f, "object F: TBaseForm\n  object boxA: TBox\n    Nope = 1\n  end\nend\n", "x.dfm"),
               EFilerError);
  // The half-loaded box remains owned by the form, so freeing the form is enough to release it.
  EXPECT_EQ(f->ComponentCount(), 1);
  TObject::Free(f);
}

TEST(FormReaderTest, ReadsEveryKindOfValue)
{
  // Tests the reader without the loader, so the class TX need not exist. The string S goes on over
  // a line break after '+', and the collection C covers several lines.
  TDfmObject o = ReadFormDescription(
      "object A: TX\n  I = $1F\n  F = 1.5\n  S = 'x' + \n  'y'#33\n  L = (1 'a')\n  B = {0A0b}\n"
      "  C = <\n    item\n      X = 1\n    end>\n  Dot.Name = Id\nend\n",
      "r.dfm");
  // Has to stop the test on a mismatch, since the checks below index the list directly.
  ASSERT_EQ(o.props.size(), 7u);
  // $1F is hexadecimal: 16 + 15 = 31.
  EXPECT_EQ(o.props[0].value.integer, 31);
  EXPECT_DOUBLE_EQ(o.props[1].value.real, 1.5);
  // 'x' and 'y' are joined with character 33, the exclamation mark.
  EXPECT_EQ(o.props[2].value.text, "xy!");
  EXPECT_EQ(o.props[3].value.list.size(), 2u);
  // Hex digits give raw bytes in either letter case. The length is given so that exactly two bytes
  // are compared.
  EXPECT_EQ(o.props[4].value.text, std::string("\x0a\x0b", 2));
  EXPECT_EQ(o.props[5].value.items.size(), 1u);
  EXPECT_EQ(o.props[6].name, "Dot.Name");
  EXPECT_EQ(o.props[6].line, 12);
}

TEST(FormReaderTest, DeepNestingIsRefusedNotACrash)
{
  std::string text = "object A: TX\n";
  // Each line opens an object inside the one before, so with A the text goes 201 levels deep. The
  // reader has to answer with its ordinary error and not run out of stack.
  for (int i = 0; i < 200; ++i) text += "object B: TX\n";
  EXPECT_THROW(ReadFormDescription(text, "deep.dfm"), EFilerError);
}

}  // namespace
