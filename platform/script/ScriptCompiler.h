// Script compiler: one pass over the tokens that checks names and types and builds the executed
// form of a program directly (declarations, typed expression nodes, statements).
#pragma once

#include <deque>
#include "platform/script/ScriptLexer.h"
#include <climits>
#include "platform/script/ScriptBuiltins.h"

namespace fxn::script {

enum IntrinsicId {
    I_Print,
    I_PrintLn,
    I_Inc,
    I_Dec,
    I_SetLength,
    I_Length,
    I_High,
    I_Low,
    I_Ord,
    I_Succ,
    I_Pred,
    I_Assigned,
    I_Exit,
    I_Break,
    I_Continue,
    I_Abs,
    I_Sqr,
    I_Include,
    I_Exclude,
    I_Swap
};

QString describeToken(const Token& t);

// Limits of what one compile accepts, so hostile sources end in a compile error.
constexpr int kMaxFrameSlots = 16000;  // locals, parameters and fields (below the stack chunk)
constexpr int kMaxNesting = 32;        // routines inside routines
constexpr int kMaxClassDepth = 256;    // ancestors of a class
constexpr int kMaxExprHeight = 4000;   // operator chains left unflattened (evaluated recursively)
bool isStableStorage(Expr* e);         // plain variables and their record fields

class Compiler {
public:
    Compiler(Engine& engine, Program& program, QList<Message>& messages, bool html);
    void run(const QString& source);

private:
    struct Fail {};
    struct Sym {
        enum Kind { Var, Const, TypeName, Routines, Intrinsic, Instance, Member } kind = Var;
        Type* type = nullptr;
        int slot = -1;
        bool global = false, byRef = false, readOnly = false, lazy = false;
        bool constData = false;  // a typed constant: its elements are read-only too
        int uses = 0;            // references compiled (varNode)
        int forLock = 0;
        Value value;
        std::vector<Routine*> routines;
        int intrinsic = 0;
        Routine* owner = nullptr;       // locals: the routine whose frame holds them
        ClassInfo* memberOf = nullptr;  // Member: the class whose member the name is
        Type* recordOf = nullptr;       // Member: the record whose member the name is
        Expr* lit = nullptr;            // Const: an untyped array or set literal
    };
    struct Scope {
        std::unordered_map<QString, Sym*> names;
        Scope* parent = nullptr;
    };
    struct FnCtx {
        Routine* r = nullptr;
        int loops = 0;
        int excepts = 0;
        int nesting = 0;  // routines around this one
        // Record swaps of the body with their temporary: a temporary read nowhere else is dead
        // after each swap, which then copies nothing (see compileBody).
        std::vector<std::pair<struct SwapRecords*, Sym*>> swaps;
    };
    struct TypeRefExpr : Expr {
        Type* ref;
        void eval(Exec&, Value&) override {}
    };
    struct ArrayLit : Expr {
        std::vector<std::pair<Expr*, Expr*>> elems;  // second: range end
        void eval(Exec&, Value&) override {}
    };

    Engine& engine_;
    Program& prog_;
    Program::Impl& d_;
    QList<Message>& messages_;
    bool html_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    std::deque<Sym> syms_;
    std::deque<Scope> scopes_;
    Scope* system_ = nullptr;
    std::vector<Scope*> units_;  // searched in order after the script scopes
    std::map<QString, Scope*> unitScopes_;
    std::map<ClassInfo*, Type*> classRefs_;
    std::map<Type*, Type*> setTypes_;  // by member type: sets of constant literals
    std::vector<Type*> helpers_;       // in declaration order; the last one declared wins
    std::vector<QString> usedUnits_;
    Scope* global_ = nullptr;
    Scope* scope_ = nullptr;
    FnCtx mainCtx_;
    FnCtx* fn_ = &mainCtx_;
    int depth_ = 0;
    Type* wantFunc_ = nullptr;

    // Tokens
    const Token& tok() const { return toks_[pos_]; }
    const Token& peek(int n = 1) const {
        return toks_[std::min(pos_ + size_t(n), toks_.size() - 1)];
    }
    void next() {
        if (pos_ + 1 < toks_.size()) ++pos_;
    }
    bool isKw(const char* w) const { return isKwAt(tok(), w); }
    static bool isKwAt(const Token& t, const char* w) { return isKeyword(t, w); }
    bool isSym(const char* s) const {
        return tok().kind == Tok::Sym && tok().text == QLatin1String(s);
    }
    bool acceptKw(const char* w);
    bool acceptSym(const char* s);
    void expectKw(const char* w);
    void expectSym(const char* s);
    QString expectIdent();
    bool atStatementEnd() const;

