// Host interface cases: classes, records, arrays, enumerations, callbacks and global instances
// registered from C++, the calls into the engine, the HTML filter and messages.
#include <QMap>
#include "ScriptHarness.h"
#include "platform/container/Exception.h"

using namespace fxn::script;
using namespace fxn::script::test;

namespace {

using fxn::Exception;
// Scripts see this C++ type as EHostException, with "EFxnDemo" in E.ExceptionClass, as the
// host_exception case checks.
FXN_DECLARE_EXCEPTION(EFxnDemo, Exception);

// Native state behind the script classes. A TCounter made by its constructor has a Counter of its
// own, while Api works on one that the C++ side provides.
struct Counter {
    int64_t value = 0;
    QStringList items;
    QMap<QString, QString> values;
    // Each Put overload writes its own mark here, so a script can print which one the engine
    // chose.
    QString lastPut;
};

// Sets up an engine with the Demo and Extra units and counts how native objects end. The hooks and
// some methods capture this, so a Host must stay at one address for as long as its engine is in
// use.
struct Host {
    Engine engine;
    // Counts runs of the TCounter destructor, which a script triggers with Free.
    int destroyed = 0;
    // Counts calls of the release hook, which gets owned objects that no script destroyed.
    int released = 0;
    Counter api;           // bound to the global instance Api
    // Read when the instance hook runs, not when the Host is built. Pointing it elsewhere
    // therefore changes later compiles and leaves programs compiled earlier on their old Counter.
    Counter* bind = &api;  // what the hook binds at the next compile

    // Static, so that lambdas without a capture can call it. The cast is unchecked and relies on
    // each class being registered with Counter as its native type. The pointer is null for an
    // instance that nothing has bound.
    static Counter* self(CallContext& c) { return static_cast<Counter*>(c.self()); }

