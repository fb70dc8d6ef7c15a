// A structure digest of a document, taken from HTML (parsed with libxml2, independently of our
// readers) or from pandoc's JSON, so that our reading of a file can be compared with a peer's:
// one line per block ("h2 text", "p text", "li1#3 text" for the third item of an ordered list
// at the first level, "hr", "table", "row", "cell 2x1", "/table"), text with its blanks
// collapsed, links as "<text|target>", anchors as "{#name}", pictures as "[img]", notes as
// "[^" with their blocks joined by " / " and "]", inside the text that refers to them.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <set>
#include <vector>

namespace fxn::test {

// Both sides of a comparison need the same options, since these decide which marks appear in the
// text. Walkers read them from the builder, and the builder of a note gets a copy.
struct DigestOptions {
    bool PicturesAsAlt = false;  // a picture counts as its alternative text
    bool Anchors = true;
    // When off, the reference goes together with the note's text, so the sentence around it reads
    // as if there had been no note.
    bool Notes = true;
};

// The no-break space is replaced first because \s, without the Unicode properties option, does not
// match it. "a", a no-break space, a line feed and "b" thus become "a b".
inline QString NormaliseDigestText(QString s) {
    s.replace(QChar(0xA0), u' ');
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    s.replace(blanks, QStringLiteral(" "));
    return s.trimmed();
}

// Collects blocks as the walkers meet them; text outside an open block opens a paragraph.
class DigestBuilder {
public:
    explicit DigestBuilder(DigestOptions o) : opt(o) {}
    DigestOptions opt;
    // Finished lines. A block still open, or a kind still waiting, is not in here until EndPending
    // has run.
    QStringList out;

    // For marks that carry no text of their own. Open text and a waiting list kind are written
    // first, so a list item holding just a table gives "li1" and then "table".
    void Line(const QString& s) {
        EndPending();
        out << s;
    }
    // A waiting kind wins over the one passed in: two paragraphs in a first-level bullet give "li1
    // a" and then "p b".
    void Start(const QString& kind) {
        Flush();
        FKind = FPending.isEmpty() ? kind : FPending;
        FPending.clear();
        FOpen = true;
    }
    // The next block (or an empty one, if none comes before EndPending) takes this kind.
    void Pending(const QString& kind) {
        // Text collected so far belongs to the block before, so it is written before the new kind
        // is set.
        Flush();
        FPending = kind;
    }
    // If a block has taken the kind, Start has already cleared it and nothing is added here.
    // Otherwise the bare kind is written, so an empty item still shows as "li1".
    void EndPending() {
        Flush();
        if (!FPending.isEmpty()) out << FPending;
        FPending.clear();
    }
    void Text(const QString& s) {
        // Going through Start lets loose text take a waiting kind: "one" directly inside a list
        // item gives "li1 one", not "p one".
        if (!FOpen) Start(QStringLiteral("p"));
        FText += s;
    }
    // Links: adjacent runs of one target (split by formatting) count as one link; the target
    // is compared percent-decoded.
    void LinkStart(const QString& target) {
        const QString end = u'|' + target + u'>';
        // The raw text must end exactly with the closing part of the same target; even one blank
        // between the runs keeps them apart. After "<a|u>", a second link to u cuts the text back
        // to "<a", its text "b" follows, and LinkEnd makes it "<ab|u>".
        if (FOpen && FText.endsWith(end)) {
            FText.chop(end.size());
            return;
        }
        Text(QStringLiteral("<"));
    }
    void LinkEnd(const QString& target) { Text(u'|' + target + u'>'); }
    // The same decoding serves both walkers, so "a%20b" and "a b" compare equal.
    static QString Target(const QString& href) {
        return NormaliseDigestText(QUrl::fromPercentEncoding(href.toUtf8()));
    }
    // Blanks are dropped while no block is open. If they opened one, the line feed between a list
    // item's tag and its paragraph would use up the waiting kind, leaving "li1" and a separate "p
    // text".
    void Space(const QString& s) {
        if (FOpen) FText += s;
    }
    void Flush() {
        if (!FOpen) return;
        FOpen = false;
        QString t = NormaliseDigestText(FText);
        // Breaks at the edges are dropped, so preformatted text ending in a line feed, collected
        // as "x <br> ", digests to "x" like text without that line feed. Breaks between words
        // stay.
        static const QRegularExpression edgeBreaks(QStringLiteral("^(<br> ?)+|( ?<br>)+$"));
        t.remove(edgeBreaks);
        // Blanks just inside a link's edges are removed, so "< x |u>" becomes "<x|u>". Plain text
        // is changed too, "a < b" giving "a <b", which does no harm as long as both digests pass
        // through here.
        t.replace(QStringLiteral("< "), QStringLiteral("<"))
            .replace(QStringLiteral(" |"), QStringLiteral("|"));
        FText.clear();
        // An empty paragraph leaves no line, but an empty heading or list item stays as its bare
        // kind, because it is part of the structure.
        if (FKind == QLatin1String("p") && t.isEmpty()) return;
        out << (t.isEmpty() ? FKind : FKind + u' ' + t);
    }
    QStringList Result() {
        EndPending();
        return out;
    }

private:
    // FKind is the kind of the open block, FPending the kind waiting for the next one, and FText
    // the raw text, normalised in Flush.
    QString FKind, FPending, FText;
    bool FOpen = false;
};

namespace digest_detail {

// A missing attribute and an empty one both give an empty string. xmlGetProp returns a copy that
// the caller owns, hence the xmlFree.
inline QString attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

inline QString name(xmlNode* n) {
    return QString::fromUtf8(reinterpret_cast<const char*>(n->name)).toLower();
}

// Walks the tree depth first and writes into a builder it does not own, which must outlive it. It
// is built by brace lists in field order, so moving or adding fields means changing HtmlDigest and
// noteText as well.
struct HtmlWalker {
    DigestBuilder& b;
    struct List {
        bool ordered;
        int next;
    };
    // One entry for each list open around the current node: the size gives the level in "li2", and
    // the last entry gives the next number.
    std::vector<List> lists;
    int pre = 0;  // inside preformatted text, where a line feed is a line break
    std::function<xmlNode*(const QString&)> noteById;
    std::function<bool(xmlNode*)> hidden;  // nodes that belong to a note, walked there

