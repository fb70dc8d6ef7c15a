// Language cases: each script's printed output, or its first message, checked against a table.
#include "ScriptHarness.h"

using namespace fxn::script;
using namespace fxn::script::test;

namespace {

// Every row of the tables, here and in LaterFeaturesTest.cpp, which has no TEST_P of its own, runs
// through this one body: compile and run c.source, then judge the result by the first character of
// c.expected. A leading '!' asks for a failure whose first error contains the rest of the text;
// anything else must equal the printed output exactly. It follows that a row cannot expect output
// that itself begins with '!'. A change here changes what the rows of both files mean.
TEST_P(Language, Runs) {
    const Case& c = GetParam();
    // Sources are UTF-8 bytes, so the two bytes C3 A9 become one UTF-16 unit here. The row
    // length_utf16 relies on it: 'h' and that letter make 2, #$1F600 is a surrogate pair and adds
    // 2, which gives the expected 4.
    RunResult r = runScript(QString::fromUtf8(c.source));
    // Decoded the same way as the source, so that letters outside ASCII are compared as
    // characters.
    QString expected = QString::fromUtf8(c.expected);
    if (expected.startsWith('!')) {
        // ASSERT leaves the test at once when the script produced no message, and the failure then
        // shows what it printed instead. A message of whatever kind gets past this line; the kind
        // is looked at below.
        ASSERT_FALSE(r.messages.isEmpty()) << "output: " << r.output.toStdString();
        // Stays empty when none of the messages is an error. An empty string contains no non-empty
        // text, so such a row still fails at the check below instead of matching a message of
        // another kind.
        QString first;
        // Scans in list order and passes over messages of other kinds, so one that stands before
        // the error does not decide the row.
        for (auto& m : r.messages)
            if (m.kind == MessageKind::Error) {
                first = m.text;
                // Later errors may merely follow from the first, so a row is bound to the first
                // one. In nesting_limit the parentheses are left open, and the depth message has
                // to come before any complaint about that.
                break;
            }
        // mid(1) drops the '!' marker. The match is by substring, so a row may quote just part of
        // a message, as "!not supported" does, but it needs some text after the marker, since an
        // empty remainder would match anything. Neither the output nor the compiled and ran flags
        // are checked on this path: the row "uncaught" prints 'a' before it raises, and that 'a'
        // goes unexamined.
        EXPECT_TRUE(first.contains(expected.mid(1))) << r.messageText().toStdString();
    } else {
        // EXPECT rather than ASSERT lets the comparison below run as well, so a script that
        // stopped halfway reports both its message and how far it had printed.
        EXPECT_TRUE(r.compiled && r.ran) << r.messageText().toStdString();
        // Compared as std::string because the test library prints that type as readable text on a
        // mismatch.
        EXPECT_EQ(r.output.toStdString(), expected.toStdString());
    }
}

// Each row is a name, a source and the expected result. Print adds no separator, so results run
// together and have to be split by hand. In variant_rules an unset Variant equals '' (True), '12'
// + 1 joins as text (121), 3 + 1 adds (4) and 2 / 4 gives 0.5, hence "True12140.5".
// round_half_even reads as 2, 4, -2, -3 and 3. In short_circuit the function prints '!' if it is
// called, so a lone "." shows that it was skipped. In precedence_error "and" binds tighter than
// "=", so 1 and b is formed first and a Boolean then meets an Integer.
const Case kExpressions[] = {
    {"int_arith", "Print(1 + 2 * 3 - 4 div 3);", "6"},
    {"div_mod_trunc", "Print(IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2));", "-3 -1"},
    {"float_div", "Print(7 / 2);", "3.5"},
    {"mixed_float", "var f := 1 + 0.5; Print(f);", "1.5"},
    {"wraparound", "var i := 9223372036854775807; i := i + 1; Print(i);", "-9223372036854775808"},
    {"wraparound_local_operands",
     "function F(n: Integer): Integer; begin Result := n; end;\n"
     "procedure P; var i: Integer; begin i := 9223372036854775807; Print(F(i + 1)); Print(' ');\n"
     "Print(F(2 + i)); Print(' '); i := -9223372036854775807 - 1; Print(F(i - 1)); end; P;",
     "-9223372036854775808 -9223372036854775807 9223372036854775807"},
    {"hex_literals", "Print($FF + 0x10);", "271"},
    {"bool_ops", "Print((1 < 2) and not (2 < 1));", "True"},
    {"bitwise", "Print((12 and 10) or (1 shl 4));", "24"},
    {"shr_logical", "Print(-1 shr 60);", "15"},
    {"precedence_error", "var a := 1; var b := 2; if a = 1 and b = 2 then Print('x');",
     "!Incompatible types"},
    {"string_plus_int_error", "Print('a' + 1);", "!Incompatible types"},
    {"div_zero", "var z := 0; Print(1 div z);", "!Division by zero"},
    {"float_div_zero", "var z := 0.0; Print(1 / z);", "!Division by zero"},
    {"string_compare", "Print(('a' < 'b') and ('B' < 'a') and ('abc' = 'abc'));", "True"},
    {"short_circuit",
     "function F: Boolean; begin Print('!'); Result := True; end;\n"
     "if (1 > 2) and F then Print('no'); Print('.');",
     "."},
    {"float_to_str",
     "Print(FloatToStr(0.1) + ' ' + FloatToStr(1e20) + ' ' + FloatToStr(1.5e-10) + ' ' + "
     "FloatToStr(123.456));",
     "0.1 1E20 1.5E-10 123.456"},
    {"round_half_even",
     "Print(IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Trunc(-2.7)) + "
     "IntToStr(Floor(-2.2)) + IntToStr(Ceil(2.2)));",
     "24-2-33"},
    {"min_max", "Print(Min(3, 2)); Print(' '); Print(Max(1, 2.5));", "2 2.5"},
    {"variant_rules",
     "var v: Variant; Print(v = ''); v := '12'; Print(v + 1); v := 3; Print(v + 1); v := 2; "
     "Print(v / 4);",
     "True12140.5"},
    {"variant_to_int", "var v: Variant := '42'; var i: Integer := v; Print(i + 1);", "43"},
    {"variant_convert_fail", "var v: Variant := 'abc'; var i: Integer := v; Print(i);",
     "!Cannot convert Variant of type \"String\" to type \"Integer\""},
    {"variant_bool", "var v: Variant := 'TRUE'; if v then Print('yes');", "yes"},
    {"null_unassigned",
     "var v: Variant := Null; Print(VarIsNull(v)); Print(VarIsEmpty(Unassigned)); Print(v = "
     "Unassigned);",
     "TrueTrueTrue"},
    {"casts", "Print(Integer(True) + Ord(False)); Print(Boolean(5)); Print(Float(Variant('1.5')));",
     "1True1.5"},
    {"const_fold", "const K = 2 * 3 + 1; const S = 'a' + 'b'; Print(IntToStr(K) + S);", "7ab"},
    {"inc_dec", "var i := 5; Inc(i); Inc(i, 10); Dec(i, 2); i += 3; i -= 1; Print(i);", "16"},
    {"compound_float", "var f := 2.0; f *= 3; f /= 4; Print(f);", "1.5"},
    {"unknown_name", "Print(Foo);", "!Unknown name \"Foo\""},
    {"var_with_equals", "var n = 2; var s: String = 'x'; Print(s + IntToStr(n));", "x2"},
    {"case_insensitive", "VAR Abc := 1; print(aBC);", "1"},
    {"nesting_limit",
     "var x := "
     "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "(((((("
     "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "(((((((1",
     "!nested too deeply"},
    {"integer_too_large", "Print(99999999999999999999);", "!Integer constant too large"},
};
// The lambda makes the row's name the last part of the test name, so a single row can be run as
// Expressions/Language.Runs/div_zero. The test library accepts letters, digits and underscores
// there, and a name may occur once per table. The prefix keeps the tables apart, across both files
// too, which lets different tables reuse a row name.
INSTANTIATE_TEST_SUITE_P(Expressions, Language, ::testing::ValuesIn(kExpressions),
                         [](const auto& i) { return std::string(i.param.name); });

// Positions in strings count from 1, and 0 means not found: the row "pos" gives 3, 4, 0, 0. Copy
// treats a start of 0 like 1 ("he") and a start past the end as empty. In append_pieces the right
// side must be read in full before the target grows: 'ab' becomes 'ab' + 'ab!', then twice that
// and a dot, while t takes its old length 1 and its old text, giving "x1x-". index_compare adds 10
// for 'a' and 'b', 1 for the comma and 100 for the fourth unit of the joined string, which makes
// 121; comparing one unit with 'ab' must add nothing.
const Case kStrings[] = {
    {"copy",
     "Print(Copy('hello', 2, 3) + '|' + Copy('hello', 4) + '|' + Copy('hello', 0, 2) + '|' + "
     "Copy('hello', 9, 2) + '|');",
     "ell|lo|he||"},
    {"pos",
     "Print(Pos('l', 'hello')); Print(Pos('l', 'hello', 4)); Print(Pos('', 'x')); Print(Pos('z', "
     "'x'));",
     "3400"},
    {"index_char", "var s := 'abc'; s[2] := 'X'; Print(s + s[1]);", "aXca"},
    {"index_bounds", "var s := 'abc'; Print(s[4]);", "!Index out of bounds"},
    // Appends of concatenations, the target among the pieces.
    {"append_pieces",
     "var s := 'ab'; s += s + '!'; s := s + s + '.'; var t := 'x'; t += IntToStr(Length(t)) + "
     "t + '-'; Print(s + ' ' + t);",
     "abab!abab!. x1x-"},
    // One unit against a one-unit constant, either side, on a variable or a computed string.
    {"index_compare",
     "var s := 'a,b'; var n := 0; for var i := 1 to Length(s) do begin "
     "if s[i] = ',' then Inc(n); if ',' <> s[i] then Inc(n, 10); end; "
     "if (s + 'c')[4] = 'c' then Inc(n, 100); if s[1] = 'ab' then Inc(n, 1000); Print(n);",
     "121"},
    {"index_compare_bounds", "var s := 'abc'; var i := 0; if s[i] = 'a' then Print('no');",
     "!Index out of bounds"},
    {"length_utf16", "Print(Length('h\xC3\xA9') + Length(#$1F600));", "4"},
    {"delete_insert",
     "var s := 'abcdef'; Delete(s, 2, 2); Insert('XY', s, 1); Insert('!', s, 99); Print(s);",
     "XYadef!"},
    {"trim_case", "Print('[' + Trim('  a b ') + ']' + UpperCase('\xC3\xA9x') + LowerCase('AB'));",
     "[a b]\xC3\x89Xab"},
    {"split_join",
     "var p := StrSplit('a,,b', ','); Print(Length(p)); Print(StrJoin(p, '-')); "
     "Print(Length(StrSplit('', ',')));",
     "3a--b0"},
    {"before_after",
     "Print(StrAfter('k=v', '=') + StrBefore('k=v', '=') + StrBefore('kv', '=') + '|' + "
     "StrAfter('kv', '=') + '|');",
     "vkkv||"},
    {"replace", "Print(StrReplace('aXbXc', 'X', '--'));", "a--b--c"},
    {"dupe_reverse", "Print(DupeString('ab', 3) + StringOfChar('xy', 2) + ReverseString('abc'));",
     "abababxxcba"},
    {"quoted", "Print(QuotedStr('it''s'));", "'it''s'"},
    {"compare",
     "Print(SameText('ABC', 'abc')); Print(CompareText('a', 'B') < 0); Print(CompareStr('a', 'B') "
     "> 0);",
     "TrueTrueTrue"},
    {"chr_ord", "Print(Chr(65) + IntToStr(Ord('a')) + IntToStr(Ord('')));", "A970"},
    {"literal_pieces", "Print('a'#65#$42'b'); Print(\"say \"\"hi\"\"\");", "aABbsay \"hi\""},
    {"format_basic",
     "Print(Format('%d|%5d|%-5d|%.3d|%x|%s|%.2s', [42, 7, 7, 5, 255, 'str', 'abc']));",
     "42|    7|7    |005|FF|str|ab"},
    {"format_float", "Print(Format('%.2f|%n|%e|%g', [3.14159, 1234567.891, 1.5, 0.25]));",
     "3.14|1,234,567.89|1.50000000000000E+000|0.25"},
    {"format_index", "Print(Format('%1:s %0:s %%', ['a', 'b']));", "b a %"},
    {"format_bad", "Print(Format('%d', ['x']));",
     "!Format \"%d\" invalid or incompatible with argument"},
    {"format_missing", "Print(Format('%d %d', [1]));", "!invalid or incompatible"},
    {"str_to_int", "Print(StrToInt(' 42 ') + StrToInt('$10') + StrToIntDef('x', -1));", "57"},
    {"str_to_int_bad", "Print(StrToInt('4x'));", "!\"4x\" is not a valid integer value"},
    {"str_to_float", "Print(StrToFloat('2.5e1')); Print(StrToFloatDef('a', 1.5));", "251.5"},
    {"int_to_hex", "Print(IntToHex(255, 4) + ' ' + IntToHex(-1, 2));", "00FF FFFFFFFFFFFFFFFF"},
    {"for_in_string", "for var ch in 'abc' do Print(ch + '.');", "a.b.c."},
    {"string_value_semantics", "var a := 'x'; var b := a; b[1] := 'y'; Print(a + b);", "xy"},
    {"var_param_string",
     "procedure P(var s: String); begin s := s + '!'; end; var t := 'hi'; P(t); Print(t);", "hi!"},
    {"in_substring", "Print('ell' in 'hello'); Print('z' not in 'hello');", "TrueTrue"},
    {"setlength_str",
     "var s := 'abc'; SetLength(s, 5); Print('[' + s + ']'); SetLength(s, 1); Print(s);",
     "[abc  ]a"},
};
// Some limits worth knowing before touching these routines: splitting an empty string gives no
// pieces at all, not one empty piece (the final 0 of split_join). StrBefore returns the whole text
// when the separator is absent, StrAfter returns nothing. Insert at 99 appends, and SetLength pads
// with spaces. Ord('') is 0, so chr_ord reads as A, 97, 0. str_to_int adds 42, 16 for $10 and the
// default -1 to reach 57.
INSTANTIATE_TEST_SUITE_P(Strings, Language, ::testing::ValuesIn(kStrings),
                         [](const auto& i) { return std::string(i.param.name); });

// while_compare_break_continue_exit is the densest row. F(3) prints 1 and 3, skips 2 and returns
// -1; F(9) prints 1, 3 and 4 and leaves with 5 * 10; k then runs 3, 6, 9 and breaks, so the output
// is 13-1, 13450 and 9. The expected text of "dates" writes a '2' as \x32 and closes the literal
// there, because a hex escape would swallow the digits that follow. Its values are 2024-02-29,
// weekday 5 (Thursday, counting Sunday as 1), and 2025-02-28, the day clamped to the shorter
// month.
const Case kStatements[] = {
    {"if_else", "var a := 3; if a > 2 then Print('big') else Print('small');", "big"},
    {"case_int",
     "for var i := 0 to 7 do case i of 0: Print('z'); 1, 3, 5: Print('o'); 6..9: Print('b'); else "
     "Print('-'); end;",
     "zo-o-obb"},
    {"case_string",
     "var e := '.html'; case e of '.htm', '.html': Print('html'); else Print('?'); end;", "html"},
    {"for_downto", "for var i := 3 downto 1 do Print(i);", "321"},
    {"for_empty", "for var i := 3 to 1 do Print(i); Print('.');", "."},
    {"for_last_value", "var i: Integer; for i := 1 to 3 do ; Print(i);", "3"},
    {"for_assign_error", "for var i := 1 to 3 do i := 5;", "!For loop variable cannot be assigned"},
    {"while_break_continue",
     "var i := 0; while True do begin Inc(i); if i = 2 then Continue; if i > 4 then Break; "
     "Print(i); end;",
     "134"},
    {"while_compare_break_continue_exit",
     "function F(n: Integer): Integer; var i: Integer; begin i := 0;\n"
     "while i < n do begin Inc(i); if i = 2 then Continue; if i = 5 then Exit(i * 10); Print(i);\n"
     "end; Result := -1; end;\n"
     "Print(F(3)); Print(F(9)); var k := 0; while k <= 10 do begin Inc(k, 3); if k > 6 then "
     "Break;\n"
     "end; Print(k);",
     "13-1134509"},
    // A frame reuses the stack slots of the call before it, which held strings, records, a
    // Variant and an object: every local still starts at its default.
    {"frames_start_clean",
     "type TRec = record N: Integer; S: String; end; type TThing = class end;\n"
     "procedure Fill(a: String); var s: String; v: Variant; r: TRec; o: TThing;\n"
     "begin s := a + 'x'; v := a; r.N := 5; r.S := a; o := TThing.Create; end;\n"
     "procedure Check(a: String); var s: String; v: Variant; r: TRec; o: TThing; i: Integer;\n"
     "f: Float; b: Boolean; begin Print(s + '|'); Print(VarIsEmpty(v)); Print(r.N);\n"
     "Print(r.S + '|'); Print(o = nil); Print(i); Print(f); Print(b); end;\n"
     "Fill('abc'); Check('1'); Fill('def'); Check('2');",
     "|True0|True00False|True0|True00False"},
    {"repeat", "var n := 3; repeat Print(n); Dec(n) until n = 0;", "321"},
    {"break_outside", "Break;", "!only allowed in a loop"},
    {"exit_main", "Print('a'); Exit; Print('b');", "a"},
    {"exit_value",
     "function F(x: Integer): Integer; begin if x > 0 then Exit(x * 2); Result := -1; end; "
     "Print(F(2)); Print(F(0));",
     "4-1"},
    {"exit_outside_function", "Exit(1);", "!only allowed in a function"},
    {"begin_end_dot", "begin Print('x'); end.", "x"},
    {"end_of_script", "begin Print('x'); end. Print('y');", "!End of script expected"},
    {"program_header", "program Demo; Print('p');", "p"},
    {"forward_mutual",
     "function IsOdd(n: Integer): Boolean; forward;\n"
     "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := "
     "IsOdd(n - 1); end;\n"
     "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := "
     "IsEven(n - 1); end;\n"
     "Print(IsEven(10));",
     "True"},
    {"default_params",
     "function F(a: Integer; b: Integer = 10): Integer; begin Result := a + b; end; Print(F(1)); "
     "Print(F(1, 2));",
     "113"},
    {"const_param_assign", "procedure P(const s: String); begin s := 'x'; end;",
     "!Cannot assign to a read-only value"},
    {"too_many_args", "procedure P(a: Integer); begin end; P(1, 2);", "!Too many arguments"},
    {"more_args", "procedure P(a: Integer); begin end; P;", "!More arguments expected"},
    {"already_exists", "var x := 1; var x := 2;", "!Name \"x\" already exists"},
    {"statement_expected", "1 + 2;", "!Statement expected"},
    {"with_unsupported", "with x do ;", "!not supported"},
    {"unknown_unit", "uses Nope;", "!Unknown unit \"Nope\""},
    {"include_directive", "{$I foo.inc} Print(1);", "!Include files are not supported"},
    {"sections",
     "type TPair = record Key, Value: String; end;\nconst MaxItems = 100; Title: String = "
     "'Index';\n"
     "var i, j: Integer; s: String := 'init';\nPrint(Title + s + IntToStr(MaxItems + i + j));",
     "Indexinit100"},
    {"scoped_inline", "begin var x := 1; Print(x); end; begin var x := 'two'; Print(x); end;",
     "1two"},
    {"loop_var_reinit", "for var i := 1 to 2 do begin var n: Integer; Inc(n); Print(n); end;",
     "11"},
    {"enum",
     "type TMode = (mdNone, mdRead, mdWrite);\nvar m := mdRead; Print(Ord(m)); "
     "Print(Ord(Succ(m))); Print(Ord(High(TMode)));"
     "if m < mdWrite then Print('<'); case m of mdRead: Print('R'); end; for var k := mdNone to "
     "mdWrite do Print(Ord(k));",
     "122<R012"},
    {"enum_cast_range", "type TMode = (mdNone, mdRead); var m := TMode(5);", "!Value out of range"},
    {"function_type",
     "type TFn = function(x: Integer): Integer;\nfunction Twice(x: Integer): Integer; begin Result "
     ":= 2 * x; end;\n"
     "var f: TFn := Twice; Print(f(4)); var g: TFn; Print(Assigned(g)); g := @Twice; Print(g(1)); "
     "g := nil; Print(g(1));",
     "!Function pointer is nil"},
    {"function_type_ok",
     "type TFn = function(x: Integer): Integer;\nfunction Twice(x: Integer): Integer; begin Result "
     ":= 2 * x; end;\n"
     "function Apply(f: TFn; v: Integer): Integer; begin Result := f(v); end; Print(Apply(Twice, "
     "5));",
     "10"},
    {"dates",
     "var d := EncodeDate(2024, 2, 29); Print(DateToStr(d)); Print(DayOfWeek(d)); "
     "Print(DateToStr(IncMonth(d, 12)));"
     "Print(FormatDateTime('dddd d mmmm yy hh:nn', d + EncodeTime(13, 5, 0, 0))); "
     "Print(IsLeapYear(1900));",
     "2024-02-295\x32"
     "025-02-28Thursday 29 February 24 13:05False"},
    {"decode_date",
     "var y, m, d: Integer; DecodeDate(EncodeDate(2001, 12, 31), y, m, d); "
     "Print(Format('%d/%d/%d', [y, m, d]));",
     "2001/12/31"},
    {"invalid_date", "var d := EncodeDate(2023, 2, 29);", "!Invalid date"},
    // Date-time values are days since 30 December 1899, within years 1 to 9999.
    {"date_huge", "Print(DateToStr(1e300));", "!Invalid date-time value"},
    {"date_huge_negative", "var y, m, d: Integer; DecodeDate(-1e300, y, m, d);",
     "!Invalid date-time value"},
    {"date_after_9999", "Print(DayOfWeek(2958466.0));", "!Invalid date-time value"},
    {"date_before_1", "Print(FormatDateTime('yyyy', -693594.0));", "!Invalid date-time value"},
    {"date_range_ends",
     "Print(DateToStr(2958465.5) + ' ' + DateToStr(-693593.0) + ' ' + DateToStr(EncodeDate(1, 1, "
     "1)));",
     "9999-12-31 0001-01-01 0001-01-01"},
    {"date_out_of_range_is_catchable",
     "try Print(DateToStr(1e300)); except on E: EConvertError do Print('convert'); end;",
     "convert"},
    {"uninitialised_print",
     "var i: Integer; var s: String; var b: Boolean; Print(i); Print(s); Print(b);", "0False"},
};
// The date rows pin both ends of the range: 2958465.5 is still 31 December 9999 while 2958466 is
// refused, and -693593 is 1 January of year 1 while -693594 is refused. Values such as 1e300 must
// be caught before they are turned into an integer day, as they do not fit one. loop_var_reinit
// expects "11" and not "12", because a variable declared in a loop body starts at its default on
// each pass.
INSTANTIATE_TEST_SUITE_P(Statements, Language, ::testing::ValuesIn(kStatements),
                         [](const auto& i) { return std::string(i.param.name); });

// Dynamic arrays are shared on assignment and records are copied, and many rows turn on that
// difference. In array_shares b[0] := 9 shows through a, but a change to a.Copy does not, so 9 is
// printed twice. In array_of_records the added item keeps 'c' although the variable becomes 'd'
// afterwards. array_members goes from a,b,c to x,b,c, prints index 2 for 'c' and index 0 for the
// removed 'x', pops c, peeks b, then holds b,z and after the swap z,b, with High 1 and finally
// length 0.
const Case kArrays[] = {
    {"dyn_array",
     "var a: array of Integer; a.Add(3, 1, 2); a.Sort; Print(a.Length); for var x in a do "
     "Print(x);",
     "3123"},
    {"array_shares",
     "var a := [1, 2]; var b := a; b[0] := 9; Print(a[0]); var c := a.Copy; c[0] := 5; "
     "Print(a[0]);",
     "99"},
    {"array_bounds", "var a: array of String; SetLength(a, 2); a[2] := 'x';",
     "!Index out of bounds"},
    {"array_members",
     "var a := ['a', 'b', 'c']; a.Insert(1, 'x'); a.Delete(0); Print(a.IndexOf('c')); "
     "Print(a.Remove('x'));"
     "Print(a.Pop); Print(a.Peek); a.Reverse; a.Push('z'); a.Swap(0, 1); Print(StrJoin(a, ',')); "
     "Print(a.High); a.Clear; Print(Length(a));",
     "20cbz,b10"},
    {"pop_empty", "var a: array of Integer; a.Pop;", "!Array is empty"},
    {"in_array", "var a := [1, 3]; Print(3 in a); Print(2 in a); Print(5 in [1, 3, 5..9]);",
     "TrueFalseTrue"},
    {"records",
     "type TPoint = record X, Y: Integer; end;\nvar p: TPoint; p.X := 1; var q := p; q.X := 2; "
     "Print(p.X); Print(q.X);",
     "12"},
    {"record_param_copy",
     "type TR = record N: String; end;\nprocedure P(r: TR); begin r.N := 'changed'; end;\n"
     "procedure Q(var r: TR); begin r.N := 'var'; end; var r: TR; r.N := 'orig'; P(r); Print(r.N); "
     "Q(r); Print(r.N);",
     "origvar"},
    {"array_of_records",
     "type TItem = record Name: String; Size: Integer; end;\nvar list: array of TItem; "
     "SetLength(list, 2);"
     "list[1].Name := 'b'; list[0].Size := 3; var it: TItem; it.Name := 'c'; list.Add(it); it.Name "
     ":= 'd';"
     "for var e in list do Print(e.Name + IntToStr(e.Size) + ';');",
     "3;b0;c0;"},
    {"record_temp_assign",
     "type TR = record N: String; end;\nfunction F: TR; begin end; F.N := 'x';",
     "!Cannot assign to a temporary value"},
    {"record_field_var_param",
     "type TR = record N: Integer; end;\nvar a: array of TR; SetLength(a, 1); Inc(a[0].N); "
     "Inc(a[0].N, 4); Print(a[0].N);",
     "5"},
    {"var_param_element",
     "procedure P(var i: Integer); begin i := i * 10; end; var a := [1, 2]; P(a[1]); Print(a[1]);",
     "20"},
    {"open_array",
     "function Sum(const a: array of Integer): Integer; begin for var x in a do Result += x; end; "
     "Print(Sum([1, 2, 3]));",
     "6"},
    {"array_of_const",
     "function Count(const a: array of const): Integer; begin Result := Length(a); end; "
     "Print(Count([1, 'x', 2.5]));",
     "3"},
    {"array_of_const_forward",
     "function F(const fmt: String; const a: array of const): String; begin Result := Format(fmt, "
     "a); end;"
     "Print(F('%s-%d', ['x', 4]));",
     "x-4"},
    {"array_of_const_needs_ctor", "var a := [1]; Print(Format('%d', a));",
     "!Constant expression or open array expected"},
    {"same_element_types",
     "var a: TStringDynArray := StrSplit('a;b', ';'); var b: array of String := a; "
     "Print(Length(b));",
     "2"},
    {"sort_strings", "var a := ['b', 'a', 'C']; a.Sort; Print(StrJoin(a, ''));", "Cab"},
    {"nested_array",
     "var m: array of array of Integer; SetLength(m, 2); m[1].Add(7); Print(m[1][0]); "
     "Print(Length(m[0]));",
     "70"},
    {"high_low", "var a := [4, 5, 6]; Print(High(a)); Print(Low(a)); Print(High('abcd'));", "204"},
    // A typed constant's elements are read-only, and nothing changes it in place.
    {"constant_element", "const C: array of Integer = [1]; C[0] := 2;",
     "!Cannot assign to a read-only value"},
    {"constant_nested_element", "const M: array of array of Integer = [[1]]; M[0][0] := 2;",
     "!Cannot assign to a read-only value"},
    {"constant_inc", "const C: array of Integer = [1]; Inc(C[0]);",
     "!Cannot assign to a read-only value"},
    {"constant_member", "const C: array of Integer = [1]; C.Add(2);",
     "!Cannot assign to a read-only value"},
    {"constant_setlength", "const C: array of Integer = [1]; SetLength(C, 0);",
     "!Cannot assign to a read-only value"},
    {"constant_reads",
     "const C: array of Integer = [3, 1, 2]; Print(C.IndexOf(2)); Print(C.Join('')); "
     "Print(High(C)); var s := C.Copy; s.Sort; Print(s.Join('') + C.Join(''));",
     "23122123312"},
    // An array field of a record read in place through a const parameter or a loop variable.
    {"const_record_array_field",
     "type TR = record A: array of Integer; end;\n"
     "procedure P(const r: TR); begin Print(r.A[0]); end;\n"
     "var q: TR; q.A := [5]; P(q); for var z in [q] do Print(z.A[0] + 1);",
     "56"},
};
// The constant rows try each way in: element, nested element, var argument, member call and
// SetLength. Sharing would otherwise let a constant be changed through a second name, so
// constant_reads sorts a Copy and prints the constant again: 2, 312, 2, then 123 followed by the
// untouched 312. sort_strings expects "Cab" because capitals come before small letters by
// character code. high_low gives 4 for a string of four, as string indexes start at 1, yet 2 for
// an array of three.
INSTANTIATE_TEST_SUITE_P(Arrays, Language, ::testing::ValuesIn(kArrays),
                         [](const auto& i) { return std::string(i.param.name); });

// The letters printed show the order in which handlers run. finally_break prints "1.." because the
// finally part also runs on the pass that breaks, and finally_runs prints f before e because the
// inner finally comes before the outer handler. In except_on both handlers fit the exception, and
// the first one listed takes it. Without a fitting handler the exception goes on to the enclosing
// try, as except_no_match shows. Errors raised by the engine, such as a bad index or too deep a
// recursion, can be caught just like those a script raises.
const Case kExceptions[] = {
    {"except_all", "try raise Exception.Create('boom'); except Print('caught'); end;", "caught"},
    {"except_on",
     "try raise EHostException.Create('h'); except on E: EHostException do Print('host:' + "
     "E.Message); "
     "on E: Exception do Print('base'); end;",
     "host:h"},
    {"except_else",
     "try raise Exception.Create('x'); except on E: EHostException do Print('h'); else "
     "Print('other'); end;",
     "other"},
    {"except_no_match",
     "try try raise Exception.Create('x'); except on E: EHostException do Print('h'); end; except "
     "Print('outer'); end;",
     "outer"},
    {"finally_runs",
     "try try raise Exception.Create('x'); finally Print('f'); end; except Print('e'); end;", "fe"},
    {"finally_exit",
     "procedure P; begin try Exit; finally Print('f'); end; Print('after'); end; P;", "f"},
    {"finally_break",
     "for var i := 1 to 3 do try if i = 2 then Break; Print(i); finally Print('.'); end;", "1.."},
    {"reraise",
     "try try raise Exception.Create('inner'); except raise; end; except on E: Exception do "
     "Print(E.Message); end;",
     "inner"},
    {"raise_replaces",
     "try try raise Exception.Create('a'); except raise Exception.Create('b'); end; except on E: "
     "Exception do Print(E.Message); end;",
     "b"},
    {"engine_error_catchable",
     "try var a: array of Integer; Print(a[3]); except on E: Exception do Print(E.Message); end;",
     "Index out of bounds"},
    {"uncaught", "Print('a');\nraise Exception.Create('bad');", "!bad"},
    {"uncaught_subclass", "raise EHostException.Create('bad');", "!EHostException: bad"},
    {"create_fmt",
     "try raise Exception.CreateFmt('n=%d', [5]); except on E: Exception do Print(E.Message); end;",
     "n=5"},
    {"message_write",
     "var e := Exception.Create('a'); e.Message := 'b'; Print(e.Message + e.ClassName);",
     "bException"},
    {"raise_non_exception", "raise TObject.Create;", "!Exception object expected"},
    {"reraise_outside", "raise;", "!only allowed in an exception handler"},
    {"stack_overflow",
     "function F(n: Integer): Integer; begin Result := F(n + 1); end; Print(F(0));",
     "!Stack overflow"},
    {"stack_overflow_catch",
     "function F(n: Integer): Integer; begin Result := F(n + 1); end;\n"
     "try F(0); except on E: Exception do Print(E.Message); end; Print('!');",
     "Stack overflow!"},
    {"free_twice", "var o := TObject.Create; o.Free; o.Free;", "!Object already destroyed"},
    {"nil_member", "var o: TObject; Print(o.ClassName);", "!Object not instantiated"},
    {"free_nil", "var o: TObject; o.Free; Print(Assigned(o));", "False"},
    {"is_as",
     "var e: TObject := EHostException.Create('x'); Print(e is Exception); Print(e is "
     "EHostException);"
     "Print((e as Exception).Message); var o := TObject.Create; Print(o is Exception); var n: "
     "TObject; Print(n is TObject);",
     "TrueTruexFalseFalse"},
    {"as_fails", "var o := TObject.Create; var e := o as Exception;",
     "!Cannot cast instance of type \"TObject\" to class \"Exception\""},
    {"identity",
     "var a := TObject.Create; var b := a; Print(a = b); Print(a <> TObject.Create); Print(a <> "
     "nil);",
     "TrueTrueTrue"},
};
// An uncaught Exception is reported by its message alone, a subclass with its class name in front.
// "!bad" would match both forms as a substring, so uncaught_subclass spells out the prefix. On
// nil, Free does nothing and "is" gives False, whereas reading a member is an error, and so is
// freeing the same object twice. stack_overflow_catch prints '!' after the handler to show that
// the script carries on with a usable stack.
INSTANTIATE_TEST_SUITE_P(Exceptions, Language, ::testing::ValuesIn(kExceptions),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
