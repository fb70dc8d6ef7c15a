// The script system library and the global text and colour functions of the script API.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.System.h"

#include <algorithm>
#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include "core/base/FileAccess.h"
#include "platform/graphics/Picture.h"

namespace fxn {

using namespace fxn::script;

namespace {

// Gives scripts their lists, string lists, streams and pictures, together with text and colour
// helpers. A registrar fills a Unit with declarations whose handlers are lambdas: each takes its
// arguments from the CallContext, works on the native object behind self, and stores its result
// back in the context. Constructors attach that native object, and the small cast helpers below
// recover its type, so a class and its native type have to stay paired. String lists keep texts
// and attached objects in two parallel lists that must change together. Bad indexes, file errors
// and refused operations reach the script as exceptions.
Value nilObject() {
    return Value::nil();
}

// Never returns, so a range check that calls it guarantees a valid index to the code after it.
[[noreturn]] void indexError(int index) {
    throw EFxnScriptListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Reads the complete file or raises, so callers can replace their own data with the result and
// stay unchanged on failure. The message carries the file name and the reason reported by
// ReadWholeFile.
QByteArray readFile(const QString& name) {
    QByteArray bytes;
    QString error;
    if (!ReadWholeFile(name, bytes, error))
        throw EFxnScriptStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, error));
    return bytes;
}

void writeFile(const QString& name, const QByteArray& bytes) {
    QString error;
    if (!WriteWholeFile(name, bytes, error))
        throw EFxnScriptStreamError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(name, error));
}

// Shorthand for a Const parameter. An argument that a handler writes back, such as Index of Find,
// needs a ParamDecl with ParamMode::Var instead.
ParamDecl p(const char* name, const char* type) {
    return ParamDecl{QString::fromLatin1(name), QString::fromLatin1(type), ParamMode::Const};
}

// The cast is unchecked and relies on the TStrings constructor having attached a
// TFxnScriptStringList. TStringList inherits that constructor, so both classes can use this
// helper.
TFxnScriptStringList& sl(CallContext& c) {
    return *static_cast<TFxnScriptStringList*>(c.self());
}
TFxnScriptObjectList& ol(CallContext& c) {
    return *static_cast<TFxnScriptObjectList*>(c.self());
}
TFxnScriptStream& st(CallContext& c) {
    return *static_cast<TFxnScriptStream*>(c.self());
}

// The memory stream given as an argument; a plain stream is an invalid cast, nil fails here.
TFxnScriptStream& memoryArg(CallContext& c, int index) {
    auto* s = static_cast<TFxnScriptStream*>(c.arg(index).native());
    if (!s) throw EFxnScriptStreamError(QStringLiteral("Access violation: stream is nil"));
    // TStream and TMemoryStream share one native type, so the Memory flag takes the place of a
    // class test.
    if (!s->Memory) throw EFxnScriptStreamError(QStringLiteral("Invalid class typecast"));
    return *s;
}

void registerStringReplace(Unit& u) {
    u.addFunction(QStringLiteral("StringReplace"),
                  {p("SourceString", "String"), p("OldPattern", "String"),
                   p("NewPattern ", "String"), p("Flags ", "array of Integer")},
                  QStringLiteral("String"), [](CallContext& c) {
                      QString s = c.argStr(0), from = c.argStr(1), to = c.argStr(2);
                      bool all = false, ignoreCase = false;
                      Value flags = c.arg(3);
                      // The flags are plain numbers that match the constants rfReplaceAll (0) and
                      // rfIgnoreCase (1) set in RegisterInUnit. [0, 1] turns on both, an empty
                      // array neither; repeated values change nothing and other numbers are
                      // ignored.
                      for (int k = 0; k < flags.count(); ++k) {
                          all |= flags.item(k).asInt() == 0;
                          ignoreCase |= flags.item(k).asInt() == 1;
                      }
                      Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
                      // An empty pattern leaves the text as it is. Without this test QString would
                      // find a match at the start and between the characters and insert the new
                      // text there.
                      if (!from.isEmpty()) {
                          if (all) {
                              s.replace(from, to, cs);
                          } else {
                              // Without rfReplaceAll just the first match is exchanged: replacing
                              // "a" by "x" in "a-b-a" gives "x-b-a". The new text may be longer or
                              // shorter than the pattern.
                              qsizetype i = s.indexOf(from, 0, cs);
                              if (i >= 0) s.replace(i, from.size(), to);
                          }
                      }
                      c.setResult(Value::fromStr(s));
                  });
}

