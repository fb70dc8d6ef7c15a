// Typed server table access: one rules class per project table, T<table>BusinessProcessorRules,
// answering the table's typed interface I<table> and the server-only I<table>Delta (old values
// too). Every accessor works on the business processor's current change. The family is made from
// the one field list of data/Fxn.Schemas.Fxn5.Fields.h, so it cannot drift from the schema.
//
// Reading: text gives "" for an absent value, integers and short integers 0, date-times the
// zero date (30 December 1899); a null value fails with EDAConversionError (the IsNull tests are
// the only null-safe reads). The navigation operations inherited from the strongly typed table
// interface have no meaning on the server and fail.
#pragma once

#include <memory>
#include "data/Fxn.Schemas.Fxn5.Base.h"
#include "platform/dataset/Delta.h"

namespace fxn::svr {

FXN_DECLARE_EXCEPTION(EDANotSupported, Exception);

// Ids of the delta interfaces; each typed class is registered under its id, braces included:
// I(table, deltaId).
#define FXN_DELTA_IID(X, table, Name, iid, rulesId, deltaId) X(table, deltaId)
#define FXN_DELTA_IIDS(I) FXN_TABLES(FXN_DELTA_IID, I)

// The shared part of the typed classes: value access by field name on the current change, and
// the refused table navigation.
class TFxnTypedRulesBase : public dataset::TDABusinessProcessorRules,
                           public virtual data::IDAStronglyTypedDataTable {
public:
    using dataset::TDABusinessProcessorRules::TDABusinessProcessorRules;

    void Open() override { refuse(); }
    void Close() override { refuse(); }
    bool GetActive() override { return true; }
    void SetActive(bool) override { refuse(); }
    void Append() override { refuse(); }
    void Cancel() override { refuse(); }
    void Delete() override { refuse(); }
    void Edit() override { refuse(); }
    void First() override { refuse(); }
    void Insert() override { refuse(); }
    void Last() override { refuse(); }
    void Next() override { refuse(); }
    void Post() override { refuse(); }
    void Prior() override { refuse(); }
    bool Locate(const QString&, const QVariantList&, data::TDALocateOptions) override { refuse(); }
    QVariant Lookup(const QString&, const QVariantList&, const QString&) override { refuse(); }
    data::TDADataTableState GetState() override { return data::TDADataTableState::Browse; }
    dataset::TDAMemTable& GetDataTable() override { refuse(); }
    data::TDAMasterOptions GetMasterOptions() override { refuse(); }
    void SetMasterOptions(data::TDAMasterOptions) override { refuse(); }
    data::TDADetailOptions GetDetailOptions() override { refuse(); }
    void SetDetailOptions(data::TDADetailOptions) override { refuse(); }
    bool IsEmpty() override { refuse(); }
    int GetRecNo() override { refuse(); }
    void SetRecNo(int) override { refuse(); }
    bool GetBOF() override { refuse(); }
    bool GetEOF() override { refuse(); }
    int GetRecordCount() override { refuse(); }

protected:
    QString ReadText(const char* field, bool old);
    qint32 ReadInteger(const char* field, bool old);
    qint8 ReadShortInt(const char* field, bool old);
    QDateTime ReadDateTime(const char* field, bool old);
    QByteArray ReadBytes(const char* field, bool old);
    bool ReadIsNull(const char* field, bool old);
    void Store(const char* field, const QVariant& value);
    void StoreNull(const char* field, bool isNull);

private:
    [[noreturn]] static void refuse();
    dataset::DeltaValue& slot(const char* field, bool old);
    // The value a rule reads: a field an update does not carry reads as its old value.
    const dataset::DeltaValue& readSlot(const char* field, bool old);
    const dataset::DeltaValue& valueOrNull(const char* field, bool old, const char* typeName);
};

// Old-value accessors of the delta interfaces. Generated names: GetOld<f>Value and
// GetOld<f>IsNull for each field f of FXN_FIELDS_<table>, in I<table>Delta.
#define FXN_DELTA_OLD_WideString(f)         \
    virtual QString GetOld##f##Value() = 0; \
    virtual bool GetOld##f##IsNull() = 0;
#define FXN_DELTA_OLD_WideMemo(f) FXN_DELTA_OLD_WideString(f)
#define FXN_DELTA_OLD_Integer(f)           \
    virtual qint32 GetOld##f##Value() = 0; \
    virtual bool GetOld##f##IsNull() = 0;
#define FXN_DELTA_OLD_ShortInt(f)         \
    virtual qint8 GetOld##f##Value() = 0; \
    virtual bool GetOld##f##IsNull() = 0;
#define FXN_DELTA_OLD_DateTime(f)             \
    virtual QDateTime GetOld##f##Value() = 0; \
    virtual bool GetOld##f##IsNull() = 0;
#define FXN_DELTA_OLD_Blob(f)                                                \
    virtual std::unique_ptr<data::TFxnContentStream> GetOld##f##Value() = 0; \
    virtual bool GetOld##f##IsNull() = 0;
#define FXN_DELTA_OLD(field, type, size, flags, def, label) FXN_DELTA_OLD_##type(field)

#define FXN_DECLARE_DELTA_INTERFACE(table, iid)             \
    class I##table##Delta : public virtual data::I##table { \
    public:                                                 \
        static constexpr const char* IID = iid;             \
        FXN_FIELDS_##table(FXN_DELTA_OLD)                   \
    };
FXN_DELTA_IIDS(FXN_DECLARE_DELTA_INTERFACE)
#undef FXN_DECLARE_DELTA_INTERFACE