    Host() {
        Unit& u = engine.addUnit("Demo");
        u.addConstant("DemoVersion", "Integer", 7);
        u.addEnum("TColorKind", {"ckRed", "ckGreen"});
        u.addRecord("TPointRec", {{"X", "Integer"}, {"Name", "String"}, {"Extra", "Variant"}});
        u.addArrayType("TPointRecArray", "TPointRec");
        u.addFunctionType("TVisit", {ParamDecl{"s", "String", ParamMode::Const}}, "Boolean");

        ClassDecl& c = u.addClass("TCounter");
        // The last two values make the argument optional with 0 as its default, so TCounter.Create
        // without arguments starts at 0.
        c.addConstructor("Create", {ParamDecl{"start", "Integer", ParamMode::Value, true, 0}},
                         [](CallContext& ctx) {
                             auto* n = new Counter;
                             n->value = ctx.argInt(0);
                             // The true marks the object as owned by the script side. It is
                             // deleted later either by the destructor below or by the release
                             // hook.
                             ctx.setNative(n, true);
                         });
        // Runs for an explicit Free. An object that ends here does not reach the release hook as
        // well, so the Counter is deleted once.
        c.destructor = [this](CallContext& ctx) {
            ++destroyed;
            delete self(ctx);
        };
        // The step defaults to 1: Create(5), Add(2) and a bare Add give 5 + 2 + 1 = 8.
        c.addMethod("Add", {ParamDecl{"n", "Integer", ParamMode::Value, true, 1}}, "",
                    [](CallContext& ctx) { self(ctx)->value += ctx.argInt(0); });
        c.addMethod("Value", {}, "Integer",
                    [](CallContext& ctx) { ctx.setResult(Value::fromInt(self(ctx)->value)); });
        // The three Put methods share a name and differ in parameter type alone. Put(1), Put('x')
        // and Put(1.5) must leave "int", "str" and "float".
        c.addMethod("Put", {ParamDecl{"i", "Integer"}}, "", [](CallContext& ctx) {
             self(ctx)->lastPut = "int";
         }).isOverload = true;
        c.addMethod("Put", {ParamDecl{"s", "String"}}, "", [](CallContext& ctx) {
             self(ctx)->lastPut = "str";
         }).isOverload = true;
        c.addMethod("Put", {ParamDecl{"f", "Float"}}, "", [](CallContext& ctx) {
             self(ctx)->lastPut = "float";
         }).isOverload = true;
        c.addMethod("LastPut", {}, "String",
                    [](CallContext& ctx) { ctx.setResult(Value::fromStr(self(ctx)->lastPut)); });
        // Private to scripts yet still usable as the getter of Count: c.Count works while
        // c.GetCount is refused as not visible.
        c.addMethod("GetCount", {}, "Integer", [](CallContext& ctx) {
             ctx.setResult(Value::fromInt(self(ctx)->items.size()));
         }).visibility = Visibility::Private;
        // Resizes the list at its end: surplus items are dropped from the back and missing ones
        // are added as empty strings. A script sets Count := 2 first so that Items[0] and Items[1]
        // exist when SetItem writes to them.
        c.addMethod("SetCount", {ParamDecl{"n", "Integer"}}, "", [](CallContext& ctx) {
             auto* s = self(ctx);
             while (s->items.size() > ctx.argInt(0)) s->items.removeLast();
             while (s->items.size() < ctx.argInt(0)) s->items.append(QString());
         }).visibility = Visibility::Private;
        c.addMethod("GetItem", {ParamDecl{"i", "Integer"}}, "String", [](CallContext& ctx) {
             auto* s = self(ctx);
             int64_t i = ctx.argInt(0);
             // Valid indexes run from 0 to size - 1, so with two items index 2 throws. The
             // exception goes back to the script as a host exception.
             if (i < 0 || i >= s->items.size())
                 throw EFxnDemo(QStringLiteral("List index out of bounds"));
             ctx.setResult(Value::fromStr(s->items[i]));
         }).visibility = Visibility::Private;
        c.addMethod("SetItem", {ParamDecl{"i", "Integer"}, ParamDecl{"v", "String"}}, "",
                    [](CallContext& ctx) { self(ctx)->items[ctx.argInt(0)] = ctx.argStr(1); })
            .visibility = Visibility::Private;
        // QMap::value gives an empty string for an unknown key and does not insert it, so reading
        // leaves the map unchanged.
        c.addMethod("GetValue", {ParamDecl{"k", "String"}}, "String", [](CallContext& ctx) {
            ctx.setResult(Value::fromStr(self(ctx)->values.value(ctx.argStr(0))));
        });
        // Adds the key or overwrites the value it already has.
        c.addMethod("SetValue", {ParamDecl{"k", "String"}, ParamDecl{"v", "String"}}, "",
                    [](CallContext& ctx) { self(ctx)->values[ctx.argStr(0)] = ctx.argStr(1); });
        // Also the target of the += operator registered below.
        c.addMethod("AddItem", {ParamDecl{"s", "String"}}, "",
                    [](CallContext& ctx) { self(ctx)->items.append(ctx.argStr(0)); });
        c.addMethod("Contains", {ParamDecl{"s", "String"}}, "Boolean", [](CallContext& ctx) {
            ctx.setResult(Value::fromBool(self(ctx)->items.contains(ctx.argStr(0))));
        });
        // Because the parameter is a Var one, assigning to ctx.arg(0) changes the caller's
        // variable: n = 4 becomes 8.
        c.addMethod("Twice", {ParamDecl{"x", "Integer", ParamMode::Var}}, "",
                    [](CallContext& ctx) { ctx.arg(0) = Value::fromInt(ctx.argInt(0) * 2); });
        // Virtual, so the override in TSubCounter is chosen by the object's own class even when
        // the variable is declared as TCounter.
        c.addMethod("Describe", {}, "String", [](CallContext& ctx) {
             ctx.setResult(Value::fromStr("counter"));
         }).isVirtual = true;
        // No property refers to this method. It exists to be refused when a script calls it.
        c.addMethod("Hidden", {}, "", [](CallContext&) {}).visibility = Visibility::Private;
        c.addProperty("Count", "Integer", "GetCount", "SetCount");
        // Without a setter the property is read-only, and assigning to it is a compile message.
        c.addProperty("Total", "Integer", "Value");
        PropertyDecl& items = c.addProperty("Items", "String", "GetItem", "SetItem");
        // The index parameter comes first in both accessors: Items[0] := 'a' calls SetItem(0,
        // 'a').
        items.index = {ParamDecl{"i", "Integer"}};
        // Being the default property lets a script write c[1] for c.Items[1].
        items.isDefault = true;
        // Indexed by string and not the default, so scripts have to name it: c.Values['k'].
        c.addProperty("Values", "String", "GetValue", "SetValue").index = {
            ParamDecl{"k", "String"}};
        // Operators are tied to methods by name: c += 'x' calls AddItem('x'), and 'x' in c calls
        // Contains('x').
        c.addOperator("+=", "String", "AddItem");
        c.addOperator("in", "String", "Contains");

        // Inherits the constructor and the other members: Create(3) followed by Add(1) gives 4.
        // Its native object is a Counter too, which is why the release hook can delete both
        // classes in the same way.
        ClassDecl& sub = u.addClass("TSubCounter", "TCounter");
        sub.addMethod("Describe", {}, "String",
                      [](CallContext& ctx) { ctx.setResult(Value::fromStr("sub")); })
            .isOverride = true;

        // This local hides the Host field of the same name for the rest of the constructor.
        ClassDecl& api = u.addClass("TApi");
        // Throws before setting a native object, so scripts can reach TApi through the global
        // instances but can't make one.
        api.addConstructor("Create", {}, [](CallContext&) {
            throw EFxnDemo(QStringLiteral(
                "This object can't be created from script. Use global instance instead."));
        });
        api.addMethod("Value", {}, "Integer", [](CallContext& ctx) {
            auto* s = self(ctx);
            // An instance left unbound by the hook has no native object, and the script gets this
            // message instead of a null access.
            if (!s) throw EFxnDemo(QStringLiteral("not bound"));
            ctx.setResult(Value::fromInt(s->value));
        });
        api.addMethod("Boom", {}, "",
                      [](CallContext&) { throw EFxnDemo(QStringLiteral("bad thing")); });
        // Builds n records with X = k and Name = "p" + k, and leaves Extra unset. Points(3) gives
        // p0, p1, p2 with X values 0, 1, 2, which SumX adds up to 3.
        api.addMethod("Points", {ParamDecl{"n", "Integer"}}, "TPointRecArray",
                      [](CallContext& ctx) {
                          Value a = ctx.newArray("TPointRecArray");
                          for (int k = 0; k < ctx.argInt(0); ++k) {
                              Value r = ctx.newRecord("TPointRec");
                              r.setField("X", Value::fromInt(k));
                              r.setField("Name", Value::fromStr(QString("p%1").arg(k)));
                              a.append(r);
                          }
                          ctx.setResult(a);
                      });
        api.addMethod("SumX", {ParamDecl{"a", "array of TPointRec"}}, "Integer",
                      [](CallContext& ctx) {
                          int64_t s = 0;
                          Value a = ctx.arg(0);
                          // Fields are looked up by name, so the parameter must be an array of
                          // records that have an integer X.
                          for (int k = 0; k < a.count(); ++k) s += a.item(k).field("X").asInt();
                          ctx.setResult(Value::fromInt(s));
                      });
        // Calls the script function three times and counts the True answers. IsB is False for "b"
        // alone, so the result is 2. An exception raised in the callback passes through this
        // method to the try block of the calling script.
        api.addMethod("Visit", {ParamDecl{"f", "TVisit"}}, "Integer", [](CallContext& ctx) {
            int n = 0;
            for (const char* s : {"a", "b", "c"})
                if (ctx.call(ctx.arg(0), {Value::fromStr(s)}).asBool()) ++n;
            ctx.setResult(Value::fromInt(n));
        });
        api.addMethod(
            "NewCounter", {ParamDecl{"owned", "Boolean"}}, "TCounter", [this](CallContext& ctx) {
                // Static so that it outlives the scripts holding it. It must be handed out as not
                // owned, since the release hook would otherwise delete an object that never came
                // from new.
                static Counter borrowed;
                // NewCounter(True) gives the script side a fresh Counter to release.
                // NewCounter(False) lends the static one, which reaches neither counter of the
                // Host.
                ctx.setResult(ctx.arg(0).asBool() ? ctx.newObject("TCounter", new Counter, true)
                                                  : ctx.newObject("TCounter", &borrowed, false));
            });
        api.addMethod("KindName", {ParamDecl{"k", "TColorKind"}}, "String", [](CallContext& ctx) {
            // An enumeration value arrives as its position in the list given to addEnum: ckRed is
            // 0 and ckGreen is 1.
            ctx.setResult(Value::fromStr(ctx.argInt(0) == 1 ? "green" : "red"));
        });
        api.addMethod("Join", {ParamDecl{"args", "array of const"}}, "String",
                      [](CallContext& ctx) {
                          QStringList l;
                          Value a = ctx.arg(0);
                          // Elements may be of different types and are joined by their text form:
                          // [1, 'a', True, 2.5] becomes "1|a|True|2.5".
                          for (int k = 0; k < a.count(); ++k) l << a.item(k).asStr();
                          ctx.setResult(Value::fromStr(l.join('|')));
                      });
        api.addMethod("Declares", {ParamDecl{"name", "String"}}, "Boolean", [](CallContext& ctx) {
            // Asks about the names declared by the running script. Case doesn't matter: 'hook'
            // finds a procedure written as Hook.
            ctx.setResult(Value::fromBool(ctx.declares(ctx.argStr(0))));
        });
        // Just sets the flag and returns normally. The engine notices it and ends the run.
        api.addMethod("Cancel", {}, "", [this](CallContext&) { engine.cancel = true; });
        u.addInstance("Api", "TApi");
        // Same class as Api, but the instance hook below gives it no native object, so Value can
        // be tested without one.
        u.addInstance("Unbound", "TApi");

        Unit& extra = engine.addUnit("Extra");
        // Its names stay unknown until the script says "uses Extra". Demo is available without a
        // uses clause.
        extra.implicit = false;
        extra.dependencies << "Demo";
        extra.addFunction("ExtraHello", {}, "String",
                          [](CallContext& ctx) { ctx.setResult(Value::fromStr("hello")); });

        // Runs as part of each compile and hands over the address that bind holds at that moment.
        engine.instanceHook = [this](const QString& unit, InstanceBinder& b) {
            if (unit == "Demo") b.bind("Api", bind);
        };
        engine.releaseHook = [this](const QString& cls, void* native) {
            // Counted before the class is checked, so releases of other classes would show up in
            // the total as well.
            ++released;
            // The pointer is untyped, so the class name decides what to delete. A further class
            // with a Counter behind it would have to be added here.
            if (cls == "TCounter" || cls == "TSubCounter") delete static_cast<Counter*>(native);
        };
    }
};

struct Case {
    const char* name;
    const char* source;
    const char* expected;  // output, or "!text" for the first error message
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in its reports.
// Without it the struct would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class HostClasses : public ::testing::TestWithParam<Case> {};

TEST_P(HostClasses, Runs) {
    Host h;
    // Gives Api.Value a known result: the global_instance case prints 41 and then DemoVersion 7,
    // hence "417".
    h.api.value = 41;
    const Case& c = GetParam();
    RunResult r = runScript(h.engine, QString::fromUtf8(c.source));
    QString expected = QString::fromUtf8(c.expected);
    // Looks for the text within the first message, whether it comes from the compile or from the
    // run. Later messages are not checked.
    if (expected.startsWith('!')) {
        ASSERT_FALSE(r.messages.isEmpty()) << r.output.toStdString();
        EXPECT_TRUE(r.messages[0].text.contains(expected.mid(1))) << r.messageText().toStdString();
    } else {
        // Both flags are checked before the output, so a failure reports the engine's messages and
        // not just differing text.
        EXPECT_TRUE(r.compiled && r.ran) << r.messageText().toStdString();
        EXPECT_EQ(r.output.toStdString(), expected.toStdString());
    }
}

// Print adds no separator, so the expected texts are run together. In "methods", 8 printed twice
// is "88". In "property_compound", 'a' + 'b' and the count 1 + 1 give "ab2". In
// "array_of_records_from_host", the names p0, x, p2, the sum 3 and the name p1 from a new array
// give "p0xp23p1".
const Case kHost[] = {
    {"methods",
     "var c := TCounter.Create(5); c.Add(2); c.Add; Print(c.Value); Print(c.Total); c.Free;", "88"},
    {"default_ctor_arg", "var c := TCounter.Create; Print(c.Value);", "0"},
    {"overloads",
     "var c := TCounter.Create; c.Put(1); Print(c.LastPut); c.Put('x'); Print(c.LastPut); "
     "c.Put(1.5); Print(c.LastPut);",
     "intstrfloat"},
    {"properties",
     "var c := TCounter.Create; c.Count := 2; c.Items[0] := 'a'; c[1] := 'b'; Print(c.Count); "
     "Print(c[0] + c.Items[1]);"
     "c.Values['k'] := 'v'; Print(c.Values['k']);",
     "2abv"},
    {"property_compound",
     "var c := TCounter.Create; c.Count := 1; c[0] := 'a'; c[0] += 'b'; c.Count += 1; Print(c[0]); "
     "Print(c.Count);",
     "ab2"},
    {"read_only_property", "var c := TCounter.Create; c.Total := 3;",
     "!Cannot assign to a read-only property"},
    {"private_member", "var c := TCounter.Create; c.Hidden;", "!not visible"},
    {"private_accessor", "var c := TCounter.Create; Print(c.GetCount);", "!not visible"},
    {"class_operators",
     "var c := TCounter.Create; c += 'x'; c += 'y'; Print(c.Count); Print('x' in c); Print('z' in "
     "c);",
     "2TrueFalse"},
    {"var_param_native", "var c := TCounter.Create; var n := 4; c.Twice(n); Print(n);", "8"},
    {"virtual_dispatch",
     "var c: TCounter := TSubCounter.Create; Print(c.Describe); Print(c.ClassName); Print(c is "
     "TSubCounter);"
     "Print(TCounter.Create.Describe);",
     "subTSubCounterTruecounter"},
    {"class_name_on_class", "Print(TSubCounter.ClassName);", "TSubCounter"},
    {"inherited_members", "var s := TSubCounter.Create(3); s.Add(1); Print(s.Value);", "4"},
    {"refused_ctor",
     "try var a := TApi.Create; except on E: EHostException do Print(E.Message); end;",
     "This object can't be created from script. Use global instance instead."},
    {"refused_ctor_uncaught", "var a := TApi.Create;",
     "!EHostException: This object can't be created from script."},
    {"global_instance", "Print(Api.Value); Print(DemoVersion);", "417"},
    {"global_instance_readonly", "Api := nil;", "!Cannot assign to a read-only value"},
    {"unbound_instance", "Print(Unbound.Value);", "!not bound"},
    {"host_exception",
     "try Api.Boom; except on E: EHostException do Print(E.ExceptionClass + ': ' + E.Message); "
     "end;",
     "EFxnDemo: bad thing"},
    {"host_error_position", "Print(1);\n  Api.Boom;", "!EHostException: bad thing"},
    {"array_of_records_from_host",
     "var pts := Api.Points(3); pts[1].Name := 'x'; for var p in pts do Print(p.Name); "
     "Print(Api.SumX(pts));"
     "Print(Api.Points(2)[1].Name);",
     "p0xp23p1"},
    {"record_from_host_temp", "var p: TPointRec; p.Extra := 'v'; Print(p.Extra);", "v"},
    {"element_of_temporary", "Api.Points(1)[0].Name := 'x';",
     "!Cannot assign to a temporary value"},
    {"callback",
     "function IsB(const s: String): Boolean; begin Result := s <> 'b'; end; "
     "Print(Api.Visit(IsB));",
     "2"},
    {"callback_exception",
     "function Bad(const s: String): Boolean; begin raise Exception.Create('in callback'); end;\n"
     "try Api.Visit(Bad); except on E: Exception do Print(E.Message); end;",
     "in callback"},
    {"enum_param", "Print(Api.KindName(ckGreen) + Api.KindName(ckRed));", "greenred"},
    {"array_of_const_host", "Print(Api.Join([1, 'a', True, 2.5]));", "1|a|True|2.5"},
    {"array_of_const_needs_ctor", "var a: array of Integer; Print(Api.Join(a));",
     "!Constant expression or open array expected"},
    {"declares",
     "procedure Hook; begin end; Print(Api.Declares('hook')); Print(Api.Declares('Nope'));",
     "TrueFalse"},
    {"uses_unit", "uses Extra; Print(ExtraHello);", "hello"},
    {"unit_not_used", "Print(ExtraHello);", "!Unknown name \"ExtraHello\""},
    {"script_hides_unit",
     "function DemoVersion: Integer; begin Result := 1; end; Print(DemoVersion);", "1"},
    {"freed_object", "var c := TCounter.Create; c.Free; c.Add(1);", "!Object already destroyed"},
    {"nil_object", "var c: TCounter; c.Add(1);", "!Object not instantiated"},
    {"class_check_param", "var o: TObject := TCounter.Create; var s: TSubCounter := o;",
     "!Incompatible types"},
    {"wrong_arg_type", "var c := TCounter.Create; c.Add('x');", "!Incompatible types"},
};
// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Host, HostClasses, ::testing::ValuesIn(kHost),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(HostObjects, DestructorOnceAndReleaseOfOwnedObjects) {
    Host h;
    RunResult r =
        runScript(h.engine,
                  "var a := TCounter.Create; a.Free; var b := TCounter.Create;\n"
                  "var c := Api.NewCounter(True); var d := Api.NewCounter(False); d := nil;");
    ASSERT_TRUE(r.ran) << r.messageText().toStdString();
    // The one explicit Free is that of a. The other objects must not pass through the destructor.
    EXPECT_EQ(h.destroyed, 1);
    EXPECT_EQ(h.released, 2);  // b and c: owned, never destroyed; d is borrowed
}

// Both programs are compiled before either runs, with bind switched in between. Binding at
// execution would print "22", while binding per compile prints "12".
TEST(HostObjects, InstancesAreBoundAtEachCompile) {
    Host h;
    Counter second;
    h.api.value = 1;
    second.value = 2;
    QList<Message> m;
    QString out;
    h.engine.output = [&](const QString& s) { out += s; };
    auto p1 = h.engine.compile("Print(Api.Value);", "a", false, m);
    // Affects the next compile. The program p1 keeps pointing at h.api.
    h.bind = &second;
    auto p2 = h.engine.compile("Print(Api.Value);", "b", false, m);
    ASSERT_TRUE(h.engine.execute(*p1, m));
    ASSERT_TRUE(h.engine.execute(*p2, m));
    // p1 reads 1 from h.api and p2 reads 2 from second.
    EXPECT_EQ(out, "12");
}

TEST(HostCalls, CallFunctionConvertsArgumentsAndResult) {
    Host h;
    QList<Message> m;
    // The script has declarations but no statements of its own. It serves as a set of functions
    // for C++ to call.
    auto p = h.engine.compile(
        "const K = 10; var G := 5;\n"
        "function Hook_HelpIds(aTopicID: string; aHelpId: Integer): string;\n"
        "begin Result := aTopicID + ':' + IntToStr(aHelpId + K + G); end;\n"
        "procedure Proc; begin end;\n"
        "function Fail(x: Integer): Integer; begin Result := 1 div x; end;\n",
        "hooks", false, m);
    ASSERT_FALSE(p->hasErrors());
    // Lookup ignores case: the script spells the name Hook_HelpIds.
    EXPECT_TRUE(h.engine.findSymbol(*p, "HOOK_HELPIDS"));
    EXPECT_FALSE(h.engine.findSymbol(*p, "Missing"));
    // Opens the session in which callFunction works. It lasts until endExecution and does not run
    // the main block.
    h.engine.beginExecution(*p);
    // Global initialisers belong to the main block: G holds its default.
    EXPECT_EQ(h.engine.callFunction("hook_helpids", {QString("T1"), QString("7")}, m).toString(),
              "T1:17");
    // The two empty results differ on purpose: an unknown function gives a valid but null
    // QVariant, and a procedure without a result gives an invalid one. Neither adds a message.
    QVariant missing = h.engine.callFunction("Missing", {}, m);
    EXPECT_TRUE(missing.isValid() && missing.isNull());
    EXPECT_TRUE(m.isEmpty());
    EXPECT_FALSE(h.engine.callFunction("Proc", {}, m).isValid());
    EXPECT_TRUE(m.isEmpty());
    // The argument 0 makes 1 div x fail. The error is reported through m with the line of the
    // function in the script, the fifth.
    h.engine.callFunction("Fail", {0}, m);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].text, "Division by zero");
    EXPECT_EQ(m[0].line, 5);
    // Messages are added to the list, so it is emptied to let the next check count one call alone.
    m.clear();
    // Proc takes no parameters, so passing two is reported as one message.
    h.engine.callFunction("Proc", {1, 2}, m);
    EXPECT_EQ(m.size(), 1);
    h.engine.endExecution();
}