// Registers TList over a QList of script values. QList does not raise on a bad index, so handlers
// that take an index call Check before they touch Items.
void registerList(Unit& u) {
    ClassDecl& k = u.addClass(QStringLiteral("TList"));
    k.addConstructor(QStringLiteral("Create"), {},
                     [](CallContext& c) { c.setNative(new TFxnScriptObjectList, true); });
    // The native pointer carries no type, so the cast must name exactly the type the constructor
    // created; otherwise the wrong destructor would run.
    k.destructor = [](CallContext& c) { delete static_cast<TFxnScriptObjectList*>(c.self()); };
    k.addMethod("Add", {p("Obj", "TObject")}, "Integer", [](CallContext& c) {
        ol(c).Items.append(c.arg(0));
        // The size after the append, less one, is the position of the new item: the first Add
        // returns 0.
        c.setResult(Value::fromInt(ol(c).Items.size() - 1));
    });
    k.addMethod("Clear", {}, {}, [](CallContext& c) { ol(c).Items.clear(); });
    k.addMethod("Count", {}, "Integer",
                [](CallContext& c) { c.setResult(Value::fromInt(ol(c).Items.size())); });
    k.addMethod("Delete", {p("Index", "Integer")}, {}, [](CallContext& c) {
        int i = int(c.argInt(0));
        ol(c).Check(i);
        ol(c).Items.removeAt(i);
    });
    k.addMethod("GetItems", {p("Index", "Integer")}, "TObject", [](CallContext& c) {
        int i = int(c.argInt(0));
        ol(c).Check(i);
        c.setResult(ol(c).Items[i]);
    });
    k.addMethod("IndexOf", {p("Obj", "TObject")}, "Integer",
                [](CallContext& c) { c.setResult(Value::fromInt(ol(c).IndexOf(c.arg(0)))); });
    k.addMethod("Insert", {p("Index", "Integer"), p("Obj", "TObject")}, {}, [](CallContext& c) {
        int i = int(c.argInt(0));
        // An index equal to the size is allowed and appends. With three items, 3 goes to the end,
        // while 4 and -1 raise through Check.
        if (i != ol(c).Items.size()) ol(c).Check(i);
        ol(c).Items.insert(i, c.arg(1));
    });
    // Takes out the first match only and returns the position it had, or -1 when the object is not
    // in the list.
    k.addMethod("Remove", {p("Obj", "TObject")}, "Integer", [](CallContext& c) {
        int i = ol(c).IndexOf(c.arg(0));
        if (i >= 0) ol(c).Items.removeAt(i);
        c.setResult(Value::fromInt(i));
    });
    k.addMethod("SetItems", {p("Index", "Integer"), p("Value", "TObject")}, {}, [](CallContext& c) {
        int i = int(c.argInt(0));
        ol(c).Check(i);
        ol(c).Items[i] = c.arg(1);
    });
    k.addMethod("Contains", {p("Obj", "TObject")}, "Boolean",
                [](CallContext& c) { c.setResult(Value::fromBool(ol(c).IndexOf(c.arg(0)) >= 0)); });
    PropertyDecl& items = k.addProperty("Items", "TObject", "GetItems", "SetItems");
    items.index = {p("x", "Integer")};
    // As the default property, Items can be left out in scripts: list[0] stands for list.Items[0].
    items.isDefault = true;
    k.addOperator("+=", "TObject", "Add");
    k.addOperator("-=", "TObject", "Remove");
    k.addOperator("in", "TObject", "Contains");
}

