// A window of another program that drags files, as a file manager does: a press on it starts a
// drag of the files named on its command line (their local addresses). Scenarios drop them on
// the program with real pointer moves. Usage: fxn_drag_source <file>...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class Source : public QLabel {
public:
    explicit Source(QList<QUrl> aUrls) : urls_(std::move(aUrls)) {
        setText(QStringLiteral("Drag source"));
        setAlignment(Qt::AlignCenter);
        setWindowTitle(QStringLiteral("Drag source"));
        resize(160, 80);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& file : app.arguments().mid(1)) urls << QUrl::fromLocalFile(file);
    Source source(urls);
    source.show();
    return app.exec();
}
