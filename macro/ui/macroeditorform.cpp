/*
 * Builds the widget tree of the macro editor window: a toolbar strip on top, a splitter with three
 * panes in the middle and an issues panel below. The small helpers create widgets with an object
 * name and a parent, and setupUi() stores most of them in members that the dialog code then reads
 * and writes. The visible texts come from retranslateUi(), which setupUi() calls near its end,
 * once the widgets exist. The order in which pages are added to settingsStack matters beyond
 * layout, because the step settings code picks a page by its index.
 */
#include "macroeditorform.h"

namespace {

// Creates a widget as a child of parent, which deletes it with itself, so the members hold plain
// pointers that must not be deleted. The object name is what style sheet id selectors and
// findChild() go by.
template<typename T>
T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The layout starts without a parent. It has to be passed to addLayout() or addRow() of another
// layout, which then owns it; otherwise nothing would delete it or position its widgets.
template<typename L>
L *namedLayout(const char *name)
{
    auto *layout = new L;
    layout->setObjectName(QString::fromLatin1(name));
    return layout;
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *frame = named<QFrame>(parent, name);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QFrame *separator(QWidget *parent, const char *name)
{
    auto *line = named<QFrame>(parent, name);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Takes up whatever height is left over, so that widgets added before it stay at the top. The
// layout that receives the item owns it.
QSpacerItem *verticalSpacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// The counterpart for rows: widgets added before it stay left, those added after it are pushed to
// the right edge.
QSpacerItem *horizontalSpacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// Call it once on an empty dialog, before the member pointers are used. Parents are created before
// their children, and containers are filled first and then handed to the layout or splitter that
// places them.
void Ui_MacroEditorDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("MacroEditorDialog"));
    dialog->resize(1000, 685);
    // Equal minimum and maximum sizes fix the window at 1000 by 685 pixels.
    dialog->setMinimumSize(1000, 685);
    dialog->setMaximumSize(1000, 685);

    // Passing the dialog to the constructor installs this as its top-level layout; the three areas
    // below are stacked in it in the order they are added.
    rootLayout = new QVBoxLayout(dialog);
    rootLayout->setObjectName(QStringLiteral("rootLayout"));
    rootLayout->setSpacing(10);
    rootLayout->setContentsMargins(14, 12, 14, 12);

    // Toolbar strip with the port choice.
    macroToolbarContainer = named<QWidget>(dialog, "macroToolbarContainer");
    macroToolbarLayout = new QHBoxLayout(macroToolbarContainer);
    macroToolbarLayout->setObjectName(QStringLiteral("macroToolbarLayout"));
    macroToolbarLayout->setSpacing(8);
    macroToolbarLayout->setContentsMargins(4, 0, 4, 0);
    macroToolBar = named<QToolBar>(macroToolbarContainer, "macroToolBar");
    macroToolbarLayout->addWidget(macroToolBar);
    macroToolbarSpacer = horizontalSpacer();
    macroToolbarLayout->addItem(macroToolbarSpacer);
    macroPortWidget = named<QWidget>(macroToolbarContainer, "macroPortWidget");
    macroPortLayout = new QHBoxLayout(macroPortWidget);
    macroPortLayout->setObjectName(QStringLiteral("macroPortLayout"));
    macroPortLayout->setSpacing(6);
    macroPortLayout->setContentsMargins(0, 0, 0, 0);
    portCombo = named<QComboBox>(macroPortWidget, "portCombo");
    portCombo->setFixedSize(210, 26);
    macroPortLayout->addWidget(portCombo);
    refreshPortsButton = named<QToolButton>(macroPortWidget, "refreshPortsButton");
    refreshPortsButton->setFixedSize(30, 26);
    macroPortLayout->addWidget(refreshPortsButton);
    macroToolbarLayout->addWidget(macroPortWidget);
    rootLayout->addWidget(macroToolbarContainer);

    // The panes stand from left to right in the order of the addWidget() calls: commands,
    // sequence, settings.
    mainSplitter = named<QSplitter>(dialog, "mainSplitter");
    mainSplitter->setOrientation(Qt::Horizontal);

    // Available functions.
    availablePanel = panel(mainSplitter, "availablePanel");
    availableLayout = new QVBoxLayout(availablePanel);
    availableLayout->setObjectName(QStringLiteral("availableLayout"));
    availableLayout->setSpacing(8);
    availableTitleLabel = named<QLabel>(availablePanel, "availableTitleLabel");
    availableLayout->addWidget(availableTitleLabel);
    searchEdit = named<QLineEdit>(availablePanel, "searchEdit");
    availableLayout->addWidget(searchEdit);
    // Drags from this tree onto sequenceList are turned into steps by
    // MacroEditorDialog::eventFilter().
    availableTree = named<QTreeWidget>(availablePanel, "availableTree");
    availableLayout->addWidget(availableTree);
    mainSplitter->addWidget(availablePanel);

    // Macro sequence.
    sequencePanel = panel(mainSplitter, "sequencePanel");
    sequenceLayout = new QVBoxLayout(sequencePanel);
    sequenceLayout->setObjectName(QStringLiteral("sequenceLayout"));
    sequenceLayout->setSpacing(8);
    sequenceHeaderLayout = namedLayout<QHBoxLayout>("sequenceHeaderLayout");
    sequenceTitleLabel = named<QLabel>(sequencePanel, "sequenceTitleLabel");
    sequenceHeaderLayout->addWidget(sequenceTitleLabel);
    sequenceHeaderLayout->addItem(horizontalSpacer());
    sequenceLayout->addLayout(sequenceHeaderLayout);
    // The step id in an item leads to the step's data; the visible row is a widget that
    // refreshSequenceRows() lays over the item.
    sequenceList = named<QListWidget>(sequencePanel, "sequenceList");
    sequenceLayout->addWidget(sequenceList);
    mainSplitter->addWidget(sequencePanel);

    // Step settings.
    settingsPanel = panel(mainSplitter, "settingsPanel");
    settingsLayout = new QVBoxLayout(settingsPanel);
    settingsLayout->setObjectName(QStringLiteral("settingsLayout"));
    settingsTitleLabel = named<QLabel>(settingsPanel, "settingsTitleLabel");
    settingsLayout->addWidget(settingsTitleLabel);
    stepTitleLabel = named<QLabel>(settingsPanel, "stepTitleLabel");
    settingsLayout->addWidget(stepTitleLabel);
    stepHintLabel = named<QLabel>(settingsPanel, "stepHintLabel");
    stepHintLabel->setWordWrap(true);
    settingsLayout->addWidget(stepHintLabel);

    // The section is a layout without a container widget, which is why the settings code shows and
    // hides its widgets one by one. A widget added here has to join those lists as well.
    channelSectionLayout = namedLayout<QVBoxLayout>("channelSectionLayout");
    channelSectionLabel = named<QLabel>(settingsPanel, "channelSectionLabel");
    channelSectionLayout->addWidget(channelSectionLabel);
    channelSeparator = separator(settingsPanel, "channelSeparator");
    channelSectionLayout->addWidget(channelSeparator);
    channelRowLayout = namedLayout<QHBoxLayout>("channelRowLayout");
    channelRowLayout->setSpacing(6);
    // Acts as a switch, with an icon that the settings code changes along with the state. It has
    // to be checkable for setChecked() to have an effect.
    allChannelsCheck = named<QToolButton>(settingsPanel, "allChannelsCheck");
    channelRowLayout->addWidget(allChannelsCheck);
    allChannelsTextLabel = named<QLabel>(settingsPanel, "allChannelsTextLabel");
    channelRowLayout->addWidget(allChannelsTextLabel);
    channelCombo = named<QComboBox>(settingsPanel, "channelCombo");
    channelRowLayout->addWidget(channelCombo);
    channelRowLayout->addItem(horizontalSpacer());
    channelSectionLayout->addLayout(channelRowLayout);
    settingsLayout->addLayout(channelSectionLayout);

    // Page indexes follow the addWidget() order: emptyPage 0, genericPage 1, transmitPage 2,
    // schedulePage 3, firmwarePage 4. loadStepToSettings() passes a command's settingsPage as this
    // index, so a page inserted in between shifts the later ones and the page constants have to
    // change with them.
    settingsStack = named<QStackedWidget>(settingsPanel, "settingsStack");

    emptyPage = named<QWidget>(settingsStack, "emptyPage");
    // Not kept in a member; the page given to the constructor owns the layout.
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyTextLabel = named<QLabel>(emptyPage, "emptyTextLabel");
    emptyLayout->addWidget(emptyTextLabel);
    emptyLayout->addItem(verticalSpacer());
    settingsStack->addWidget(emptyPage);

    genericPage = named<QWidget>(settingsStack, "genericPage");
    auto *genericLayout = new QVBoxLayout(genericPage);
    genericTextLabel = named<QLabel>(genericPage, "genericTextLabel");
    genericTextLabel->setWordWrap(true);
    genericLayout->addWidget(genericTextLabel);
    genericLayout->addItem(verticalSpacer());
    settingsStack->addWidget(genericPage);

    transmitPage = named<QWidget>(settingsStack, "transmitPage");
    transmitPageLayout = new QVBoxLayout(transmitPage);
    transmitPageLayout->setObjectName(QStringLiteral("transmitPageLayout"));
    parameterFormLayout = namedLayout<QFormLayout>("parameterFormLayout");
    parameterFormLayout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    parameterFormLayout->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    parameterFormLayout->setHorizontalSpacing(14);
    parameterFormLayout->setVerticalSpacing(8);
    // Adds one line to the form. The label goes in by reference to its member pointer, so the
    // lambda both creates the label and stores it.
    auto row = [this](const char *labelName, QLabel *&label, QWidget *editor) {
        label = named<QLabel>(transmitPage, labelName);
        parameterFormLayout->addRow(label, editor);
    };
    // The assignment in the argument creates the editor, stores it in its member and passes it on.
    // The argument is evaluated before the lambda body, so each editor exists before its label;
    // the default tab order follows the order of these calls.
    row("paramCodeLabel", paramCodeLabel, paramCodeEdit = named<QLineEdit>(transmitPage, "paramCodeEdit"));
    row("paramNameLabel", paramNameLabel, paramNameEdit = named<QLineEdit>(transmitPage, "paramNameEdit"));
    // A plain line edit despite the name, which lets it take part in the table of text fields used
    // for loading and storing.
    row("paramModeLabel", paramModeLabel, paramModeCombo = named<QLineEdit>(transmitPage, "paramModeCombo"));
    row("paramResolutionLabel", paramResolutionLabel,
        paramResolutionEdit = named<QLineEdit>(transmitPage, "paramResolutionEdit"));
    row("paramAverageLabel", paramAverageLabel, paramAverageEdit = named<QLineEdit>(transmitPage, "paramAverageEdit"));
    row("paramUpperTargetLabel", paramUpperTargetLabel,
        paramUpperTargetEdit = named<QLineEdit>(transmitPage, "paramUpperTargetEdit"));
    row("paramLowerTargetLabel", paramLowerTargetLabel,
        paramLowerTargetEdit = named<QLineEdit>(transmitPage, "paramLowerTargetEdit"));
    // The combo boxes here and in the next row are not in that table; loadStepToSettings() and
    // syncCurrentStepFromSettings() handle them by name.
    row("paramStorageModeLabel", paramStorageModeLabel,
        paramStorageModeCombo = named<QComboBox>(transmitPage, "paramStorageModeCombo"));
    row("paramTargetSavingLabel", paramTargetSavingLabel,
        paramTargetSavingCombo = named<QComboBox>(transmitPage, "paramTargetSavingCombo"));
    row("paramUpperAlarmLabel", paramUpperAlarmLabel,
        paramUpperAlarmEdit = named<QLineEdit>(transmitPage, "paramUpperAlarmEdit"));
    row("paramLowerAlarmLabel", paramLowerAlarmLabel,
        paramLowerAlarmEdit = named<QLineEdit>(transmitPage, "paramLowerAlarmEdit"));
    transmitPageLayout->addLayout(parameterFormLayout);
    transmitPageLayout->addItem(verticalSpacer());
    settingsStack->addWidget(transmitPage);

    schedulePage = named<QWidget>(settingsStack, "schedulePage");
    schedulePageLayout = new QVBoxLayout(schedulePage);
    schedulePageLayout->setObjectName(QStringLiteral("schedulePageLayout"));
    schedulePageLayout->setSpacing(8);
    scheduleSectionLabel = named<QLabel>(schedulePage, "scheduleSectionLabel");
    schedulePageLayout->addWidget(scheduleSectionLabel);
    scheduleSeparatorTop = separator(schedulePage, "scheduleSeparatorTop");
    schedulePageLayout->addWidget(scheduleSeparatorTop);
    scheduleGridLayout = namedLayout<QGridLayout>("scheduleGridLayout");
    scheduleGridLayout->setHorizontalSpacing(10);
    scheduleGridLayout->setVerticalSpacing(8);
    startLabel = named<QLabel>(schedulePage, "startLabel");
    scheduleGridLayout->addWidget(startLabel, 0, 0);
    startDateTimeEdit = named<QDateTimeEdit>(schedulePage, "startDateTimeEdit");
    scheduleGridLayout->addWidget(startDateTimeEdit, 0, 1);
    // Icon and text share one widget so that setStartWarningVisible() can switch both with a
    // single call.
    startWarningWidget = named<QWidget>(schedulePage, "startWarningWidget");
    startWarningLayout = new QHBoxLayout(startWarningWidget);
    startWarningLayout->setObjectName(QStringLiteral("startWarningLayout"));
    startWarningLayout->setSpacing(5);
    startWarningLayout->setContentsMargins(0, 0, 0, 0);
    startWarningIconLabel = named<QLabel>(startWarningWidget, "startWarningIconLabel");
    startWarningLayout->addWidget(startWarningIconLabel);
    startWarningLabel = named<QLabel>(startWarningWidget, "startWarningLabel");
    startWarningLabel->setStyleSheet(QStringLiteral("color: #d97706;"));
    startWarningLayout->addWidget(startWarningLabel);
    startWarningLayout->addItem(horizontalSpacer());
    scheduleGridLayout->addWidget(startWarningWidget, 1, 1);
    scheduleSeparatorMiddle = separator(schedulePage, "scheduleSeparatorMiddle");
    // The last two arguments span one row and two columns, so the line runs below label and editor
    // alike.
    scheduleGridLayout->addWidget(scheduleSeparatorMiddle, 2, 0, 1, 2);
    stopLabel = named<QLabel>(schedulePage, "stopLabel");
    scheduleGridLayout->addWidget(stopLabel, 3, 0);
    stopDateTimeEdit = named<QDateTimeEdit>(schedulePage, "stopDateTimeEdit");
    scheduleGridLayout->addWidget(stopDateTimeEdit, 3, 1);
    scheduleSeparatorBottom = separator(schedulePage, "scheduleSeparatorBottom");
    scheduleGridLayout->addWidget(scheduleSeparatorBottom, 4, 0, 1, 2);
    repeatLabel = named<QLabel>(schedulePage, "repeatLabel");
    scheduleGridLayout->addWidget(repeatLabel, 5, 0);
    repeatLayout = namedLayout<QHBoxLayout>("repeatLayout");
    repeatLayout->setSpacing(0);
    repeatLayout->setContentsMargins(0, 0, 0, 0);
    // Each pair holds the address of a member, so assigning through the copied pointer sets the
    // member itself. std::pair{} turns the name into a const char *, which gives the three entries
    // the same type although the names differ in length.
    for (auto [button, name] : {std::pair{&repeatNoneButton, "repeatNoneButton"},
                                std::pair{&repeatDailyButton, "repeatDailyButton"},
                                std::pair{&repeatWeeklyButton, "repeatWeeklyButton"}}) {
        *button = named<QToolButton>(schedulePage, name);
        (*button)->setCheckable(true);
        repeatLayout->addWidget(*button);
    }
    repeatLayout->addItem(horizontalSpacer());
    scheduleGridLayout->addLayout(repeatLayout, 5, 1);
    schedulePageLayout->addLayout(scheduleGridLayout);
    schedulePageLayout->addItem(verticalSpacer());
    settingsStack->addWidget(schedulePage);

    firmwarePage = named<QWidget>(settingsStack, "firmwarePage");
    firmwarePageLayout = new QVBoxLayout(firmwarePage);
    firmwarePageLayout->setObjectName(QStringLiteral("firmwarePageLayout"));
    firmwareSectionLabel = named<QLabel>(firmwarePage, "firmwareSectionLabel");
    firmwarePageLayout->addWidget(firmwareSectionLabel);
    firmwareFormLayout = namedLayout<QFormLayout>("firmwareFormLayout");
    firmwareFormLayout->setHorizontalSpacing(14);
    firmwareFormLayout->setVerticalSpacing(8);
    firmwarePathLabel = named<QLabel>(firmwarePage, "firmwarePathLabel");
    // Joins the path field and its browse button, so that both fit in the single field cell of the
    // form row.
    firmwarePathLayout = namedLayout<QHBoxLayout>("firmwarePathLayout");
    firmwarePathLayout->setSpacing(6);
    firmwarePathLayout->setContentsMargins(0, 0, 0, 0);
    firmwarePathEdit = named<QLineEdit>(firmwarePage, "firmwarePathEdit");
    firmwarePathLayout->addWidget(firmwarePathEdit);
    firmwareBrowseButton = named<QToolButton>(firmwarePage, "firmwareBrowseButton");
    firmwarePathLayout->addWidget(firmwareBrowseButton);
    firmwareFormLayout->addRow(firmwarePathLabel, firmwarePathLayout);
    firmwarePageLayout->addLayout(firmwareFormLayout);
    firmwarePageLayout->addItem(verticalSpacer());
    settingsStack->addWidget(firmwarePage);

    settingsLayout->addWidget(settingsStack);
    mainSplitter->addWidget(settingsPanel);
    rootLayout->addWidget(mainSplitter);

    // Issues.
    issuesPanel = panel(dialog, "issuesPanel");
    // Margins and spacing take 44 of the 685 pixels of height. With the issues at their limit of
    // 132, 509 remain for the toolbar and the splitter; a longer issue list scrolls.
    issuesPanel->setMaximumHeight(132);
    issuesLayout = new QVBoxLayout(issuesPanel);
    issuesLayout->setObjectName(QStringLiteral("issuesLayout"));
    issuesLayout->setSpacing(6);
    issuesHeaderLayout = namedLayout<QHBoxLayout>("issuesHeaderLayout");
    issuesTitleLabel = named<QLabel>(issuesPanel, "issuesTitleLabel");
    issuesHeaderLayout->addWidget(issuesTitleLabel);
    issuesHeaderLayout->addItem(horizontalSpacer());
    statusLabel = named<QLabel>(issuesPanel, "statusLabel");
    issuesHeaderLayout->addWidget(statusLabel);
    issuesLayout->addLayout(issuesHeaderLayout);
    issuesList = named<QListWidget>(issuesPanel, "issuesList");
    issuesList->setFrameShape(QFrame::NoFrame);
    issuesLayout->addWidget(issuesList);
    rootLayout->addWidget(issuesPanel);

    // Needs the widgets created above, as it uses their pointers without a check.
    retranslateUi(dialog);
    // Starts on the empty page, the index updateSettingsPanel() also goes back to when no step is
    // current.
    settingsStack->setCurrentIndex(0);
}

// Sets texts alone, so it can run again after a change of language. It then also puts
// stepTitleLabel, stepHintLabel and statusLabel back to their starting texts;
// updateSettingsPanel() restores the first two for the current step.
void Ui_MacroEditorDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("MacroEditorDialog", "Macro editor"));
    refreshPortsButton->setToolTip(QCoreApplication::translate("MacroEditorDialog", "Refresh ports"));
    availableTitleLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Available functions"));
    searchEdit->setPlaceholderText(QCoreApplication::translate("MacroEditorDialog", "Search commands"));
    sequenceTitleLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Macro sequence"));
    settingsTitleLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Step settings"));
    // This text and the hint below repeat those in updateSettingsPanel(), so the panel reads the
    // same before and after its first update without a step. Change them together.
    stepTitleLabel->setText(QCoreApplication::translate("MacroEditorDialog", "No command selected"));
    stepHintLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Select a step in the macro sequence."));
    channelSectionLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Channel"));
    allChannelsTextLabel->setText(QCoreApplication::translate("MacroEditorDialog", "All channels"));
    emptyTextLabel->setText(QCoreApplication::translate("MacroEditorDialog", "No settings available."));
    // Same source text and context as in loadStepToSettings(), so one translation covers both.
    genericTextLabel->setText(QCoreApplication::translate("MacroEditorDialog", "No additional parameters are required for this command."));
    paramCodeLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Channel code"));
    paramNameLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Name"));
    paramModeLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Measuring"));
    paramResolutionLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Resolution"));
    paramAverageLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Average"));
    paramUpperTargetLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Upper target"));
    paramLowerTargetLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Lower target"));
    paramStorageModeLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Storage mode"));
    paramTargetSavingLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Saving within target limits"));
    paramUpperAlarmLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Upper alarm limit"));
    paramLowerAlarmLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Lower alarm limit"));
    scheduleSectionLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Schedule"));
    startLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Start:"));
    startWarningLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Start time must be in the future"));
    stopLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Stop:"));
    repeatLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Repeat:"));
    repeatNoneButton->setText(QCoreApplication::translate("MacroEditorDialog", "None"));
    repeatDailyButton->setText(QCoreApplication::translate("MacroEditorDialog", "Daily"));
    repeatWeeklyButton->setText(QCoreApplication::translate("MacroEditorDialog", "Weekly"));
    firmwareSectionLabel->setText(QCoreApplication::translate("MacroEditorDialog", "VEK Update"));
    firmwarePathLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Firmware path"));
    firmwareBrowseButton->setText(QStringLiteral("..."));
    issuesTitleLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Issues"));
    statusLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Ready"));
}