    void children(xmlNode* n) {
        for (xmlNode* c = n->children; c; c = c->next) node(c);
    }
    void inlineText(const QString& s) { b.Text(s); }

    // inNote lets ourNote read a top node of a note that hidden would refuse. It is not passed
    // down to the children, and need not be, because the set behind hidden holds the top nodes of
    // the notes and not their descendants.
    void node(xmlNode* n, bool inNote = false) {
        if (!inNote && hidden && hidden(n)) return;
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            QString t = QString::fromUtf8(reinterpret_cast<const char*>(n->content));
            // This has to come before blanks are collapsed, or the line feeds would be lost as
            // ordinary blanks: "a\nb" becomes "a <br> b".
            if (pre) t.replace(u'\n', QStringLiteral(" <br> "));
            if (!NormaliseDigestText(t).isEmpty())
                inlineText(t);
            else
                b.Space(t);  // blanks between blocks open none
            return;
        }
        if (n->type != XML_ELEMENT_NODE) return;
        const QString e = name(n);
        if (e == u"head" || e == u"script" || e == u"style" || e == u"title") return;
        // The section of collected notes at the end of the page is passed over, since note() reads
        // its items at their references.
        if (attr(n, "class").split(u' ').contains(QLatin1String("footnotes"))) return;
        // Ids that belong to notes are left out, because they are the plumbing of one writer and
        // not anchors of the document.
        if (b.opt.Anchors) {
            const QString id = attr(n, "id");
            const QString nm = e == u"a" ? attr(n, "name") : QString();
            for (const QString& a : {id, nm})
                if (!a.isEmpty() && !isNoteMachinery(n) && !isOurNoteAnchor(n))
                    inlineText(QStringLiteral("{#%1}").arg(a));
        }
        if (e.size() == 2 && e[0] == u'h' && e[1] >= u'1' && e[1] <= u'6') {
            b.Start(QStringLiteral("h") + e[1]);
            children(n);
            b.Flush();
        } else if (e == u"p" || e == u"pre" || e == u"div" || e == u"dd" || e == u"dt") {
            // These all count as plain paragraphs. Outside a list item, a division around other
            // blocks leaves no line itself, as its paragraph is still empty when the inner block's
            // Start flushes it.
            b.Start(QStringLiteral("p"));
            pre += e == u"pre";
            children(n);
            pre -= e == u"pre";
            b.Flush();
        } else if (e == u"ul" || e == u"ol") {
            // ok tells a start of 0, which is kept, from a missing or unreadable one, which counts
            // as 1.
            bool ok = false;
            int start = attr(n, "start").toInt(&ok);
            lists.push_back({e == u"ol", ok ? start : 1});
            children(n);
            lists.pop_back();
        } else if (e == u"li") {
            // An item outside any list counts as first level.
            QString kind = QStringLiteral("li%1").arg(std::max<size_t>(lists.size(), 1));
            if (!lists.empty() && lists.back().ordered) {
                // An explicit value also moves the numbers after it: in a list starting at 3, an
                // item with value 7 gives "#7" and the next one "#8".
                const QString v = attr(n, "value");
                if (!v.isEmpty()) lists.back().next = v.toInt();
                kind += QStringLiteral("#%1").arg(lists.back().next++);
            }
            b.Pending(kind);
            children(n);
            b.EndPending();
        } else if (e == u"table") {
            b.Line(QStringLiteral("table"));
            children(n);
            b.Line(QStringLiteral("/table"));
        } else if (e == u"tr") {
            b.Line(QStringLiteral("row"));
            children(n);
        } else if (e == u"td" || e == u"th") {
            // A missing span reads as 0 and is raised to 1. The digest writes columns before rows,
            // so a cell two columns wide and one row high is "cell 2x1".
            const int cs = std::max(1, attr(n, "colspan").toInt());
            const int rs = std::max(1, attr(n, "rowspan").toInt());
            b.Line(cs > 1 || rs > 1 ? QStringLiteral("cell %1x%2").arg(cs).arg(rs)
                                    : QStringLiteral("cell"));
            children(n);
            b.Flush();
        } else if (e == u"hr") {
            b.Line(QStringLiteral("hr"));
        } else if (e == u"br") {
            inlineText(QStringLiteral(" <br> "));
        } else if (e == u"img") {
            inlineText(b.opt.PicturesAsAlt ? attr(n, "alt") : QStringLiteral("[img]"));
        } else if (e == u"sup" && attr(n, "class") == u"footnote-ref") {
            // The tests for note references stand before the one for links, or our writer's
            // references would be digested as ordinary links to "#_footnote…".
            note(n);
        } else if (e == u"a" && (attr(n, "href").startsWith(QLatin1String("#_footnote")) ||
                                 attr(n, "href").startsWith(QLatin1String("#_endnote")))) {
            ourNote(n, attr(n, "href").mid(1));
        } else if (e == u"a" && !attr(n, "href").isEmpty()) {
            // Without this a note would end with the link that leads back to its reference.
            if (attr(n, "class").contains(QLatin1String("footnote-backref"))) return;
            const QString target = DigestBuilder::Target(attr(n, "href"));
            b.LinkStart(target);
            children(n);
            b.LinkEnd(target);
        } else {
            // Other elements, such as emphasis, spans and quotations, add no mark: their content
            // is read as if they were not there.
            children(n);
        }
    }
    static bool isNoteMachinery(xmlNode* n) {
        return attr(n, "id").startsWith(QLatin1String("fn")) ||
               attr(n, "class").contains(QLatin1String("footnote"));
    }
    // A note's blocks, read by a walker of their own, as text where the note is referred to.
    void noteText(const std::function<void(HtmlWalker&)>& walkNote) {
        // A separate builder keeps the note's blocks from closing the paragraph that holds the
        // reference, and the new walker starts outside any list or preformatted text. A note of
        // two paragraphs becomes "[^p One / p Two]".
        if (!b.opt.Notes) return;
        DigestBuilder sub(b.opt);
        HtmlWalker w{sub, {}, 0, noteById, hidden};
        walkNote(w);
        b.Text(QStringLiteral("[^") + sub.Result().join(QStringLiteral(" / ")) + u']');
    }
    // cmark's footnote reference: the note is the list item it links to.
    void note(xmlNode* sup) {
        QString target;
        for (xmlNode* c = sup->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && name(c) == u"a") target = attr(c, "href").mid(1);
        xmlNode* li = noteById ? noteById(target) : nullptr;
        // The item's children are walked, not the item itself, so the note does not begin with a
        // list kind. A reference whose note is not found gives "[^]".
        noteText([&](HtmlWalker& w) {
            if (li) w.children(li);
        });
    }
    // Our writer's notes: a link to "#_footnoteN", the note's paragraphs after an anchor of that
    // name at the end of the page, the first beginning with the note's number.
    void ourNote(xmlNode* a, const QString& name) {
        xmlNode* anchor = noteById ? noteById(name) : nullptr;
        noteText([&](HtmlWalker& w) {
            // The note runs over the siblings after its anchor, up to the next note anchor or the
            // end of that level.
            for (xmlNode* n = anchor ? anchor->next : nullptr; n && !isOurNoteAnchor(n);
                 n = n->next)
                w.node(n, true);
            // The last paragraph may still be open, and the first line is edited below, so
            // everything must be in out by now.
            w.b.Flush();
            QStringList& o = w.b.out;
            xmlChar* content = xmlNodeGetContent(a);
            const QString number =
                NormaliseDigestText(QString::fromUtf8(reinterpret_cast<const char*>(content)));
            xmlFree(content);
            // With number "1", "p 1 Text" becomes "p Text": the 3 covers "p " and the blank after
            // the number. A first line that does not begin this way is left as it is.
            if (!o.isEmpty() && o[0].startsWith(QStringLiteral("p ") + number + u' '))
                o[0] = QStringLiteral("p ") + o[0].mid(3 + number.size());
        });
    }
    static bool isOurNoteAnchor(xmlNode* n) {
        return n->type == XML_ELEMENT_NODE && name(n) == u"a" &&
               (attr(n, "name").startsWith(QLatin1String("_footnote")) ||
                attr(n, "name").startsWith(QLatin1String("_endnote")));
    }
};

}  // namespace digest_detail

