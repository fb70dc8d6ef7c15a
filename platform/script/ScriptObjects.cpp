// Script objects: creation, the checks of member access, Free and Destroy, and the breaking of
// reference cycles when a run ends.
#include "platform/script/ScriptNodes.h"

namespace fxn::script {

namespace {
thread_local int releaseDepth = 0;
thread_local std::vector<std::shared_ptr<Heap>> releasePending;
}  // namespace

void releaseHeapValues(Value* p, size_t n) {
    if (releaseDepth > 0) {
        // Only a last reference frees its target (and would recurse): park those.
        for (size_t k = 0; k < n; ++k)
            if (p[k].h && p[k].h.use_count() == 1) releasePending.push_back(std::move(p[k].h));
        return;
    }
    ++releaseDepth;
    for (size_t k = 0; k < n; ++k) p[k].h.reset();
    while (!releasePending.empty()) {
        std::shared_ptr<Heap> h = std::move(releasePending.back());
        releasePending.pop_back();
        h.reset();
    }
    --releaseDepth;
}

namespace {
thread_local ArrayList* liveArrays = nullptr;  // the active run's list

// Whether elements of the array type can lead back to an array (scalars and strings cannot).
bool mayReachArray(const Type* t) {
    const Type* e = t ? t->elem : nullptr;
    if (!e) return true;
    switch (e->kind) {
        case TK::Int:
        case TK::Float:
        case TK::Bool:
        case TK::Str:
        case TK::Enum:
        case TK::Set:
        case TK::ClassRef:
            return false;
        default:
            return true;
    }
}
}  // namespace

Array::Array(Type* t) : type(t) {
    if (liveArrays && mayReachArray(t)) liveArrays->add(this);
}

Array::~Array() {
    if (list) list->remove(this);
    releaseHeapValues(items.data(), items.size());
}

ArrayListScope::ArrayListScope(ArrayList* l) : saved_(liveArrays) {
    liveArrays = l;
}
ArrayListScope::~ArrayListScope() {
    liveArrays = saved_;
}

void ArrayList::breakCycles() {
    // Each array leaves the list before its elements go: releasing them may free the array itself
    // (it held itself) or others, which then leave the list on their own.
    while (Array* a = head) {
        remove(a);
        std::vector<Value> items;
        items.swap(a->items);
        releaseHeapValues(items.data(), items.size());
    }
}

Obj::~Obj() {
    if (list) list->remove(this);
    if (owned && !destroyed && native && engine && engine->releaseHook) {
        // The host knows its own classes only: a script class passes on the host class it extends.
        const ClassInfo* host = cls;
        while (host->isScript && host->parent) host = host->parent;
        engine->releaseHook(host->name, native);
    }
    fields.destroy();
}

namespace {
// Allocates what allocate_shared asks for plus room for the fields behind it, and tells where
// that room starts.
template <class T>
struct TailAlloc {
    using value_type = T;
    size_t extra;
    Value** tail;
    TailAlloc(size_t e, Value** t) : extra(e), tail(t) {}
    template <class U>
    TailAlloc(const TailAlloc<U>& o) : extra(o.extra), tail(o.tail) {}
    T* allocate(size_t n) {
        const size_t head = (n * sizeof(T) + alignof(Value) - 1) / alignof(Value) * alignof(Value);
        char* p = static_cast<char*>(::operator new(head + extra));
        *tail = reinterpret_cast<Value*>(p + head);
        return reinterpret_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { ::operator delete(p); }
    template <class U>
    bool operator==(const TailAlloc<U>& o) const {
        return extra == o.extra;
    }
    template <class U>
    bool operator!=(const TailAlloc<U>& o) const {
        return extra != o.extra;
    }
};
}  // namespace

std::shared_ptr<Record> newRecord(Type* t, size_t n) {
    Value* tail = nullptr;
    return std::allocate_shared<Record>(TailAlloc<Record>(n * sizeof(Value), &tail), t, n, &tail);
}

std::shared_ptr<Obj> newObj(ClassInfo* cls, const Engine* e) {
    Value* tail = nullptr;
    return std::allocate_shared<Obj>(
        TailAlloc<Obj>(size_t(std::max(cls->nfields, 0)) * sizeof(Value), &tail), cls, e, &tail);
}

void ObjList::breakCycles() {
    // Hold every listed object first: clearing one object's fields may free others.
    std::vector<std::shared_ptr<Obj>> held;
    for (Obj* o = head; o; o = o->nextLive)
        if (auto sp = o->weak_from_this().lock()) held.push_back(std::move(sp));
    for (auto& o : held) {
        std::vector<Value> fields;
        fields.reserve(o->fields.size());
        for (Value& f : o->fields) fields.push_back(std::move(f));
        for (Value& f : o->fields) f = Value();
        fields.clear();
    }
    while (head) remove(head);
}

Value objectValue(Obj* o) {
    Value v;
    v.t = VT::Object;
    if (o) v.h = o->shared_from_this();
    return v;
}

Value makeObject(Exec& x, ClassInfo* cls, void* native, bool owned) {
    auto o = newObj(cls, x.engine);
    o->native = native;
    o->owned = owned;
    // The fields are zero Values: most defaults only need their tag.
    for (auto& f : cls->fieldInits) {
        Value& v = o->fields[size_t(f.first)];
        if (const VT k = zeroKind(f.second); k != VT::Empty)
            v.t = k;
        else
            v = defaultValue(f.second);
    }
    if (cls->nfields > 0) x.objects.add(o.get());
    Value v;
    v.t = VT::Object;
    v.h = std::move(o);
    return v;
}

void checkObject(Exec& x, const Node* at, const Value& v) {
    auto* o = static_cast<Obj*>(v.h.get());
    if (!o) raise(x, at, QStringLiteral("Object not instantiated"));
    if (o->destroyed) raise(x, at, QStringLiteral("Object already destroyed"));
}

void destroyObject(Exec& x, const Node* at, Obj* o) {
    if (o->destroyed) raise(x, at, QStringLiteral("Object already destroyed"));
    o->destroyed = true;
    for (ClassInfo* c = o->cls; c; c = c->parent) {
        if (c->destructor) {
            Value res;
            Routine dummy;
            Value none;
            CallContext ctx(x, dummy, &none, o, res);
            guarded(x, at, [&] { c->destructor(ctx); });
            break;
        }
    }
    o->native = nullptr;
}

void freeObject(Exec& x, const Node* at, Obj* o) {
    if (o->destroyed) raise(x, at, QStringLiteral("Object already destroyed"));
    Routine* d = o->cls->vtable.empty() ? nullptr : o->cls->vtable[0];
    if (!d || d->builtin == Routine::ObjDestroy) {
        destroyObject(x, at, o);
        return;
    }
    // A script destructor: it runs once; whatever happens, the object ends destroyed.
    Value keep = objectValue(o);
    Value ignored;
    try {
        invokeRoutine(x, d, {}, o, ignored, at);
    } catch (...) {
        if (!o->destroyed) {
            o->destroyed = true;
            o->native = nullptr;
        }
        throw;
    }
    if (!o->destroyed) destroyObject(x, at, o);
}

// Field of an object: storage inside the object.
Obj* ObjField::object(Exec& x, Value& hold) {
    // A variable holding the object is read in place, without a reference count.
    const Value* v = direct ? obj->ref(x) : nullptr;
    if (!v) {
        obj->eval(x, hold);
        v = &hold;
    }
    checkObject(x, this, *v);
    return static_cast<Obj*>(v->h.get());
}

void ObjField::eval(Exec& x, Value& out) {
    Value hold;
    out = object(x, hold)->fields[size_t(index)];
}
int64_t ObjField::evalInt(Exec& x) {
    Value hold;
    return object(x, hold)->fields[size_t(index)].i;
}
double ObjField::evalFloat(Exec& x) {
    Value hold;
    return object(x, hold)->fields[size_t(index)].f;
}
bool ObjField::evalBool(Exec& x) {
    Value hold;
    return object(x, hold)->fields[size_t(index)].b;
}
QString ObjField::evalStr(Exec& x) {
    Value hold;
    return object(x, hold)->fields[size_t(index)].s;
}
Value* ObjField::ref(Exec& x) {
    // The object stays alive through the node's last holder while the caller uses the slot.
    return &object(x, last)->fields[size_t(index)];
}

void MethodRef::eval(Exec& x, Value& out) {
    Value o;
    obj->eval(x, o);
    checkObject(x, this, o);
    auto* ob = static_cast<Obj*>(o.h.get());
    out.t = VT::Func;
    out.p = runTimeTarget(x, this, r, ob);
    out.h = std::move(o.h);
}

}  // namespace fxn::script
