// The typed face of the 20 project tables: one interface I<table> per table, shared by the
// program's typed table wrappers and the server's typed rules classes. Each offers the strongly
// typed table operations and, per column in column order, four accessors (three for a blob).
// The program's wrappers T<table>DataTableRules implement them over an in-memory table.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <typeinfo>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/Fxn.Schemas.Fxn5.Fields.h"
#include "platform/container/Exception.h"
#include "platform/dataset/DataTableRules.h"

namespace fxn::data {

FXN_DECLARE_EXCEPTION(EDAStreamError, Exception);

// An in-memory byte stream that reports changes of its contents: every write and every change of
// its size, or, between BeginUpdate and EndUpdate, once at EndUpdate. Reading and moving the
// position report nothing. The content accessors of the two content tables hand one out.
class TFxnContentStream {
public:
    std::function<void()> OnChange;

    qint64 Size() const { return bytes_.size(); }
    qint64 Position() const { return position_; }
    void SetPosition(qint64 aPosition);

    // Reads up to aCount bytes from the position on and moves past them.
    QByteArray Read(qint64 aCount);
    QByteArray ReadAll() { return Read(Size() - position_); }
    // Writes at the position (growing the stream as needed) and moves past the bytes.
    void Write(const QByteArray& aBytes);
    void SetSize(qint64 aSize);

    // Raises EDAStreamError when an update is already running or none is, respectively.
    void BeginUpdate();
    void EndUpdate();
    bool InUpdate() const { return inUpdate_; }

    // The bytes themselves; changing them here reports nothing.
    const QByteArray& Bytes() const { return bytes_; }
    QByteArray& Store() { return bytes_; }

private:
    void changed();

    QByteArray bytes_;
    qint64 position_ = 0;
    bool inUpdate_ = false;
};

enum class TDADataTableState { Inactive, Browse, Edit, Insert };

struct TDALocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;
};

// Master and detail options: how a master table carries opening, closing, updates, deletes and
// key changes over to its detail tables, and how a detail table follows its master. Sets of the
// flags below.
enum TDAMasterOption : std::uint8_t {
    moCascadeOpenClose = 1u << 0,
    moCascadeApplyUpdates = 1u << 1,
    moCascadeLoadSchema = 1u << 2,
    moCascadeDelete = 1u << 3,
    moCascadeUpdate = 1u << 4,
    moDisableLogOfCascadeDeletes = 1u << 5,
    moDisableLogOfCascadeUpdates = 1u << 6,
};
using TDAMasterOptions = std::uint8_t;
enum TDADetailOption : std::uint8_t {
    dtCascadeOpenClose = 1u << 0,
    dtCascadeApplyUpdates = 1u << 1,
    dtAutoFetch = 1u << 2,
    dtDisableLogOfCascadeDeletes = 1u << 3,
    dtDisableLogOfCascadeUpdates = 1u << 4,
    dtIncludeInAllInOneFetch = 1u << 5,
};
using TDADetailOptions = std::uint8_t;

// The strongly typed table operations every I<table> inherits: navigation, editing state and
// locating. On the server they have no meaning; its typed classes refuse them.
class IDAStronglyTypedDataTable {
public:
    virtual ~IDAStronglyTypedDataTable() = default;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool GetActive() = 0;
    virtual void SetActive(bool aValue) = 0;
    virtual void Append() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;
    virtual void Edit() = 0;
    virtual void First() = 0;
    virtual void Insert() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Post() = 0;
    virtual void Prior() = 0;
    // aKeyFields: field names separated by ";"; one value per field.
    virtual bool Locate(const QString& aKeyFields, const QVariantList& aKeyValues,
                        TDALocateOptions aOptions) = 0;
    virtual QVariant Lookup(const QString& aKeyFields, const QVariantList& aKeyValues,
                            const QString& aResultFields) = 0;
    virtual TDADataTableState GetState() = 0;
    // The in-memory table the operations work on.
    virtual dataset::TDAMemTable& GetDataTable() = 0;
    // Master/detail options of the underlying table.
    virtual TDAMasterOptions GetMasterOptions() = 0;
    virtual void SetMasterOptions(TDAMasterOptions aValue) = 0;
    virtual TDADetailOptions GetDetailOptions() = 0;
    virtual void SetDetailOptions(TDADetailOptions aValue) = 0;
    virtual bool IsEmpty() = 0;
    virtual int GetRecNo() = 0;
    virtual void SetRecNo(int aValue) = 0;
    virtual bool GetBOF() = 0;
    virtual bool GetEOF() = 0;
    virtual int GetRecordCount() = 0;
};