// Registers TStrings and its descendant TStringList over the same native list. Strings[i] and
// Objects[i] belong together, so each insert, removal or move has to be done on both, at the same
// position.
void registerStrings(Unit& u) {
    ClassDecl& k = u.addClass(QStringLiteral("TStrings"));
    k.addConstructor(QStringLiteral("Create"), {},
                     [](CallContext& c) { c.setNative(new TFxnScriptStringList, true); });
    k.destructor = [](CallContext& c) { delete static_cast<TFxnScriptStringList*>(c.self()); };
    k.addMethod("Add", {p("Str", "String")}, "Integer", [](CallContext& c) {
        // The result is not always a new position: a sorted list that ignores duplicates returns
        // the index of the string already there.
        c.setResult(Value::fromInt(sl(c).Add(c.argStr(0), nilObject())));
    });
    k.addMethod(
        "AddObject", {p("S", "String"), p("AObject", "TObject")}, "Integer",
        [](CallContext& c) { c.setResult(Value::fromInt(sl(c).Add(c.argStr(0), c.arg(1)))); });
    k.addMethod("AddStrings", {p("Strings", "TStrings")}, {}, [](CallContext& c) {
        auto* other = static_cast<TFxnScriptStringList*>(c.arg(0).native());
        if (!other) throw EFxnScriptListError(QStringLiteral("Access violation: list is nil"));
        const QStringList strings = other->Strings;
        const QList<Value> objects = other->Objects;  // copies: the list may be its own argument
        // Going through Add applies this list's own sorting and duplicate rule to each string. If
        // Add raises for a duplicate, the strings before it have already been added and stay.
        for (int i = 0; i < strings.size(); ++i) sl(c).Add(strings[i], objects[i]);
    });
    k.addMethod("Clear", {}, {}, [](CallContext& c) {
        sl(c).Strings.clear();
        sl(c).Objects.clear();
    });
    k.addMethod("Delete", {p("Index", "Integer")}, {}, [](CallContext& c) {
        int i = int(c.argInt(0));
        sl(c).Check(i);
        sl(c).Strings.removeAt(i);
        sl(c).Objects.removeAt(i);
    });
    k.addMethod("Exchange", {p("Index1", "Integer"), p("Index2", "Integer")}, {},
                [](CallContext& c) {
                    int a = int(c.argInt(0)), b = int(c.argInt(1));
                    // Both indexes are checked before the first swap, so an error leaves the list
                    // untouched.
                    sl(c).Check(a);
                    sl(c).Check(b);
                    sl(c).Strings.swapItemsAt(a, b);
                    sl(c).Objects.swapItemsAt(a, b);
                });
    // Shared by Get and GetStrings. The Strings property reads through GetStrings, which runs this
    // handler directly, so overriding the virtual Get in a script does not change what Strings
    // returns.
    auto get = [](CallContext& c) {
        int i = int(c.argInt(0));
        sl(c).Check(i);
        c.setResult(Value::fromStr(sl(c).Strings[i]));
    };
    MethodDecl& g = k.addMethod("Get", {p("Index", "Integer")}, "String", get);
    g.isVirtual = true;
    g.visibility = Visibility::Protected;
    k.addMethod("GetCommaText", {}, "String",
                [](CallContext& c) { c.setResult(Value::fromStr(sl(c).CommaText())); });
    k.addMethod("GetCount", {}, "Integer",
                [](CallContext& c) { c.setResult(Value::fromInt(sl(c).Strings.size())); });
    k.addMethod("GetNames", {p("S", "Integer")}, "String", [](CallContext& c) {
        int i = int(c.argInt(0));
        sl(c).Check(i);
        c.setResult(Value::fromStr(sl(c).Name(i)));
    });
    k.addMethod("GetObjects", {p("Index", "Integer")}, "TObject", [](CallContext& c) {
        int i = int(c.argInt(0));
        sl(c).Check(i);
        c.setResult(sl(c).Objects[i]);
    });
    k.addMethod("GetStrings", {p("Index", "Integer")}, "String", get);
    k.addMethod("GetText", {}, "String",
                [](CallContext& c) { c.setResult(Value::fromStr(sl(c).Text())); });
    k.addMethod("GetValues", {p("Str", "String")}, "String", [](CallContext& c) {
        int i = sl(c).IndexOfName(c.argStr(0));
        QString v;
        // Cuts at the first equals sign, so "a=b=c" has the value "b=c". An unknown name gives an
        // empty string and cannot be told apart from a name with an empty value.
        if (i >= 0) v = sl(c).Strings[i].mid(sl(c).Strings[i].indexOf(u'=') + 1);
        c.setResult(Value::fromStr(v));
    });
    // No Check here: the native Insert tests the index itself, because it also accepts the
    // position just after the last string.
    k.addMethod("InsertObject", {p("Index", "Integer"), p("S", "String"), p("AObject", "TObject")},
                {}, [](CallContext& c) { sl(c).Insert(int(c.argInt(0)), c.argStr(1), c.arg(2)); });
    k.addMethod("IndexOf", {p("Str", "String")}, "Integer",
                [](CallContext& c) { c.setResult(Value::fromInt(sl(c).IndexOf(c.argStr(0)))); });
    k.addMethod("IndexOfName", {p("Str", "String")}, "Integer", [](CallContext& c) {
        c.setResult(Value::fromInt(sl(c).IndexOfName(c.argStr(0))));
    });
    k.addMethod("IndexOfObject", {p("AObject", "TObject")}, "Integer", [](CallContext& c) {
        // Objects are compared by heap pointer, so another object with the same content does not
        // match. The loop condition ends the search at the first hit.
        const Heap* h = c.arg(0).h.get();
        int found = -1;
        for (int i = 0; i < sl(c).Objects.size() && found < 0; ++i)
            if (sl(c).Objects[i].h.get() == h) found = i;
        c.setResult(Value::fromInt(found));
    });
    k.addMethod("Insert", {p("Index", "Integer"), p("Str", "String")}, {},
                [](CallContext& c) { sl(c).Insert(int(c.argInt(0)), c.argStr(1), nilObject()); });
    k.addMethod("Move", {p("CurIndex", "Integer"), p("NewIndex", "Integer")}, {},
                [](CallContext& c) {
                    int from = int(c.argInt(0)), to = int(c.argInt(1));
                    // Equal positions return before the range check, so Move(9, 9) on a short list
                    // does nothing and raises nothing. Otherwise Move(0, 2) turns a, b, c into b,
                    // c, a.
                    if (from == to) return;
                    sl(c).Check(from);
                    sl(c).Check(to);
                    sl(c).Strings.move(from, to);
                    sl(c).Objects.move(from, to);
                });
    k.addMethod("SetCommaText", {p("Value", "String")}, {},
                [](CallContext& c) { sl(c).SetCommaText(c.argStr(0)); });
    k.addMethod("SetObjects", {p("Index", "Integer"), p("Value", "TObject")}, {},
                [](CallContext& c) {
                    int i = int(c.argInt(0));
                    sl(c).Check(i);
                    sl(c).Objects[i] = c.arg(1);
                });
    k.addMethod(
        "SetStrings", {p("Index", "Integer"), p("Value", "String")}, {}, [](CallContext& c) {
            int i = int(c.argInt(0));
            sl(c).Check(i);
            // Overwriting a string in place could break the order that the binary search in Find
            // depends on, so a sorted list refuses it. The attached object is not affected by an
            // assignment.
            if (sl(c).Sorted)
                throw EFxnScriptListError(QStringLiteral("Operation not allowed on sorted list"));
            sl(c).Strings[i] = c.argStr(1);
        });
    k.addMethod("SetText", {p("Value", "String")}, {},
                [](CallContext& c) { sl(c).SetText(c.argStr(0)); });
    k.addMethod("SetValues", {p("Str", "String"), p("Value", "String")}, {}, [](CallContext& c) {
        QString name = c.argStr(0), value = c.argStr(1);
        int i = sl(c).IndexOfName(name);
        // An empty value deletes the entry, and does nothing if the name is unknown. Storing
        // "name=" is therefore not possible through Values.
        if (value.isEmpty()) {
            if (i >= 0) {
                sl(c).Strings.removeAt(i);
                sl(c).Objects.removeAt(i);
            }
        } else if (i >= 0) {
            // A new value can move the entry even though its name is the same: in a=1, a=5,
            // setting a to 9 has to place a=9 behind a=5. The sorted list therefore removes the
            // entry and adds it again, which drops the attached object; the unsorted branch keeps
            // both object and position.
            if (sl(c).Sorted) {
                sl(c).Strings.removeAt(i);
                sl(c).Objects.removeAt(i);
                sl(c).Add(name + u'=' + value, nilObject());
            } else {
                sl(c).Strings[i] = name + u'=' + value;
            }
        } else {
            sl(c).Add(name + u'=' + value, nilObject());
        }
    });
    // Removes the first match and ignores a string that is not in the list. Unlike Remove of TList
    // it returns nothing.
    k.addMethod("Remove", {p("Str", "String")}, {}, [](CallContext& c) {
        int i = sl(c).IndexOf(c.argStr(0));
        if (i >= 0) {
            sl(c).Strings.removeAt(i);
            sl(c).Objects.removeAt(i);
        }
    });
    k.addMethod("Contains", {p("Str", "String")}, "Boolean", [](CallContext& c) {
        c.setResult(Value::fromBool(sl(c).IndexOf(c.argStr(0)) >= 0));
    });
    k.addProperty("Text", "String", "GetText", "SetText");
    k.addProperty("Count", "Integer", "GetCount");
    k.addProperty("CommaText", "String", "GetCommaText", "SetCommaText");
    PropertyDecl& strings = k.addProperty("Strings", "String", "GetStrings", "SetStrings");
    strings.index = {p("x", "Integer")};
    strings.isDefault = true;
    // Objects, Names and Values take an index but are not the default, so scripts must name them.
    // Names has no setter and is read-only, and Values is indexed by a name instead of a number.
    k.addProperty("Objects", "TObject", "GetObjects", "SetObjects").index = {p("x", "Integer")};
    k.addProperty("Names", "String", "GetNames").index = {p("s", "Integer")};
    k.addProperty("Values", "String", "GetValues", "SetValues").index = {p("s", "String")};
    k.addOperator("+=", "String", "Add");
    k.addOperator("-=", "String", "Remove");
    k.addOperator("in", "String", "Contains");

    // Adds no constructor or destructor, since the inherited ones already handle the native type.
    // The Sorted, Duplicates and CaseSensitive settings act inside the native list and so affect
    // the inherited methods as well.
    ClassDecl& l = u.addClass(QStringLiteral("TStringList"), QStringLiteral("TStrings"));
    // Sorts once and leaves the Sorted flag alone, so on an unsorted list later additions go to
    // the end again.
    l.addMethod("Sort", {}, {}, [](CallContext& c) { sl(c).Sort(); });
    // A Var parameter, because Find hands the position back through it: the place of the match or,
    // if there is none, the place where the string would have to be inserted.
    ParamDecl index{QStringLiteral("Index"), QStringLiteral("Integer"), ParamMode::Var};
    l.addMethod("Find", {p("S", "String"), index}, "Boolean", [](CallContext& c) {
        int i = 0;
        bool found = sl(c).Find(c.argStr(0), i);
        c.arg(1) = Value::fromInt(i);
        c.setResult(Value::fromBool(found));
    });
    l.addMethod("GetDuplicates", {}, "Integer",
                [](CallContext& c) { c.setResult(Value::fromInt(sl(c).Duplicates)); });
    // Stores the number without looking at strings already in the list. Add consults it later, and
    // just while the list is sorted.
    l.addMethod("SetDuplicates", {p("Value", "Integer")}, {},
                [](CallContext& c) { sl(c).Duplicates = int(c.argInt(0)); });
    l.addMethod("GetSorted", {}, "Boolean",
                [](CallContext& c) { c.setResult(Value::fromBool(sl(c).Sorted)); });
    l.addMethod("SetSorted", {p("Value", "Boolean")}, {}, [](CallContext& c) {
        bool on = c.argBool(0);
        // Sorts when the flag changes from off to on; a list that is already sorted needs no
        // second pass. Turning the flag off keeps the present order.
        if (on && !sl(c).Sorted) sl(c).Sort();
        sl(c).Sorted = on;
    });
    l.addMethod("GetCaseSensitive", {}, "Boolean",
                [](CallContext& c) { c.setResult(Value::fromBool(sl(c).CaseSensitive)); });
    l.addMethod("SetCaseSensitive", {p("Value", "Boolean")}, {}, [](CallContext& c) {
        sl(c).CaseSensitive = c.argBool(0);
        // The setting changes what Compare returns, so an order made under the old rule may no
        // longer suit the binary search: "B" stands before "a" with case and after it without. The
        // flag has to be set first because Sort reads it.
        if (sl(c).Sorted) sl(c).Sort();
    });
    l.addMethod("LoadFromFile", {p("FileName", "String")}, {}, [](CallContext& c) {
        QByteArray bytes = readFile(c.argStr(0));
        QString text;
        // The encoding is taken from a byte order mark at the start of the data. Without one, the
        // bytes are read in the system's encoding. The file is read and decoded before SetText
        // clears the list, so a file that cannot be opened leaves the old content in place.
        if (auto enc = QStringConverter::encodingForData(bytes)) {
            QStringDecoder dec(*enc, QStringConverter::Flag::Default);  // drops the mark
            text = dec.decode(bytes);
        } else {
            text = QStringDecoder(QStringConverter::System).decode(bytes);
        }
        sl(c).SetText(text);
    });
    l.addMethod("SaveToFile", {p("FileName", "String")}, {}, [](CallContext& c) {
        // toUtf8 writes no byte order mark, so it is put in front; with it LoadFromFile recognises
        // the text as UTF-8 and not as the system encoding.
        writeFile(c.argStr(0), QByteArray("\xEF\xBB\xBF") + sl(c).Text().toUtf8());
    });
    l.addProperty("Duplicates", "Integer", "GetDuplicates", "SetDuplicates");
    l.addProperty("Sorted", "Boolean", "GetSorted", "SetSorted");
    l.addProperty("CaseSensitive", "Boolean", "GetCaseSensitive", "SetCaseSensitive");
}