// The digest of an HTML page or fragment.
inline QStringList HtmlDigest(const QByteArray& html, DigestOptions opt = {}) {
    htmlDocPtr doc = htmlReadMemory(
        html.constData(), int(html.size()), nullptr, "UTF-8",
        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOBLANKS);
    DigestBuilder b(opt);
    // A page that cannot be parsed gives an empty digest, the same as an empty page, so a
    // comparison should also check that it has lines.
    if (!doc) return {};
    // Searches in document order through siblings and children and returns the first element whose
    // id or name matches.
    std::function<xmlNode*(xmlNode*, const QString&)> find = [&](xmlNode* n, const QString& id) {
        for (xmlNode* c = n; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE &&
                (digest_detail::attr(c, "id") == id || digest_detail::attr(c, "name") == id))
                return c;
            if (xmlNode* f = find(c->children, id)) return f;
        }
        return static_cast<xmlNode*>(nullptr);
    };
    xmlNode* root = xmlDocGetRootElement(doc);
    // our writer's notes stand after a rule at the end: from the first note anchor on, and the
    // rule before it, they are read where they are referred to
    std::set<xmlNode*> noteNodes;
    std::function<void(xmlNode*)> collect = [&](xmlNode* n) {
        for (xmlNode* c = n; c; c = c->next) {
            if (digest_detail::HtmlWalker::isOurNoteAnchor(c)) {
                // Text nodes between the rule and the anchor are skipped, so a line feed there
                // does not hide the rule.
                xmlNode* p = c->prev;
                while (p && p->type != XML_ELEMENT_NODE) p = p->prev;
                if (p && digest_detail::name(p) == u"hr") noteNodes.insert(p);
                // Storing the siblings is enough, because node() stops at a hidden node and does
                // not go into its children.
                for (xmlNode* x = c; x; x = x->next) noteNodes.insert(x);
                return;
            }
            collect(c->children);
        }
    };
    if (root) collect(root);
    digest_detail::HtmlWalker w{b,
                                {},
                                0,
                                [&](const QString& id) { return find(root, id); },
                                [&](xmlNode* n) { return noteNodes.count(n) > 0; }};
    if (root) w.node(root);
    // The tree can go once the walk is over, because the builder holds copies of its text.
    xmlFreeDoc(doc);
    return b.Result();
}