// Accessors of one column, by its type. Generated names: for each field f of FXN_FIELDS_<table>
// (Fxn.Schemas.Fxn5.Fields.h) the interface I<table> declares Get<f>Value, Set<f>Value (not for
// blobs), Get<f>IsNull and Set<f>IsNull, f spelled as in the list: GetidtopicsValue is field
// idtopics. Grep the field name to find them.
#define FXN_NULL_ACCESSORS(f)          \
    virtual bool Get##f##IsNull() = 0; \
    virtual void Set##f##IsNull(bool aValue) = 0;
#define FXN_ACCESSORS_WideString(f)                        \
    virtual QString Get##f##Value() = 0;                   \
    virtual void Set##f##Value(const QString& aValue) = 0; \
    FXN_NULL_ACCESSORS(f)
#define FXN_ACCESSORS_WideMemo(f) FXN_ACCESSORS_WideString(f)
#define FXN_ACCESSORS_Integer(f)                   \
    virtual qint32 Get##f##Value() = 0;            \
    virtual void Set##f##Value(qint32 aValue) = 0; \
    FXN_NULL_ACCESSORS(f)
#define FXN_ACCESSORS_ShortInt(f)                 \
    virtual qint8 Get##f##Value() = 0;            \
    virtual void Set##f##Value(qint8 aValue) = 0; \
    FXN_NULL_ACCESSORS(f)
#define FXN_ACCESSORS_DateTime(f)                            \
    virtual QDateTime Get##f##Value() = 0;                   \
    virtual void Set##f##Value(const QDateTime& aValue) = 0; \
    FXN_NULL_ACCESSORS(f)
// A blob's value is written through the stream its getter hands out.
#define FXN_ACCESSORS_Blob(f)                       \
    virtual TFxnContentStream& Get##f##Value() = 0; \
    FXN_NULL_ACCESSORS(f)

#define FXN_TYPED_ACCESSORS(field, type, size, flags, def, label) FXN_ACCESSORS_##type(field)

// Interface ids of the typed table interfaces: I(table, iid).
#define FXN_TABLE_IID(X, table, Name, iid, rulesId, deltaId) X(table, iid)
#define FXN_TABLE_IIDS(I) FXN_TABLES(FXN_TABLE_IID, I)

#define FXN_DECLARE_TABLE_INTERFACE(table, iid)                 \
    class I##table : public virtual IDAStronglyTypedDataTable { \
    public:                                                     \
        static constexpr const char* IID = iid;                 \
        FXN_FIELDS_##table(FXN_TYPED_ACCESSORS)                 \
    };

FXN_TABLE_IIDS(FXN_DECLARE_TABLE_INTERFACE)

#undef FXN_DECLARE_TABLE_INTERFACE

// Business-rules ids under which the typed wrappers are registered, braces included:
// R(table, rulesId).
#define FXN_TABLE_RULES_ID(X, table, Name, iid, rulesId, deltaId) X(table, rulesId)
#define FXN_TABLE_RULES_IDS(R) FXN_TABLES(FXN_TABLE_RULES_ID, R)