// Registers TStream and TMemoryStream over one native type. A plain TStream can be created, but
// its Read and Write raise, because only the TMemoryStream constructor sets the Memory flag.
void registerStreams(Unit& u) {
    ClassDecl& k = u.addClass(QStringLiteral("TStream"));
    k.addConstructor(QStringLiteral("Create"), {}, [](CallContext& c) {
        // An object that already has its native stream keeps it, so calling Create again does not
        // discard the data.
        if (!c.self()) c.setNative(new TFxnScriptStream, true);
    });
    k.destructor = [](CallContext& c) { delete static_cast<TFxnScriptStream*>(c.self()); };
    k.addMethod(
        "CopyFrom", {p("Source", "TStream"), p("Count", "Integer")}, "Integer", [](CallContext& c) {
            auto* src = static_cast<TFxnScriptStream*>(c.arg(0).native());
            if (!src)
                throw EFxnScriptStreamError(QStringLiteral("Access violation: stream is nil"));
            qint64 count = c.argInt(1);
            // A count of 0 means the whole source: it is rewound first, so its position before the
            // call does not matter. With another count, copying starts at the source's current
            // position.
            if (count == 0) {
                src->Position = 0;
                count = src->Data.size();
            }
            const qint64 total = count;
            // Copies in blocks of at most 1048576 bytes and announces each one to reserveMemory
            // before it is read. 2500000 bytes go over as 1048576, 1048576 and 402848.
            while (count > 0) {
                qint64 n = std::min<qint64>(count, 1048576);
                c.reserveMemory(n);
                QByteArray block = src->Read(n);
                // A short block means the source ended before the requested count. Blocks written
                // before that remain in the target.
                if (block.size() != n)
                    throw EFxnScriptStreamError(QStringLiteral("Stream read error"));
                st(c).Write(block);
                count -= n;
            }
            // The loop has counted count down, so the result comes from the total saved before it.
            c.setResult(Value::fromInt(total));
        });

    ClassDecl& m = u.addClass(QStringLiteral("TMemoryStream"), QStringLiteral("TStream"));
    m.addConstructor(QStringLiteral("Create"), {}, [](CallContext& c) {
        if (c.self()) return;
        auto* s = new TFxnScriptStream;
        s->Memory = true;
        c.setNative(s, true);
    });
    m.addMethod("Clear", {}, {}, [](CallContext& c) {
        st(c).Data.clear();
        // Without this reset the next Write would start at the old position and fill the space
        // before it with zero bytes.
        st(c).Position = 0;
    });
    m.addMethod("GetPosition", {}, "Integer",
                [](CallContext& c) { c.setResult(Value::fromInt(st(c).Position)); });
    m.addMethod("GetSize", {}, "Integer",
                [](CallContext& c) { c.setResult(Value::fromInt(st(c).Data.size())); });
    m.addMethod("LoadFromFile", {p("FileName", "String")}, {}, [](CallContext& c) {
        // readFile raises before the assignment, so a failed load keeps both data and position.
        st(c).Data = readFile(c.argStr(0));
        st(c).Position = 0;
    });
    m.addMethod("LoadFromStream", {p("Stream", "TStream")}, {}, [](CallContext& c) {
        TFxnScriptStream& other = memoryArg(c, 0);
        // Takes the whole content of the other stream whatever its position, and does not move
        // that position.
        st(c).Data = other.Data;
        st(c).Position = 0;
    });
    m.addMethod("SaveToFile", {p("FileName", "String")}, {},
                [](CallContext& c) { writeFile(c.argStr(0), st(c).Data); });
    m.addMethod("SaveToStream", {p("Stream", "TStream")}, {}, [](CallContext& c) {
        TFxnScriptStream& other = memoryArg(c, 0);
        c.reserveMemory(st(c).Data.size());
        // Writes at the target's current position and does not clear it first. This stream's own
        // position plays no part and stays where it is.
        other.Write(st(c).Data);
    });
    // Negative values become 0, but a position beyond the end is kept: reading there gives
    // nothing, and writing fills the gap with zero bytes.
    m.addMethod("SetPosition", {p("Value", "Integer")}, {},
                [](CallContext& c) { st(c).Position = std::max<qint64>(0, c.argInt(0)); });
    m.addMethod("SetSize", {p("Value", "Integer")}, {}, [](CallContext& c) {
        qint64 n = std::max<qint64>(0, c.argInt(0));
        // The limit is tested before memory is reserved or the data resized, so a refused size
        // changes nothing.
        if (n > TFxnScriptStream::kMaxSize)
            throw EFxnScriptStreamError(QStringLiteral("Stream too large"));
        // Passes the difference to the present size, which is negative when the stream shrinks.
        c.reserveMemory(n - st(c).Data.size());
        st(c).Data.resize(n, '\0');
        // Keeps the position inside the new size. With 10 bytes and position 8, a size of 5 moves
        // the position to 5, while a size of 20 adds ten zero bytes and leaves it at 8.
        st(c).Position = std::min(st(c).Position, n);
    });
    m.addProperty("Size", "Integer", "GetSize", "SetSize");
    m.addProperty("Position", "Integer", "GetPosition", "SetPosition");
}

