// A colour box: a drop-down of the 16 HTML 4 colours by name ("Black" ... "Aqua"), the custom
// colours chosen so far shown as "#RRGGBB", an optional "Default color" on top (an invalid
// QColor), and "More Colors..." at the end, which opens the program's colour dialog (the one
// given to SetColorDialog, else a dialog made for the use). The text can be typed: a colour name
// of the list or "#RRGGBB"; other text goes back to the current colour.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QPointer>

#include <QColorDialog>

namespace fxn::ui {

class ColorBox : public QComboBox {
    Q_OBJECT

public:
    explicit ColorBox(QWidget* parent = nullptr, bool allowDefault = false);

    // The current colour; invalid for "Default color".
    QColor Color() const { return color_; }
    // Selects the colour, adding it as a custom colour when it is not in the list; an invalid
    // colour selects "Default color" (or, without it, leaves the colour unchanged and answers
    // false). No signal.
    bool SetColor(const QColor& color);
    bool AllowsDefault() const { return allowDefault_; }

    // The dialog of "More Colors..." (not owned).
    void SetColorDialog(QColorDialog* dialog) { dialog_ = dialog; }
    // Runs "More Colors..." as the user would: the dialog preset to the colour; a confirmed
    // colour becomes current (ColorChosen is emitted).
    void ChooseMoreColors();

    // The name of a colour of the 16, else "#RRGGBB" (upper case); "" for an invalid colour.
    static QString ColorText(const QColor& color);
    // A name of the 16 (any case) or "#RRGGBB"; invalid for other text.
    static QColor ParseColor(const QString& text);
    // The 16 names in the list's order.
    static const QStringList& HtmlColorNames();

signals:
    // A colour chosen by the user (not by SetColor).
    void ColorChosen(const QColor& color);

private:
    int indexOfColor(const QColor& color) const;
    int addCustom(const QColor& color);
    void picked(int index);
    void typed();
    void showCurrent();

    bool allowDefault_;
    QColor color_;
    QPointer<QColorDialog> dialog_;
    bool filling_ = false;
};

}  // namespace fxn::ui
