/*
 * Holds raw pointers to the widgets, layouts and spacer of the macro editor dialog, grouped by the
 * part of the window they serve. Every pointer starts as null, and the class declares no
 * constructor or destructor, so creating an instance builds no widget and destroying one deletes
 * none. setupUi receives the dialog to work on; a member must not be dereferenced until it has
 * been assigned.
 */
#pragma once

// The macro editor's form: every widget with its object name, laid out as the editor expects
// before MacroEditorDialog::setupUi gives the panels their headers and fixes the sizes.

#include <QtWidgets>

class Ui_MacroEditorDialog
{
public:
    QVBoxLayout *rootLayout = nullptr;

    QWidget *macroToolbarContainer = nullptr;
    QHBoxLayout *macroToolbarLayout = nullptr;
    QToolBar *macroToolBar = nullptr;
    // A QSpacerItem is a layout item, not a QObject: it has no object name, findChild cannot find
    // it, and the layout it is added to deletes it.
    QSpacerItem *macroToolbarSpacer = nullptr;
    QWidget *macroPortWidget = nullptr;
    QHBoxLayout *macroPortLayout = nullptr;
    QComboBox *portCombo = nullptr;
    QToolButton *refreshPortsButton = nullptr;

    QSplitter *mainSplitter = nullptr;

    QFrame *availablePanel = nullptr;
    QVBoxLayout *availableLayout = nullptr;
    QLabel *availableTitleLabel = nullptr;
    QLineEdit *searchEdit = nullptr;
    QTreeWidget *availableTree = nullptr;

    QFrame *sequencePanel = nullptr;
    QVBoxLayout *sequenceLayout = nullptr;
    QHBoxLayout *sequenceHeaderLayout = nullptr;
    QLabel *sequenceTitleLabel = nullptr;
    QListWidget *sequenceList = nullptr;

    QFrame *settingsPanel = nullptr;
    QVBoxLayout *settingsLayout = nullptr;
    QLabel *settingsTitleLabel = nullptr;
    QLabel *stepTitleLabel = nullptr;
    QLabel *stepHintLabel = nullptr;
    QVBoxLayout *channelSectionLayout = nullptr;
    QLabel *channelSectionLabel = nullptr;
    QFrame *channelSeparator = nullptr;
    QHBoxLayout *channelRowLayout = nullptr;
    // A tool button despite its name: QToolButton is not checkable by default, so a checked state
    // needs setCheckable(true). The text has its own label, and clicking a plain QLabel does not
    // toggle the button.
    QToolButton *allChannelsCheck = nullptr;
    QLabel *allChannelsTextLabel = nullptr;
    QComboBox *channelCombo = nullptr;
    // Shows one page at a time. Selecting a page by index depends on the order in which pages were
    // added; selecting by widget pointer does not.
    QStackedWidget *settingsStack = nullptr;

    QWidget *emptyPage = nullptr;
    QLabel *emptyTextLabel = nullptr;
    QWidget *genericPage = nullptr;
    QLabel *genericTextLabel = nullptr;

    QWidget *transmitPage = nullptr;
    QVBoxLayout *transmitPageLayout = nullptr;
    QFormLayout *parameterFormLayout = nullptr;
    QLabel *paramCodeLabel = nullptr;
    QLineEdit *paramCodeEdit = nullptr;
    QLabel *paramNameLabel = nullptr;
    QLineEdit *paramNameEdit = nullptr;
    QLabel *paramModeLabel = nullptr;
    // A line edit despite its name: it is read with text() and has no item list or current index,
    // unlike the storage mode and target saving fields below.
    QLineEdit *paramModeCombo = nullptr;
    QLabel *paramResolutionLabel = nullptr;
    QLineEdit *paramResolutionEdit = nullptr;
    QLabel *paramAverageLabel = nullptr;
    QLineEdit *paramAverageEdit = nullptr;
    QLabel *paramUpperTargetLabel = nullptr;
    QLineEdit *paramUpperTargetEdit = nullptr;
    QLabel *paramLowerTargetLabel = nullptr;
    QLineEdit *paramLowerTargetEdit = nullptr;
    QLabel *paramStorageModeLabel = nullptr;
    QComboBox *paramStorageModeCombo = nullptr;
    QLabel *paramTargetSavingLabel = nullptr;
    QComboBox *paramTargetSavingCombo = nullptr;
    QLabel *paramUpperAlarmLabel = nullptr;
    QLineEdit *paramUpperAlarmEdit = nullptr;
    QLabel *paramLowerAlarmLabel = nullptr;
    QLineEdit *paramLowerAlarmEdit = nullptr;

    QWidget *schedulePage = nullptr;
    QVBoxLayout *schedulePageLayout = nullptr;
    QLabel *scheduleSectionLabel = nullptr;
    QFrame *scheduleSeparatorTop = nullptr;
    QGridLayout *scheduleGridLayout = nullptr;
    QLabel *startLabel = nullptr;
    QDateTimeEdit *startDateTimeEdit = nullptr;
    QWidget *startWarningWidget = nullptr;
    QHBoxLayout *startWarningLayout = nullptr;
    QLabel *startWarningIconLabel = nullptr;
    QLabel *startWarningLabel = nullptr;
    QFrame *scheduleSeparatorMiddle = nullptr;
    QLabel *stopLabel = nullptr;
    QDateTimeEdit *stopDateTimeEdit = nullptr;
    QFrame *scheduleSeparatorBottom = nullptr;
    QLabel *repeatLabel = nullptr;
    QHBoxLayout *repeatLayout = nullptr;
    // Separate tool buttons, which Qt does not make mutually exclusive by default; that takes
    // autoExclusive or a QButtonGroup, and this class holds no such group.
    QToolButton *repeatNoneButton = nullptr;
    QToolButton *repeatDailyButton = nullptr;
    QToolButton *repeatWeeklyButton = nullptr;

    QWidget *firmwarePage = nullptr;
    QVBoxLayout *firmwarePageLayout = nullptr;
    QLabel *firmwareSectionLabel = nullptr;
    QFormLayout *firmwareFormLayout = nullptr;
    QLabel *firmwarePathLabel = nullptr;
    QHBoxLayout *firmwarePathLayout = nullptr;
    QLineEdit *firmwarePathEdit = nullptr;
    QToolButton *firmwareBrowseButton = nullptr;

    QFrame *issuesPanel = nullptr;
    QVBoxLayout *issuesLayout = nullptr;
    QHBoxLayout *issuesHeaderLayout = nullptr;
    QLabel *issuesTitleLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QListWidget *issuesList = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};