TFxnScriptGraphic& gr(CallContext& c) {
    auto& g = *static_cast<TFxnScriptGraphic*>(c.self());
    return g;
}
// Loading, saving and resizing need a picture format, so those methods get their object here and
// raise if none is set. The size queries use gr and work without one.
TFxnScriptGraphic& formatted(CallContext& c) {
    auto& g = gr(c);
    if (g.Format.isEmpty()) throw EFxnScriptStreamError(QStringLiteral("Abstract error"));
    return g;
}

// Registers TGraphic over a native object that holds a QImage and a format name. Its methods are
// marked virtual through virt, so descendants can override them.
void registerGraphic(Unit& u) {
    ClassDecl& k = u.addClass(QStringLiteral("TGraphic"));
    k.addConstructor(QStringLiteral("Create"), {},
                     [](CallContext& c) { c.setNative(new TFxnScriptGraphic, true); });
    k.destructor = [](CallContext& c) { delete static_cast<TFxnScriptGraphic*>(c.self()); };
    auto virt = [](MethodDecl& m) { m.isVirtual = true; };
    virt(k.addMethod("GetEmpty", {}, "Boolean",
                     [](CallContext& c) { c.setResult(Value::fromBool(gr(c).Image.isNull())); }));
    // A null image reports 0, so height and width can be read before a picture is loaded.
    virt(k.addMethod("GetHeight", {}, "Integer",
                     [](CallContext& c) { c.setResult(Value::fromInt(gr(c).Image.height())); }));
    virt(k.addMethod("GetWidth", {}, "Integer",
                     [](CallContext& c) { c.setResult(Value::fromInt(gr(c).Image.width())); }));
    virt(k.addMethod("LoadFromFile", {p("FileName", "String")}, {}, [](CallContext& c) {
        auto& g = formatted(c);
        // The picture is decoded into a local image and assigned after the null test, so
        // unreadable data leaves the previous picture in place.
        const QImage img = graphics::Decode(readFile(c.argStr(0)));
        if (img.isNull()) throw EFxnScriptStreamError(QStringLiteral("Unsupported picture data"));
        g.Image = img;
    }));
    virt(k.addMethod("LoadFromStream", {p("Stream", "TStream")}, {}, [](CallContext& c) {
        auto& g = formatted(c);
        TFxnScriptStream& s = memoryArg(c, 0);
        // Reads from the current position to the end: at position 40 of 100 bytes it takes 60. The
        // position has moved on even if the data then proves not to be a picture.
        const QImage img = graphics::Decode(s.Read(s.Data.size() - s.Position));
        if (img.isNull()) throw EFxnScriptStreamError(QStringLiteral("Unsupported picture data"));
        g.Image = img;
    }));
    // Encodes in memory before a file or stream is written, so a picture that cannot be saved,
    // such as an empty one, raises before the target is touched.
    auto encode = [](TFxnScriptGraphic& g) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        if (!g.Image.save(&buf, g.Format.toLatin1().constData()))
            throw EFxnScriptStreamError(QStringLiteral("Cannot write the picture"));
        return bytes;
    };
    virt(k.addMethod("SaveToFile", {p("FileName", "String")}, {},
                     [encode](CallContext& c) { writeFile(c.argStr(0), encode(formatted(c))); }));
    virt(k.addMethod("SaveToStream", {p("Stream", "TStream")}, {}, [encode](CallContext& c) {
        QByteArray bytes = encode(formatted(c));
        memoryArg(c, 0).Write(bytes);
    }));
    // Changes the canvas and does not scale: pixels keep their place from the top left corner, the
    // excess is cut off and new area is transparent. Going from 100 x 50 to 80 x 60 loses the
    // columns from 80 on and adds ten transparent rows below.
    auto resize = [](TFxnScriptGraphic& g, int w, int h) {
        // Negative sizes count as 0, and a QImage with either side 0 is a null image. Setting one
        // side to 0 therefore makes the graphic empty, and the other side then reads 0 as well.
        QImage img(std::max(0, w), std::max(0, h), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        if (!g.Image.isNull()) {
            QImage old = g.Image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < std::min(img.height(), old.height()); ++y)
                for (int x = 0; x < std::min(img.width(), old.width()); ++x)
                    img.setPixel(x, y, old.pixel(x, y));
        }
        g.Image = img;
    };
    virt(k.addMethod("SetHeight", {p("Value", "Integer")}, "Integer", [resize](CallContext& c) {
        auto& g = formatted(c);
        // The other side comes from the current image. An empty graphic has width 0, so setting
        // the height alone leaves it empty; SetSize gives both sides at once.
        resize(g, g.Image.width(), int(c.argInt(0)));
        // The declared Integer result is a fixed 0 and not the new height, which is read through
        // GetHeight.
        c.setResult(Value::fromInt(0));
    }));
    virt(k.addMethod(
        "SetSize", {p("aWidth", "Integer"), p("aHeight", "Integer")}, {},
        [resize](CallContext& c) { resize(formatted(c), int(c.argInt(0)), int(c.argInt(1))); }));
    virt(k.addMethod("SetWidth", {p("Value", "Integer")}, "Integer", [resize](CallContext& c) {
        auto& g = formatted(c);
        resize(g, int(c.argInt(0)), g.Image.height());
        c.setResult(Value::fromInt(0));
    }));
    k.addProperty("Empty", "Boolean", "GetEmpty");
    k.addProperty("Height", "Integer", "GetHeight", "SetHeight");
    k.addProperty("Width", "Integer", "GetWidth", "SetWidth");
}

}  // namespace