// The shared part of the program's typed wrappers: the strongly typed table operations forwarded
// to the bound in-memory table, and value access by column position.
//
// Choices made here:
// - Reading a null field gives the type's empty value: "" for text, 0 for the integers, an
//   invalid QDateTime for a date-time, no bytes for a blob. Get<field>IsNull tells null apart.
// - Writing an invalid QDateTime stores null (no date-time value stands for it).
// - Open and SetActive(true) leave an open table as it is; a closed table opens only by loading
//   its rows (the data connection fetches them), so they raise EDADataError on it.
// - Each wrapper checks at construction that its table has the wrapper's columns (names and
//   types, position by position), since every accessor addresses its field by position; a
//   mismatch raises EDADataError.
class TFxnDataTableRulesBase : public dataset::TDADataTableRules,
                               public virtual IDAStronglyTypedDataTable {
public:
    explicit TFxnDataTableRulesBase(dataset::TDAMemTable& aDataTable)
        : dataset::TDADataTableRules(aDataTable) {}
    ~TFxnDataTableRulesBase() override;

    void Open() override;
    void Close() override;
    bool GetActive() override;
    void SetActive(bool aValue) override;
    void Append() override;
    void Cancel() override;
    void Delete() override;
    void Edit() override;
    void First() override;
    void Insert() override;
    void Last() override;
    void Next() override;
    void Post() override;
    void Prior() override;
    bool Locate(const QString& aKeyFields, const QVariantList& aKeyValues,
                TDALocateOptions aOptions) override;
    QVariant Lookup(const QString& aKeyFields, const QVariantList& aKeyValues,
                    const QString& aResultFields) override;
    TDADataTableState GetState() override;
    dataset::TDAMemTable& GetDataTable() override { return FDataTable; }
    TDAMasterOptions GetMasterOptions() override { return FDataTable.MasterOptions(); }
    void SetMasterOptions(TDAMasterOptions aValue) override { FDataTable.SetMasterOptions(aValue); }
    TDADetailOptions GetDetailOptions() override { return FDataTable.DetailOptions(); }
    void SetDetailOptions(TDADetailOptions aValue) override { FDataTable.SetDetailOptions(aValue); }
    bool IsEmpty() override;
    int GetRecNo() override;
    void SetRecNo(int aValue) override;
    bool GetBOF() override;
    bool GetEOF() override;
    int GetRecordCount() override;

protected:
    struct TColumn {
        const char* Name;
        dataset::FieldType Type;
    };
    void CheckLayout(const char* aTable, std::initializer_list<TColumn> aColumns) const;

    QString ReadText(int aField) const;
    qint32 ReadInteger(int aField) const;
    qint8 ReadShortInt(int aField) const;
    QDateTime ReadDateTime(int aField) const;
    QByteArray ReadBytes(int aField) const;
    bool ReadIsNull(int aField) const;
    // Raise EDADataError unless the table is in edit or insert state.
    void WriteValue(int aField, const QVariant& aValue);
    void WriteDateTime(int aField, const QDateTime& aValue);
    void WriteNull(int aField, bool aValue);

    // The content stream of a blob column: emptied, then (outside its update mode) filled with
    // the field of the current row, positioned at the start.
    TFxnContentStream& FillStream(TFxnContentStream& aStream, int aField, bool& aDisableEvent);
    // The stream's change reaction: loads the field from the stream while a row is being edited.
    void StreamChanged(const TFxnContentStream& aStream, int aField, bool aDisableEvent);
};

// Accessors of one column in a wrapper, by type; each addresses its field by position.
#define FXN_WRAP_NULLS(f)                       \
    bool Get##f##IsNull() override {            \
        return ReadIsNull(fld_##f);             \
    }                                           \
    void Set##f##IsNull(bool aValue) override { \
        WriteNull(fld_##f, aValue);             \
    }
#define FXN_WRAP_ACCESSORS_WideString(f)                 \
    QString Get##f##Value() override {                   \
        return ReadText(fld_##f);                        \
    }                                                    \
    void Set##f##Value(const QString& aValue) override { \
        WriteValue(fld_##f, QVariant(aValue));           \
    }                                                    \
    FXN_WRAP_NULLS(f)
#define FXN_WRAP_ACCESSORS_WideMemo(f) FXN_WRAP_ACCESSORS_WideString(f)
#define FXN_WRAP_ACCESSORS_Integer(f)            \
    qint32 Get##f##Value() override {            \
        return ReadInteger(fld_##f);             \
    }                                            \
    void Set##f##Value(qint32 aValue) override { \
        WriteValue(fld_##f, QVariant(aValue));   \
    }                                            \
    FXN_WRAP_NULLS(f)
