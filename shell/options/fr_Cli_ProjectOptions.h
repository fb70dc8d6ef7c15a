// The frame of the editor panel while the project's root topic is current: the settings of the
// open project on three pages ("Project settings", "Language settings", "Automated settings"),
// read from the project at every show and written to it at once by each edit (no apply step):
// title, default topic, author, version, copyright, summary and comment; language (with the
// dictionary of that language offered), charset; the help id synchronisation, the picture
// compression and the default properties of new topics (project meta values). Every read, write
// and rule is ProjectOptionsLogic's (data/client/Fxn.Data.ProjectOptions); the frame binds its
// widgets to it.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include <memory>

#include "data/client/Fxn.Data.ProjectOptions.h"
#include "shell/main/fr_Cli_Base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QTabWidget;

namespace fxn {

class TfrmProjectOptions : public TfrmBase {
    Q_OBJECT

public:
    explicit TfrmProjectOptions(QWidget* AOwner = nullptr);

    QString GetCaption() override;
    int GetImageIndex() override { return 23; }
    void OnFirstTimeShown() override;
    void OnHide() override;
    void UpdateContent() override;

    void SetupFields();
    void LoadProjectOptions();
    void LoadDefaultTopicProperties();
    void FillStatusList();
    void FillBuildTagList();

    // The "Included in builds" rule for a click on an entry's check box (entry 0 is "All
    // Builds"): the check states after the click.
    static std::vector<bool> BuildTagsAfterClick(std::vector<bool> aChecked, int aClicked) {
        return ProjectOptionsLogic::BuildTagsAfterClick(std::move(aChecked), aClicked);
    }

    QTabWidget* Pages() const { return pcOptions; }
    // Clicks an entry's check box of "Included in builds" as the author does.
    void ClickBuildTag(int anIndex);
    // Clicks an icon of the gallery (-1: "Default").
    void ClickIcon(int anIconIndex);
    // The checked icon (-1: "Default").
    int CheckedIcon() const;
    QStringList CheckedBuildTags() const;

protected:
    bool event(QEvent* e) override;

private:
    // Runs a handler: its error is logged under the name and shown.
    template <class F>
    void guarded(const char* aName, F&& f);
    void showBuildChecks();
    void updateKindItems();
    void updateDictionaryLink();
    void projectTitleValidate();
    void synchronizeNowClick();
    void updateDictionaryClick();

    std::unique_ptr<IFxnProjectOptionsStore> FStore;
    ProjectOptionsLogic FLogic;
    bool FLoading = false;
    QTabWidget* pcOptions = nullptr;
    // "Project settings"
    QLineEdit* edProjectTitle = nullptr;
    QComboBox* cmbProjectDefaultTopic = nullptr;
    QLineEdit* edProjectAuthor = nullptr;
    QLineEdit* edProjectVersion = nullptr;
    QLineEdit* edProjectCopyright = nullptr;
    QLineEdit* edProjectSummary = nullptr;
    QPlainTextEdit* edProjectComment = nullptr;
    // "Language settings"
    QComboBox* cbProjectLanguage = nullptr;
    QLabel* lblUpdateDictionary = nullptr;
    QComboBox* cbProjectLanguageCharset = nullptr;
    QLabel* lblDateTimeFormatCustomize = nullptr;
    // "Automated settings"
    QCheckBox* cbProjectHelpIdSynchronize = nullptr;
    QLabel* lblHelpIdSynchronizeNow = nullptr;
    QCheckBox* cbProjectCompressIncludedPictures = nullptr;
    QComboBox* cmbTopicKind = nullptr;
    QLabel* lblTopicFileOrUrl = nullptr;
    QLineEdit* edTopicFileOrUrl = nullptr;
    QComboBox* cmbTopicHeader = nullptr;
    QLabel* lblTopicHeaderText = nullptr;
    QLineEdit* edTopicHeaderText = nullptr;
    QComboBox* cmbTopicFooter = nullptr;
    QLabel* lblTopicFooterText = nullptr;
    QLineEdit* edTopicFooterText = nullptr;
    QComboBox* cmbTopicStatus = nullptr;
    QListWidget* cmbTopicIncludedInBuild = nullptr;
    QComboBox* cmbTopicVisibility = nullptr;
    QListWidget* galTopicIcon = nullptr;
};

}  // namespace fxn