// ---- Native objects -------------------------------------------------------------------------

int TFxnScriptStringList::Compare(const QString& a, const QString& b) const {
    // The one comparison behind searching, sorting and name lookup, so that they agree on order
    // and equality. It compares by character code and not by the rules of a language.
    return QString::compare(a, b, CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Binary search, valid only while the strings are in the order of Compare. If nothing matches,
// index is the insertion place: looking for "b" in a, c ends with 1.
bool TFxnScriptStringList::Find(const QString& s, int& index) const {
    int lo = 0, hi = int(Strings.size()) - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int r = Compare(Strings[mid], s);
        if (r < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (r == 0) {
                found = true;
                // With a Duplicates value of 1 equal strings can stand side by side, so the search
                // goes on to the left and ends at the first: "b" in a, b, b, c gives 1. Otherwise
                // lo = mid ends the loop at this match.
                if (Duplicates != 1) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TFxnScriptStringList::IndexOf(const QString& s) const {
    // A sorted list can use the binary search; an unsorted one has to be scanned from the front.
    if (Sorted) {
        int i = 0;
        return Find(s, i) ? i : -1;
    }
    for (int i = 0; i < Strings.size(); ++i)
        if (Compare(Strings[i], s) == 0) return i;
    return -1;
}

int TFxnScriptStringList::Add(const QString& s, const Value& obj) {
    int i = int(Strings.size());
    // An unsorted list skips Find, keeps i at the end and accepts repeated strings whatever
    // Duplicates says. For a sorted list Find sets i even when it returns false, so "b" goes to
    // position 1 in a, c.
    if (Sorted && Find(s, i)) {
        // The existing entry wins: the new string and its object are dropped and the old index is
        // returned.
        if (Duplicates == 0) return i;
        if (Duplicates == 2)
            throw EFxnScriptListError(QStringLiteral("String list does not allow duplicates"));
    }
    Strings.insert(i, s);
    Objects.insert(i, obj);
    return i;
}

void TFxnScriptStringList::Insert(int index, const QString& s, const Value& obj) {
    // A position chosen by the caller could break the order, so sorted lists take new strings
    // through Add alone.
    if (Sorted) throw EFxnScriptListError(QStringLiteral("Operation not allowed on sorted list"));
    if (index < 0 || index > Strings.size()) indexError(index);
    Strings.insert(index, s);
    Objects.insert(index, obj);
}

void TFxnScriptStringList::Sort() {
    // Sorts positions instead of strings, so that one order can be applied to both lists: b, a
    // gives the order 1, 0. The stable sort keeps equal strings, and with them their objects, in
    // their former sequence.
    std::vector<int> order(Strings.size());
    for (int i = 0; i < int(order.size()); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return Compare(Strings[a], Strings[b]) < 0; });
    QStringList s;
    QList<Value> o;
    for (int i : order) {
        s << Strings[i];
        o << Objects[i];
    }
    Strings = s;
    Objects = o;
}

void TFxnScriptStringList::Check(int index) const {
    if (index < 0 || index >= Strings.size()) indexError(index);
}

// The caller must have checked the index. A string without an equals sign gives an empty name, as
// does one that begins with it.
QString TFxnScriptStringList::Name(int index) const {
    const QString& s = Strings[index];
    qsizetype eq = s.indexOf(u'=');
    return eq >= 0 ? s.left(eq) : QString();
}

// Scans from the front even in a sorted list, because the sorting covers the whole string and not
// just the name. Strings without an equals sign are passed over, and the first match counts.
int TFxnScriptStringList::IndexOfName(const QString& name) const {
    for (int i = 0; i < Strings.size(); ++i) {
        qsizetype eq = Strings[i].indexOf(u'=');
        if (eq >= 0 && Compare(Strings[i].left(eq), name) == 0) return i;
    }
    return -1;
}

QString TFxnScriptStringList::Text() const {
    QString r;
    // The last string gets a line break too. SetText adds no empty line for a closing break, so
    // the text can be read back with the same number of strings.
    for (const QString& s : Strings) r += s + QStringLiteral("\r\n");
    return r;
}

void TFxnScriptStringList::SetText(const QString& text) {
    Strings.clear();
    Objects.clear();
    qsizetype start = 0, i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        QChar ch = text[i];
        if (ch == u'\r' || ch == u'\n') {
            Add(text.mid(start, i - start), nilObject());
            // CR followed by LF counts as one break, while a lone CR or LF also ends a line.
            // "a\r\n\nb" gives a, an empty string and b.
            if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Adds a last line that has no break behind it. Like the others it passes through Add, so a
    // sorted list puts the lines in order.
    if (start < n) Add(text.mid(start), nilObject());
}

QString TFxnScriptStringList::CommaText() const {
    // A single empty string would otherwise produce the same empty result as a list without
    // strings.
    if (Strings.size() == 1 && Strings[0].isEmpty()) return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString& s : Strings) {
        bool quote = std::any_of(s.begin(), s.end(), [](QChar ch) {
            return ch.unicode() <= u' ' || ch == u',' || ch == u'"';
        });
        // Items with blanks, control characters, commas or quotes are enclosed and their inner
        // quotes doubled, so that SetCommaText can undo it: the items a b and c"d become "a
        // b","c""d".
        if (quote) {
            QString q = s;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << u'"' + q + u'"';
        } else {
            parts << s;
        }
    }
    return parts.join(u',');
}

// Items are separated by commas or blanks; a quoted item may hold both, with inner quotes doubled.
void TFxnScriptStringList::SetCommaText(const QString& text) {
    Strings.clear();
    Objects.clear();
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= u' ') ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    // Two quotes in a row stand for one quote inside the item and do not close it.
                    // A quoted item without a closing quote runs to the end of the text.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    // Steps over the closing quote. Characters directly behind it, up to the next
                    // blank or comma, still join the item, so "a"b gives ab.
                    ++i;
                    break;
                }
                item += text[i++];
            }
            while (i < n && text[i].unicode() > u' ' && text[i] != u',') item += text[i++];
        } else {
            while (i < n && text[i].unicode() > u' ' && text[i] != u',') item += text[i++];
        }
        Add(item, nilObject());
        skipBlanks();
        // Takes one comma together with the blanks around it, so "a , b" and "a b" both give two
        // items. A second comma directly after it starts an empty item: "a,,b" gives a, an empty
        // string and b.
        if (i < n && text[i] == u',') {
            ++i;
            skipBlanks();
            if (i == n) Add(QString(), nilObject());  // a trailing comma ends with an empty item
        }
    }
}

