// Script-declared classes, interfaces, overloads, nested routines: table cases.
#include "ScriptHarness.h"

using namespace fxn::script::test;

namespace {

// A small hierarchy shared by the class cases.
#define SHAPES                                                                                 \
    "type TShape = class\n"                                                                    \
    " private FName: String;\n"                                                                \
    " protected function GetName: String; virtual;\n"                                          \
    " public constructor Create(const aName: String);\n"                                       \
    "  destructor Destroy; override;\n"                                                        \
    "  function Area: Float; virtual; abstract;\n"                                             \
    "  function Describe: String;\n"                                                           \
    "  property Name: String read GetName write FName;\n"                                      \
    "  class var Count: Integer;\n"                                                            \
    " end;\n"                                                                                  \
    " TSquare = class(TShape)\n"                                                               \
    " private FSide: Float;\n"                                                                 \
    " public constructor Create(s: Float);\n"                                                  \
    "  function Area: Float; override;\n"                                                      \
    "  function GetName: String; override;\n"                                                  \
    "  property Side: Float read FSide;\n"                                                     \
    " end;\n"                                                                                  \
    "constructor TShape.Create(const aName: String); begin FName := aName; Inc(Count); end;\n" \
    "destructor TShape.Destroy; begin Print('~' + FName); inherited; end;\n"                   \
    "function TShape.GetName: String; begin Result := FName; end;\n"                           \
    "function TShape.Describe: String; begin Result := Name + '=' + FloatToStr(Area); end;\n"  \
    "constructor TSquare.Create(s: Float); begin inherited Create('sq'); FSide := s; end;\n"   \
    "function TSquare.Area: Float; begin Result := FSide * FSide; end;\n"                      \
    "function TSquare.GetName: String; begin Result := '[' + inherited GetName + ']'; end;\n"

// Feeds tables of small scripts to the Language test suite, where a row gives a name, a script and
// the expected text; expected text beginning with ! is an error message, other text is what the
// script prints. Most rows are fixed literals. Two are placeholders that withGenerated replaces
// with scripts too long to write out, and dispatchCases joins shared declarations to short bodies.
// A Case holds plain character pointers, so both functions keep the strings they build in static
// vectors that outlive the tests. The instantiations at the end hand over the finished rows, each
// under its own prefix.
const Case kClasses[] = {
    {"virtual_and_inherited", SHAPES "var s := TSquare.Create(3); Print(s.Describe);", "[sq]=9"},
    {"property_field_write", SHAPES "var s := TSquare.Create(2); s.Name := 'x'; Print(s.Name);",
     "[x]"},
    {"class_var", SHAPES "TSquare.Create(1); TSquare.Create(2); Print(TShape.Count);", "2"},
    {"is_as_classname",
     SHAPES "var o: TObject := TSquare.Create(1); Print(o is TShape); Print((o as TShape).Name); "
            "Print(o.ClassName);",
     "True[sq]TSquare"},
    {"destructor_once",
     SHAPES "var s := TSquare.Create(1); s.Free; try s.Free; except on E: Exception do "
            "Print(E.Message); end;",
     "~sqObject already destroyed"},
    {"abstract_call",
     SHAPES "var s := TShape.Create('a'); try Print(s.Area); except on E: Exception do "
            "Print(E.Message); end;",
     "Abstract method"},
    {"read_only_property", SHAPES "var s := TSquare.Create(1); s.Side := 2;",
     "!Cannot assign to a read-only property"},
    {"private_field", SHAPES "var s := TSquare.Create(1); Print(s.FSide);",
     "!Member \"FSide\" is not visible"},
    {"override_without_virtual",
     "type TA = class procedure M; end; TB = class(TA) procedure M; override; end;",
     "!no virtual method to override"},
    {"missing_inherited",
     "type TA = class procedure M; end; procedure TA.M; begin inherited Foo; end;",
     "!No inherited method \"Foo\""},
    {"undeclared_method", "type TA = class end; procedure TA.M; begin end;",
     "!Method \"M\" is not declared in class \"TA\""},
    {"method_without_body", "type TA = class procedure M; end; var a := TA.Create;",
     "!has no implementation"},
    {"custom_exception",
     "type EMy = class(Exception) end; try raise EMy.Create('bad'); except on E: EMy do "
     "Print(E.ClassName + ':' + E.Message); end;",
     "EMy:bad"},
    {"custom_exception_unhandled", "type EMy = class(Exception) end; raise EMy.Create('bad');",
     "!EMy: bad"},
    {"failed_constructor_destroys",
     "type TA = class constructor Create; destructor Destroy; override; end;\n"
     "constructor TA.Create; begin raise Exception.Create('half'); end;\n"
     "destructor TA.Destroy; begin Print('freed '); inherited; end;\n"
     "try TA.Create; except on E: Exception do Print(E.Message); end;",
     "freed half"},
    {"raising_destructor_destroys",
     "type TA = class destructor Destroy; override; end;\n"
     "destructor TA.Destroy; begin raise Exception.Create('boom'); end;\n"
     "var a := TA.Create; try a.Free; except on E: Exception do Print(E.Message); end;\n"
     "try a.Free; except on E: Exception do Print('|' + E.Message); end;",
     "boom|Object already destroyed"},
    {"self_reference_and_cycle",
     "type TNode = class Next: TNode; Value: Integer; end;\n"
     "var a := TNode.Create; var b := TNode.Create; a.Next := b; b.Next := a; b.Value := 7;\n"
     "Print(a.Next.Next.Next.Value);",
     "7"},
    {"forward_class",
     "type TB = class; TA = class B: TB; end; TB = class N: Integer; end;\n"
     "var a := TA.Create; a.B := TB.Create; a.B.N := 3; Print(a.B.N);",
     "3"},
    {"indexed_default_property",
     "type TList = class private FItems: array of String;\n"
     " function Get(i: Integer): String; procedure Put(i: Integer; const v: String);\n"
     " public property Items[i: Integer]: String read Get write Put; default; end;\n"
     "function TList.Get(i: Integer): String; begin Result := FItems[i]; end;\n"
     "procedure TList.Put(i: Integer; const v: String); begin\n"
     " while FItems.Length <= i do FItems.Add(''); FItems[i] := v; end;\n"
     "var l := TList.Create; l[1] := 'b'; l.Items[0] := 'a'; Print(l[0] + l.Items[1]);",
     "ab"},
    {"class_method",
     "type TA = class class function Twice(i: Integer): Integer; end;\n"
     "class function TA.Twice(i: Integer): Integer; begin Result := 2 * i; end;\n"
     "Print(TA.Twice(4));",
     "8"},
    {"interface_dispatch",
     "type IShape = interface function Area: Integer; end;\n"
     " TBox = class(TObject, IShape) W: Integer; function Area: Integer; end;\n"
     "function TBox.Area: Integer; begin Result := W * W; end;\n"
     "var b := TBox.Create; b.W := 5; var s: IShape := b; Print(s.Area); Print(b is IShape);",
     "25True"},
    {"interface_not_implemented",
     "type I = interface procedure M; end; TX = class(TObject, I) end;",
     "!Method \"M\" of interface \"I\" is not implemented"},
    {"method_reference",
     "type TF = function(i: Integer): Integer;\n"
     " TA = class K: Integer; function Mul(i: Integer): Integer; end;\n"
     "function TA.Mul(i: Integer): Integer; begin Result := K * i; end;\n"
     "var a := TA.Create; a.K := 3; var f: TF := a.Mul; Print(f(5));",
     "15"},
    {"recursion_limit_methods",
     "type TA = class function F(n: Integer): Integer; end;\n"
     "function TA.F(n: Integer): Integer; begin Result := F(n + 1); end;\n"
     "TA.Create.F(0);",
     "!Stack overflow"},
    {"class_reference_virtual_constructor",
     "type TA = class constructor Create; virtual; function Name: String; virtual; end;\n"
     " TB = class(TA) constructor Create; override; function Name: String; override; end;\n"
     " TAClass = class of TA;\n"
     "constructor TA.Create; begin Print('A'); end;\n"
     "function TA.Name: String; begin Result := 'a'; end;\n"
     "constructor TB.Create; begin inherited Create; Print('B'); end;\n"
     "function TB.Name: String; begin Result := 'b'; end;\n"
     "function Make(c: TAClass): TA; begin Result := c.Create; end;\n"
     "var kinds: array of TAClass := [TA, TB]; for var k in kinds do Print(Make(k).Name + ' ');"
     "var c := TB; Print(c.ClassName);",
     "Aa ABb TB"},
    {"class_reference_queries",
     "type TA = class end; TB = class(TA) end; TAClass = class of TA;\n"
     "var o: TA := TB.Create; var c: TAClass := o.ClassType; Print(c.ClassName); "
     "Print(c = TB); Print(c <> TA); Print(o.InheritsFrom(TA)); Print(TA.InheritsFrom(TB)); "
     "Print(c.InheritsFrom(o.ClassType)); c := nil; Print(Assigned(c)); Print(c = nil);",
     "TBTrueTrueTrueFalseTrueFalseTrue"},
    {"class_reference_nil_raises",
     "type TA = class end; TAClass = class of TA; var c: TAClass; var o := c.Create;",
     "!Class reference is nil"},
    {"class_reference_must_descend",
     "type TA = class end; TX = class end; TAClass = class of TA; var c: TAClass := TX;",
     "!Incompatible types"},
    {"class_reference_is_no_variant", "type TA = class end; var v: Variant := TA;",
     "!Type name used as a value"},
    {"helpers_extend_values_records_and_classes",
     "type TSH = helper for String const Bang = '!'; function Shout: String; "
     "procedure Grow(n: Integer); end;\n"
     " TIH = record helper for Integer function Half: Integer; end;\n"
     " TA = class FN: Integer; end; TB = class(TA) end;\n"
     " TAH = class helper for TA function Next: Integer; end;\n"
     "function TSH.Shout: String; begin Result := UpperCase(Self) + Bang; end;\n"
     "procedure TSH.Grow(n: Integer); begin Self := Self + StringOfChar('+', n); end;\n"
     "function TIH.Half: Integer; begin Result := Self div 2; end;\n"
     "function TAH.Next: Integer; begin Self.FN := Self.FN + 1; Result := Self.FN; end;\n"
     "var s := 'ab'; Print(s.Shout + 'x'.Shout); s.Grow(2); Print(s); Print((7).Half); "
     "var b := TB.Create; b.Next; Print(b.Next); Print(s.Bang); Print(s.ToUpper);",
     "AB!X!ab++32!AB++"},
    {"helper_own_members_first",
     "type TR = record X: Integer; function Get: Integer; end;\n"
     " TRH = record helper for TR function Get: Integer; function More: Integer; end;\n"
     "function TR.Get: Integer; begin Result := X; end;\n"
     "function TRH.Get: Integer; begin Result := -1; end;\n"
     "function TRH.More: Integer; begin Result := Get + 1; end;\n"
     "var r: TR; r.X := 4; Print(r.Get); Print(r.More);",
     "45"},
    {"helper_for_variant_refused", "type TVH = helper for Variant end;",
     "!A helper cannot extend \"Variant\""},
    {"helper_holds_no_fields", "type TSH = helper for String X: Integer; end;",
     "!A helper holds methods and constants only"},
    {"objects_in_variants",
     "type TA = class Name: String; end; TB = class(TA) end; TC = class end;\n"
     "var v: Variant := TB.Create; var a: TA := v; a.Name := 'n'; Print(TA(v).Name); "
     "Print(v = a); Print(v <> nil); var e: Variant; Print(e = nil); var n: TA := e; "
     "Print(Assigned(n)); var list: array of Variant := [1, TC.Create]; "
     "try a := list[1]; except on E: Exception do Print(' ' + E.Message); end; "
     "try a := list[0]; except on E: Exception do Print(' ' + E.Message); end; "
     "try Print(v); except on E: Exception do Print(' ' + E.Message); end;",
     "nTrueTrueTrueFalse Cannot cast instance of type \"TC\" to class \"TA\" Cannot convert "
     "Variant of type \"Integer\" to type \"TA\" Cannot convert Variant of type \"Object\" to "
     "type \"String\""},
    {"deep_hierarchy_bounded", "type T0 = class end; T1 = class(T0) end;",
     "\x01"},  // replaced below
};

// Overloads, nested routines, out parameters, enumerations with values.
const Case kRoutines[] = {
    // Calls that bind the callee's frame in place: the object is evaluated once whatever method
    // it dispatches to (a class method, an override), var arguments write through.
    {"method_object_evaluated_once",
     "type TA = class class function K: Integer; function V: Integer; virtual; end;\n"
     "TB = class(TA) function V: Integer; override; end;\n"
     "class function TA.K: Integer; begin Result := 7; end;\n"
     "function TA.V: Integer; begin Result := 1; end;\n"
     "function TB.V: Integer; begin Result := 2; end;\n"
     "var made := 0;\n"
     "function Make(b: Boolean): TA; begin Inc(made); if b then Result := TB.Create "
     "else Result := TA.Create; end;\n"
     "procedure Swap2(var x, y: Integer); begin var t := x; x := y; y := t; end;\n"
     "var p := 1; var q := 2; Swap2(p, q);\n"
     "Print(Make(True).K + Make(False).V * 10 + Make(True).V * 100); Print(' '); Print(made); "
     "Print(' '); Print(p * 10 + q);",
     "217 3 21"},
    {"lazy_parameters_evaluated_at_each_read",
     "var calls := 0; function Next: Integer; begin Inc(calls); Result := calls; end;\n"
     "function SumTimes(lazy v: Integer; n: Integer): Integer; begin Result := 0; "
     "for var i := 1 to n do Result := Result + v; end;\n"
     "procedure Log(cond: Boolean; lazy msg: String); begin if cond then Print(msg); end;\n"
     "function Outer(k: Integer): Integer; begin Result := SumTimes(k * 10, 2); end;\n"
     "function Pass(lazy v: Integer): Integer; begin Result := SumTimes(v, 2); end;\n"
     "Print(SumTimes(Next, 3)); Print(calls); Log(False, IntToStr(Next)); Print(calls); "
     "Log(True, 'x'); Print(Outer(4)); calls := 0; Print(Pass(Next));",
     "633x803"},
    {"lazy_parameter_read_only", "procedure P(lazy v: Integer); begin v := 1; end;",
     "!Cannot assign to a read-only value"},
    {"lazy_parameter_not_in_nested_routine",
     "function F(lazy v: Integer): Integer; function G: Integer; begin Result := v; end; "
     "begin Result := G; end;",
     "!A lazy parameter cannot be used in a nested routine"},
    {"lazy_parameter_kind_is_part_of_the_signature",
     "type TF = function(v: Integer): Integer; function F(lazy v: Integer): Integer; "
     "begin Result := v; end; var f: TF := F;",
     "!Incompatible types"},
    {"overload_exact_first",
     "function F(i: Integer): String; overload; begin Result := 'int'; end;\n"
     "function F(f: Float): String; overload; begin Result := 'float'; end;\n"
     "function F(s: String): String; overload; begin Result := 'str'; end;\n"
     "Print(F(1) + F(1.5) + F('a'));",
     "intfloatstr"},
    {"overload_first_declared_wins",
     "function F(f: Float): String; overload; begin Result := 'a'; end;\n"
     "function F(v: Variant): String; overload; begin Result := 'b'; end;\n"
     "Print(F(1));",
     "a"},
    {"overload_no_match",
     "procedure P(i: Integer); overload; begin end; procedure P(s: String); overload; begin end;"
     " P(True);",
     "!There is no overloaded version of \"P\""},
    {"overload_missing_directive",
     "procedure P(i: Integer); begin end; procedure P(s: String); begin end;",
     "!Name \"P\" already exists"},
    {"nested_routine_locals",
     "function Sum(n: Integer): Integer;\n"
     " var acc: Integer;\n"
     " procedure Add(k: Integer); begin acc := acc + k; if k > 1 then Add(k - 1); end;\n"
     "begin Add(n); Result := acc; end;\n"
     "Print(Sum(4));",
     "10"},
    {"nested_two_levels",
     "procedure A; var s: String;\n"
     " procedure B; procedure C; begin s := s + 'c'; end; begin s := s + 'b'; C; end;\n"
     "begin s := 'a'; B; Print(s); end; A;",
     "abc"},
    {"out_parameter",
     "procedure P(out x: Integer; out s: String); begin x := x + 1; s := s + '!'; end;\n"
     "var i := 5; var t := 'x'; P(i, t); Print(i); Print(t);",
     "1!"},
    {"enum_values_qualified",
     "type TMode = (mdNone, mdRead = 4, mdWrite); Print(Ord(TMode.mdRead)); "
     "Print(Ord(mdWrite)); Print(TMode.mdNone = mdNone);",
     "45True"},
    {"bare_name_as_argument",
     "type TF = function(const s: String): String;\n"
     "function Twice(const s: String): String; begin Result := s + s; end;\n"
     "var fns: array of TF; fns.Add(Twice); Print(fns[0]('ab'));",
     "abab"},
    {"too_many_locals", "procedure P; var a: array of Integer; begin end;",
     "\x01"},  // replaced below
};

// Copies a table in its order and swaps a placeholder row for a built one, keeping only its name;
// the script and the expected text written in the table for such a row are never used. The range
// is half-open, so the end pointer is not read and an empty range gives an empty vector. Each of
// the two tables passed in has one placeholder, and a row in always gives a row out, so the number
// of tests equals the number of rows.
std::vector<Case> withGenerated(const Case* begin, const Case* end) {
    // Owns the generated scripts for as long as the program runs, since the rows returned hold
    // only pointers into them. Both calls share it, so the second call makes it grow while rows
    // from the first are already in use. That growth moves the strings, and scripts of this length
    // keep their text in a heap buffer that moves along with its address unchanged. A very short
    // script could lie inside the string object itself and would need the space reserved
    // beforehand, as dispatchCases does.
    static std::vector<std::string> keep;
    std::vector<Case> out;
    for (const Case* c = begin; c != end; ++c) {
        // Only the first character is looked at. The marker is a control character, so it cannot
        // be confused with the ! of an error or with ordinary printed text, and an empty expected
        // text has its terminator here and counts as a normal row.
        if (c->expected[0] != '\x01') {
            out.push_back(*c);
            continue;
        }
        std::string src;
        // The name alone picks the generator, and any other marked row falls into the branch for
        // local variables. A further placeholder therefore needs its own test here, or it would
        // run the variables script under its own name. Renaming this row in the table without
        // changing the text here would have the same effect.
        if (std::string(c->name) == "deep_hierarchy_bounded") {
            src = "type T0 = class end;";
            // Every step derives a class from the one before: k = 1 adds T1 = class(T0), and the
            // last step, k = 299, adds T299 = class(T298). With T0 that makes a chain of 300
            // classes. The word type stands only once, before T0, because all of them are declared
            // in the same section.
            for (int k = 1; k < 300; ++k)
                src += " T" + std::to_string(k) + " = class(T" + std::to_string(k - 1) + ") end;";
            // The pointer for the row has to be taken from the stored copy, after the push. The
            // local src ends with this pass of the loop, and a pointer into it would be left
            // dangling.
            keep.push_back(src);
            // The row asks for an ordinary error message on a chain that is too long. It does not
            // pin the limit itself, only that 300 classes are beyond it; if the limit were raised
            // past that, the loop bound would have to grow too.
            out.push_back({c->name, keep.back().c_str(), "!Class hierarchy too deep"});
        } else {
            src = "procedure P; var v0";
            // The list begins with v0 and goes on to v16999, which makes 17000 variables in one
            // declaration of one procedure. As with the class chain, the row says only that this
            // many is too many, not where the limit lies.
            for (int k = 1; k < 17000; ++k) src += ", v" + std::to_string(k);
            // The body assigns to the last variable declared, so this name and the loop bound
            // belong together: a bound of N declares names up to N - 1. With a smaller bound
            // v16999 would be undeclared, and the script could fail for that reason and not for
            // the number of variables.
            src += ": Integer; begin v16999 := 1; end; P;";
            keep.push_back(src);
            out.push_back({c->name, keep.back().c_str(), "!Too many local variables"});
        }
    }
    return out;
}

// Calls dispatch on the run-time class: through interfaces (variables, parameters, elements,
// "as" results, inherited interfaces, properties, method references) and through classes (class
// references, ClassType, Self in a class method).
const char kShapes[] =
    "type IShape = interface function Name: String; end;\n"
    "type IShape2 = interface(IShape) function Sides: Integer; end;\n"
    "type TSquare = class(TObject, IShape2) function Name: String; virtual; "
    "function Sides: Integer; end;\n"
    "type TBig = class(TSquare) function Name: String; override; function Sides: Integer; end;\n"
    "function TSquare.Name: String; begin Result := 'square'; end;\n"
    "function TSquare.Sides: Integer; begin Result := 4; end;\n"
    "function TBig.Name: String; begin Result := 'big'; end;\n"
    "function TBig.Sides: Integer; begin Result := 40; end;\n";
// Three kinds of class method side by side. Kind is virtual, and TB's version puts B before the
// inherited A, giving BA. Both exists only in TA but reads Kind through Self and by its bare name,
// so it follows the class it was called on: TB.Both gives BA, BA and TB, hence BABATB, while
// TA.Both gives AATA. Plain is redeclared without virtual, so the declared type decides: through a
// TAClass variable holding TB it gives a, and TB.Plain gives b, which is the ab of
// class_static_stays.
const char kKinds[] =
    "type TA = class class function Kind: String; virtual; class function Both: String; "
    "class function Plain: String; end;\n"
    "type TB = class(TA) class function Kind: String; override; class function Plain: String; "
    "end;\n"
    "type TAClass = class of TA;\n"
    "class function TA.Kind: String; begin Result := 'A'; end;\n"
    "class function TA.Both: String; begin Result := Self.Kind + Kind + Self.ClassName; end;\n"
    "class function TA.Plain: String; begin Result := 'a'; end;\n"
    "class function TB.Kind: String; begin Result := 'B' + inherited Kind; end;\n"
    "class function TB.Plain: String; begin Result := 'b'; end;\n";

// Builds the dispatch rows by putting a block of declarations in front of each short body, so that
// many rows can share kShapes or kKinds and still be complete scripts of their own. Nothing
// carries over from one row to the next, as each gets its own full copy of the declarations. Rows
// that need other types bring them in their own prefix.
std::vector<Case> dispatchCases() {
    static std::vector<std::string> sources;
    // Differs from Case in having the script in two parts. They are joined at run time because
    // kShapes and kKinds are arrays, and the compiler joins only neighbouring string literals, the
    // way the SHAPES macro is used in kClasses.
    struct Row {
        const char* name;
        const char* prefix;
        const char* body;
        const char* expected;
    };
    // The interface rows separate overriding from redeclaring. In iface_inherited_interface, Name
    // is virtual and overridden, so a TBig answers big, but Sides is only redeclared, so the
    // interface still reaches TSquare's version: big4, not big40. In iface_static_relisted, TY
    // redeclares Sides without naming IC again and the call stays with TX, giving 1, while TZ
    // lists IC once more and binds its own Sides, giving 3; together that is 13. Adding virtual to
    // any of these Sides methods would change what the rows test.
    static const Row rows[] = {
        {"iface_variable", kShapes, "var s: IShape := TBig.Create; Print(s.Name);", "big"},
        {"iface_parameter", kShapes,
         "procedure P(s: IShape); begin Print(s.Name); end; P(TBig.Create); P(TSquare.Create);",
         "bigsquare"},
        {"iface_element", kShapes,
         "var a: array of IShape := [TSquare.Create as IShape, TBig.Create as IShape]; "
         "Print(a[0].Name + a[1].Name);",
         "squarebig"},
        {"iface_as_result", kShapes, "var o: TObject := TBig.Create; Print((o as IShape).Name);",
         "big"},
        {"iface_inherited_interface", kShapes,
         "var s: IShape2 := TBig.Create; Print(s.Name + IntToStr(s.Sides));", "big4"},
        {"iface_static_relisted",
         "type IC = interface function Sides: Integer; end;\n"
         "type TX = class(TObject, IC) function Sides: Integer; end;\n"
         "type TY = class(TX) function Sides: Integer; end;\n"
         "type TZ = class(TX, IC) function Sides: Integer; end;\n"
         "function TX.Sides: Integer; begin Result := 1; end;\n"
         "function TY.Sides: Integer; begin Result := 2; end;\n"
         "function TZ.Sides: Integer; begin Result := 3; end;\n",
         "var a: IC := TY.Create; var b: IC := TZ.Create; Print(IntToStr(a.Sides) + "
         "IntToStr(b.Sides));",
         "13"},
        {"iface_property_getter",
         "type IN1 = interface function GetName: String; property Name: String read GetName; "
         "end;\n"
         "type TA = class(TObject, IN1) function GetName: String; virtual; end;\n"
         "type TB = class(TA) function GetName: String; override; end;\n"
         "function TA.GetName: String; begin Result := 'a'; end;\n"
         "function TB.GetName: String; begin Result := 'b'; end;\n",
         "var s: IN1 := TA.Create; var t: IN1 := TB.Create; Print(s.Name + t.Name);", "ab"},
        {"iface_method_reference", kShapes,
         "type TF = function: String; var s: IShape := TBig.Create; var f: TF; f := s.Name; "
         "Print(f());",
         "big"},
        {"class_ref_variable", kKinds, "var c: TAClass := TB; Print(c.Kind);", "BA"},
        {"class_type_of_object", kKinds, "var o: TA := TB.Create; Print(o.ClassType.Kind);", "BA"},
        {"class_self_in_ancestor", kKinds,
         "var c: TAClass := TB; Print(TB.Both + ' ' + c.Both + ' ' + TA.Both);",
         "BABATB BABATB AATA"},
        {"class_method_on_object", kKinds, "var o: TA := TB.Create; Print(o.Both);", "BABATB"},
        {"class_static_stays", kKinds, "var c: TAClass := TB; Print(c.Plain + TB.Plain);", "ab"},
        {"class_self_read_only", "",
         "type TC = class class procedure P; end; class procedure TC.P; begin Self := TC; end;",
         "!Cannot assign"},
    };
    std::vector<Case> out;
    // Space for every row is reserved before the first push, so the vector does not reallocate
    // during the loop and the pointers already stored in out stay valid whatever the length of a
    // string. The count comes from the table, so added rows are covered without a change here.
    sources.reserve(std::size(rows));
    for (const Row& r : rows) {
        // Nothing is put between the two parts, so a prefix has to end its last declaration
        // itself; those in the table end with a semicolon and a line break. An empty prefix leaves
        // the body as the whole script, as in class_self_read_only.
        sources.push_back(std::string(r.prefix) + r.body);
        // Name and expected text point to literals and need no owner; only the joined script
        // depends on the static vector, which is why it is taken from back() and not from the
        // temporary.
        out.push_back(Case{r.name, sources.back().c_str(), r.expected});
    }
    return out;
}

// Row names become test names, so within one instantiation they must be unique and use only
// letters, digits and underscores, or GoogleTest stops. Several rows rest on details of SHAPES. In
// property_field_write the write goes straight to FName but the read goes through the overridden
// GetName, so x comes back as [x]. In destructor_once the destructor prints the field itself,
// hence ~sq without brackets. In class_var both TSquare objects pass through the inherited
// constructor, which raises Count to 2.
INSTANTIATE_TEST_SUITE_P(Classes, Language,
                         ::testing::ValuesIn(withGenerated(std::begin(kClasses),
                                                           std::end(kClasses))),
                         [](const auto& i) { return std::string(i.param.name); });
// Two rows are easier to change with their sums at hand. In method_object_evaluated_once the calls
// give 7 + 1 * 10 + 2 * 100 = 217, Make has run 3 times, and the swap leaves p = 2 and q = 1,
// printed as 21. In the row on lazy parameters, three reads of Next add 1 + 2 + 3 = 6 with 3 calls
// made, Log(False, ...) does not read its argument and leaves the count at 3, then come x, 40 + 40
// = 80, and 1 + 2 = 3 after the reset: 633x803.
INSTANTIATE_TEST_SUITE_P(Routines, Language,
                         ::testing::ValuesIn(withGenerated(std::begin(kRoutines),
                                                           std::end(kRoutines))),
                         [](const auto& i) { return std::string(i.param.name); });
// The separate prefix keeps these names apart from those of the other two tables, so a row here
// may reuse a name found there. The generator copies the vector, but the copies still point to the
// scripts held inside dispatchCases.
INSTANTIATE_TEST_SUITE_P(Dispatch, Language, ::testing::ValuesIn(dispatchCases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