// The script's loop has no end of its own. Its thousandth pass sets the flag, and the run must
// then stop with a single message.
TEST(HostCalls, CancelFlagEndsTheRun) {
    Host h;
    RunResult r = runScript(
        h.engine, "var i := 0; while True do begin Inc(i); if i = 1000 then Api.Cancel; end;");
    EXPECT_FALSE(r.ran);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].text.contains("cancelled"));
}

TEST(HostCalls, RecursionLimitIsConfigurable) {
    Engine e;
    // Set before the run. R counts before it calls itself, so ten calls reach Inc(depth) and the
    // next one is refused, which the script catches and answers by printing 10.
    e.recursionLimit = 10;
    RunResult r = runScript(e,
                            "var depth := 0; procedure R; begin Inc(depth); R; end;\n"
                            "try R; except Print(depth); end;");
    ASSERT_TRUE(r.ran) << r.messageText().toStdString();
    EXPECT_EQ(r.output, "10");
}

// Uses the engine's default limit. The unbounded recursion must end as an ordinary message and not
// bring down the process.
TEST(HostCalls, DeepRecursionIsARuntimeErrorWithPosition) {
    RunResult r = runScript(
        "function Deep(n: Integer): Integer;\nbegin\n  Result := Deep(n + 1) + "
        "1;\nend;\nPrint(Deep(0));");
    ASSERT_FALSE(r.ran);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0].text, "Stack overflow");
    EXPECT_EQ(r.messages[0].line, 3);
    EXPECT_EQ(r.messages[0].column, 13);
}