namespace digest_detail {

// Pandoc's nodes are objects with a type "t" and a content "c", whose layout depends on the type.
// A type not named here adds nothing, so a new one has to be added before its text shows in the
// digest.
struct PandocWalker {
    DigestBuilder& b;
    int listDepth = 0;

    static QString str(const QJsonValue& v) { return v.toString(); }
    void inlines(const QJsonArray& a) {
        for (const QJsonValue& v : a) inl(v.toObject());
    }
    void inl(const QJsonObject& o) {
        const QString t = o["t"].toString();
        const QJsonValue c = o["c"];
        if (t == u"Str") {
            b.Text(c.toString());
        } else if (t == u"Space" || t == u"SoftBreak") {
            b.Text(QStringLiteral(" "));
        } else if (t == u"LineBreak") {
            b.Text(QStringLiteral(" <br> "));
        } else if (t == u"Emph" || t == u"Strong" || t == u"Strikeout" || t == u"Superscript" ||
                   t == u"Subscript" || t == u"SmallCaps" || t == u"Underline") {
            inlines(c.toArray());
        } else if (t == u"Span") {
            anchor(c.toArray()[0]);
            inlines(c.toArray()[1].toArray());
        } else if (t == u"Quoted") {
            // Pandoc keeps the kind of quotation as a type and not as characters, so the curly
            // quotes are put back for comparison with a text that holds them.
            const bool dbl = c.toArray()[0].toObject()["t"].toString() == u"DoubleQuote";
            b.Text(dbl ? QStringLiteral("\u201C") : QStringLiteral("\u2018"));
            inlines(c.toArray()[1].toArray());
            b.Text(dbl ? QStringLiteral("\u201D") : QStringLiteral("\u2019"));
        } else if (t == u"Code") {
            b.Text(c.toArray()[1].toString());
        } else if (t == u"Math" || t == u"RawInline") {
            b.Text(c.toArray()[1].toString());
        } else if (t == u"Link") {
            const QJsonArray a = c.toArray();
            anchor(a[0]);
            const QString target = DigestBuilder::Target(a[2].toArray()[0].toString());
            b.LinkStart(target);
            inlines(a[1].toArray());
            b.LinkEnd(target);
        } else if (t == u"Image") {
            const QJsonArray a = c.toArray();
            if (b.opt.PicturesAsAlt)
                inlines(a[1].toArray());
            else
                b.Text(QStringLiteral("[img]"));
        } else if (t == u"Note") {
            if (!b.opt.Notes) return;
            // The note gets a builder and walker of its own, as in HtmlWalker::noteText, and comes
            // out in the same form. Its list levels start again from 1.
            DigestBuilder sub(b.opt);
            PandocWalker w{sub};
            w.blocks(c.toArray());
            b.Text(QStringLiteral("[^") + sub.Result().join(QStringLiteral(" / ")) + u']');
        } else if (t == u"Cite") {
            inlines(c.toArray()[1].toArray());
        }
    }
    void anchor(const QJsonValue& attr) {
        const QString id = attr.toArray()[0].toString();
        if (b.opt.Anchors && !id.isEmpty()) b.Text(QStringLiteral("{#%1}").arg(id));
    }
    void blocks(const QJsonArray& a) {
        for (const QJsonValue& v : a) block(v.toObject());
    }
    void block(const QJsonObject& o) {
        const QString t = o["t"].toString();
        const QJsonValue c = o["c"];
        if (t == u"Para" || t == u"Plain") {
            b.Start(QStringLiteral("p"));
            inlines(c.toArray());
            b.Flush();
        } else if (t == u"Header") {
            const QJsonArray a = c.toArray();
            b.Start(QStringLiteral("h%1").arg(a[0].toInt()));
            // This comes after Start so that the anchor stands in the heading's own line.
            anchor(a[1]);
            inlines(a[2].toArray());
            b.Flush();
        } else if (t == u"CodeBlock" || t == u"RawBlock") {
            b.Start(QStringLiteral("p"));
            b.Text(c.toArray()[1].toString().replace(u'\n', QStringLiteral(" <br> ")));
            b.Flush();
        } else if (t == u"BulletList" || t == u"OrderedList") {
            const bool ordered = t == u"OrderedList";
            // The first element of an ordered list holds its attributes, beginning with the start
            // number: a list starting at 3 gives "li1#3" and then "li1#4".
            int n = ordered ? c.toArray()[0].toArray()[0].toInt() : 0;
            const QJsonArray items = ordered ? c.toArray()[1].toArray() : c.toArray();
            ++listDepth;
            for (const QJsonValue& item : items) {
                QString kind = QStringLiteral("li%1").arg(listDepth);
                if (ordered) kind += QStringLiteral("#%1").arg(n++);
                b.Pending(kind);
                blocks(item.toArray());
                b.EndPending();
            }
            --listDepth;
        } else if (t == u"BlockQuote") {
            blocks(c.toArray());
        } else if (t == u"Div") {
            // No block is open here, so the anchor becomes a paragraph of its own, "p {#name}",
            // unless a waiting list kind takes it.
            anchor(c.toArray()[0]);
            blocks(c.toArray()[1].toArray());
        } else if (t == u"HorizontalRule") {
            b.Line(QStringLiteral("hr"));
        } else if (t == u"LineBlock") {
            for (const QJsonValue& line : c.toArray()) {
                b.Start(QStringLiteral("p"));
                inlines(line.toArray());
                b.Flush();
            }
        } else if (t == u"Table") {
            table(c.toArray());
        }
    }
    // pandoc 2.10 and later: attr, caption, colspecs, head, bodies, foot.
    void table(const QJsonArray& a) {
        b.Line(QStringLiteral("table"));
        // Lists inside cells count their levels from 1, whatever list the table stands in; the
        // depth is restored after the last row.
        const int depth = listDepth;
        listDepth = 0;
        auto rows = [&](const QJsonArray& rs) {
            for (const QJsonValue& r : rs) {
                b.Line(QStringLiteral("row"));
                for (const QJsonValue& cell : r.toArray()[1].toArray()) {
                    const QJsonArray ca = cell.toArray();
                    // The JSON gives the row span before the column span, the reverse of the order
                    // in the digest.
                    const int rs = ca[2].toInt(), cs = ca[3].toInt();
                    b.Line(cs > 1 || rs > 1 ? QStringLiteral("cell %1x%2").arg(cs).arg(rs)
                                            : QStringLiteral("cell"));
                    blocks(ca[4].toArray());
                    b.Flush();
                }
            }
        };
        rows(a[3].toArray()[1].toArray());
        for (const QJsonValue& body : a[4].toArray()) {
            // A body has header rows of its own before its ordinary rows, and both are read in
            // that order.
            rows(body.toArray()[2].toArray());
            rows(body.toArray()[3].toArray());
        }
        rows(a[5].toArray()[1].toArray());
        listDepth = depth;
        b.Line(QStringLiteral("/table"));
    }
};

}  // namespace digest_detail

// The digest of pandoc's JSON output (`pandoc -t json`).
inline QStringList PandocDigest(const QByteArray& json, DigestOptions opt = {}) {
    DigestBuilder b(opt);
    digest_detail::PandocWalker w{b};
    // Input that is not valid JSON ends up as an empty array of blocks, and so as an empty digest,
    // not as an error.
    w.blocks(QJsonDocument::fromJson(json).object()["blocks"].toArray());
    return b.Result();
}

}  // namespace fxn::test
