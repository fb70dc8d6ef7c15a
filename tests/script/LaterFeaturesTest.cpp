// Expressions, statements, directives and routines beyond the first version: table cases.
#include <ctime>

#include "ScriptHarness.h"

using namespace fxn::script::test;

namespace {

// for_step_near_max counts ...800 and ...805; the next value, ...810, lies past the largest
// Integer, so the loop must notice the end before adding or it would wrap to a negative number and
// go on. Traces list the innermost frame first, separated by \r\n and with none at the end; for 1
// div z the column is that of the operator. In inc_dec_enumeration the value 2 falls in the gap
// between 1 and 3, so Inc fails and k keeps 1. Moving text within stack_trace shifts the lines and
// columns it expects.
const Case kSyntax[] = {
    {"conditional_expression",
     "var n := 3; Print(if n > 2 then 'big' else 'small'); Print(if n > 5 then 1 else 2.5);",
     "big2.5"},
    {"sar_shr", "Print(-16 sar 2); Print(' '); Print(16 sar 2);", "-4 4"},
    {"implies", "Print(False implies False); Print(True implies False);", "TrueFalse"},
    {"binary_literal", "Print(0b1011 + 0B1);", "12"},
    {"ampersand_identifier", "var &begin := 4; Print(&begin * 2);", "8"},
    {"try_except_finally",
     "try raise Exception.Create('x'); except on E: Exception do Print('e' + E.Message); "
     "finally Print('f'); end;",
     "exf"},
    {"try_except_finally_reraise",
     "try try raise Exception.Create('x'); except raise; finally Print('f'); end; except "
     "Print('outer'); end;",
     "fouter"},
    {"for_step", "for var i := 1 to 10 step 3 do Print(i);", "14710"},
    {"for_step_downto", "for var i := 10 downto 1 step 4 do Print(i);", "1062"},
    {"for_step_near_max",
     "var n := 0; for var i := 9223372036854775800 to 9223372036854775807 step 5 do Inc(n); "
     "Print(n);",
     "2"},
    {"case_float_selector",
     "for var f in [0.5, 1.0, 2.5, 3.0, 7.0] do case f of 1.0: Print('a'); 2..3: Print('b'); "
     "else Print('-'); end;",
     "-abb-"},
    {"inc_dec_enumeration",
     "type TM = (a, b, c); var m := a; Inc(m); Inc(m); Print(Ord(m)); Dec(m, 2); Print(Ord(m));\n"
     "type TX = (x1 = 1, x3 = 3); var k := x1; try Inc(k); except on E: Exception do "
     "Print(' ' + E.Message); end; Print(Ord(k));",
     "20 Value out of range1"},
    {"stack_trace",
     "procedure Boom; begin\n raise Exception.Create('x'); end;\n"
     "type T = class procedure Go; end; procedure T.Go; begin\n Boom; end;\n"
     "try T.Create.Go; except on E: Exception do Print(E.StackTrace); end;\n"
     "try var z := 0; Print(1 div z); except on E: Exception do Print('|' + E.StackTrace); end;",
     "Boom [line: 2, column: 2]\r\nT.Go [line: 4, column: 2]\r\nmain [line: 5, column: 14]"
     "|main [line: 6, column: 25]"},
    {"stack_trace_read_only", "var e := Exception.Create('x'); e.StackTrace := '';", "!read-only"},
    {"for_step_not_positive", "var s := 0; for var i := 1 to 3 step s do Print(i);",
     "!Step must be positive"},
    {"ifdef_define",
     "{$DEFINE DEBUG}{$IFDEF DEBUG}Print('d');{$ELSE}Print('r');{$ENDIF}"
     "{$UNDEF DEBUG}{$IFNDEF DEBUG}Print('n');{$ENDIF}",
     "dn"},
    {"ifdef_skips_invalid_text", "{$IFDEF NOPE} this is ^ not code '{$ENDIF}' {$ENDIF}Print('ok');",
     "ok"},
    {"ifdef_nested", "{$IFDEF A}{$IFDEF B}Print(1);{$ENDIF}{$ELSE}Print(2);{$ENDIF}", "2"},
    {"ifdef_unclosed", "{$IFDEF A} Print(1);", "!Missing \"{$ENDIF}\""},
    {"endif_without_if", "{$ENDIF}", "!without"},
};
// Skipped text is not compiled, but it is still scanned. In ifdef_skips_invalid_text the quoted
// {$ENDIF} does not close the block, the one after the quotes does. In ifdef_nested the inner pair
// has to be matched while A is being skipped, so that the $ELSE belongs to A and 2 is printed.
INSTANTIATE_TEST_SUITE_P(Syntax, Language, ::testing::ValuesIn(kSyntax),
                         [](const auto& i) { return std::string(i.param.name); });

// These rows are registered as Library at the end of this namespace. dupe_string_huge_count uses
// 2^62 + 1 copies of four characters: the product is 2^64 + 4, which wraps to 4 in 64 bits, so the
// length has to be checked without trusting that multiplication. math_later reads as 6, 12, -1, 5.
// In iso_dates 30 December 2024 is day 365 of a leap year, yet a Monday that already belongs to
// week 1 of the next year. StrBetween without its closing mark returns the rest of the text, hence
// "in" twice.
const Case kLibrary[] = {
    {"str_to_int_lowest",
     "Print(StrToInt('-9223372036854775808') = Low(Integer)); "
     "Print(StrToInt(IntToStr(Low(Integer)))); "
     "Print(' '); Print(StrToIntDef('9223372036854775808', 7));",
     "True-9223372036854775808 7"},
    {"variant_to_int_lowest",
     "var v: Variant := '-9223372036854775808'; var i: Integer := v; Print(i);",
     "-9223372036854775808"},
    {"ord_lone_surrogate", "Print(Ord(#$D83D)); Print(' '); Print(Ord(#$1F600));", "55357 128512"},
    {"convert_error_class",
     "try StrToInt('x'); except on E: EConvertError do Print(E.ClassName); end;", "EConvertError"},
    {"assert",
     "Assert(1 = 1); try Assert(1 = 2, 'math'); except on E: EAssertionFailed do "
     "Print(E.Message); end;",
     "math"},
    {"dupe_string_huge_count", "Print(DupeString('abcd', 4611686018427387905));",
     "!String too long"},
    {"math_later",
     "Print(Gcd(12, -18)); Print(Lcm(4, 6)); Print(Sign(-2.5)); Print(ClampInt(9, 0, 5));",
     "612-15"},
    {"later_string_routines",
     "Print(MidStr('abcdef', 2, 3) + '|' + CharAt('abc', 2) + CharAt('abc', 9) + '|'); "
     "Print(RevPos('b', 'abcabc')); Print(LastDelimiter('/\\', 'a/b\\c.txt')); "
     "Print(RevPos('', 'a')); Print(LastDelimiter('/', 'abc'));",
     "bcd|b|5400"},
    {"later_string_cutting",
     "Print(StrAfterLast('a.b.c', '.') + StrBeforeLast('a.b.c', '.') + '|' + "
     "StrAfterLast('abc', '.') + '|' + StrBeforeLast('abc', '.') + '|' + "
     "StrBetween('x[in]y', '[', ']') + StrBetween('x[in', '[', ']') + StrBetween('x', '[', ']') + "
     "'|' + StrDeleteLeft('abcd', 1) + StrDeleteRight('abcd', 3) + StrDeleteLeft('ab', 5) + "
     "StrDeleteRight('ab', -1));",
     "ca.b||abc|inin|bcdaab"},
    {"later_string_escapes",
     "Print(StrToHtml('<a href=\"x\">&</a>') + ' ' + StrToJSON('q\"\\' + #10 + #9 + #1));",
     "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt; q\\\"\\\\\\n\\t\\u0001"},
    {"later_variant_tests",
     "var v: Variant := '1'; Print(VarIsStr(v)); Print(VarIsNumeric(v)); v := 2.5; "
     "Print(VarIsNumeric(v)); Print(VarIsStr(v)); VarClear(v); Print(VarIsEmpty(v));",
     "TrueFalseTrueFalseTrue"},
    {"hex_bin", "Print(HexToInt('ff')); Print(IntToBin(5, 4));", "2550101"},
    {"var_type_and_defaults",
     "var v: Variant; Print(VarType(v) = varEmpty); v := Null; Print(VarType(v)); v := 7; "
     "Print(VarType(v) = varInt64); v := 'x'; Print(VarType(v) = varUString); "
     "Print(VarToIntDef('12', 0) + VarToIntDef('x', -1) + VarToIntDef(v, 5)); "
     "Print(' ' + FloatToStr(VarToFloatDef('2.5', 0) + VarToFloatDef(Null, 1)));",
     "True1TrueTrue16 3.5"},
    {"float_to_str_precision",
     "Print(FloatToStr(Pi, 4) + ' ' + FloatToStr(123456, 3) + ' ' + FloatToStr(2.5, 40) + ' ' + "
     "FloatToStr(1/3));",
     "3.142 1.23E5 2.5 0.333333333333333"},
    {"format_star_widths",
     "Print(Format('[%*d|%-*s|%.*f|%*s]', [4, 7, 3, 'a', 1, 2.26, -3, 'b']));",
     "[   7|a  |2.3|b  ]"},
    {"format_star_needs_integer", "Print(Format('%*d', ['x', 1]));",
     "!Format \"%*\" invalid or incompatible with argument"},
    {"swap",
     "var a := 1; var b := 2; Swap(a, b); Print(a); Print(b); var s := ['x', 'y']; "
     "Swap(s[0], s[1]); Print(s[0] + s[1]);",
     "21yx"},
    {"swap_types_differ", "var a := 1; var s := 'x'; Swap(a, s);",
     "!Incompatible types: \"Integer\" and \"String\""},
    {"iso_dates",
     "var d := EncodeDate(2024, 12, 30) + EncodeTime(13, 5, 9, 0); Print(DateToISO8601(d) + ' ' + "
     "DateTimeToISO8601(d)); Print(' ' + IntToStr(DayOfYear(d)) + ' ' + IntToStr(WeekNumber(d)));",
     "2024-12-30 2024-12-30T13:05:09Z 365 1"},
    {"str_to_dates",
     "Print(DateTimeToStr(StrToDateTime('2024-02-29T08:30:00Z')) + '|' + "
     "DateTimeToStr(StrToDateTime('2024-02-29 08:30')) + '|' + TimeToStr(StrToTime('7:05:03.5')) + "
     "'|' + DateToStr(StrToDate(' 2000-1-2 ')) + '|' + FloatToStr(StrToDateDef('2023-02-29', -1)) "
     "+ "
     "FloatToStr(StrToTimeDef('24:00', -2)));",
     "2024-02-29 08:30:00|2024-02-29 08:30:00|07:05:03|2000-01-02|-1-2"},
    {"str_to_date_bad", "Print(StrToDate('29.02.2024'));", "!\"29.02.2024\" is not a valid date"},
    {"utc_date_time_near_now", "Print(Abs(UTCDateTime - Now) <= 1);", "True"},
    {"array_join_map_sort",
     "function Sq(x: Integer): Integer; begin Result := x * x; end;\n"
     "function Desc(const a, b: Integer): Integer; begin Result := b - a; end;\n"
     "var a := [3, 1, 2]; a.Sort(Desc); Print(a.Join(',')); Print(' ' + a.Map(Sq).Join('-'));",
     "3,2,1 9-4-1"},
    {"array_add_function",
     "type TF = function(i: Integer): Integer; function Inc1(i: Integer): Integer; begin Result := "
     "i + 1; end;\n"
     "var fs: array of TF; fs.Add(Inc1); fs.Add(Inc1); Print(fs[1](fs[0](1)));",
     "3"},
};
// A Variant shares an array with a variable of the same element type, while a different element
// type gets a converted copy. In the first row v[1] := '20' is converted to a number and shows in
// a[1], and b[0] := 9 shows in a[0]; s holds strings, so its 'x' leaves a[0] at 9. VarArrayCreate
// takes both bounds: [1, 3] holds three elements, and [5, 4] is a valid empty array whose high
// bound is 4. The range 0 to 9223372036854775807 has one element more than a 64-bit count can hold
// and must be refused.
const Case kVariantArrays[] = {
    {"dynamic_array_through_a_variant",
     "var a: array of Integer := [1, 2, 3]; var v: Variant := a;\n"
     "Print(VarIsArray(v)); Print(VarType(v) = varArray or varInt64); Print(v[1]);\n"
     "v[1] := '20'; Print(a[1]); var b: array of Integer := v; b[0] := 9; Print(a[0]);\n"
     "var s: array of String := v; s[0] := 'x'; Print(a[0]); Print(s.Join('-'));",
     "TrueTrue22099x-20-3"},
    {"var_array_create_bounds",
     "var w := VarArrayCreate([1, 3], varVariant); w[1] := 'x'; w[3] := 2.5;\n"
     "Print(VarArrayLowBound(w, 1)); Print(VarArrayHighBound(w, 1)); Print(VarIsEmpty(w[2]));\n"
     "Print(VarToStr(w[1]) + VarToStr(w[3])); var n := VarArrayCreate([0, 1], varInteger);\n"
     "Print(n[1] + 1); var e := VarArrayCreate([5, 4], varVariant); "
     "Print(VarArrayHighBound(e, 1)); var f: array of Variant := w; Print(f.Length);",
     "13Truex2.5143"},
    {"var_array_of_and_nesting",
     "var o := VarArrayOf([1, 'two', True]); Print(o[1]); Print(VarArrayHighBound(o, 1));\n"
     "var nested: Variant := [VarArrayOf([1, 2]), 'z']; Print(nested[0][1]); nested[0][1] := 7; "
     "Print(nested[0][1]); Print(VarIsArray(nested[1]));",
     "two227False"},
    {"var_array_index_out_of_bounds",
     "var w := VarArrayCreate([1, 3], varVariant); var k := 0; Print(w[k]);",
     "!Index out of bounds"},
    {"var_array_index_of_a_scalar", "var v: Variant := 5; Print(v[0]);",
     "!Variant is not an array"},
    {"var_array_element_conversion",
     "var a: array of Integer := [1]; var v: Variant := a; v[0] := 'x';",
     "!Cannot convert Variant of type \"String\" to type \"Integer\""},
    {"variant_to_array_wrong_value", "var v: Variant := 'abc'; var a: array of Integer := v;",
     "!Cannot convert Variant of type \"String\" to type \"array\""},
    {"var_array_create_two_dimensions", "var v := VarArrayCreate([0, 1, 0, 1], varVariant);",
     "!Only one-dimensional"},
    {"var_array_create_bad_bounds",
     "var v := VarArrayCreate([0, 9223372036854775807], varVariant);",
     "!Invalid Variant array bounds"},
    {"var_array_create_bad_type", "var v := VarArrayCreate([0, 1], 77);",
     "!Invalid Variant type 77"},
    {"var_array_dimension", "var v := VarArrayOf([1]); Print(VarArrayHighBound(v, 2));",
     "!Variant array dimension out of range"},
};
// var_array_index_out_of_bounds reads index 0 of an array whose low bound is 1, so a check that
// tests just for negative indexes would let it through. In var_array_of_and_nesting the write to
// nested[0][1] has to reach the inner array itself and not a copy of it: the element prints 2
// before and 7 after.
INSTANTIATE_TEST_SUITE_P(VariantArrays, Language, ::testing::ValuesIn(kVariantArrays),
                         [](const auto& i) { return std::string(i.param.name); });

// Sets are walked in the order of their values, not of insertion: set_include_for_in adds oC
// before oB and still prints 1, 2. set_of_range sums 1, 3, 40, 41 and 42 to 127. Testing '' or
// 'ab' with "in" simply gives False, whereas including 'ab' is an error.
// char_set_literals_in_tests counts ten letters and adds 100 each for '_' and '1', which makes
// 210. The range 0..64 has 65 values and is refused. Assigning a set copies it, also inside a
// record, so adding 'y' to q.S leaves r.S as it was.
const Case kSets[] = {
    {"set_ops",
     "type TOpt = (oA, oB, oC, oD); TOpts = set of TOpt;\n"
     "var s: TOpts := [oA, oC]; var t: TOpts := [oB..oD];\n"
     "Print(oC in s); Print(oB in s); Print((s + t) = [oA..oD]); Print((s * t) = [oC]);\n"
     "Print((t - s) = [oB, oD]); Print([oA] <= s); Print(s >= t);",
     "TrueFalseTrueTrueTrueTrueFalse"},
    {"set_include_for_in",
     "type TOpt = (oA, oB, oC); var s: set of TOpt; Include(s, oC); Include(s, oA); "
     "Exclude(s, oA); Include(s, oB); for var o in s do Print(Ord(o));",
     "12"},
    {"set_of_range",
     "var s: set of 1..50 := [1, 3, 40..42]; var n := 0; for var k in s do n += k; Print(n);",
     "127"},
    {"set_range_too_large", "var s: set of 0..64;", "!Set of a too-large range"},
    {"set_value_out_of_range", "var s: set of 1..8; var k := 9; Include(s, k);",
     "!Value out of range"},
    {"char_set_ops",
     "var w: set of Char := ['a'..'z', '_']; var d: set of Char := ['0'..'9'];\n"
     "Print('q' in w); Print('Q' in w); Print('' in w); Print('ab' in w); Print(#$4E2D in w);\n"
     "var id := w + d; Print('7' in id); Print((id - d) = w); Print((id * d) = d);\n"
     "Print(d <= id); Print(id <= d); Print(w <> d); Print((w * d) = []);",
     "TrueFalseFalseFalseFalseTrueTrueTrueTrueFalseTrueTrue"},
    {"char_set_include_exclude_for_in",
     "var s: set of Char; Include(s, 'z'); Include(s, #$4E2D); Include(s, 'a'); Include(s, 'm');\n"
     "Exclude(s, 'm'); Exclude(s, 'q'); Exclude(s, #$4E2D); for var c in s do Print(c);\n"
     "var t := s; Include(t, 'b'); Print('|'); for var c in s do Print(c); Print(s = ['a', 'z']);",
     "az|azTrue"},
    {"char_set_literals_in_tests",
     "const Letters = ['a'..'z', 'A'..'Z']; var n := 0;\n"
     "for var c in 'Hello, World_1' do if c in Letters then Inc(n) else if c in ['_', '1'] then "
     "n += 100;\n"
     "Print(n); for var c in ['x'..'z'] do Print(c); var w := Letters + ['0'..'9']; "
     "Print(('7' in w) and ('q' in w) and not ('_' in w));",
     "210xyzTrue"},
    {"char_set_of_ansi_char_and_range",
     "var a: set of AnsiChar := [#0..#255]; var r: set of 'a'..'f' := ['b', 'c'];\n"
     "Print(#255 in a); Print(#256 in a); Print('c' in r); r := r + ['f']; Print('f' in r);",
     "TrueFalseTrueTrue"},
    {"char_set_in_record_and_array",
     "type TR = record S: set of Char; end; var r, q: TR; Include(r.S, 'x'); q := r;\n"
     "Include(q.S, 'y'); Print('y' in r.S); Print(r = q); Exclude(q.S, 'y'); Print(r = q);\n"
     "var all: array of set of Char; all.Add(['a']); all.Add(r.S); Print('x' in all[1]);",
     "FalseFalseTrueTrue"},
    {"char_set_member_too_long", "var s: set of Char := ['ab'];", "!Character expected"},
    {"char_set_member_run_time_length", "var s: set of Char; var c := 'ab'; Include(s, c);",
     "!Character expected"},
    {"char_set_printed", "var s: set of Char; Print(s);",
     "!Incompatible types: \"Variant\" and \"set of Char\""},
    {"ansi_char_set_member_out_of_range", "var s: set of AnsiChar; Include(s, #300);",
     "!Value out of range"},
    {"untyped_set_constants",
     "type TM = (mA, mB, mC); const Some = [mA, mC]; const Small = [1, 3];\n"
     "Print(mB in Some); Print(mC in Some); Print(3 in Small); var s: set of TM := Some;\n"
     "Print(s = [mA, mC]); for var m in Some do Print(Ord(m));",
     "FalseTrueTrueTrue02"},
    {"untyped_set_constant_not_constant", "var k := 1; const S = [k];",
     "!Constant expression expected"},
    {"array_of_sets_add",
     "type TM = (mA, mB); type TS = set of TM; var a: array of TS; a.Add([mB]); a.Add([]);\n"
     "Print(a.Length); Print(mB in a[0]); Print(a[1] = []);",
     "2TrueTrue"},
    {"set_empty_range_member", "var s: set of 1..8 := [5..3]; Print(s = []);", "True"},
    {"for_in_enum", "type TM = (a, b = 5, c); for var m in TM do Print(Ord(m));", "056"},
    {"enum_bounds_explicit_values",
     "type TM = (a = 3, b = 9, c = 1); Print(Ord(High(TM))); Print(Ord(Low(TM)));", "91"},
};
// Enumerations with explicit values need care. for_in_enum visits 0, 5 and 6 and not the numbers
// between them, and in enum_bounds_explicit_values Low and High are the smallest and largest
// value, 1 and 9, not the first and last name declared. A reversed range such as [5..3] adds no
// members and is not an error.
INSTANTIATE_TEST_SUITE_P(Sets, Language, ::testing::ValuesIn(kSets),
                         [](const auto& i) { return std::string(i.param.name); });

// A record with a method that changes Self, one that builds a new record, and a constant.
#define FXN_POINT                                                                         \
    "type TPoint = record X, Y: Integer; const Zero = 0;\n"                               \
    "  function Len2: Integer; procedure Move(dx: Integer; dy: Integer = 1);\n"           \
    "  function Plus(const o: TPoint): TPoint; end;\n"                                    \
    "function TPoint.Len2: Integer; begin Result := X * X + Self.Y * Y; end;\n"           \
    "procedure TPoint.Move(dx: Integer; dy: Integer); begin X += dx; Y := Y + dy; end;\n" \
    "function TPoint.Plus(const o: TPoint): TPoint; begin Result.X := X + o.X; "          \
    "Result.Y := Y + o.Y; end;\n"                                                         \
    "function Pt(a, b: Integer): TPoint; begin Result.X := a; Result.Y := b; end;\n"

// FXN_POINT is joined to the row's own text by the compiler, so its lines come first in the
// script. A method changes the variable, field or array element it is called on: p.Move(1) with
// the default dy turns (3, 4) into (4, 5), after Len2 gave 9 + 16 = 25. On a loop variable it
// changes a copy. record_method_on_temporary_copies prints 25, then 3 from (1, 2) + (1, 1) + (1,
// 2), then 1, since q.Move(5) does not touch p.
const Case kRecords[] = {
    {"record_method_changes_variable",
     FXN_POINT "var p := Pt(3, 4); Print(p.Len2); p.Move(1); Print(' ' + IntToStr(p.X) + ',' + "
               "IntToStr(p.Y));",
     "25 4,5"},
    {"record_method_on_element_and_field",
     FXN_POINT "type TSeg = record A: TPoint; end; var s: TSeg; s.A.Move(2, 3); "
               "var a: array of TPoint; a.Add(Pt(1, 1)); a[0].Move(10, 0); "
               "Print(s.A.Len2); Print(' '); Print(a[0].X);",
     "13 11"},
    {"record_method_on_temporary_copies",
     FXN_POINT "var p := Pt(1, 2); Print(Pt(3, 4).Len2); Print(p.Plus(Pt(1, 1)).Plus(p).X); "
               "for var q in [p] do q.Move(5); Print(p.X);",
     "2531"},
    {"record_constant", FXN_POINT "var p: TPoint; Print(TPoint.Zero); Print(p.Zero);", "00"},
    {"record_method_calls_method",
     "type TC = record N: Integer; procedure Bump; function Twice: Integer; end;\n"
     "procedure TC.Bump; begin Inc(N); end;\n"
     "function TC.Twice: Integer; begin Bump; Bump; Result := N; end;\n"
     "var c: TC; Print(c.Twice); Print(c.N);",
     "22"},
    {"record_equality", FXN_POINT "Print(Pt(1, 2) = Pt(1, 2)); Print(Pt(1, 2) <> Pt(2, 1));",
     "TrueTrue"},
    {"record_method_not_declared",
     "type TR = record A: Integer; procedure M; end; procedure TR.N; begin end;",
     "!Method \"N\" is not declared in record \"TR\""},
    {"record_member_twice", "type TR = record A: Integer; procedure A; end;",
     "!Name \"A\" already exists"},
    {"record_contains_itself", "type TR = record Next: TR; end;",
     "!A record cannot contain itself"},
    {"record_unknown_member", FXN_POINT "var p: TPoint; p.Len3;", "!Unknown member \"Len3\""},
    // t := a; a := b; b := t on records: the values trade places, t keeps its copy where it is
    // read later, and a record a const parameter shares keeps its value.
    {"record_swap",
     "type TI = record N: String; K: Integer; end;\n"
     "function Mk(n: String; k: Integer): TI; begin Result.N := n; Result.K := k; end;\n"
     "procedure Flip(var a: array of TI; i, j: Integer); var t: TI;\n"
     "begin t := a[i]; a[i] := a[j]; a[j] := t; end;\n"
     "procedure Held(const r: TI; var a: array of TI); var t: TI;\n"
     "begin t := a[0]; a[0] := a[1]; a[1] := t; Print(r.N + ' '); end;\n"
     "var a: array of TI; a.Add(Mk('x', 1), Mk('y', 2), Mk('z', 3));\n"
     "Flip(a, 0, 2); Flip(a, 1, 1); Held(a[0], a);\n"
     "var t: TI; var k := 1; t := a[k]; a[k] := a[2]; a[2] := t; t.K := 9;\n"
     "for var e in a do Print(e.N + IntToStr(e.K)); Print(' ' + t.N + IntToStr(t.K));",
     "z y2x1z3 z9"},
};
#undef FXN_POINT
// record_swap in steps: Flip(a, 0, 2) turns x1 y2 z3 into z3 y2 x1, and swapping an element with
// itself changes nothing. Held swaps the first two, giving y2 z3 x1, yet its parameter r, taken
// from a[0], must still read "z". The last swap gives y2 x1 z3, and t.K := 9 must stay in t, so
// the array prints z3 and t prints z9. Moving values instead of copying them would break a row
// like this if t or r were left without their contents.
INSTANTIATE_TEST_SUITE_P(Records, Language, ::testing::ValuesIn(kRecords),
                         [](const auto& i) { return std::string(i.param.name); });

// Typed constants of records and static arrays: "(Name: value; …)" and "(v1, …)", nested, read
// only, checked as assignments are.
#define FXN_BOX                                                                         \
    "type TVec = record X: Integer; Y: Integer; end;\n"                                 \
    "type TBox = record Name: String; A: TVec; Tags: array of String; S: set of 0..9; " \
    "P: array[1..2] of Integer; end;\n"
// A field that is left out gets its default and names ignore case, so (y: 2) prints 0 and 2. Too
// few and too many values give the same message, which names the number expected. The error rows
// reach a constant by field, as a whole, as a var argument, through an element's field and by
// element, and each must be refused; record_constant_copied_out shows that a copy may be changed
// while the constant keeps 0. In record_constant_every_field_kind Tags counts from 0 and P from 1,
// so Tags[1] is 'b' and P[2] is 8.
const Case kTypedConstants[] = {
    {"record_constant_nested",
     FXN_BOX "const Zero: TVec = (X: 0; Y: 0);\n"
             "const P: array[0..1] of TVec = ((X: 1; Y: 2), (X: 3; Y: 4));\n"
             "Print(IntToStr(P[1].X + Zero.Y));",
     "3"},
    {"record_constant_every_field_kind",
     FXN_BOX "const B: TBox = (Name: 'n'; A: (X: 1; Y: 2); Tags: ['a', 'b']; S: [1, 3]; "
             "P: (7, 8));\n"
             "Print(B.Name + IntToStr(B.A.Y) + B.Tags[1] + IntToStr(B.P[2])); "
             "Print(3 in B.S);",
     "n2b8True"},
    {"record_constant_missing_field_and_case",
     FXN_BOX "const H: TVec = (y: 2); Print(H.X); Print(H.Y);", "02"},
    {"record_constant_in_routine_and_inline",
     FXN_BOX "procedure Q; const L: TVec = (X: 4; Y: 5); begin Print(L.X); end; Q;\n"
             "begin const K: TVec = (X: 6; Y: 7); Print(K.Y); end;",
     "47"},
    {"record_constant_copied_out",
     FXN_BOX "const Zero: TVec = (X: 0; Y: 0); var v: TVec; v := Zero; v.X := 5; "
             "Print(v.X + Zero.X);",
     "5"},
    {"static_array_constant", "const A: array[0..2] of Integer = (1, 2, 3); Print(A[0] + A[2]);",
     "4"},
    {"record_constant_field_twice", FXN_BOX "const H: TVec = (X: 1; X: 2);",
     "!Field \"X\" is given twice"},
    {"record_constant_unknown_field", FXN_BOX "const H: TVec = (Z: 1);", "!Unknown member \"Z\""},
    {"record_constant_type_checked", FXN_BOX "const H: TVec = (X: 'a');", "!Incompatible types"},
    {"static_array_constant_too_few", FXN_BOX "const P: array[0..1] of TVec = ((X: 1; Y: 2));",
     "!2 values expected"},
    {"static_array_constant_too_many", "const P: array[0..1] of Integer = (1, 2, 3);",
     "!2 values expected"},
    {"record_constant_field_assigned", FXN_BOX "const Zero: TVec = (X: 0; Y: 0); Zero.X := 1;",
     "!Cannot assign to a read-only value"},
    {"record_constant_assigned", FXN_BOX "const Zero: TVec = (X: 0; Y: 0); Zero := Zero;",
     "!Cannot assign to a read-only value"},
    {"record_constant_var_argument",
     FXN_BOX "const Zero: TVec = (X: 0; Y: 0); procedure P(var v: TVec); begin end; P(Zero);",
     "!Cannot assign to a read-only value"},
    {"record_constant_element_field_assigned",
     FXN_BOX "const P: array[0..1] of TVec = ((X: 1; Y: 2), (X: 3; Y: 4)); P[0].X := 3;",
     "!Cannot assign to a read-only value"},
    {"static_array_constant_assigned", "const A: array[0..2] of Integer = (1, 2, 3); A[1] := 0;",
     "!Cannot assign to a read-only value"},
};
#undef FXN_BOX
// FXN_BOX is undefined once the table is built, which is harmless here: the literals were joined
// when the rows were compiled, and the instantiation reads just the finished array.
INSTANTIATE_TEST_SUITE_P(TypedConstants, Language, ::testing::ValuesIn(kTypedConstants),
                         [](const auto& i) { return std::string(i.param.name); });

// &name: a name wherever a name may stand, even where it spells a keyword; &x is x.
const Case kEscapedNames[] = {
    {"escaped_compound_assignments",
     "var &begin := 1; &begin += 4; Print(&begin); var &if := 3; &if -= 1; &if *= 4; "
     "Print(' '); Print(&if); var &do := 3.0; &do /= 2; Print(' '); Print(&do);",
     "5 8 1.5"},
    {"escaped_is_plain_name", "var x := 2; &x := &x + 1; Print(x);", "3"},
    {"escaped_parameter", "procedure P(&var: Integer); begin Print(&var); end; P(7);", "7"},
    {"escaped_record_field",
     "type TR = record &end: Integer; end; var r: TR; r.&end := 9; r.&end += 1; "
     "Print(r.&end);",
     "10"},
    {"escaped_const_type_enum",
     "const &then = 5; type &type = Integer; var x: &type := 2; type TE = (&begin, &end); "
     "Print(&then + x + Ord(TE.&end));",
     "8"},
    {"escaped_routine_called_as_statement", "procedure &do; begin Print('do'); end; &do; &do();",
     "dodo"},
    {"escaped_class_members",
     "type TC = class &private: Integer; procedure &begin; property &end: Integer read "
     "&private write &private; end;\n"
     "procedure TC.&begin; begin Print('b'); end;\n"
     "var c := TC.Create; c.&begin; c.&end := 3; Print(c.&end);",
     "b3"},
    {"escaped_for_variables",
     "var &for: Integer; for &for := 1 to 3 do Print(&for); for var &in := 1 to 2 do "
     "Print(&in);",
     "12312"},
    {"escaped_beside_operator_words",
     "var &div := 6; var &mod := 4; var &and := True; if &and and &and then "
     "Print(&div div 2 + &mod mod 3);",
     "4"},
    {"keyword_without_escape", "var begin := 1;", "!name expected"},
};
// Results of the table above: &begin goes 1 + 4 = 5, &if goes (3 - 1) * 4 = 8 and &do goes 3.0 / 2
// = 1.5. escaped_const_type_enum adds 5, 2 and the ordinal 1. In escaped_beside_operator_words the
// same spelling stands as name and as operator in one expression, 6 div 2 + 4 mod 3 = 4, so the
// two must be told apart by the '&' alone. The last row makes sure that a bare keyword is still
// rejected as a name.
INSTANTIATE_TEST_SUITE_P(EscapedNames, Language, ::testing::ValuesIn(kEscapedNames),
                         [](const auto& i) { return std::string(i.param.name); });

// Compound assignments on every kind of left side, and constants of every structured type.
const Case kLeftSides[] = {
    {"compound_on_element_fields",
     "type TV = record X: Integer; end; var a: array of TV; a.SetLength(2); a[1].X += 3; "
     "a[1].X *= 2; var s: array[0..1] of TV; s[1].X += 3; var m: array of array of TV; "
     "m.SetLength(1); m[0].SetLength(1); m[0][0].X -= 7; Print(a[1].X + s[1].X + m[0][0].X);",
     "2"},
    {"compound_on_indexed_and_default_properties",
     "type TC = class FItems: array of Integer; function GetItem(i: Integer): Integer; "
     "procedure SetItem(i: Integer; v: Integer); property Items[i: Integer]: Integer read "
     "GetItem write SetItem; default; end;\n"
     "function TC.GetItem(i: Integer): Integer; begin Result := FItems[i]; end;\n"
     "procedure TC.SetItem(i: Integer; v: Integer); begin FItems[i] := v; end;\n"
     "var c := TC.Create; c.FItems := [1, 2, 3]; c.Items[1] += 10; c[2] += 20; "
     "Print(IntToStr(c.Items[1]) + ' ' + IntToStr(c[2]));",
     "12 23"},
    {"compound_on_class_variable_result_and_fields",
     "type TV = record X: Integer; end; type TC = class class var Count: Integer; FN: Integer; "
     "P: TC; property N: Integer read FN write FN; end;\n"
     "function F: TV; begin Result.X := 1; Result.X += 4; end;\n"
     "TC.Count += 2; TC.Count *= 3; var c := TC.Create; c.P := TC.Create; c.P.FN += 4; "
     "c.N += 1; c.N *= 2; Print(TC.Count + F.X + c.P.FN + c.N);",
     "17"},
    {"structured_constants",
     "type TE = (a, b); type TS = set of 0..9; type TF = function(i: Integer): Integer;\n"
     "function Dbl(i: Integer): Integer; begin Result := 2 * i; end;\n"
     "const D: array of Integer = [1, 2]; const S: TS = [1, 2]; "
     "const E: array[TE] of String = ('x', 'y'); const Yes: array[Boolean] of String = "
     "('no', 'yes'); const F: TF = Dbl;\n"
     "Print(IntToStr(D[1]) + E[b] + Yes[True] + IntToStr(F(4))); Print(2 in S);",
     "2yyes8True"},
};
// A compound assignment reads its left side, computes and writes back to the same place. On an
// indexed property that means GetItem followed by SetItem: 2 + 10 = 12 and 3 + 20 = 23. The mixed
// rows print a sum, so one wrong part shows in the total: 6 + 3 - 7 = 2 for the element fields,
// and 6 + 5 + 4 + 2 = 17 for class variable, function result, nested field and property.
INSTANTIATE_TEST_SUITE_P(LeftSides, Language, ::testing::ValuesIn(kLeftSides),
                         [](const auto& i) { return std::string(i.param.name); });

// Unlike dynamic arrays, static arrays are values. In static_array_is_a_value b[0] := 2 and the
// by-value parameter of Zap leave a alone, while the var parameter of Set9 sets a[1], so 1, 9, 2
// and False are printed, then True once b holds the same numbers. An index counts from the
// declared low bound, so a[0] is out of bounds in [1..3] while z[-2] is fine in [-2..2].
// static_array_huge_range spans 2^64 values, a count that wraps to 0 in 64 bits, so the size check
// must not rely on a plain subtraction.
const Case kStaticArrays[] = {
    {"static_array_bounds_of_each_ordinal",
     "type TM = (mA, mB, mC); var g: array[1..3, mA..mC] of Integer; g[2, mB] := 7; "
     "g[3][mC] := 9; var n: array[TM] of String; n[mC] := 'c'; var f: array[Boolean] of "
     "String; f[True] := 'y'; var z: array[-2..2] of Float; z[-2] := 1.5;\n"
     "Print(g[2, mB] + g[3, mC]); Print(n[mC] + f[True] + f[False] + '|'); Print(z[-2]);",
     "16cy|1.5"},
    {"static_array_low_high_length",
     "type TM = (mA, mB, mC); var a: array[5..9] of Integer; var n: array[mB..mC] of Integer; "
     "Print(Low(a)); Print(High(a)); Print(Length(a)); Print(Ord(Low(n))); Print(High(n) = mC);",
     "5951True"},
    {"static_array_is_a_value",
     "type TA = array[0..2] of Integer; procedure Zap(a: TA); begin a[0] := 0; end; "
     "procedure Set9(var a: TA); begin a[1] := 9; end;\n"
     "var a: TA; a[0] := 1; var b := a; b[0] := 2; Zap(a); Set9(a); "
     "Print(a[0]); Print(a[1]); Print(b[0]); Print(a = b); b[0] := 1; b[1] := 9; Print(a = b);",
     "192FalseTrue"},
    {"static_array_for_in_and_in_record",
     "type TR = record Cells: array[1..3] of String; end; var r: TR; r.Cells[2] := 'x'; "
     "var rs: array of TR; rs.Add(r); rs[0].Cells[3] := 'y'; "
     "for var c in rs[0].Cells do Print('<' + c + '>'); Print(r.Cells[3] = '');",
     "<><x><y>True"},
    {"static_array_index_out_of_bounds", "var a: array[1..3] of Integer; var k := 4; a[k] := 1;",
     "!Index out of bounds"},
    {"static_array_index_below_low", "var a: array[1..3] of Integer; var k := 0; Print(a[k]);",
     "!Index out of bounds"},
    {"static_array_wrong_index_type",
     "type TM = (mA, mB); var a: array[TM] of Integer; Print(a[0]);", "!Incompatible types"},
    {"static_array_empty_range", "var a: array[3..1] of Integer;", "!Empty range"},
    {"static_array_too_large", "var a: array[0..999, 0..999] of Integer;",
     "!Static array too large"},
    {"static_array_huge_range", "var a: array[Low(Integer)..High(Integer)] of Integer;",
     "!Static array too large"},
    {"static_array_not_ordinal", "var a: array[String] of Integer;", "!Ordinal type expected"},
    {"record_of_static_arrays_too_large", "type TR = record A, B: array[0..40000] of Integer; end;",
     "!Record too large"},
};
// The size limits apply to totals. 0..999 by 0..999 is a million elements although each dimension
// is small. In record_of_static_arrays_too_large the first error has to be the record's own, so
// each field of 40001 elements passes by itself and it is the two together that are refused.
INSTANTIATE_TEST_SUITE_P(StaticArrays, Language, ::testing::ValuesIn(kStaticArrays),
                         [](const auto& i) { return std::string(i.param.name); });

// Members on strings and numbers follow the same rules as the plain routines: positions count from
// 1, so 'abcabc'.IndexOf('c') is 3 and Copy(2, 3) is 'bca'. With the length 14 of the untrimmed
// text in front, these print as "143bca". Members work on literals and bracketed expressions and
// can be chained, each one taking the result of the one before.
const Case kPseudoMembers[] = {
    {"string_members_chain",
     "var s := ' Hello, World '; Print(s.Trim.ToUpper + '|' + s.ToLower + '|'); "
     "Print(s.Length); Print('abcabc'.IndexOf('c')); Print('abcabc'.Copy(2, 3));",
     "HELLO, WORLD| hello, world |143bca"},
    {"string_split_and_tests",
     "var p := 'a,b,,c'.Split(','); Print(p.Length); Print(p.Join('-')); "
     "Print('report.pas'.EndsWith('.pas')); Print('x=1'.Before('=') + 'x=1'.After('='));",
     "4a-b--cTruex1"},
    {"number_members",
     "var i := 255; var f := 2.5; Print(i.ToString + ' ' + i.ToHexString(4) + ' ' + "
     "f.ToString + ' ' + (1 = 1).ToString); Print('41'.ToInteger + 1);",
     "255 00FF 2.5 True42"},
    {"string_member_conversion_error", "Print('x1'.ToInteger);",
     "!\"x1\" is not a valid integer value"},
    {"string_member_unknown", "var s := 'a'; Print(s.Shout);", "!Unknown member \"Shout\""},
    {"string_member_wrong_arguments", "var s := 'a'; Print(s.Split);", "!More arguments expected"},
};
// string_member_conversion_error expects the same text that StrToInt gives for bad input, so the
// two have to keep one wording.
INSTANTIATE_TEST_SUITE_P(PseudoMembers, Language, ::testing::ValuesIn(kPseudoMembers),
                         [](const auto& i) { return std::string(i.param.name); });

// kLibrary is defined much further up. Without this line its rows would compile and not run.
INSTANTIATE_TEST_SUITE_P(Library, Language, ::testing::ValuesIn(kLibrary),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Generated sources of the engine's limits: long operator chains and huge frames end in a message.
std::vector<Case> limitCases() {
    // The rows returned below are built from c_str() pointers into these strings, so the strings
    // must outlive the call; as locals they would be gone before a test reads them.
    static std::vector<std::string> keep;
    // Makes a repeated call build the same three sources again instead of adding more. It also
    // destroys the earlier strings, so rows from a previous call must not be used after a new one.
    keep.clear();
    // Room for the three sources, so that adding one does not move the others. The pointers are
    // taken after the last push_back in any case; keep that order if a source is added, and raise
    // the number.
    keep.reserve(3);
    std::string concat = "var s := 'a'; var t := s";
    // One 's' at the start and 20000 more, each a single character, make the length of 20001 that
    // the row expects.
    for (int k = 0; k < 20000; ++k) concat += " + s";
    concat += "; Print(Length(t));";
    keep.push_back(concat);
    std::string sum = "var y := 1; var z := y";
    // Far longer than the string chain, because this row is meant to pass the limit and get a
    // message instead of exhausting the machine's own stack or the script's frame.
    for (int k = 0; k < 300000; ++k) sum += " + y";
    sum += "; Print(z);";
    keep.push_back(sum);
    std::string cmp = "var b := True; var c := b";
    // The same number of operators as the string chain, but here the limit must be reported, while
    // the concatenation has to compile and run. The two rows together pin that difference.
    for (int k = 0; k < 20000; ++k) cmp += " and b";
    cmp += "; Print(c);";
    keep.push_back(cmp);
    // The indexes into keep follow the order of the push_back calls above, so a source inserted in
    // the middle shifts the rows after it.
    return {{"long_concatenation_chain", keep[0].c_str(), "20001"},
            {"long_integer_chain", keep[1].c_str(), "!Expression too complex"},
            {"long_boolean_chain", keep[2].c_str(), "!Expression too complex"}};
}
// ValuesIn copies the rows out of the returned vector, but the source text behind them stays in
// the function's static strings.
INSTANTIATE_TEST_SUITE_P(Limits, Language, ::testing::ValuesIn(limitCases()),
                         [](const auto& i) { return std::string(i.param.name); });

// The host's cancel flag stops loops and recursion alike.
TEST(Cancel, StopsEveryLoopAndCall) {
    // One script for each way of running without end: the three loop forms and recursion. Each
    // prints a dot per pass, because the test counts passes, and sets the flag, through the output
    // callback.
    const char* sources[] = {
        "while True do Print('.');",
        "repeat Print('.') until False;",
        "for var i := 0 to High(Integer) do Print('.');",
        "procedure R; begin Print('.'); R; end; R;",
    };
    for (const char* src : sources) {
        // Adds the script's text to a failure message, since all four share the same checks.
        SCOPED_TRACE(src);
        // A new engine for each script, because the run before has left its cancel flag set.
        fxn::script::Engine e;
        // Raised far beyond the hundred or so calls needed, so that the recursive script is
        // stopped by the flag and not by "Stack overflow", which would hide a missing check in
        // calls.
        e.recursionLimit = 1 << 30;
        int pieces = 0;
        QString text;
        // Captures by reference, so e and pieces must live until execute returns, which they do as
        // locals of the loop body. The callback is the one place where the host gets control while
        // the script is still running.
        e.output = [&](const QString&) {
            // The count goes on after the flag is set at the 100th piece, so that it shows how
            // long the script kept running afterwards.
            if (++pieces == 100) e.cancel = true;
        };
        // Collects the messages of both compile and execute, in that order.
        QList<fxn::script::Message> msgs;
        auto p = e.compile(QString::fromUtf8(src), QStringLiteral("t"), false, msgs);
        // A script that does not compile would never reach the loop, so the test stops here rather
        // than report a failed cancel.
        ASSERT_FALSE(p->hasErrors());
        EXPECT_FALSE(e.execute(*p, msgs));
        // Guards the call to back() below, which must not be made on an empty list.
        ASSERT_FALSE(msgs.isEmpty());
        // The last message is the one that ended the run.
        EXPECT_EQ(msgs.back().text.toStdString(), "Script cancelled");
        // Allows up to 99 further pieces after the 100th, so the engine need not look at the flag
        // at each instruction, but it must do so within a bounded number of passes.
        EXPECT_LT(pieces, 200);
    }
}

// A run that grows past its memory budget gets the catchable "Out of memory" at the growing line,
// before the allocation, whichever way it grows; memory it frees again does not count.
TEST(MemoryBudget, GrowthPastTheBudgetRaisesACatchableError) {
    // Each row grows memory by another route, since every route needs its own check. The endless
    // ones must start from something: s is 'x' and a gets one element first, because doubling an
    // empty string or array would loop without growing. The single calls ask for more at once than
    // the budget holds, for example 4 * 50000000 = 200000000 characters. In the object row each
    // new node points to the one before, so the whole chain stays reachable and nothing can be
    // freed.
    const struct {
        const char* name;
        const char* growth;  // one statement, on line 2
    } cases[] = {
        {"doubling string", "while True do s := s + s;"},
        {"appended string", "while True do s := s + 'abcdefghijklmnopqrstuvwxyz0123456789';"},
        {"concatenation", "while True do s := s + '-' + s;"},
        {"set length of a string", "SetLength(s, 100000000);"},
        {"set length of an array", "SetLength(a, 100000000);"},
        {"array appended to itself", "a.Add(1); while True do a.Add(a);"},
        {"repeated string", "s := DupeString('abcd', 50000000);"},
        {"cycle of objects",
         "var n := TNode.Create; n.Next := n; while True do begin var m := "
         "TNode.Create; m.Next := n; n := m; end;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both runs of a row use this engine, so the second one also shows that a run which hit
        // the budget does not spoil the next.
        fxn::script::Engine e;
        // 64 * 2^20 = 67108864 bytes: small enough for the rows to reach quickly, large enough for
        // ordinary script data.
        e.memoryBudget = int64_t(64) << 20;
        // The first newline puts the growing statement on the second line, which the uncaught run
        // below checks. The text goes in through arg, so a new growth statement may hold no %1 of
        // its own.
        const QString src = QStringLiteral(
                                "type TNode = class Next: TNode; end; var s := 'x'; var a: array "
                                "of Integer;\ntry %1\nexcept on E: "
                                "Exception do Print(E.Message); end;\n")
                                .arg(QString::fromUtf8(c.growth));
        // The overload that takes an engine is needed here, as the budget is set on that object.
        const fxn::script::test::RunResult r = fxn::script::test::runScript(e, src);
        // The error is caught inside the script, so the run as a whole must count as successful.
        EXPECT_TRUE(r.ran) << r.messageText().toStdString();
        // Exact equality also shows that the handler ran once and that printing still works after
        // the budget was hit.
        EXPECT_EQ(r.output.toStdString(), "Out of memory");
        // Uncaught, it ends the run with its line.
        const fxn::script::test::RunResult bare = fxn::script::test::runScript(
            e, QStringLiteral("type TNode = class Next: TNode; end; var s := 'x'; var a: array of "
                              "Integer;\n%1\n")
                   .arg(QString::fromUtf8(c.growth)));
        // The same statement without a try, so now the run itself has to fail.
        EXPECT_FALSE(bare.ran);
        ASSERT_FALSE(bare.messages.isEmpty());
        // Same text as the caught case, without a class name in front.
        EXPECT_EQ(bare.messages.back().text.toStdString(), "Out of memory");
        // The line of the growing statement, not that of the declarations above it or of the end
        // of the script.
        EXPECT_EQ(bare.messages.back().line, 2);
    }
    // Building and dropping big strings again and again stays within the budget.
    fxn::script::Engine e;
    // The same budget as above. One string of 8000000 characters fits, fifty of them together do
    // not.
    e.memoryBudget = int64_t(64) << 20;
    // Each pass makes a string of 2 * 4000000 = 8000000 characters and drops it at the end of the
    // body. Were freed memory still counted, the budget would be used up after a few passes.
    const fxn::script::test::RunResult r = fxn::script::test::runScript(
        e, QStringLiteral("var n := 0; for var i := 1 to 50 do begin var s := DupeString('ab', "
                          "4000000); n := n + Length(s); end; Print(n);"));
    EXPECT_TRUE(r.ran) << r.messageText().toStdString();
    // 50 * 8000000, so all passes ran with strings of full length.
    EXPECT_EQ(r.output.toStdString(), "400000000");
}

// UTCDateTime is the time in UTC: it stands the local offset away from Now, whatever the zone.
TEST(UTCDateTime, IsNowLessTheLocalOffset) {
    // TZ belongs to the whole process, so its value is kept here and put back at the end for the
    // tests that run later.
    const QByteArray saved = qgetenv("TZ");
    // An unset variable and one set to nothing both read as an empty array above, so this flag is
    // needed to restore the right one of the two.
    const bool had = qEnvironmentVariableIsSet("TZ");
    // Local to this test, where it hides the table type of the same name. The offset is kept as
    // text because it is compared with printed output.
    struct Case {
        const char* zone;
        const char* minutesAhead;
    };
    // In this POSIX form the sign says what to add to local time to reach UTC, so it is the
    // reverse of the usual one: XYZ-05:30 is 5 hours 30 minutes ahead of UTC, or 330 minutes, and
    // XYZ+08 is 480 minutes behind. XYZ is merely a label, so no zone data has to be installed.
    // The half-hour zone would show an offset cut to whole hours.
    for (const Case& c : {Case{"UTC0", "0"}, Case{"XYZ-05:30", "330"}, Case{"XYZ+08", "-480"}}) {
        SCOPED_TRACE(c.zone);
        qputenv("TZ", c.zone);
        // Makes the C library read TZ again; without it the zone of the previous pass could stay
        // in use.
        tzset();
        // Date-time values count in days, so the difference times 1440 is in minutes; 330 minutes
        // are about 0.229 days. Round absorbs the short time between the two clock readings. The
        // year is compared as text and guards against both clocks returning an empty date, whose
        // difference would be right by chance in the first zone.
        const fxn::script::test::RunResult r = fxn::script::test::runScript(
            QStringLiteral("var u := UTCDateTime; Print(Round((Now - u) * 1440)); Print(' ');"
                           "Print(FormatDateTime('yyyy', u) >= '2024');"));
        // EXPECT and not ASSERT throughout this loop: leaving the test early would skip the
        // restoring of TZ below.
        EXPECT_TRUE(r.ran) << r.messageText().toStdString();
        EXPECT_EQ(r.output.toStdString(), std::string(c.minutesAhead) + " True");
    }
    // Removing the variable differs from setting it to nothing, which the C library does not treat
    // like an unset one.
    if (had)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    // Applies the restored zone, since changing the variable alone may leave the C library with
    // the last test zone.
    tzset();
}

}  // namespace
