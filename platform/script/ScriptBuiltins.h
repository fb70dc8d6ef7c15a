// Built-in operations: the evaluators of BuiltinExpr and the table of array members. Each
// built-in is one entry (name, argument rules, result rule, evaluator); the compiler reads the
// rules, the node calls the evaluator.
#pragma once

#include "platform/script/ScriptNodes.h"

namespace fxn::script {

// One array member. Argument rules, one letter per argument: 'i' Integer, 'e' element, 'a' element
// or array of the same type (repeats to the end), 's' String, 'c' comparer function(a, b: T):
// Integer, 'm' mapper function(x: T): U. Results: 'v' none, 'i' Integer, 'b' Boolean, 's' String,
// 'e' element, 'a' the array's type, 'm' array of the mapper's result. Optional trailing
// arguments start at minArgs.
struct ArrayMember {
    const char* name;  // lower-case
    const char* args;
    int minArgs;
    char result;
    BuiltinEval eval;
    bool changes = false;  // changes the array (refused on a constant)
};

// The entries named lower (overloads by argument count follow each other); nullptr if none.
const ArrayMember* findArrayMember(const QString& lower, size_t argc);
bool isArrayMember(const QString& lower);

// Evaluators the compiler selects by type.
namespace builtin {
void newDefault(BuiltinExpr& b, Exec& x, Value& out);  // fresh storage of the aux type
void lenStr(BuiltinExpr& b, Exec& x, Value& out);
void lenArr(BuiltinExpr& b, Exec& x, Value& out);
void highArr(BuiltinExpr& b, Exec& x, Value& out);
void setLenArr(BuiltinExpr& b, Exec& x, Value& out);
void setLenStr(BuiltinExpr& b, Exec& x, Value& out);
void ord(BuiltinExpr& b, Exec& x, Value& out);
void succ(BuiltinExpr& b, Exec& x, Value& out);
void pred(BuiltinExpr& b, Exec& x, Value& out);
void assigned(BuiltinExpr& b, Exec& x, Value& out);
void enumCast(BuiltinExpr& b, Exec& x, Value& out);
void boolOfInt(BuiltinExpr& b, Exec& x, Value& out);
void intOfBool(BuiltinExpr& b, Exec& x, Value& out);
void inArray(BuiltinExpr& b, Exec& x, Value& out);
void inStr(BuiltinExpr& b, Exec& x, Value& out);
void abs(BuiltinExpr& b, Exec& x, Value& out);
void sqr(BuiltinExpr& b, Exec& x, Value& out);
}  // namespace builtin

}  // namespace fxn::script
