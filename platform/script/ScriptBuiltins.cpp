// Built-in operations: evaluators of the intrinsic functions, casts and array members, and the
// table of array members.
#include "platform/script/ScriptBuiltins.h"

#include <algorithm>
#include <cstring>

namespace fxn::script {

namespace {

// Evaluates built-in operations on script values: an evaluator takes its node b and the run state
// x, evaluates the operands in b.args and puts its result, if it has one, in out. Array evaluators
// fetch their array through arrayArg, which returns a raw pointer that the caller's hold keeps
// alive, so hold must outlive it. kArrayMembers ties member names and argument rules to
// evaluators, and findArrayMember and isArrayMember search it. The array itself is args[0], so the
// first argument written in the script is args[1]. Choices that depend on static types arrive in
// b.type and b.aux.
Array* arrayArg(BuiltinExpr& b, Exec& x, Value& hold) {
    b.args[0]->eval(x, hold);
    return static_cast<Array*>(hold.h.get());
}

// Accepts 0 to size - 1. arrInsert passes its length plus one, so that the position just past the
// end is accepted too. Callers index right afterwards and rely on raise not returning.
void checkIndex(BuiltinExpr& b, Exec& x, int64_t i, int64_t size) {
    if (i < 0 || i >= size) raise(x, &b, QStringLiteral("Index out of bounds"));
}

void arrAdd(BuiltinExpr& b, Exec& x, Value&) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    // Arguments are evaluated and appended one after another, so a later argument already sees
    // what an earlier one added. An array value contributes its elements; any other value becomes
    // one element.
    for (size_t k = 1; k < b.args.size(); ++k) {
        Value v;
        b.args[k]->eval(x, v);
        if (v.t == VT::Array) {
            // Copied first: the array may be appended to itself.
            auto* src = static_cast<Array*>(v.h.get());
            std::vector<Value> copy;
            for (auto& it : src->items) copy.push_back(cloneValue(it));
            reserveArrayGrowth(x, &b, a->items, copy.size());
            for (auto& it : copy) a->items.push_back(std::move(it));
        } else {
            reserveArrayGrowth(x, &b, a->items);
            a->items.push_back(cloneValue(v));
        }
    }
}

void arrInsert(BuiltinExpr& b, Exec& x, Value&) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    int64_t i = b.args[1]->evalInt(x);
    Value v;
    b.args[2]->eval(x, v);
    // Checked after the value is evaluated, because that expression can itself change the array's
    // length. With 3 items, positions 0 to 3 pass, and 3 appends.
    checkIndex(b, x, i, int64_t(a->items.size()) + 1);
    reserveArrayGrowth(x, &b, a->items);
    a->items.insert(a->items.begin() + i, cloneValue(v));
}

void arrDelete(BuiltinExpr& b, Exec& x, Value&) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    int64_t i = b.args[1]->evalInt(x), c = b.args.size() > 2 ? b.args[2]->evalInt(x) : 1;
    checkIndex(b, x, i, int64_t(a->items.size()));
    // The check above leaves at least one item from i on, so the upper bound is 1 or more. With 5
    // items, i = 3 and c = 10, c becomes 2; a negative count becomes 0 and erases nothing.
    c = std::clamp<int64_t>(c, 0, int64_t(a->items.size()) - i);
    a->items.erase(a->items.begin() + i, a->items.begin() + i + c);
}

// Linear search for the first match at or after start, -1 if there is none. A negative start
// counts as 0, and a start past the end runs no iteration.
int64_t indexOf(Array* a, const Value& v, int64_t start) {
    for (size_t k = size_t(std::max<int64_t>(start, 0)); k < a->items.size(); ++k)
        if (valuesEqual(a->items[k], v)) return int64_t(k);
    return -1;
}

void arrIndexOf(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold, v;
    Array* a = arrayArg(b, x, hold);
    // IndexOf(x) or IndexOf(start, x)
    int64_t start = b.args.size() > 2 ? b.args[1]->evalInt(x) : 0;
    // The value searched for is the last argument in both forms, so back() fits either.
    b.args.back()->eval(x, v);
    out = Value::fromInt(indexOf(a, v, start));
}

