// The font name box.
#include "platform/ui/FontComboBox.h"

#include <QFontDatabase>
#include <algorithm>

namespace fxn::ui {
namespace {

// Builds the whole drop-down again from the recent names, the system families and the names the
// system lacks, after each change to one of them, then finds the current font in it. A user's
// choice arrives in picked, which stores the name, puts it first among the recent ones and emits
// FontChosen last.
constexpr int kRoleRecent = Qt::UserRole;

int indexIn(const QStringList& list, const QString& name) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

}  // namespace

const QStringList& FontComboBox::SystemFamilies() {
    static const QStringList families = [] {
        QStringList list = QFontDatabase::families();
        list.removeDuplicates();
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return list;
    }();
    return families;
}

FontComboBox::FontComboBox(QWidget* parent) : QComboBox(parent) {
    setAccessibleName(tr("Font"));
    setMaxVisibleItems(16);
    rebuild();
    connect(this, qOverload<int>(&QComboBox::activated), this, &FontComboBox::picked);
}

void FontComboBox::rebuild() {
    filling_ = true;
    // Clearing and filling the box would report index changes that no user made; the blocker holds
    // back this object's signals until the method returns.
    const QSignalBlocker block(this);
    clear();
    for (const QString& name : recent_) {
        addItem(name);
        setItemData(count() - 1, true, kRoleRecent);
    }
    if (!recent_.isEmpty()) insertSeparator(count());
    addItems(SystemFamilies());
    addItems(unlisted_);
    // The current font: its place among all fonts, not among the recent ones.
    int current = -1;
    // With 2 recent names, items 0 and 1 are theirs, 2 is the separator and the families start at
    // 3.
    for (int i = int(recent_.size()); i < count() && current < 0; ++i)
        if (itemText(i).compare(fontName_, Qt::CaseInsensitive) == 0) current = i;
    setCurrentIndex(current);
    filling_ = false;
}

void FontComboBox::SetFontName(const QString& name) {
    fontName_ = name.trimmed();
    if (!fontName_.isEmpty() && indexIn(SystemFamilies(), fontName_) < 0 &&
        indexIn(unlisted_, fontName_) < 0)
        unlisted_ << fontName_;
    rebuild();
}

void FontComboBox::SetRecentFonts(const QStringList& names) {
    recent_.clear();
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty() || indexIn(recent_, name) >= 0) continue;
        if (recent_.size() >= maxRecent_) break;
        recent_ << name;
    }
    rebuild();
}

void FontComboBox::SetMaxRecentCount(int count) {
    maxRecent_ = std::max(0, count);
    if (recent_.size() > maxRecent_) recent_ = recent_.mid(0, maxRecent_);
    rebuild();
}

void FontComboBox::AddRecentFont(const QString& raw) {
    const QString name = raw.trimmed();
    if (name.isEmpty() || maxRecent_ == 0) return;
    const int at = indexIn(recent_, name);
    if (at == 0) return;
    if (at > 0) {
        recent_.move(at, 0);
        rebuild();
        emit RecentFontMoved(name);
        return;
    }
    recent_.prepend(name);
    QString dropped;
    // With a maximum of 5, a sixth name pushes out the oldest. The signals wait until after the
    // rebuild, so handlers find the list complete.
    if (recent_.size() > maxRecent_) dropped = recent_.takeLast();
    rebuild();
    emit RecentFontAdded(name);
    if (!dropped.isEmpty()) emit RecentFontDeleted(dropped);
}

void FontComboBox::picked(int index) {
    if (filling_ || index < 0) return;
    const QString name = itemText(index);
    if (name.isEmpty()) return;
    fontName_ = name;
    AddRecentFont(name);
    // AddRecentFont returns without a rebuild when the name is already first or the maximum is 0;
    // the selection must still move to the full list then.
    rebuild();
    emit FontChosen(name);
}

}  // namespace fxn::ui