    // Messages
    void report(MessageKind kind, int line, int col, const QString& text);
    [[noreturn]] void error(const Token& at, const QString& text);
    [[noreturn]] void errorAt(const Node* at, const QString& text);
    void warning(const Token& at, const QString& text, MessageKind kind = MessageKind::Warning);

    // Nodes and types
    template <class T>
    T* mk(const Token& at) {
        auto n = std::make_unique<T>();
        n->line = at.line;
        n->col = at.col;
        T* raw = n.get();
        d_.nodes.push_back(std::move(n));
        return raw;
    }
    template <class T>
    T* mkAt(const Node* at) {
        auto n = std::make_unique<T>();
        n->line = at->line;
        n->col = at->col;
        T* raw = n.get();
        d_.nodes.push_back(std::move(n));
        return raw;
    }
    Type* newType(TK kind, const QString& name);
    Type* arrayOf(Type* elem);
    // The set type of a literal's members: set of Char for characters, of the enumeration for
    // its values; nullptr for others.
    Type* setOf(Type* elem);
    // The literal as a set when every member is a constant character or enumeration value.
    Expr* constSetLiteral(ArrayLit* lit);
    // A literal where no type is expected: a set when it has a range ("['a'..'z']"), else an
    // array of its first member's type.
    Expr* inferLiteral(ArrayLit* lit);
    Type* classRefOf(ClassInfo* c);  // "class of C", one per class
    Expr* classRefValue(Expr* e);    // a class name as a class reference; others unchanged
    Expr* classRefMember(Expr* base, const Token& nt);
    Expr* inheritsFrom(const Token& nt, Expr* ref);
    QString typeText(const Type* t) const;
    bool sameType(const Type* a, const Type* b) const;
    bool sameSig(const Signature& a, const Signature& b) const;
    Expr* constant(const Token& at, Type* t, Value v);
    Expr* tryConvert(Expr* e, Type* to);
    Expr* convert(Expr* e, Type* to);
    Expr* fold(Expr* e);
    Value evalConst(Expr* e);
    // The value of a constant of type t: "( … )" for records (Name: value; …) and static
    // arrays (exactly their count of values), else an expression ("[ … ]" for dynamic arrays
    // and sets).
    Value parseTypedConstValue(Type* t);

    // Scopes and symbols
    Sym* newSym(Sym::Kind k);
    Sym* lookup(const QString& lower);
    Sym* lookupType(const QString& lower);
    void declare(const Token& at, const QString& name, Sym* s);
    Sym* declareVar(const Token& at, const QString& name, Type* t, bool initNow);
    void pushScope();
    void popScope();

    // Units
    void setupSystem();
    void setupUnit(const Unit& u);
    Type* resolveTypeName(const QString& text, const QString& context);
    Signature buildSignature(const std::vector<ParamDecl>& params, const QString& result,
                             const QString& context);
    Routine* newRoutine(const QString& name);
    ClassInfo* newClass(const QString& name, ClassInfo* parent);
    void addBuiltinClasses();

    // Declarations
    void parseTop();
    void parseUses();
    void parseVarSection(Block* into, bool inlineDecl);
    void parseConstSection();
    void parseTypeSection();
    Type* parseType();
    Type* parseRecord(const Token& at, const QString& name, Sym* s);
    bool atRoutineStart() const;
    void parseRoutineDecl();
    void parseRoutine(bool isFunction);
    void compileBody(Routine* r, const Token& at);
    void checkFrame(const Token& at, int count);