// Freeing a long chain of values must not recurse once per link: a million links would overflow
// the native stack.
TEST(HostCalls, LongChainsOfValuesFreeWithoutOverflow) {
    // The first two programs drop the chain themselves, n before head, so that clearing head lets
    // go of the last reference. They link class instances and records in arrays, two different
    // kinds of value to free.
    const char* chains[] = {
        "type TNode = class Next: TNode; end;\n"
        "var head, n: TNode; i: Integer;\n"
        "for i := 1 to 1000000 do begin n := TNode.Create; n.Next := head; head := n; end;\n"
        "n := nil; head := nil; Print('freed');",
        "type TRec = record Next: array of TRec; end;\n"
        "var head, n: array of TRec; i: Integer;\n"
        "for i := 1 to 1000000 do begin SetLength(n, 1); n[0].Next := head; head := n; "
        "SetLength(n, 0); end;\n"
        "SetLength(head, 0); Print('freed');",
        // left for the end of the run to free
        "type TNode = class Next: TNode; end;\n"
        "var head, n: TNode; i: Integer;\n"
        "for i := 1 to 1000000 do begin n := TNode.Create; n.Next := head; head := n; end;\n"
        "Print('freed');",
    };
    for (const char* src : chains) {
        RunResult r = runScript(src);
        // Reaching this line matters as much as the result. The last program prints "freed" before
        // its chain is gone, so there the proof is that runScript returned.
        ASSERT_TRUE(r.ran) << src << "\n" << r.messageText().toStdString();
        EXPECT_EQ(r.output, "freed") << src;
    }
}