// Implementations of the accessors, by type.
#define FXN_TYPED_NULLS(f)                      \
    bool Get##f##IsNull() override {            \
        return ReadIsNull(#f, false);           \
    }                                           \
    void Set##f##IsNull(bool aValue) override { \
        StoreNull(#f, aValue);                  \
    }                                           \
    bool GetOld##f##IsNull() override {         \
        return ReadIsNull(#f, true);            \
    }
#define FXN_TYPED_IMPL_WideString(f)                     \
    QString Get##f##Value() override {                   \
        return ReadText(#f, false);                      \
    }                                                    \
    QString GetOld##f##Value() override {                \
        return ReadText(#f, true);                       \
    }                                                    \
    void Set##f##Value(const QString& aValue) override { \
        Store(#f, aValue);                               \
    }                                                    \
    FXN_TYPED_NULLS(f)
#define FXN_TYPED_IMPL_WideMemo(f) FXN_TYPED_IMPL_WideString(f)
#define FXN_TYPED_IMPL_Integer(f)                \
    qint32 Get##f##Value() override {            \
        return ReadInteger(#f, false);           \
    }                                            \
    qint32 GetOld##f##Value() override {         \
        return ReadInteger(#f, true);            \
    }                                            \
    void Set##f##Value(qint32 aValue) override { \
        Store(#f, QVariant(aValue));             \
    }                                            \
    FXN_TYPED_NULLS(f)
#define FXN_TYPED_IMPL_ShortInt(f)                     \
    qint8 Get##f##Value() override {                   \
        return ReadShortInt(#f, false);                \
    }                                                  \
    qint8 GetOld##f##Value() override {                \
        return ReadShortInt(#f, true);                 \
    }                                                  \
    void Set##f##Value(qint8 aValue) override {        \
        Store(#f, QVariant(static_cast<int>(aValue))); \
    }                                                  \
    FXN_TYPED_NULLS(f)
#define FXN_TYPED_IMPL_DateTime(f)                         \
    QDateTime Get##f##Value() override {                   \
        return ReadDateTime(#f, false);                    \
    }                                                      \
    QDateTime GetOld##f##Value() override {                \
        return ReadDateTime(#f, true);                     \
    }                                                      \
    void Set##f##Value(const QDateTime& aValue) override { \
        Store(#f, QVariant(aValue));                       \
    }                                                      \
    FXN_TYPED_NULLS(f)
// The blob getter hands out the object's own stream, refilled with the new value; writing into
// it (outside an update, or when an update ends) stores the whole stream as the new value.
#define FXN_TYPED_IMPL_Blob(f)                                             \
    data::TFxnContentStream& Get##f##Value() override {                    \
        f_##f.SetPosition(0);                                              \
        f_Disable##f##Event = true;                                        \
        f_##f.SetSize(0);                                                  \
        f_Disable##f##Event = false;                                       \
        if (f_##f.InUpdate()) return f_##f;                                \
        f_##f.Store() = ReadBytes(#f, false);                              \
        f_##f.SetPosition(0);                                              \
        return f_##f;                                                      \
    }                                                                      \
    std::unique_ptr<data::TFxnContentStream> GetOld##f##Value() override { \
        auto s = std::make_unique<data::TFxnContentStream>();              \
        s->Write(ReadBytes(#f, true));                                     \
        return s;                                                          \
    }                                                                      \
    FXN_TYPED_NULLS(f)
#define FXN_TYPED_IMPL(field, type, size, flags, def, label) FXN_TYPED_IMPL_##type(field)

// Members and wiring of blob fields (none for the other types).
#define FXN_TYPED_MEMBER_Blob(f)   \
    data::TFxnContentStream f_##f; \
    bool f_Disable##f##Event = false;
#define FXN_TYPED_MEMBER_WideString(f)
#define FXN_TYPED_MEMBER_WideMemo(f)
#define FXN_TYPED_MEMBER_Integer(f)
#define FXN_TYPED_MEMBER_ShortInt(f)
#define FXN_TYPED_MEMBER_DateTime(f)
#define FXN_TYPED_MEMBER(field, type, size, flags, def, label) FXN_TYPED_MEMBER_##type(field)
#define FXN_TYPED_WIRE_Blob(f)                                        \
    f_##f.OnChange = [this] {                                         \
        if (!f_Disable##f##Event) Store(#f, QVariant(f_##f.Bytes())); \
    };
#define FXN_TYPED_WIRE_WideString(f)
#define FXN_TYPED_WIRE_WideMemo(f)
#define FXN_TYPED_WIRE_Integer(f)
#define FXN_TYPED_WIRE_ShortInt(f)
#define FXN_TYPED_WIRE_DateTime(f)
#define FXN_TYPED_WIRE(field, type, size, flags, def, label) FXN_TYPED_WIRE_##type(field)

#define FXN_DECLARE_TYPED_RULES(table, iid)                                         \
    class T##table##BusinessProcessorRules : public TFxnTypedRulesBase,             \
                                             public virtual I##table##Delta {       \
    public:                                                                         \
        explicit T##table##BusinessProcessorRules(dataset::TDABusinessProcessor& p) \
            : TFxnTypedRulesBase(p){FXN_FIELDS_##table(FXN_TYPED_WIRE)} FXN_FIELDS_ \
              ##table(FXN_TYPED_IMPL)                                               \
                                                                                    \
                  private : FXN_FIELDS_##table(FXN_TYPED_MEMBER)                    \
    };
FXN_DELTA_IIDS(FXN_DECLARE_TYPED_RULES)
#undef FXN_DECLARE_TYPED_RULES

// Registers the 20 typed classes under their delta interface ids (at library start).
void RegisterTypedRules();

}  // namespace fxn::svr