void TFxnScriptObjectList::Check(int index) const {
    if (index < 0 || index >= Items.size()) indexError(index);
}

// Looks for the same heap object and not for equal content, and returns the first position or -1.
int TFxnScriptObjectList::IndexOf(const Value& obj) const {
    for (int i = 0; i < Items.size(); ++i)
        if (Items[i].h.get() == obj.h.get()) return i;
    return -1;
}

QByteArray TFxnScriptStream::Read(qint64 count) {
    if (!Memory) throw EFxnScriptStreamError(QStringLiteral("Abstract error"));
    // Near the end this returns fewer bytes than asked for, and none at or beyond it. The position
    // advances by what was really read, so callers compare the size to notice a short read.
    QByteArray r = Data.mid(Position, count);
    Position += r.size();
    return r;
}

void TFxnScriptStream::Write(const QByteArray& bytes) {
    if (!Memory) throw EFxnScriptStreamError(QStringLiteral("Abstract error"));
    // Checked before adding: a position near the top of the range would wrap around.
    if (Position > kMaxSize - bytes.size())
        throw EFxnScriptStreamError(QStringLiteral("Stream too large"));
    // Grows the data if the write passes its end, filling a gap with zero bytes: two bytes written
    // at position 6 of a 4-byte stream give 8 bytes, with 4 and 5 zero. Within the existing size,
    // bytes are overwritten and nothing is cut off.
    if (Position + bytes.size() > Data.size()) Data.resize(Position + bytes.size(), '\0');
    std::copy(bytes.begin(), bytes.end(), Data.begin() + Position);
    Position += bytes.size();
}

