// A desktop style of dark colours for the scenarios: Fusion with a dark palette, as a dark
// desktop theme gives the program. Loaded by Qt as the style "FxnDark" from the plugin folder
// the scenario names (QT_PLUGIN_PATH, QT_STYLE_OVERRIDE).
#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStylePlugin>

namespace {

class DarkStyle : public QProxyStyle {
public:
    DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QPalette standardPalette() const override {
        QPalette p;
        const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
        p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::BrightText, Qt::white);
        p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
        p.setColor(QPalette::Mid, QColor(0x24, 0x24, 0x24));
        p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
        p.setColor(QPalette::Shadow, Qt::black);
        p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xc6));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, QColor(0x6c, 0xb0, 0xff));
        p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
        return p;
    }

    // The desktop's palette: Qt takes the platform theme's before a style's own, so the style
    // gives its colours to the application as a desktop theme does.
    void polish(QApplication* app) override {
        QProxyStyle::polish(app);
        if (!polished_) {
            polished_ = true;
            app->setPalette(standardPalette());
        }
    }
    using QProxyStyle::polish;

private:
    bool polished_ = false;
};

}  // namespace

class FxnDarkStylePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QStyleFactoryInterface" FILE "dark_style.json")
public:
    QStyle* create(const QString& key) override {
        return key.compare(QLatin1String("FxnDark"), Qt::CaseInsensitive) == 0 ? new DarkStyle
                                                                               : nullptr;
    }
};

#include "dark_style.moc"
