// The dialogs of the rich-text actions: each binds one value record of RVADialogValues.h to its
// controls (every control named for assistive tools by its label), checks the record on OK and
// stays open with the reason shown when it is refused. RVAWidgetDialogs gives the runners the
// action set uses by default; every dialog made passes the control panel's creation hook.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "richtext/view/actions/RVActions.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QPushButton;

namespace fxn {

class TRVAControlPanel;
class TRVEditControl;
class TRVEditor;

// The frame of the action dialogs: a form of labelled controls, a line for the reason a value
// is refused, OK and Cancel.
class TRVADialog : public TFxnForm {
    Q_OBJECT

public:
    TRVADialog(const QString& aCaption, QWidget* aParent);
    ~TRVADialog() override;
    // The reason the values are refused (empty: none), checked when OK is pressed.
    std::function<QString()> Check;
    QLabel* ErrorLabel() const { return error_; }

protected:
    QSpinBox* addSpin(const QString& aLabel, int aMin, int aMax, int aValue);
    QCheckBox* addCheck(const QString& aLabel, bool aValue);
    QComboBox* addCombo(const QString& aLabel, const QStringList& aItems, int aIndex);
    QLineEdit* addLine(const QString& aLabel, const QString& aValue);
    // A button showing a colour; a click opens the standard colour dialog.
    QPushButton* addColor(const QString& aLabel, TColor* aColor);
    void addRow(const QString& aLabel, QWidget* aControl);
    // OK is taken only when Check finds no reason to refuse the values.
    void done(int aResult) override;

private:
    QFormLayout* form_;
    QLabel* error_;
};

class TRVAFontDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAFontDialog(const TRVAFontValues& aValues, QWidget* aParent = nullptr);
    TRVAFontValues Values() const;

private:
    TRVAFontValues values_;
    QComboBox* name_;
    QSpinBox* size_;
    QCheckBox *bold_, *italic_, *underline_, *strike_;
    QComboBox* script_;
};

class TRVAParagraphDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAParagraphDialog(const TRVAParagraphValues& aValues, QWidget* aParent = nullptr);
    TRVAParagraphValues Values() const;

private:
    TRVAParagraphValues values_;
    QComboBox* alignment_;
    QSpinBox *left_, *right_, *first_, *before_, *after_, *spacing_;
    QCheckBox *together_, *withNext_;
};

class TRVABorderDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVABorderDialog(const TRVABorderValues& aValues, QWidget* aParent = nullptr);
    TRVABorderValues Values() const;

private:
    TRVABorderValues values_;
    QComboBox* style_;
    QSpinBox *width_, *padding_;
    QCheckBox *left_, *top_, *right_, *bottom_;
};

class TRVAListDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAListDialog(const TRVAListValues& aValues, QWidget* aParent = nullptr);
    TRVAListValues Values() const;

private:
    TRVAListValues values_;
    QComboBox *kind_, *numbers_;
    QSpinBox *start_, *level_;
};

class TRVASymbolDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVASymbolDialog(const TRVASymbolValues& aValues, QWidget* aParent = nullptr);
    TRVASymbolValues Values() const;

private:
    QComboBox* font_;
    QSpinBox* code_;
    QLabel* preview_;
};

class TRVAHyperlinkDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAHyperlinkDialog(const TRVAHyperlinkValues& aValues, QWidget* aParent = nullptr);
    TRVAHyperlinkValues Values() const;

private:
    TRVAHyperlinkValues values_;
    QLineEdit *text_, *target_;
};

class TRVAAnchorDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAAnchorDialog(const TRVAAnchorValues& aValues, QWidget* aParent = nullptr);
    TRVAAnchorValues Values() const;
    QLabel* NameLabel() const { return nameLabel_; }

private:
    TRVAAnchorValues values_;
    QListWidget* existing_;
    QLineEdit* name_;
    QLabel* nameLabel_;
};

class TRVAInsertTableDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAInsertTableDialog(const TRVAInsertTableValues& aValues, QWidget* aParent = nullptr);
    TRVAInsertTableValues Values() const;

private:
    QSpinBox *rows_, *cols_, *width_, *border_;
};

class TRVATablePropertiesDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVATablePropertiesDialog(const TRVATablePropertiesValues& aValues, QWidget* aParent = nullptr);
    TRVATablePropertiesValues Values() const;

private:
    TRVATablePropertiesValues values_;
    QSpinBox *width_, *border_, *cellBorder_, *padding_, *spacing_, *heading_;
};

class TRVASplitCellsDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVASplitCellsDialog(const TRVASplitCellsValues& aValues, QWidget* aParent = nullptr);
    TRVASplitCellsValues Values() const;

private:
    QSpinBox *rows_, *cols_;
};

class TRVASortDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVASortDialog(const TRVASortValues& aValues, QWidget* aParent = nullptr);
    TRVASortValues Values() const;

private:
    TRVASortValues values_;
    QComboBox *column_, *order_;
    QCheckBox* skip_;
};

class TRVAPasteSpecialDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAPasteSpecialDialog(const TRVAPasteSpecialValues& aValues, QWidget* aParent = nullptr);
    TRVAPasteSpecialValues Values() const;

private:
    TRVAPasteSpecialValues values_;
    QListWidget* formats_;
};

// The style templates of a collection: the list, and the chosen template's name, kind, parent,
// next and quick access; "Add" makes a new one. Changes go to the collection on OK.
class TRVAStyleTemplatesDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAStyleTemplatesDialog(const TRVStyleTemplateCollection& aTemplates,
                             QWidget* aParent = nullptr);
    // The collection as the dialog left it.
    const TRVStyleTemplateCollection& Templates() const { return templates_; }
    // Selects a template by its row and shows its values.
    void SelectTemplate(int aRow);
    TRVAStyleTemplateValues Current() const;
    // Takes the shown values into the collection (false with the reason shown).
    bool TakeCurrent();

private:
    void fill();
    TRVStyleTemplateCollection templates_;
    QListWidget* list_;
    QLineEdit* name_;
    QComboBox *kind_, *parent_, *next_;
    QCheckBox* quick_;
    int currentId_ = -1;
};

class TRVAStyleInspectorDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVAStyleInspectorDialog(const TRVAStyleInspectorValues& aValues, QWidget* aParent = nullptr);
};

// The pop-up editor of a note: its document in an editing control; OK writes it back.
class TRVANoteEditorDialog : public TRVADialog {
    Q_OBJECT
public:
    TRVANoteEditorDialog(TCustomRVNoteItemInfo& aNote, TRVStyle& aStyle,
                         QWidget* aParent = nullptr);
    ~TRVANoteEditorDialog() override;
    TRVEditControl* Control() const { return control_; }
    // Writes the edited document into the note.
    void WriteBack();

private:
    TCustomRVNoteItemInfo& note_;
    std::unique_ptr<TRVDocument> doc_;
    std::unique_ptr<TRVEditor> editor_;
    TRVEditControl* control_;
};

// The runners of the widget dialogs: each makes its dialog, passes it to the panel's hook,
// shows it modally and reads the values back on OK.
TRVADialogRunners RVAWidgetDialogs(TRVAControlPanel& aPanel, QWidget* aParent);

}  // namespace fxn