    // Classes
    Type* parseClassType(const Token& at, const QString& name, Sym* s);
    Type* parseInterfaceType(const Token& at, const QString& name, Sym* s);
    void finishClass(const Token& at, ClassInfo* c);
    void parseMethodDecl(ClassInfo* c, Visibility vis, bool classMethod);
    void parsePropertyDecl(ClassInfo* c, Visibility vis);
    Routine* methodBody(const Token& at, ClassInfo* c, const QString& name, const Signature& sig);
    ClassField* fieldOf(ClassInfo* c, const QString& lower);
    ClassInfo* classVarOwner(ClassInfo* c, const QString& lower);
    bool visible(ClassInfo* owner, Visibility v) const;
    void pushClassScope(ClassInfo* c);
    void pushRecordScope(Type* t);
    void parseRecordMethodDecl(Type* t);
    void parseHelper(const Token& at, const QString& name, Sym* s);
    Expr* helperMember(Expr* base, const Token& nt);
    Param selfParam(Type* t) const;  // Self of a record's or a helper's method
    Type* parseStaticArray();
    Expr* staticIndex(const Token& at, Expr* a, Expr* i);
    Expr* pseudoMember(Expr* base, const Token& nt);
    Expr* selfNode(const Token& at);
    Expr* parseInherited(const Token& at);
    void parseParams(Signature& sig);

    // Statements
    Stmt* parseStatement();
    Block* parseStatementList(Block* into, std::initializer_list<const char*> ends);
    // t := a; a := b; b := t on records, as the last three statements of a list: one SwapRecords.
    void fuseRecordSwap(std::vector<Stmt*>& list);
    std::vector<Expr*> appendParts(std::vector<Expr*> parts);
    Stmt* parseFor(const Token& at);
    Stmt* parseCase(const Token& at);
    Stmt* parseTry(const Token& at);
    Stmt* parseAssignOrCall();
    Stmt* makeAssign(const Token& at, Expr* target, Expr* value);
    Stmt* parseIntrinsicStmt(const Token& at, Sym* s);
    void checkAssignable(const Node* at, Expr* target);

    // Expressions
    Expr* parseExpr();
    Expr* parseExprExpect(Type* t);
    Expr* parseSimple();
    Expr* parseTerm();
    Expr* parseFactor();
    Expr* parseDesignator();
    Expr* parsePostfix(Expr* e);
    Expr* parseIdentifier();
    Expr* parseMember(Expr* base, const Token& nameTok);
    // A member named on a class; classSelf, where given, is the class a class method runs for
    // (Self inside a class method), else the named class.
    Expr* parseClassMember(Type* cls, const Token& nameTok, Expr* classSelf = nullptr);
    // A class method call made for the class cls evaluates to: Self in its body, and the table
    // a virtual one dispatches on.
    Expr* forClass(Expr* call, Expr* cls);
    Expr* arrayMember(Expr* base, const Token& nameTok);
    Expr* classVar(const Token& nameTok, ClassInfo* owner);
    Expr* parseFuncRef(Type* paramType);  // a function value taking one paramType argument
    Expr* parseIntrinsic(const Token& at, Sym* s);
    Expr* binary(const Token& at, Op op, Expr* a, Expr* b);
    Expr* compare(const Token& at, Op op, Expr* a, Expr* b);
    Expr* inOp(const Token& at, Expr* a, Expr* b);
    // Reads the class type right of "is" or "as" and checks that the left operand is an object.
    Type* classOperandType(Expr* a);
    // skip: leading parameters given by the caller (a record method's Self)
    std::vector<Expr*> parseArgList(const std::vector<Routine*>& cands, const char* close,
                                    size_t skip = 0);
    Expr* buildCall(const Token& at, const std::vector<Routine*>& cands, std::vector<Expr*> args,
                    Expr* self, ClassInfo* newClass, const QString& name);
    Expr* buildCallWith(const Token& at, Routine* r, std::vector<Expr*>& args, Expr* self,
                        ClassInfo* newClass);
    bool argsMatch(Routine* r, std::vector<Expr*>& args, bool exact);
    std::vector<Routine*> methodsOf(ClassInfo* c, const QString& lower);
    PropInfo* propOf(ClassInfo* c, const QString& lower);
    Expr* propAccess(const Token& at, Expr* obj, PropInfo* p, std::vector<Expr*> index);
    Expr* varNode(const Token& at, Sym* s);
    Expr* cast(const Token& at, Type* t, Expr* e);
    Expr* finishArrayLit(ArrayLit* lit, Type* arrayType);
    Expr* setLiteral(ArrayLit* lit, Type* setType);
    Expr* setBinary(const Token& at, Op op, Expr* a, Expr* b);
};

}  // namespace fxn::script