// An owned host object left undestroyed reaches the release hook under the host class that made
// it, also when the script made it through a class of its own.
TEST(HostCalls, UndestroyedObjectsReachTheReleaseHookUnderTheirHostClass) {
    // The last two programs derive script classes from host classes. TMore goes through TMine to
    // TSubCounter, so TSubCounter is the name expected, not the script's own.
    const struct {
        const char* source;
        const char* hostClass;
    } cases[] = {
        {"var c := TCounter.Create;", "TCounter"},
        {"var c := TSubCounter.Create;", "TSubCounter"},
        {"type TMine = class(TCounter) end; var c := TMine.Create;", "TCounter"},
        {"type TMine = class(TSubCounter) end; type TMore = class(TMine) F: Integer; end;\n"
         "var c := TMore.Create;",
         "TSubCounter"},
    };
    for (const auto& c : cases) {
        Host h;
        QStringList seen;
        // A copy, not a reference: the hook is replaced next, and the new one must still call the
        // old to count and delete the object. Through a reference it would call itself.
        auto counting = h.engine.releaseHook;
        h.engine.releaseHook = [&](const QString& cls, void* native) {
            seen << cls;
            counting(cls, native);
        };
        RunResult r = runScript(h.engine, QString::fromUtf8(c.source));
        ASSERT_TRUE(r.ran) << c.source << "\n" << r.messageText().toStdString();
        // Comparing whole lists checks the name and also that the hook ran exactly once.
        EXPECT_EQ(seen, QStringList{c.hostClass}) << c.source;
    }
}