#define FXN_WRAP_ACCESSORS_ShortInt(f)                           \
    qint8 Get##f##Value() override {                             \
        return ReadShortInt(fld_##f);                            \
    }                                                            \
    void Set##f##Value(qint8 aValue) override {                  \
        WriteValue(fld_##f, QVariant(static_cast<int>(aValue))); \
    }                                                            \
    FXN_WRAP_NULLS(f)
#define FXN_WRAP_ACCESSORS_DateTime(f)                     \
    QDateTime Get##f##Value() override {                   \
        return ReadDateTime(fld_##f);                      \
    }                                                      \
    void Set##f##Value(const QDateTime& aValue) override { \
        WriteDateTime(fld_##f, aValue);                    \
    }                                                      \
    FXN_WRAP_NULLS(f)
#define FXN_WRAP_ACCESSORS_Blob(f)                              \
    TFxnContentStream& Get##f##Value() override {               \
        return FillStream(f_##f, fld_##f, f_Disable##f##Event); \
    }                                                           \
    FXN_WRAP_NULLS(f)
#define FXN_WRAP_ACCESSORS(field, type, size, flags, def, label) FXN_WRAP_ACCESSORS_##type(field)

// Column positions, the stream members of blob columns, and the layout a wrapper checks.
#define FXN_WRAP_POSITION(field, type, size, flags, def, label) fld_##field,
#define FXN_WRAP_MEMBER_Blob(f) \
    TFxnContentStream f_##f;    \
    bool f_Disable##f##Event = false;
#define FXN_WRAP_MEMBER_WideString(f)
#define FXN_WRAP_MEMBER_WideMemo(f)
#define FXN_WRAP_MEMBER_Integer(f)
#define FXN_WRAP_MEMBER_ShortInt(f)
#define FXN_WRAP_MEMBER_DateTime(f)
#define FXN_WRAP_MEMBER(field, type, size, flags, def, label) FXN_WRAP_MEMBER_##type(field)

// The typed wrapper of one table: its accessors are virtual, so a derived rules class can
// override one and every caller of the interface sees the override.
// clang-format off
#define FXN_DECLARE_DATA_TABLE_RULES(table, rulesId)                                          \
    class T##table##DataTableRules : public TFxnDataTableRulesBase, public virtual I##table { \
    public:                                                                                   \
        static constexpr const char* RulesID = rulesId;                                       \
        enum Field : int { FXN_FIELDS_##table(FXN_WRAP_POSITION) FieldCount };                \
        explicit T##table##DataTableRules(dataset::TDAMemTable& aDataTable);                  \
        ~T##table##DataTableRules() override;                                                 \
        FXN_FIELDS_##table(FXN_WRAP_ACCESSORS)                                                \
    private:                                                                                  \
        FXN_FIELDS_##table(FXN_WRAP_MEMBER)                                                   \
    };
// clang-format on

FXN_TABLE_RULES_IDS(FXN_DECLARE_DATA_TABLE_RULES)

#undef FXN_DECLARE_DATA_TABLE_RULES

// A registry factory making rules class T for a table.
template <class T>
dataset::TDADataTableRulesRegistry::Factory DataTableRulesFactory() {
    return [](dataset::TDAMemTable& aTable) -> std::unique_ptr<dataset::TDADataTableRules> {
        return std::make_unique<T>(aTable);
    };
}

// Registers the 20 typed wrappers under their rules ids; the program calls it at start-up.
void RegisterDataTableRules();

// The error raised when a table's rules do not offer a typed interface.
[[noreturn]] void RaiseNoTypedTable(const dataset::TDAMemTable& aTable, const char* aInterface);

// The typed interface I of a table (an I<table> or any interface a derived rules class adds),
// reached through the rules object the table carries; raises EDADataError naming the table, the
// interface (its IID where it has one) and the rules id when the rules do not implement I (or
// the table has no rules).
template <class I>
I& TypedTable(dataset::TDAMemTable& aTable) {
    if (I* typed = dynamic_cast<I*>(aTable.Rules())) return *typed;
    if constexpr (requires { I::IID; })
        RaiseNoTypedTable(aTable, I::IID);
    else
        RaiseNoTypedTable(aTable, typeid(I).name());
}

}  // namespace fxn::data