void arrRemove(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold, v;
    Array* a = arrayArg(b, x, hold);
    b.args[1]->eval(x, v);
    int64_t found = indexOf(a, v, 0);
    // Only the first match goes; later duplicates stay and move down one place.
    if (found >= 0) a->items.erase(a->items.begin() + found);
    out = Value::fromInt(found);
}

// Serves pop and peek. The item is copied to out before pop_back destroys it.
template <bool Pop>
void arrLast(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    if (a->items.empty()) raise(x, &b, QStringLiteral("Array is empty"));
    out = a->items.back();
    if (Pop) a->items.pop_back();
}

void arrReverse(BuiltinExpr& b, Exec& x, Value&) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    std::reverse(a->items.begin(), a->items.end());
}

void arrSwap(BuiltinExpr& b, Exec& x, Value&) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    int64_t i = b.args[1]->evalInt(x), j = b.args[2]->evalInt(x);
    // Both indices are checked before the swap, so a bad j leaves the array unchanged.
    checkIndex(b, x, i, int64_t(a->items.size()));
    checkIndex(b, x, j, int64_t(a->items.size()));
    std::swap(a->items[size_t(i)], a->items[size_t(j)]);
}

void arrSort(BuiltinExpr& b, Exec& x, Value&) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    // Without a comparer the order is that of compareValues; the compiler admits this form only
    // for Integer, Float and String elements. Both sorts are stable, so equal items keep their
    // relative order.
    if (b.args.size() < 2) {
        std::stable_sort(a->items.begin(), a->items.end(),
                         [](const Value& l, const Value& r) { return compareValues(l, r) < 0; });
        return;
    }
    Value cmp;
    b.args[1]->eval(x, cmp);
    // The comparer may change the array: sort a copy, then put it back.
    std::vector<Value> items = a->items;
    std::stable_sort(items.begin(), items.end(), [&](const Value& l, const Value& r) {
        return callFunctionRef(x, cmp, {l, r}, &b).asInt() < 0;
    });
    // This replaces the whole contents, so whatever the comparer did to the array meanwhile is
    // lost.
    a->items = std::move(items);
}

void arrClear(BuiltinExpr& b, Exec& x, Value&) {
    Value hold;
    arrayArg(b, x, hold)->items.clear();
}

void arrCopy(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    auto c = std::make_shared<Array>(a->type);
    c->items.reserve(a->items.size());
    for (auto& it : a->items) c->items.push_back(cloneValue(it));
    out.t = VT::Array;
    out.h = std::move(c);
}

void arrJoin(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    QString delim = b.args[1]->evalStr(x), s;
    // The delimiter goes before each item but the first: a, b, c with "," give "a,b,c". An empty
    // array gives an empty string.
    for (size_t k = 0; k < a->items.size(); ++k) {
        if (k) s += delim;
        guarded(x, &b, [&] { s += a->items[k].asStr(); });
    }
    out = Value::fromStr(std::move(s));
}

void arrMap(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold, fn;
    Array* a = arrayArg(b, x, hold);
    b.args[1]->eval(x, fn);
    auto r = std::make_shared<Array>(b.type);
    // The loop walks a copy because the mapper is script code and may change the array, which
    // would invalidate the iteration.
    std::vector<Value> items = a->items;
    r->items.reserve(items.size());
    for (auto& it : items) r->items.push_back(callFunctionRef(x, fn, {it}, &b));
    out.t = VT::Array;
    out.h = std::move(r);
}

// The args rules leave out the array itself. Their length is the largest argument count, unless
// the last letter is 'a', and the third column is the smallest. A member that modifies the array
// needs the final true, or the compiler lets it through on a frozen array.
const ArrayMember kArrayMembers[] = {
    {"length", "", 0, 'i', builtin::lenArr},
    {"count", "", 0, 'i', builtin::lenArr},
    {"high", "", 0, 'i', builtin::highArr},
    {"low", "", 0, 'i', [](BuiltinExpr&, Exec&, Value& out) { out = Value::fromInt(0); }},
    {"setlength", "i", 1, 'v', builtin::setLenArr, true},
    {"clear", "", 0, 'v', arrClear, true},
    {"add", "a", 1, 'v', arrAdd, true},
    {"push", "a", 1, 'v', arrAdd, true},
    {"insert", "ie", 2, 'v', arrInsert, true},
    {"delete", "ii", 1, 'v', arrDelete, true},
    {"indexof", "e", 1, 'i', arrIndexOf},
    {"indexof", "ie", 2, 'i', arrIndexOf},
    {"remove", "e", 1, 'i', arrRemove, true},
    {"pop", "", 0, 'e', arrLast<true>, true},
    {"peek", "", 0, 'e', arrLast<false>},
    {"reverse", "", 0, 'v', arrReverse, true},
    {"swap", "ii", 2, 'v', arrSwap, true},
    {"sort", "c", 0, 'v', arrSort, true},
    {"copy", "", 0, 'a', arrCopy},
    {"join", "s", 1, 's', arrJoin},
    {"map", "m", 1, 'm', arrMap},
};

}  // namespace