// Each script leaves an array that holds itself, with an owned host object inside the cycle: the
// object is released once, by the end of the run at the latest.
TEST(HostCalls, ArraysHoldingThemselvesAreFreedAtTheEndOfTheRun) {
    // The cycles are closed in different ways: directly through an element, through a second
    // array, through a record field and through a class instance. In one program the variable is
    // overwritten with 0, and in the last the array is local to a procedure, so no variable leads
    // to the cycle when the run ends.
    const char* cycles[] = {
        "var v := VarArrayCreate([0, 1], varVariant); v[0] := v; v[1] := Api.NewCounter(True);",
        "var a := VarArrayOf([0]); var b := VarArrayOf([a, Api.NewCounter(True)]); a[0] := b;",
        "var v: Variant; v := VarArrayOf([1, Api.NewCounter(True)]); v[0] := v; v := 0;",
        "var a: array of Variant; SetLength(a, 2); a[0] := a; a[1] := Api.NewCounter(True);",
        "type R = record V, C: Variant; end; var a: array of R; SetLength(a, 1);\n"
        "a[0].V := a; a[0].C := Api.NewCounter(True);",
        "type TBox = class V: Variant; end; var b := TBox.Create;\n"
        "b.V := VarArrayOf([b, Api.NewCounter(True)]);",
        "procedure Make; begin var v := VarArrayOf([0, Api.NewCounter(True)]); v[0] := v; end;\n"
        "var k: Integer; for k := 1 to 3 do Make;",
    };
    for (const char* src : cycles) {
        Host h;
        QList<Message> m;
        auto p = h.engine.compile(QString::fromUtf8(src), "t", false, m);
        ASSERT_FALSE(p->hasErrors()) << src << "\n" << m.value(0).text.toStdString();
        ASSERT_TRUE(h.engine.execute(*p, m)) << src << "\n" << m.value(0).text.toStdString();
        // The program with the "for k" loop calls Make three times and so leaves three objects.
        // The others leave one each.
        const int expected = QByteArray(src).contains("for k") ? 3 : 1;
        EXPECT_EQ(h.released, expected) << src;
        // A second run of the same program makes and frees its own cycle.
        ASSERT_TRUE(h.engine.execute(*p, m)) << src;
        // The count is not reset between the runs, so the second one must add the same number
        // again.
        EXPECT_EQ(h.released, 2 * expected) << src;
    }
    // A cycle made by a function called in a session is freed when the session ends.
    Host h;
    QList<Message> m;
    auto p = h.engine.compile(
        "function Make: Integer;\n"
        "begin var v := VarArrayOf([0, Api.NewCounter(True)]); v[0] := v;\n"
        "Result := VarArrayHighBound(v, 1); end;",
        "t", false, m);
    // The session part uses a new Host, so its release count starts at 0.
    ASSERT_FALSE(p->hasErrors()) << m.value(0).text.toStdString();
    h.engine.beginExecution(*p);
    // The array has elements 0 and 1, so a high bound of 1 shows that Make ran to its end after
    // closing the cycle.
    EXPECT_EQ(h.engine.callFunction("Make", {}, m).toInt(), 1);
    EXPECT_EQ(h.engine.callFunction("Make", {}, m).toInt(), 1);
    // The cycles of both calls may outlive the calls themselves. They are kept until the session
    // is closed.
    EXPECT_EQ(h.released, 0);
    h.engine.endExecution();
    EXPECT_EQ(h.released, 2);
}

