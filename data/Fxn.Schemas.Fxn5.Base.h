// The typed face of the 20 project tables: one interface I<table> per table, shared by the
// program's typed table wrappers and the server's typed rules classes. Each offers the strongly
// typed table operations and, per column in column order, four accessors (three for a blob).
#pragma once

#include <functional>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/Fxn.Schemas.Fxn5.Fields.h"
#include "platform/container/Exception.h"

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
    virtual bool IsEmpty() = 0;
    virtual int GetRecNo() = 0;
    virtual void SetRecNo(int aValue) = 0;
    virtual bool GetBOF() = 0;
    virtual bool GetEOF() = 0;
    virtual int GetRecordCount() = 0;
};

// Accessors of one column, by its type.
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

// Interface ids of the typed table interfaces.
#define FXN_TABLE_IIDS(I)                                            \
    I(fxnmeta, "{42E22032-A885-4E26-8629-85B3F9BB8E3F}")             \
    I(libraryitemsmeta, "{8FF82BC7-6E92-4945-8272-1BB62742BD3C}")    \
    I(status, "{22572237-6601-486A-B341-62EAD21BE13F}")              \
    I(topics_keywords, "{23B28E12-6E38-4846-A54E-0B0CE26E442B}")     \
    I(topicsmeta, "{885DEE00-DA56-4EB6-B147-5C90847BD9B3}")          \
    I(projects, "{C3E47339-EE66-4135-89B6-5954723F540A}")            \
    I(projectsmeta, "{E51C1C03-109B-488A-9F5A-486BFAABFF47}")        \
    I(topics, "{E404371E-BAB2-4273-91CD-E9B83A64AB45}")              \
    I(keywordsmeta, "{3D7ABA60-1DA4-4E3D-8D03-70CA531214A4}")        \
    I(keywords, "{00A7359A-31B4-47EA-9F89-0F08859F7D1D}")            \
    I(libraryitems, "{CD98616D-291E-43EA-AFF3-2F37DCBC16D9}")        \
    I(libraryitemscontent, "{F32DBABC-16DD-4FA5-BC2F-2C56C19FF5C0}") \
    I(topicscontent, "{D87ADE92-8BC3-48B2-8697-8654BFD43F49}")       \
    I(builds, "{32941FE6-8B5D-4F2D-9005-CC9EE5757613}")              \
    I(buildsmeta, "{D774EABC-D1FE-4306-98B0-A22EF37498F4}")          \
    I(tags, "{68D26D99-8C6F-45A1-BD76-08270372AFB3}")                \
    I(topics_tags, "{07EA29ED-650F-49E9-83CB-8727EA7BF179}")         \
    I(builds_tags, "{637BC9E3-C7E7-454C-8393-C3508C61EBC3}")         \
    I(builds_status, "{FF8ED1B5-680A-4D2C-9400-30FEF20229B5}")       \
    I(topicsproperties, "{0D7CB974-FA28-485F-985B-D76F76211EB8}")

#define FXN_DECLARE_TABLE_INTERFACE(table, iid)                 \
    class I##table : public virtual IDAStronglyTypedDataTable { \
    public:                                                     \
        static constexpr const char* IID = iid;                 \
        FXN_FIELDS_##table(FXN_TYPED_ACCESSORS)                 \
    };

FXN_TABLE_IIDS(FXN_DECLARE_TABLE_INTERFACE)

#undef FXN_DECLARE_TABLE_INTERFACE

}  // namespace fxn::data