// Deletes a native object for which only the class name and an untyped pointer are known. The
// names must match those registered above, and a further native class needs a branch here. False
// means the name is not one of these and nothing was deleted.
bool ReleaseSystemObject(const QString& aClassName, void* aNative) {
    if (aClassName == QLatin1String("TStrings") || aClassName == QLatin1String("TStringList")) {
        delete static_cast<TFxnScriptStringList*>(aNative);
    } else if (aClassName == QLatin1String("TGraphic")) {
        delete static_cast<TFxnScriptGraphic*>(aNative);
    } else if (aClassName == QLatin1String("TList")) {
        delete static_cast<TFxnScriptObjectList*>(aNative);
    } else if (aClassName == QLatin1String("TStream") ||
               aClassName == QLatin1String("TMemoryStream")) {
        delete static_cast<TFxnScriptStream*>(aNative);
    } else {
        return false;
    }
    return true;
}

// ---- Registrars -----------------------------------------------------------------------------

void TDwsReg_System::RegisterInUnit(Unit& u) {
    u.addAlias(QStringLiteral("Char"), QStringLiteral("String"));
    u.addAlias(QStringLiteral("Cardinal"), QStringLiteral("Integer"));
    u.addAlias(QStringLiteral("TColor"), QStringLiteral("Integer"));
    u.addAlias(QStringLiteral("TDateTime"), QStringLiteral("Float"));
    // Find and Add compare Duplicates with these numbers directly, so a changed value has to be
    // changed there as well.
    u.addConstant(QStringLiteral("dupIgnore"), QStringLiteral("Integer"), 0);
    u.addConstant(QStringLiteral("dupError"), QStringLiteral("Integer"), 2);
    u.addConstant(QStringLiteral("dupAccept"), QStringLiteral("Integer"), 1);
    u.addArrayType(QStringLiteral("TStringDynArray"), QStringLiteral("String"));
    u.addArrayType(QStringLiteral("TFxnIntegerArray"), QStringLiteral("Integer"));
    u.addFunctionType(QStringLiteral("TFxnSelectedExecMethod"), {p("aSelectedId", "String")},
                      QStringLiteral("Boolean"));
    u.addConstant(QStringLiteral("rfReplaceAll"), QStringLiteral("Integer"), 0);
    u.addConstant(QStringLiteral("rfIgnoreCase"), QStringLiteral("Integer"), 1);
    registerStringReplace(u);
    registerList(u);
    registerStrings(u);
    registerStreams(u);
    registerGraphic(u);
}

void TDwsReg_Functions::RegisterInUnit(Unit& u) {
    // The handlers keep plain pointers to the two services, so the services must exist for as long
    // as scripts can call these functions.
    IFxnCliServiceUtils* utils = &FSvcUtils;
    IFxnCliServiceStrings* strings = &FSvcStrings;
    // Declares a function that takes one String and returns one. The unit is used by reference
    // during registration alone, while the handler keeps its own copy of fn, because it runs long
    // after text is gone.
    auto text = [&u](const char* name, const char* param,
                     std::function<QString(const QString&)> fn) {
        u.addFunction(QString::fromLatin1(name), {p(param, "String")}, QStringLiteral("String"),
                      [fn](CallContext& c) { c.setResult(Value::fromStr(fn(c.argStr(0)))); });
    };
    text("HTMLEncode", "AStr", [utils](const QString& s) { return utils->HTMLEncode(s); });
    text("HTMLDecode", "AStr", [utils](const QString& s) { return utils->HTMLDecode(s); });
    text("HTMLEscape", "S", [utils](const QString& s) { return utils->HTMLEscape(s); });
    text("HTMLToText", "HtmlInput", [utils](const QString& s) { return utils->HTMLToText(s); });
    text("JSEncode", "S", [utils](const QString& s) { return utils->JSEncode(s); });
    text("JSEscapeQuote", "S", [utils](const QString& s) { return utils->JSEscapeQuote(s); });
    u.addFunction(
        QStringLiteral("HexToTColor"), {p("sColor", "String")}, QStringLiteral("TColor"),
        [utils](CallContext& c) { c.setResult(Value::fromInt(utils->HexToTColor(c.argStr(0)))); });
    // Two functions share this name, one for a colour number and one for a colour text, so both
    // declarations carry isOverload to let the argument type decide.
    u.addFunction(QStringLiteral("TColorToHex"), {p("Color", "TColor")}, QStringLiteral("String"),
                  [utils](CallContext& c) {
                      c.setResult(Value::fromStr(utils->TColorToHex(TColor(c.argInt(0)))));
                  })
        .isOverload = true;
    u.addFunction(
         QStringLiteral("TColorToHex"), {p("Color", "String")}, QStringLiteral("String"),
         [utils](CallContext& c) { c.setResult(Value::fromStr(utils->TColorToHex(c.argStr(0)))); })
        .isOverload = true;
    // Builds a Boolean parameter that scripts may leave out; the handler then gets the given
    // default.
    auto flag = [](const char* name, bool value) {
        ParamDecl d = p(name, "Boolean");
        d.hasDefault = true;
        d.defaultValue = value;
        return d;
    };
    u.addFunction(QStringLiteral("FilterString"),
                  {p("aStr", "String"), flag("doKeepSpaces", false)}, QStringLiteral("String"),
                  [strings](CallContext& c) {
                      // Keeps underscores and drops dashes, which are also the defaults of
                      // FilterAlphaNumericString, so both functions give the same result when
                      // called with two arguments.
                      c.setResult(Value::fromStr(strings->FilterAlphaNumericString(
                          c.argStr(0), c.argBool(1), true, false)));
                  });
    u.addFunction(QStringLiteral("FilterAlphaNumericString"),
                  {p("aStr", "String"), flag("doKeepSpaces", false), flag("doKeepUnderscore", true),
                   flag("doKeepDash", false)},
                  QStringLiteral("String"), [strings](CallContext& c) {
                      c.setResult(Value::fromStr(strings->FilterAlphaNumericString(
                          c.argStr(0), c.argBool(1), c.argBool(2), c.argBool(3))));
                  });
}

}  // namespace fxn
