// The find bar and its search terms.
#include "platform/ui/FindBar.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace fxn::ui {

// Turns typed text into required and excluded terms for the list that owns the bar. A change
// restarts a timer; when it runs out, or a key forces it, ApplyNow parses the text into terms_ and
// emits Applied, on which the owner can test its rows with FindTermsMatch. The text foo -"bar baz"
// requires foo and excludes bar baz. Type-ahead keeps a prefix of its own, apart from the bar.
FindTerms ParseFindText(const QString& text) {
    FindTerms terms;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n) break;
        bool exclude = false;
        if (text[i] == QLatin1Char('-')) {
            exclude = true;
            ++i;
        }
        QString term;
        if (i < n && text[i] == QLatin1Char('"')) {
            const qsizetype end = text.indexOf(QLatin1Char('"'), i + 1);
            // Without a closing quote the phrase runs to the end of the text: a length of -1 makes
            // mid() take the rest.
            term = text.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype start = i;
            while (i < n && !text[i].isSpace()) ++i;
            term = text.mid(start, i - start);
        }
        // A lone minus or an empty pair of quotes adds no term.
        if (term.trimmed().isEmpty()) continue;
        (exclude ? terms.Excluded : terms.Required) << term;
    }
    return terms;
}

bool FindTermsMatch(const FindTerms& terms, const QStringList& texts) {
    auto occurs = [&](const QString& term) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const QString& t) { return t.contains(term, Qt::CaseInsensitive); });
    };
    // Empty lists pass both tests, so a search without terms matches any row. The required terms
    // may occur in different texts.
    return std::all_of(terms.Required.begin(), terms.Required.end(), occurs) &&
           std::none_of(terms.Excluded.begin(), terms.Excluded.end(), occurs);
}

QString TypeAhead::Add(const QString& typed, bool& continuing) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The time is measured from the previous keystroke, not the first, so a prefix can grow for as
    // long as typing goes on.
    continuing = !typed_.isEmpty() && now - typedAt_ < QApplication::keyboardInputInterval();
    typed_ = continuing ? typed_ + typed : typed;
    typedAt_ = now;
    return typed_;
}

FindBar::FindBar(QWidget* parent, QWidget* focusBack) : QWidget(parent), focusBack_(focusBack) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("×"));
    close_->setAutoRaise(true);
    close_->setToolTip(tr("Close"));
    close_->setAccessibleName(tr("Close"));
    edit_ = new QLineEdit(this);
    edit_->setClearButtonEnabled(true);
    edit_->setPlaceholderText(tr("Enter text to search..."));
    edit_->setAccessibleName(tr("Find"));
    layout->addWidget(close_);
    layout->addWidget(edit_, 1);
    setAccessibleName(tr("Find"));
    hide();

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &FindBar::ApplyNow);
    connect(edit_, &QLineEdit::textChanged, this, [this] { timer_->start(); });
    connect(close_, &QToolButton::clicked, this, [this] { Open(false); });
    edit_->installEventFilter(this);
}

void FindBar::Open(bool visible) {
    if (visible == IsOpen()) {
        if (visible) edit_->setFocus();
        return;
    }
    setVisible(visible);
    if (visible) {
        edit_->setFocus();
        edit_->selectAll();
    } else {
        edit_->clear();
        // Clearing a text starts the timer through textChanged; ApplyNow stops it and applies the
        // empty text at once.
        ApplyNow();
        if (focusBack_) focusBack_->setFocus();
    }
    emit VisibilityChanged(visible);
}

void FindBar::SetText(const QString& text) {
    edit_->setText(text);
}

QString FindBar::Text() const {
    return edit_->text();
}

void FindBar::ApplyNow() {
    // Stopped so that text applied by a key is not applied again when the timer runs out.
    timer_->stop();
    terms_ = ParseFindText(edit_->text());
    emit Applied();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Escape) {
            Open(false);
            return true;
        }
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter ||
            ke->key() == Qt::Key_Down) {
            // Applied before the focus moves, so the owner has the latest terms by the time the
            // view gets the focus.
            ApplyNow();
            if (focusBack_) focusBack_->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace fxn::ui