TEST(Output, PiecesArriveUnbufferedAndEmptyOnesAreDropped) {
    Engine e;
    QStringList pieces;
    // Collects the pieces in a list instead of one string, because the test is about how the
    // output is divided.
    e.output = [&](const QString& s) { pieces << s; };
    QList<Message> m;
    auto p = e.compile("Print('a'); Print(''); PrintLn('b'); PrintLn;", "t", false, m);
    ASSERT_TRUE(e.execute(*p, m));
    // PrintLn('b') arrives as two pieces, the text and the line end. A bare PrintLn sends just the
    // line end, and Print('') sends nothing.
    EXPECT_EQ(pieces, QStringList({"a", "b", "\r\n", "\r\n"}));
}

TEST(Messages, PositionsAndKinds) {
    RunResult r = runScript("var x := 1;\n  x := 'a';");
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(r.messages[0].line, 2);
    // Lines and columns count from 1. In "  x := 'a';" column 8 is the opening quote, so the
    // message points at the value and not at x.
    EXPECT_EQ(r.messages[0].column, 8);
    EXPECT_EQ(r.messages[0].text, "Incompatible types: \"Integer\" and \"String\"");
    // The call above passes no name, so this one comes from the harness.
    EXPECT_EQ(r.messages[0].scriptName, "test");

    // An unknown directive is a warning: the program still compiles and runs, with the warning as
    // its one message.
    RunResult w = runScript("{$FOO} Print(1);");
    EXPECT_TRUE(w.compiled);
    EXPECT_TRUE(w.ran);
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_EQ(w.messages[0].kind, MessageKind::Warning);

    RunResult s = runScript("var x := 1\nPrint(x);");
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_EQ(s.messages[0].text, "Syntax error: \";\" expected");
    EXPECT_EQ(s.messages[0].line, 2);
    EXPECT_EQ(s.messages[0].column, 1);
}

TEST(Messages, RuntimeErrorPointsAtTheFailingExpression) {
    RunResult r = runScript("var a: array of Integer;\nvar i := 2;\nPrint(a[i]);");
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0].text, "Index out of bounds");
    EXPECT_EQ(r.messages[0].line, 3);
    // The array is empty, so a[2] fails. Column 7 is the a after "Print(", the start of the
    // indexed expression and not the index itself.
    EXPECT_EQ(r.messages[0].column, 7);
}

TEST(Messages, SecondExecuteRunsAgainButAProgramWithErrorsDoesNot) {
    Engine e;
    QList<Message> m;
    // The compile returns a program object even when there are errors, so callers have to ask
    // hasErrors.
    auto bad = e.compile("Print(", "t", false, m);
    EXPECT_TRUE(bad->hasErrors());
    // Drops the compile messages, so that the one counted below comes from execute.
    m.clear();
    EXPECT_FALSE(e.execute(*bad, m));
    EXPECT_EQ(m.size(), 1);
}

// A compiled program serves many runs (a template runs once per topic) and many calls: what a
// run does with the values of constants never shows in the next run or call.
TEST(Messages, ConstantsReadTheSameInEveryRunAndCall) {
    // Each source declares a procedure Use. The loop below adds the call to it, so the same code
    // is tested through the main block and through callFunction.
    struct Program {
        const char* name;
        const char* source;  // the main block calls Use, which prints
        const char* expected;
    };
    // In "copied_and_changed", C[0] is 1, its length is 3 and a[0] is 1 + 10, printed as "13 11".
    // If a shared its storage with C, even the first run would print "114 11". In "literals", a
    // list kept between runs would grow from 3 to 4 and 5.
    const Program cases[] = {
        {"copied_and_changed",
         "const C: array of Integer = [1, 2, 3];\n"
         "procedure Use; begin var a := C; a[0] := a[0] + 10; a.Add(4);\n"
         "Print(IntToStr(C[0]) + IntToStr(Length(C)) + ' ' + IntToStr(a[0])); end;",
         "13 11"},
        {"parameters",
         "const C: array of Integer = [1, 2, 3];\n"
         "procedure ByValue(x: array of Integer); begin x[0] := 9; x.Add(9); end;\n"
         "procedure ByConst(const x: array of Integer); begin x[1] := 9; end;\n"
         "procedure Use; begin ByValue(C); ByConst(C); Print(C.Join(',')); end;",
         "1,2,3"},
        {"stored_and_returned",
         "type TR = record A: array of Integer; end;\n"
         "const C: array of Integer = [1, 2];\n"
         "function Get: array of Integer; begin Result := C; end;\n"
         "procedure Use; var r: TR; v: Variant; g: array of Integer; begin\n"
         "r.A := C; r.A[0] := 7; v := C; v[1] := 8; g := Get; g[0] := 6;\n"
         "for var e in C do Print(e); end;",
         "12"},
        {"nested_arrays",
         "const M: array of array of Integer = [[1, 2], [3]];\n"
         "procedure Use; begin var row := M[0]; row[0] := 5; var all := M; all[1].Add(4);\n"
         "Print(IntToStr(M[0][0]) + IntToStr(Length(M[1]))); end;",
         "11"},
        {"literals",
         "procedure Use; begin var a := [1, 2]; a[0] := a[0] + 1; a.Add(0); Print(a.Length); "
         "end;",
         "3"},
        {"host_default", "procedure Use; begin Print(Grow); end;", "1"},
    };
    for (const Program& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        // Grow(a = []) appends to its argument and answers its length.
        e.addUnit("Extra").addFunction(
            "Grow", {ParamDecl{"a", "array of Integer", ParamMode::Value, true, {}}}, "Integer",
            [](CallContext& x) {
                // Changes the default argument itself. Each call has to start from a new empty
                // list, or the answers would go 1, 2, 3 instead of staying at 1.
                x.arg(0).append(Value::fromInt(1));
                x.setResult(Value::fromInt(x.arg(0).count()));
            });
        QString out;
        e.output = [&](const QString& s) { out += s; };
        QList<Message> m;
        auto p = e.compile(QString::fromUtf8(c.source) + "\nUse;", "t", false, m);
        ASSERT_FALSE(p->hasErrors()) << m.value(0).text.toStdString();
        // The program is compiled once and run three times, since a changed constant might show up
        // only in a later run.
        for (int run = 0; run < 3; ++run) {
            out.clear();
            ASSERT_TRUE(e.execute(*p, m)) << m.value(0).text.toStdString();
            EXPECT_EQ(out.toStdString(), c.expected) << "run " << run;
        }
        // Calls Use within a session, without the main block, to check that calls don't affect
        // each other either.
        e.beginExecution(*p);
        for (int call = 0; call < 2; ++call) {
            out.clear();
            e.callFunction("Use", {}, m);
            EXPECT_EQ(out.toStdString(), c.expected) << "call " << call;
        }
        e.endExecution();
        // The list is shared by the compile, the runs and the calls, so this covers messages from
        // all of them.
        EXPECT_TRUE(m.isEmpty()) << m.value(0).text.toStdString();
    }
}

