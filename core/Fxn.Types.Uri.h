// Hyperlink targets in their two forms: the URI form (schemes fxn-topic, fxn-nav, fxn-counter,
// file, or a web scheme) read into one class per kind, and the comma form stored with every
// hyperlink of topic content ("topiclink,...", "navigation,...", "urltopic,...", ...).
#pragma once

#include <cstdint>
#include <memory>
#include <QString>
#include <utility>
#include <vector>

namespace fxn {

class TFxnUri;

// A reference to one of the concrete URI classes.
struct TFxnUriClassInfo {
    const char* name;
    bool (*handlesScheme)(const QString& aScheme);
    std::unique_ptr<TFxnUri> (*create)();
};
using TFxnUriClass = const TFxnUriClassInfo*;

class TFxnUri {
public:
    TFxnUri() = default;
    virtual ~TFxnUri() = default;

    // The class that serves the link's scheme; nullptr when the text is not a URI.
    static TFxnUriClass GetClassForUrl(const QString& aUrl);
    // Reads the link into this object; false, and the object unchanged, when it is not a URI.
    bool Parse(const QString& aValue);
    void Clear();
    virtual bool HandlesScheme(const QString& aScheme) const { return false; }
    // The URI form.
    QString ToString() const;
    // The comma form; empty in the base class.
    virtual QString ToString_FxnV7() const { return QString(); }

    QString Style() const { return GetParameter(QStringLiteral("$fxn-style$")); }
    void SetStyle(const QString& aValue) { SetParameter(QStringLiteral("$fxn-style$"), aValue); }

    // A parameter's stored (still percent-encoded) value, empty when missing; the name is
    // matched percent-encoded and without regard to case.
    QString GetParameter(const QString& aName) const;
    void SetParameter(const QString& aName, const QString& aValue);

    QString Scheme() const { return FScheme; }
    QString UserName() const { return FUserName; }
    QString Password() const { return FPassword; }
    QString Host() const { return FHost; }
    int Port() const { return FPort; }
    QString Path() const { return FPath; }
    QString Query() const { return FQuery; }
    QString Fragment() const { return FFragment; }

    // Percent-encoding of the model: existing "%XX" escapes kept, bytes below "!" or above "~"
    // escaped, and with extraSet also the double quote, "#", "'", "<" and ">".
    static QString PercentEncode(const QString& s, bool extraSet);
    // "%%" gives "%", "%XX" runs give bytes, "+" a space; raises on a bad escape.
    static QString PercentDecode(const QString& s);

protected:
    void SetHostText(const QString& aHost);
    // Scheme test of a class: the scheme stripped of " :/\" at both ends, compared without case.
    static bool SchemeIs(const QString& aScheme, const char* own);

    QString FScheme;
    QString FUserName;
    QString FPassword;
    QString FHost;
    int FPort = -1;
    QString FPath;
    QString FQuery;
    std::vector<std::pair<QString, QString>> FParameters;
    QString FFragment;

private:
    void RebuildQuery();
};

class TFxnUriTopic : public TFxnUri {
public:
    TFxnUriTopic() { FScheme = QStringLiteral("fxn-topic"); }
    static bool HandlesSchemeOf(const QString& aScheme) { return SchemeIs(aScheme, "fxn-topic"); }
    bool HandlesScheme(const QString& aScheme) const override { return HandlesSchemeOf(aScheme); }
    QString ToString_FxnV7() const override;
    QString TopicId() const { return FHost.toUpper(); }
    void SetTopicId(const QString& aValue) { SetHostText(aValue); }
    // Raises on an invalid escape.
    QString Anchor() const { return PercentDecode(FFragment); }
    void SetAnchor(const QString& aValue) { FFragment = PercentEncode(aValue, true); }
};

enum class TFxnUriNavigationTarget : std::uint8_t {
    navDefault,
    navFirst,
    navLast,
    navParent,
    navPrevious,
    navPreviousSibbling,
    navNext,
    navNextSibbling
};

class TFxnUriNavigation : public TFxnUri {
public:
    TFxnUriNavigation() { FScheme = QStringLiteral("fxn-nav"); }
    static bool HandlesSchemeOf(const QString& aScheme) { return SchemeIs(aScheme, "fxn-nav"); }
    bool HandlesScheme(const QString& aScheme) const override { return HandlesSchemeOf(aScheme); }
    QString ToString_FxnV7() const override;
    TFxnUriNavigationTarget Target() const;
    void SetTarget(TFxnUriNavigationTarget aValue);
};

class TFxnUriInternet : public TFxnUri {
public:
    // Serves every scheme that no other class serves.
    static bool HandlesSchemeOf(const QString& aScheme);
    bool HandlesScheme(const QString& aScheme) const override { return HandlesSchemeOf(aScheme); }
    QString ToString_FxnV7() const override;
    QString Link() const { return ToString(); }
    void SetLink(const QString& aValue) { Parse(aValue); }
    QString Target() const { return GetParameter(QStringLiteral("$fxn-target$")); }
    void SetTarget(const QString& aValue) { SetParameter(QStringLiteral("$fxn-target$"), aValue); }
    bool IsLinkEmail() const;
    bool IsLinkFtpOrFtps() const;
    bool IsLinkHttpOrHttps() const;
};

class TFxnUriFile : public TFxnUri {
public:
    TFxnUriFile() { FScheme = QStringLiteral("file"); }
    static bool HandlesSchemeOf(const QString& aScheme) { return SchemeIs(aScheme, "file"); }
    bool HandlesScheme(const QString& aScheme) const override { return HandlesSchemeOf(aScheme); }
    QString ToString_FxnV7() const override;
    QString Path() const { return FHost; }
    void SetPath(const QString& aValue) { SetHostText(aValue); }
    bool IsRelative() const;
    void SetIsRelative(bool aValue);
};

class TFxnUriCounter : public TFxnUri {
public:
    TFxnUriCounter() { FScheme = QStringLiteral("fxn-counter"); }
    static bool HandlesSchemeOf(const QString& aScheme) { return SchemeIs(aScheme, "fxn-counter"); }
    bool HandlesScheme(const QString& aScheme) const override { return HandlesSchemeOf(aScheme); }
    QString ToString_FxnV7() const override;
    QString CounterId() const { return FHost; }
    void SetCounterId(const QString& aValue) { SetHostText(aValue); }
};

// The class table, in lookup order.
extern const TFxnUriClassInfo kFxnUriTopicClass, kFxnUriNavigationClass, kFxnUriInternetClass,
    kFxnUriFileClass, kFxnUriCounterClass;

// The comma form in memory.
enum class TFxnHyperlinkKind : std::uint8_t {
    hlkTopic,
    hlkNavigation,
    hlkInternetMail,
    hlkFile,
    hlkCounter
};

struct TFxnHyperlinkInfo {
    TFxnHyperlinkKind Kind = TFxnHyperlinkKind::hlkInternetMail;
    QString Param1;
    QString Param2;
    QString Param3;

    // Four fields: the kind word and the three parameters; a field holding a comma or a double
    // quote is quoted, inner quotes doubled.
    QString ToString() const;
    // Reads the comma form; fewer than two fields make the whole text a web link.
    static TFxnHyperlinkInfo FromString(const QString& aText);
};

}  // namespace fxn