const ArrayMember* findArrayMember(const QString& lower, size_t argc) {
    // The first fitting entry wins. "indexof" with 2 arguments skips the "e" entry, which takes at
    // most 1, and finds "ie". "add" with 3 arguments fits although its rule is one letter long,
    // because a final 'a' repeats. The test of *m.args keeps an empty rule from being indexed at
    // -1.
    for (const auto& m : kArrayMembers)
        if (lower == QLatin1String(m.name) && argc >= size_t(m.minArgs) &&
            (argc <= strlen(m.args) || (*m.args && m.args[strlen(m.args) - 1] == 'a')))
            return &m;
    return nullptr;
}

bool isArrayMember(const QString& lower) {
    // Ignores the argument count, so the compiler can tell an unknown member from a wrong number
    // of arguments.
    for (const auto& m : kArrayMembers)
        if (lower == QLatin1String(m.name)) return true;
    return false;
}

namespace builtin {

void newDefault(BuiltinExpr& b, Exec&, Value& out) {
    out = defaultValue(b.aux);
}

void lenStr(BuiltinExpr& b, Exec& x, Value& out) {
    // Counts UTF-16 units, so a character stored as a surrogate pair counts as 2.
    out = Value::fromInt(b.args[0]->evalStr(x).size());
}

void lenArr(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    // A null array handle counts as length 0 here, and as high index -1 in highArr.
    out = Value::fromInt(a ? int64_t(a->items.size()) : 0);
}

void highArr(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    out = Value::fromInt(a ? int64_t(a->items.size()) - 1 : -1);
}

void setLenArr(BuiltinExpr& b, Exec& x, Value&) {
    Value hold;
    Array* a = arrayArg(b, x, hold);
    // A negative length counts as 0. The limit is tested before the memory request, which keeps
    // the multiplication there small.
    int64_t n = std::max<int64_t>(b.args[1]->evalInt(x), 0);
    if (n > kMaxArrayLength) raise(x, &b, QStringLiteral("Array too large"));
    if (size_t(n) < a->items.size()) {
        a->items.resize(size_t(n));
        return;
    }
    // An array type without a declared element type is filled with empty Values. Otherwise
    // defaultValue runs once per new element, not once for all.
    Type* et = a->type->kind == TK::Array ? a->type->elem : nullptr;
    reserveMemory(x, &b, (n - int64_t(a->items.size())) * int64_t(sizeof(Value)));
    a->items.reserve(size_t(n));
    while (a->items.size() < size_t(n)) a->items.push_back(et ? defaultValue(et) : Value());
}

void setLenStr(BuiltinExpr& b, Exec& x, Value&) {
    // Works on a copy of the string, so the assign at the end is what changes the variable. "ab"
    // set to length 5 gains three blanks; set to 1 it becomes "a".
    Value v;
    b.args[0]->eval(x, v);
    int64_t n = std::max<int64_t>(b.args[1]->evalInt(x), 0);
    if (n > kMaxArrayLength) raise(x, &b, QStringLiteral("String too long"));
    reserveMemory(x, &b, 2 * (n - int64_t(v.s.size())));
    if (n < v.s.size())
        v.s.truncate(qsizetype(n));
    else
        v.s += QString(qsizetype(n - v.s.size()), ' ');
    b.args[0]->assign(x, v);
}

void ord(BuiltinExpr& b, Exec& x, Value& out) {
    Value v;
    b.args[0]->eval(x, v);
    if (v.t == VT::Str) {
        // The code point of a surrogate pair, else the first unit as it stands.
        int64_t c = 0;
        // An empty string gives 0. The units D83D DE00 give 128512, while a lone D83D gives 55357.
        if (!v.s.isEmpty()) {
            c = v.s[0].unicode();
            if (v.s.size() > 1 && v.s[0].isHighSurrogate() && v.s[1].isLowSurrogate())
                c = QChar::surrogateToUcs4(v.s[0], v.s[1]);
        }
        out = Value::fromInt(c);
    } else if (v.t == VT::Bool) {
        out = Value::fromInt(v.b ? 1 : 0);
    } else {
        int64_t i = 0;
        guarded(x, &b, [&] { i = v.t == VT::Int ? v.i : v.asInt(); });
        out = Value::fromInt(i);
    }
}

static void step(BuiltinExpr& b, Exec& x, Value& out, bool up) {
    int64_t v = b.args[0]->evalInt(x);
    // Unsigned arithmetic makes the step wrap at the ends of the 64-bit range, where signed
    // overflow would be undefined. Enum results must also pass hasOrdinal, so a step onto a
    // missing ordinal raises and does not skip ahead.
    v = int64_t(up ? uint64_t(v) + 1 : uint64_t(v) - 1);
    if (b.aux && b.aux->kind == TK::Enum && !b.aux->hasOrdinal(v))
        raise(x, &b, QStringLiteral("Value out of range"));
    out = Value::fromInt(v);
}
void succ(BuiltinExpr& b, Exec& x, Value& out) {
    step(b, x, out, true);
}
void pred(BuiltinExpr& b, Exec& x, Value& out) {
    step(b, x, out, false);
}

void assigned(BuiltinExpr& b, Exec& x, Value& out) {
    Value v;
    b.args[0]->eval(x, v);
    // The kind of the value decides which pointer counts: either one for a function, p for a
    // class, h for the rest.
    out = Value::fromBool(v.t == VT::Func    ? v.p != nullptr || v.h != nullptr
                          : v.t == VT::Class ? v.p != nullptr
                                             : v.h != nullptr);
}

void enumCast(BuiltinExpr& b, Exec& x, Value& out) {
    int64_t v = b.args[0]->evalInt(x);
    // Needs b.aux to be the target enum; unlike step, it has no case for a missing one.
    if (!b.aux->hasOrdinal(v)) raise(x, &b, QStringLiteral("Value out of range"));
    out = Value::fromInt(v);
}

void boolOfInt(BuiltinExpr& b, Exec& x, Value& out) {
    out = Value::fromBool(b.args[0]->evalInt(x) != 0);
}

void intOfBool(BuiltinExpr& b, Exec& x, Value& out) {
    out = Value::fromInt(b.args[0]->evalBool(x) ? 1 : 0);
}

void inArray(BuiltinExpr& b, Exec& x, Value& out) {
    Value hold, v;
    Array* a = arrayArg(b, x, hold);
    b.args[1]->eval(x, v);
    out = Value::fromBool(indexOf(a, v, 0) >= 0);
}

void inStr(BuiltinExpr& b, Exec& x, Value& out) {
    // The substring comes first here, while inArray takes the container first. The search is
    // case-sensitive, and an empty substring is found in any string.
    QString sub = b.args[0]->evalStr(x);
    QString s = b.args[1]->evalStr(x);
    out = Value::fromBool(s.contains(sub));
}

void abs(BuiltinExpr& b, Exec& x, Value& out) {
    if (b.type->kind == TK::Int) {
        int64_t v = b.args[0]->evalInt(x);
        // Negating as unsigned avoids signed overflow: -5 gives 5, and the smallest Integer, which
        // has no positive counterpart, comes back unchanged.
        out = Value::fromInt(v < 0 ? int64_t(0 - uint64_t(v)) : v);
    } else {
        out = Value::fromFloat(std::fabs(b.args[0]->evalFloat(x)));
    }
}

void sqr(BuiltinExpr& b, Exec& x, Value& out) {
    if (b.type->kind == TK::Int) {
        uint64_t v = uint64_t(b.args[0]->evalInt(x));
        // The product wraps modulo 2^64: 4294967296 squared gives 0.
        out = Value::fromInt(int64_t(v * v));
    } else {
        double v = b.args[0]->evalFloat(x);
        out = Value::fromFloat(v * v);
    }
}

}  // namespace builtin

}  // namespace fxn::script