// ---- HTML filter -------------------------------------------------------------------------

TEST(HtmlFilter, TextAndEchoInDocumentOrder) {
    Engine e;
    QStringList pieces;
    e.output = [&](const QString& s) { pieces << s; };
    QList<Message> m;
    // The fourth argument turns the filter on. Text outside the markers is then printed as it
    // stands, and <%= %> prints the value of its expression.
    auto p = e.compile("<p><%= 1+2 %></p>\n<% var s := 'x'; %><%=s%>", "page", true, m);
    ASSERT_FALSE(p->hasErrors()) << m.value(0).text.toStdString();
    ASSERT_TRUE(e.execute(*p, m));
    // The block that declares s prints nothing, yet s stays known in the next block. The line
    // break after </p> belongs to the text piece.
    EXPECT_EQ(pieces, QStringList({"<p>", "3", "</p>\n", "x"}));
}

TEST(HtmlFilter, ControlFlowSpansBlocks) {
    // The blocks form one program, so a begin in one may be closed by an end in another, and the
    // text between them becomes the body. It is repeated by the loop and skipped by the False
    // branch.
    RunResult r = runScript(
        "<ul>\n<% for var i := 1 to 3 do begin %>  <li><%= i %></li>\n<% end; %></ul>\n"
        "<% if False then begin %>yes<% end else begin %>no<% end; %>",
        true);
    ASSERT_TRUE(r.ran) << r.messageText().toStdString();
    // Spaces and line breaks between a closing and an opening marker are kept, so the indent of
    // each <li> appears three times.
    EXPECT_EQ(r.output, "<ul>\n  <li>1</li>\n  <li>2</li>\n  <li>3</li>\n</ul>\nno");
}

TEST(HtmlFilter, DocumentWithoutMarkersPrintsItself) {
    RunResult r = runScript("plain <b>text</b>\r\nline", true);
    ASSERT_TRUE(r.ran);
    // The \r\n must come through unchanged, without being reduced to \n.
    EXPECT_EQ(r.output, "plain <b>text</b>\r\nline");
}

TEST(HtmlFilter, HookFunctionInOneBlock) {
    Engine e;
    QList<Message> m;
    auto p = e.compile(
        "<% function Hook_HelpIds(aTopicID: string; aHelpId: string): string;\n"
        "begin Result := aTopicID + '=' + aHelpId; end; %>",
        "hook", true, m);
    ASSERT_FALSE(p->hasErrors()) << m.value(0).text.toStdString();
    e.beginExecution(*p);
    // The function is called directly, without running the template. Both parameters are strings
    // here, so "b" is passed on as text.
    EXPECT_EQ(e.callFunction("Hook_HelpIds", {"a", "b"}, m).toString(), "a=b");
    e.endExecution();
}

TEST(HtmlFilter, MessagesPointIntoTheTemplate) {
    struct C {
        const char* src;
        // Position in the whole template, counted from 1, not within the script block.
        int line, col;
        const char* text;
        // True where the template compiles and the message comes from the run. It is compared with
        // r.compiled.
        bool runtime;
    } cases[] = {
        {"<html>\n  <body>\n    <%= Foo %>\n", 3, 9, "Unknown name \"Foo\"", false},
        {"<p>\n<% var a: array of Integer; %>\n<p><%= a[5] %>", 3, 8, "Index out of bounds", true},
        {"text\n  <% Print(1);\n", 2, 3, "Unterminated script block", false},
        {"<% x %>", 1, 4, "Unknown name \"x\"", false},
        {"<% 1 %>", 1, 4, "Statement expected", false},
    };
    for (auto& c : cases) {
        RunResult r = runScript(QString::fromUtf8(c.src), true);
        ASSERT_FALSE(r.messages.isEmpty()) << c.src;
        EXPECT_EQ(r.compiled, c.runtime) << c.src;
        EXPECT_EQ(r.messages[0].text.toStdString(), c.text) << c.src;
        EXPECT_EQ(r.messages[0].line, c.line) << c.src;
        EXPECT_EQ(r.messages[0].column, c.col) << c.src;
    }
}

TEST(HtmlFilter, OffMeansMarkersAreSyntax) {
    // With the filter off the markers are read as script text, which is not valid syntax, so the
    // compile fails.
    RunResult r = runScript("<% Print(1); %>", false);
    EXPECT_FALSE(r.compiled);
}

}  // namespace
