/*
 * Builds the macro editor's window and wires it up: the command tree, the step sequence, the
 * settings of a step, the toolbar and the choice of serial port. The constructor loads the
 * catalogue first, since the tree is filled from it, and connects the signals only after the
 * controls have their start values, so that filling them does not count as editing. The port box
 * is rebuilt on every refresh, with the port's name kept as item data apart from the text shown.
 * Status line and window title are set through one function each.
 */
#include "macroeditordialog.h"

#include "macroeditorstyle.h"
#include "ui_macroeditordialog.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QSerialPortInfo>

namespace {

// Created on first use and shared by all dialogs of the process. Empty until setPortLister() is
// called.
MacroEditorDialog::PortLister &portLister()
{
    static MacroEditorDialog::PortLister lister;
    return lister;
}

} // namespace

// Call it before a dialog is created, as the constructor already lists the ports. An empty lister
// brings the system's list back.
void MacroEditorDialog::setPortLister(PortLister lister)
{
    portLister() = std::move(lister);
}

QList<MacroEditorDialog::PortEntry> MacroEditorDialog::systemPorts()
{
    // A lister that is set replaces the system's ports entirely; the two are not merged.
    if (portLister())
        return portLister()();
    QList<PortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append(PortEntry{info.portName(), info.description(), info.manufacturer()});
    return ports;
}

MacroEditorDialog::MacroEditorDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui_MacroEditorDialog)
{
    // Needed before setupUi(), which fills the command tree from m_commands.
    setupCommands();
    setupUi();
    updateSettingsPanel();
    // Gives the window its first title, without the '*', and so has to follow the form's own
    // setup.
    setEditing(false);
    // Comes after the size is fixed, since the position is worked out from it.
    centre();
}

MacroEditorDialog::~MacroEditorDialog()
{
    // Frees just the struct of pointers; the widgets are children of the dialog and go with it.
    delete m_ui;
}

void MacroEditorDialog::setupCommands()
{
    // The list keeps the catalogue's order for the tree, the map finds a definition by its id.
    m_commands = MacroCatalogue::commands();
    m_commandsById.clear();
    for (const CommandDefinition &def : std::as_const(m_commands))
        m_commandsById.insert(def.id, def);
}

void MacroEditorDialog::centre()
{
    // The middle of the parent, or of the screen's free area without a parent. With neither, the
    // window stays where it is.
    const QRect area = parentWidget() ? parentWidget()->geometry()
                                      : (screen() ? screen()->availableGeometry() : QRect());
    if (!area.isValid())
        return;
    QRect frame = geometry();
    // A parent at (200, 100) of 1400 x 885 puts this window of 1000 x 685 at (400, 200).
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

// The form creates the widgets, so it comes first. The style sheet comes near the end because the
// widths after it have to be measured with the sheet applied.
void MacroEditorDialog::setupUi()
{
    Ui_MacroEditorDialog &ui = *m_ui;
    ui.setupUi(this);
    setFixedSize(1000, 685);

    setupToolbarLayout();
    setupPanels();
    setupStepControls();
    setupToolbarActions();
    setupCommandLists();
    setupParameterFields();

    ui.issuesList->addItem(QCoreApplication::translate("MacroEditorDialog", "No macro check has been run yet."));
    // Needs the Run action from setupToolbarActions(), which it enables or disables, and runs
    // before the box's signal is connected.
    refreshSerialPorts();
    // The dates, the channel and the other defaults are set by now, so they do not reach
    // settingsEdited().
    connectSignals();
    setStyleSheet(MacroEditorStyle::windowStyleSheet());
    // The sheet's minimum width of toolbar buttons (content plus padding) would widen the
    // icon-only buttons; their widths are the ones fixed above.
    for (QToolButton *button : std::as_const(m_toolButtons)) {
        // The size is noted before polishing applies the sheet, and fixed again afterwards.
        const QSize size = button->size();
        button->ensurePolished();
        button->setFixedSize(size);
    }
    // The command list is as wide as its longest name in the current language (German ones
    // are longer), with the sheet's padding and a scroll bar.
    QTreeWidget *tree = ui.availableTree;
    // Without this the column would be measured with the font and padding from before the sheet.
    tree->ensurePolished();
    // The cast is needed because sizeHintForColumn() is public in the base class but protected in
    // the tree; being virtual, it still runs the tree's version. The tree must be expanded for the
    // command names to count. A column of 240, a frame of 1 and a scroll bar of 14 give 240 + 2 +
    // 14 + 12 = 268.
    tree->setMinimumWidth(static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(0) + 2 * tree->frameWidth()
                          + tree->verticalScrollBar()->sizeHint().width() + 12);
}

// Sizes of the toolbar row and the splitter between the panels.
void MacroEditorDialog::setupToolbarLayout()
{
    Ui_MacroEditorDialog &ui = *m_ui;
    // Only the middle row takes up spare height.
    ui.rootLayout->setStretch(0, 0);
    ui.rootLayout->setStretch(1, 1);
    ui.rootLayout->setStretch(2, 0);
    ui.macroToolbarContainer->setFixedHeight(46);
    ui.macroToolbarContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui.macroToolbarLayout->setAlignment(Qt::AlignVCenter);
    ui.macroPortLayout->setAlignment(Qt::AlignVCenter);
    // Asks for no width of its own but expands, so the row's spare width goes here.
    ui.macroToolbarSpacer->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui.macroToolBar->setFixedHeight(36);
    // The buttons at their listed widths take 4 x 30 + 122 + 70 = 312; the other 56 are left for
    // the separator, spacing and margins.
    ui.macroToolBar->setMinimumWidth(368);
    // Lifts any maximum width the form may have set.
    ui.macroToolBar->setMaximumWidth(QWIDGETSIZE_MAX);
    ui.macroToolBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    ui.macroToolBar->setMovable(false);
    ui.macroToolBar->setFloatable(false);
    ui.macroToolBar->setIconSize(QSize(16, 16));
    ui.macroToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A first size only; updatePortControlWidth() fits it to the port shown.
    ui.macroPortWidget->setFixedSize(258, 30);

    // Keeps a panel from being dragged down to nothing.
    ui.mainSplitter->setChildrenCollapsible(false);
    ui.mainSplitter->setStretchFactor(0, 1);
    ui.mainSplitter->setStretchFactor(1, 2);
    ui.mainSplitter->setStretchFactor(2, 2);
    // The sum of 1140 is more than the window's 1000, so the splitter scales the sizes down and
    // just their proportion counts.
    ui.mainSplitter->setSizes({300, 420, 420});
}

// The panels' headers and the spacing inside them.
void MacroEditorDialog::setupPanels()
{
    Ui_MacroEditorDialog &ui = *m_ui;
    // Two panels have their title directly in the panel's layout and pass no header layout. The
    // other two have a header row in the form, which addPanelHeader() takes apart.
    addPanelHeader(ui.availablePanel, ui.availableLayout, ui.availableTitleLabel, nullptr, nullptr);
    addPanelHeader(ui.sequencePanel, ui.sequenceLayout, ui.sequenceTitleLabel, ui.sequenceHeaderLayout, nullptr);
    addPanelHeader(ui.settingsPanel, ui.settingsLayout, ui.settingsTitleLabel, nullptr, nullptr);
    addPanelHeader(ui.issuesPanel, ui.issuesLayout, ui.issuesTitleLabel, ui.issuesHeaderLayout, ui.statusLabel);
    // Finds the widget that addPanelHeader() has just created, so it must follow those calls.
    if (auto *content = ui.settingsPanel->findChild<QWidget *>(QStringLiteral("panelContent")); content && content->layout())
        content->layout()->setSpacing(12);
    ui.transmitPageLayout->setSpacing(7);
    ui.parameterFormLayout->setVerticalSpacing(8);
    ui.channelSectionLayout->setSpacing(9);
}

// The settings controls of a step: repetition, channel switch and warning, hidden parts.
void MacroEditorDialog::setupStepControls()
{
    Ui_MacroEditorDialog &ui = *m_ui;
    m_repeatGroup = new QButtonGroup(this);
    m_repeatGroup->setExclusive(true);
    // The ids are the repeat codes, and 0, 1 and 2 are also the values that
    // MacroRunner::delayedStartRequest() can produce.
    m_repeatGroup->addButton(ui.repeatNoneButton, 0);
    m_repeatGroup->addButton(ui.repeatDailyButton, 1);
    m_repeatGroup->addButton(ui.repeatWeeklyButton, 2);
    ui.repeatNoneButton->setChecked(true);
    for (QToolButton *button : {ui.repeatNoneButton, ui.repeatDailyButton, ui.repeatWeeklyButton})
        button->setFixedHeight(24);

    ui.allChannelsCheck->setCheckable(true);
    ui.allChannelsCheck->setChecked(true);
    ui.allChannelsCheck->setFixedSize(34, 24);
    // As large as the button, so that the switch picture fills it.
    ui.allChannelsCheck->setIconSize(QSize(34, 24));
    ui.allChannelsCheck->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui.allChannelsCheck->setAutoRaise(true);
    // The button shows nothing but this picture, so its state has to match the setChecked(true)
    // above.
    ui.allChannelsCheck->setIcon(MacroEditorStyle::makeSwitchIcon(true, false));
    ui.startWarningIconLabel->setPixmap(MacroEditorStyle::makeWarningPixmap(20));
    ui.startWarningIconLabel->setFixedSize(20, 20);
    ui.startWarningIconLabel->setAlignment(Qt::AlignCenter);

    ui.stepTitleLabel->hide();
    ui.stepHintLabel->hide();
    setStartWarningVisible(false);
    // The casts give the list one common type, without which the loop could not deduce it.
    for (QWidget *w : {static_cast<QWidget *>(ui.channelSectionLabel), static_cast<QWidget *>(ui.channelSeparator),
                       static_cast<QWidget *>(ui.allChannelsCheck), static_cast<QWidget *>(ui.allChannelsTextLabel),
                       static_cast<QWidget *>(ui.channelCombo), static_cast<QWidget *>(ui.settingsStack)})
        w->hide();

    for (QFrame *line : {ui.channelSeparator, ui.scheduleSeparatorTop, ui.scheduleSeparatorMiddle,
                         ui.scheduleSeparatorBottom}) {
        line->setFrameShape(QFrame::NoFrame);
        // With the frame switched off, the line is a strip one pixel high that the style sheet
        // colours.
        line->setFixedHeight(1);
        line->setStyleSheet(MacroEditorStyle::separatorStyleSheet());
    }
}

// The toolbar's actions and the port controls beside them.
void MacroEditorDialog::setupToolbarActions()
{
    Ui_MacroEditorDialog &ui = *m_ui;
    // The order of this table is relied on elsewhere: connectSignals() picks the first five
    // actions by index, and the last entry becomes m_runAction. A new tool in between shifts those
    // indexes.
    const struct
    {
        // The source text, marked for translation here and translated when the action is made.
        const char *text;
        QStyle::StandardPixmap icon;
        Qt::ToolButtonStyle style;
        int width;
    } tools[] = {
        {QT_TRANSLATE_NOOP("MacroEditorDialog", "New"), QStyle::SP_FileIcon, Qt::ToolButtonIconOnly, 30},
        {QT_TRANSLATE_NOOP("MacroEditorDialog", "Open"), QStyle::SP_DialogOpenButton, Qt::ToolButtonIconOnly, 30},
        {QT_TRANSLATE_NOOP("MacroEditorDialog", "Save"), QStyle::SP_DialogSaveButton, Qt::ToolButtonIconOnly, 30},
        {QT_TRANSLATE_NOOP("MacroEditorDialog", "Save As"), QStyle::SP_DriveFDIcon, Qt::ToolButtonIconOnly, 30},
        {QT_TRANSLATE_NOOP("MacroEditorDialog", "Check macro"), QStyle::SP_DialogApplyButton,
         Qt::ToolButtonTextBesideIcon, 122},
        {QT_TRANSLATE_NOOP("MacroEditorDialog", "Run"), QStyle::SP_MediaPlay, Qt::ToolButtonTextBesideIcon, 70},
    };
    for (const auto &tool : tools) {
        auto *action = new QAction(style()->standardIcon(tool.icon), QCoreApplication::translate("MacroEditorDialog", tool.text), this);
        m_actions.append(action);
        addToolButton(action, tool.style, tool.width);
        // Sets the four file actions apart from checking and running.
        if (m_actions.size() == 4)
            ui.macroToolBar->addSeparator();
    }
    m_runAction = m_actions.last();

    ui.portCombo->setEditable(false);
    updatePortControlWidth();
    ui.refreshPortsButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
}

// The command catalogue and the sequence, with dragging from one to the other.
void MacroEditorDialog::setupCommandLists()
{
    Ui_MacroEditorDialog &ui = *m_ui;
    ui.availableTree->setColumnCount(1);
    ui.availableTree->setHeaderHidden(true);
    ui.availableTree->setRootIsDecorated(true);
    ui.availableTree->setIndentation(16);
    ui.availableTree->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.availableTree->setAlternatingRowColors(false);
    ui.availableTree->setDragEnabled(true);
    // The tree is only a source: commands can be dragged out, but nothing can be dropped on it or
    // moved within it.
    ui.availableTree->setDragDropMode(QAbstractItemView::DragOnly);
    fillCommandTree();
    // Also needed for the width worked out in setupUi(), which counts the rows laid out.
    ui.availableTree->expandAll();

    ui.sequenceList->setSelectionMode(QAbstractItemView::SingleSelection);
    // This mode by itself accepts just the list's own rows, for reordering.
    ui.sequenceList->setDragDropMode(QAbstractItemView::InternalMove);
    ui.sequenceList->setDefaultDropAction(Qt::MoveAction);
    ui.sequenceList->setDragEnabled(true);
    ui.sequenceList->setAlternatingRowColors(false);
    ui.sequenceList->setAcceptDrops(true);
    ui.sequenceList->viewport()->setAcceptDrops(true);
    // Drag and drop events arrive at the viewport and not at the list, so the filter sits there
    // and sees them before the list does.
    ui.sequenceList->viewport()->installEventFilter(this);
}

// The channel choice, the parameter fields and the dates of a delayed start.
void MacroEditorDialog::setupParameterFields()
{
    Ui_MacroEditorDialog &ui = *m_ui;
    ui.channelCombo->setEditable(false);
    ui.channelCombo->setFixedSize(126, 24);
    ui.channelCombo->setIconSize(QSize(32, 16));
    const char *const channelColours[] = {"#38bdf8", "#3b9fea", "#22c55e", "#f59e0b"};
    // Gives CH1 to CH4; i = 2 adds "CH3" with the third colour. The macro runner reads the channel
    // number back from a text of this form.
    for (int i = 0; i < 4; ++i)
        ui.channelCombo->addItem(MacroEditorStyle::makeChannelIcon(QColor(QLatin1String(channelColours[i]))),
                                 QStringLiteral("CH%1").arg(i + 1));
    // The first item added was selected automatically; this leaves the choice open.
    ui.channelCombo->setCurrentIndex(-1);

    // paramModeCombo is a line edit in spite of its name, which is why it stands in this list.
    for (QLineEdit *edit : {ui.paramCodeEdit, ui.paramNameEdit, ui.paramModeCombo, ui.paramResolutionEdit,
                            ui.paramAverageEdit, ui.paramUpperTargetEdit, ui.paramLowerTargetEdit,
                            ui.paramUpperAlarmEdit, ui.paramLowerAlarmEdit})
        edit->setFixedSize(170, 24);
    ui.paramStorageModeCombo->setFixedSize(170, 24);
    ui.paramTargetSavingCombo->setFixedSize(170, 24);
    ui.firmwarePathEdit->setFixedSize(220, 24);
    ui.firmwareBrowseButton->setFixedSize(32, 24);
    // The texts change with the language, but the positions do not: 0 is Standard and 1 is
    // Polling, and below 0 is No and 1 is Yes.
    ui.paramStorageModeCombo->addItems({QCoreApplication::translate("MacroEditorDialog", "Standard"), QCoreApplication::translate("MacroEditorDialog", "Polling")});
    ui.paramTargetSavingCombo->addItems({QCoreApplication::translate("MacroEditorDialog", "No"), QCoreApplication::translate("MacroEditorDialog", "Yes")});

    // Read once for both fields, so that the stop is exactly one hour after the start.
    const QDateTime now = QDateTime::currentDateTime();
    ui.startDateTimeEdit->setDateTime(now);
    ui.stopDateTimeEdit->setDateTime(now.addSecs(3600));
    for (QDateTimeEdit *edit : {ui.startDateTimeEdit, ui.stopDateTimeEdit}) {
        // Popup and date format have to be set before calendarWidget() is asked for, which returns
        // null without them.
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        edit->setFixedHeight(24);
        if (edit->calendarWidget())
            edit->calendarWidget()->setStyleSheet(MacroEditorStyle::calendarStyleSheet());
        edit->setMaximumWidth(340);
    }
}

// Rebuilds a panel of the form into a header bar with the title and a content widget below, which
// takes over whatever else the panel held, in the same order. headerLayout and status may be null.
// A headerLayout passed in is deleted, so the form's pointer to it must not be used afterwards.
void MacroEditorDialog::addPanelHeader(QWidget *panel, QVBoxLayout *panelLayout, QLabel *title,
                                       QHBoxLayout *headerLayout, QLabel *status)
{
    auto *header = new QWidget(panel);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setFixedHeight(40);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(6);

    if (headerLayout) {
        // Title and status are taken out first; what is left in the row is just layout items to
        // delete.
        headerLayout->removeWidget(title);
        if (status)
            headerLayout->removeWidget(status);
        // The panel's layout gives up the row without deleting it, so that it can be emptied and
        // deleted here.
        panelLayout->removeItem(headerLayout);
        while (QLayoutItem *item = headerLayout->takeAt(0))
            delete item;
        delete headerLayout;
    } else {
        // Without this the title would be moved into the content with the rest.
        panelLayout->removeWidget(title);
    }

    title->setParent(header);
    title->setFixedHeight(40);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The title takes all the width left over, which pushes a status to the right edge.
    headerRow->addWidget(title, 1);
    if (status) {
        status->setParent(header);
        status->setFixedHeight(40);
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        headerRow->addWidget(status, 0);
    }

    auto *content = new QWidget(panel);
    content->setObjectName(QStringLiteral("panelContent"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(12, 10, 12, 12);
    // Taken over now, because the panel's own spacing is set to 0 further down.
    contentLayout->setSpacing(panelLayout->spacing());
    // Takes from the front until the layout is empty, which keeps the order. Stretch factors set
    // on the old layout do not carry over.
    while (QLayoutItem *item = panelLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletes the layout's wrapper, not the widget; addWidget() makes a new one.
            delete item;
            w->setParent(content);
            contentLayout->addWidget(w);
        } else if (QLayout *l = item->layout()) {
            // Here the item is the layout itself and must live on. addLayout() refuses a layout
            // that still has a parent; the widgets inside follow to the content widget.
            l->setParent(nullptr);
            contentLayout->addLayout(l);
        } else {
            // Spacers move as they are and belong to the new layout from here on.
            contentLayout->addItem(item);
        }
    }
    // The header should reach the panel's edges, so the padding now lies in the content's layout
    // alone.
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(header, 0);
    panelLayout->addWidget(content, 1);
}

// Makes the button itself instead of leaving it to the toolbar, so that each one can have its own
// style and fixed width. Text, icon and enabled state still follow the action.
QToolButton *MacroEditorDialog::addToolButton(QAction *action, Qt::ToolButtonStyle buttonStyle, int width)
{
    auto *button = new QToolButton(m_ui->macroToolBar);
    button->setDefaultAction(action);
    button->setToolButtonStyle(buttonStyle);
    button->setToolTip(action->text());
    button->setIconSize(QSize(16, 16));
    int w = width;
    // For a button with text the given width is a minimum. "Check macro" at 100 pixels gives 100 +
    // 16 + 34 = 150, which wins over 122; at 60 it would be 110, and 122 stays.
    if (buttonStyle != Qt::ToolButtonIconOnly)
        w = qMax(width, button->fontMetrics().horizontalAdvance(action->text()) + button->iconSize().width() + 34);
    button->setFixedSize(w, 26);
    m_ui->macroToolBar->addWidget(button);
    // setupUi() goes through this list to restore the sizes after the style sheet is applied.
    m_toolButtons.append(button);
    return button;
}

// Categories appear in the order in which the catalogue first names them; the hash just finds them
// again. The tree is not cleared, so a second call would add all commands once more.
void MacroEditorDialog::fillCommandTree()
{
    QHash<QString, QTreeWidgetItem *> categories;
    for (const CommandDefinition &def : std::as_const(m_commands)) {
        QTreeWidgetItem *category = categories.value(def.category);
        if (!category) {
            category = new QTreeWidgetItem(m_ui->availableTree);
            category->setText(0, categoryTitle(def.category));
            QFont bold = category->font(0);
            bold.setWeight(QFont::Bold);
            category->setFont(0, bold);
            // A heading can be neither selected nor dragged.
            category->setFlags(Qt::ItemIsEnabled);
            categories.insert(def.category, category);
        }
        auto *item = new QTreeWidgetItem(category);
        item->setText(0, commandTitle(def.id));
        // The id travels with the item for double clicks. Headings carry none, which is how they
        // are told apart.
        item->setData(0, CommandIdRole, def.id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        // A computer marks the commands that apply once to the whole device.
        item->setIcon(0, style()->standardIcon(def.onceForDevice ? QStyle::SP_ComputerIcon
                                                                 : QStyle::SP_FileDialogDetailedView));
    }
}

// To be called once: a second call would connect each signal twice, and the handlers would run
// twice.
void MacroEditorDialog::connectSignals()
{
    Ui_MacroEditorDialog &ui = *m_ui;
    // The indexes follow the order of the table in setupToolbarActions().
    connect(m_actions.at(0), &QAction::triggered, this, &MacroEditorDialog::newMacro);
    connect(m_actions.at(1), &QAction::triggered, this, &MacroEditorDialog::openMacro);
    connect(m_actions.at(2), &QAction::triggered, this, &MacroEditorDialog::saveMacro);
    connect(m_actions.at(3), &QAction::triggered, this, &MacroEditorDialog::saveMacroAs);
    connect(m_actions.at(4), &QAction::triggered, this, [this] { checkMacro(true); });
    connect(m_runAction, &QAction::triggered, this, &MacroEditorDialog::runMacro);
    connect(ui.refreshPortsButton, &QToolButton::clicked, this, &MacroEditorDialog::refreshSerialPorts);
    connect(ui.portCombo, &QComboBox::currentTextChanged, this, &MacroEditorDialog::updatePortControlWidth);
    connect(ui.searchEdit, &QLineEdit::textChanged, this, &MacroEditorDialog::refreshAvailableFilter);
    connect(ui.availableTree, &QTreeWidget::itemSelectionChanged, this, &MacroEditorDialog::updateCommandButtons);
    connect(ui.availableTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        // A double click on a category heading gives an empty id and adds nothing.
        const QString id = item ? item->data(0, CommandIdRole).toString() : QString();
        if (!id.isEmpty())
            addCommandToSequence(id, -1, nullptr);
    });
    connect(ui.sequenceList, &QListWidget::currentRowChanged, this, [this](int) {
        // Runs before updateSettingsPanel(), so that it still finds the fields as the user left
        // them.
        syncCurrentStepFromSettings();
        updateSettingsPanel();
        // All rows are redone, because both the row left and the row entered change and the signal
        // names only the new one.
        for (int row = 0; row < m_ui->sequenceList->count(); ++row)
            applySequenceRowBackground(row);
    });
    // Comes from reordering by drag and drop; adding or removing a step sends other signals.
    connect(ui.sequenceList->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        refreshSequenceRows();
        setEditing(true);
    });
    connect(ui.allChannelsCheck, &QToolButton::toggled, this, &MacroEditorDialog::channelScopeToggled);
    connect(ui.channelCombo, &QComboBox::currentTextChanged, this, &MacroEditorDialog::settingsEdited);
    for (QLineEdit *edit : {ui.paramCodeEdit, ui.paramNameEdit, ui.paramResolutionEdit, ui.paramAverageEdit,
                            ui.paramUpperTargetEdit, ui.paramLowerTargetEdit, ui.paramUpperAlarmEdit,
                            ui.paramLowerAlarmEdit, ui.paramModeCombo})
        connect(edit, &QLineEdit::textChanged, this, &MacroEditorDialog::settingsEdited);
    connect(ui.paramStorageModeCombo, &QComboBox::currentTextChanged, this, &MacroEditorDialog::settingsEdited);
    connect(ui.paramTargetSavingCombo, &QComboBox::currentTextChanged, this, &MacroEditorDialog::settingsEdited);
    connect(ui.startDateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, [this] {
        settingsEdited();
        startDateChanged();
    });
    connect(ui.stopDateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, &MacroEditorDialog::settingsEdited);
    // idClicked comes from clicks alone: checking a button in code does not end up here.
    connect(m_repeatGroup, &QButtonGroup::idClicked, this, &MacroEditorDialog::settingsEdited);
    connect(ui.firmwarePathEdit, &QLineEdit::textChanged, this, &MacroEditorDialog::settingsEdited);
    connect(ui.firmwareBrowseButton, &QToolButton::clicked, this, &MacroEditorDialog::chooseFirmwareFile);
}

void MacroEditorDialog::refreshAvailableFilter()
{
    // Blanks around the search text do not count, and a text of blanks shows everything.
    const QString filter = m_ui->searchEdit->text().trimmed();
    QTreeWidget *tree = m_ui->availableTree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        bool anyMatch = false;
        for (int j = 0; j < category->childCount(); ++j) {
            QTreeWidgetItem *command = category->child(j);
            // Looks for the text anywhere in the command's title, in either case. The category's
            // name is not searched.
            const bool match = filter.isEmpty() || command->text(0).contains(filter, Qt::CaseInsensitive);
            command->setHidden(!match);
            anyMatch = anyMatch || match;
        }
        // A category goes away when none of its commands match.
        category->setHidden(!anyMatch);
    }
}

void MacroEditorDialog::updateCommandButtons()
{
}

// Rebuilds the port box and keeps the selection by port name, as positions may shift when a device
// is plugged in or out. Run and the box are disabled while there is no port.
void MacroEditorDialog::refreshSerialPorts()
{
    QComboBox *box = m_ui->portCombo;
    if (!box)
        return;
    // Must be read before clear() drops it.
    const QString previous = box->currentIndex() >= 0 ? box->currentData().toString() : QString();
    box->clear();
    const QList<PortEntry> ports = systemPorts();
    for (const PortEntry &port : ports) {
        // The more the system knows, the longer the text: "Adapter - Maker (COM3)", "Adapter
        // (COM3)", "Maker (COM3)" or plain "COM3".
        QString text;
        if (!port.description.isEmpty() && !port.manufacturer.isEmpty())
            text = QStringLiteral("%1 - %2 (%3)").arg(port.description, port.manufacturer, port.portName);
        else if (!port.description.isEmpty())
            text = QStringLiteral("%1 (%2)").arg(port.description, port.portName);
        else if (!port.manufacturer.isEmpty())
            text = QStringLiteral("%1 (%2)").arg(port.manufacturer, port.portName);
        else
            text = port.portName;
        // The name goes along as item data; the selection is looked up by it and never by the
        // text.
        box->addItem(text, port.portName);
    }
    auto find = [box](const QString &name) {
        // Exact and case-sensitive, so "com3" does not find COM3; the result is then -1.
        return box->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    };
    QString wanted = previous;
    // A preferred port is offered after every refresh, but selected just once.
    if (!m_preferredPort.isEmpty()) {
        // The system names its ports without the device folder.
        int preferred = find(m_preferredPort);
        // "/dev/ttyUSB0" is looked up again as "ttyUSB0".
        if (preferred < 0 && m_preferredPort.startsWith(QLatin1String("/dev/")))
            preferred = find(m_preferredPort.mid(5));
        if (preferred < 0) {
            // Listed even if the system does not report it, so the box is then not empty and Run
            // stays enabled.
            box->addItem(m_preferredPort, m_preferredPort);
            preferred = box->count() - 1;
        }
        // Selects it on the first refresh after setPreferredPort(); later ones keep what the user
        // has chosen. The name is taken from the item, which may lack the device folder.
        if (m_preferredPortPending)
            wanted = box->itemData(preferred).toString();
        m_preferredPortPending = false;
    }
    const int previousIndex = find(wanted);
    // If the former port is gone, the box stays on the first entry, selected when it was added.
    if (!wanted.isEmpty() && previousIndex >= 0)
        box->setCurrentIndex(previousIndex);
    const bool present = box->count() > 0;
    box->setEnabled(present);
    if (m_runAction)
        m_runAction->setEnabled(present);
    updatePortControlWidth();
    if (!present) {
        setRunStatus(QCoreApplication::translate("MacroEditorDialog", "No serial ports found."), true);
    } else {
        const QString status = m_ui->statusLabel->text();
        // Only the two complaints about ports give way to "Ready", so the outcome of a check or
        // run is not overwritten. They are compared in translated form.
        if (status == QCoreApplication::translate("MacroEditorDialog", "No serial ports found.") || status == QCoreApplication::translate("MacroEditorDialog", "Select COM port."))
            setRunStatus(QCoreApplication::translate("MacroEditorDialog", "Ready"), false);
    }
}

void MacroEditorDialog::updatePortControlWidth()
{
    QComboBox *box = m_ui->portCombo;
    if (!box)
        return;
    // Text width plus 36, held between 180 and 215: a text of 160 gives 196, one of 100 gives 180
    // and one of 200 gives 215.
    const int w = qBound(180, box->fontMetrics().horizontalAdvance(box->currentText()) + 36, 215);
    box->setFixedSize(w, 26);
    if (m_ui->refreshPortsButton)
        m_ui->refreshPortsButton->setFixedSize(30, 26);
    const int spacing = m_ui->macroPortLayout ? m_ui->macroPortLayout->spacing() : 6;
    // Box, spacing and button together: 196 + 6 + 30 = 232 at a spacing of 6.
    m_ui->macroPortWidget->setFixedSize(w + spacing + 30, 30);
}

void MacroEditorDialog::setPreferredPort(const QString &portName)
{
    m_preferredPort = portName.trimmed();
    // Set before the refresh, which uses it up. A blank name means no preference, and the current
    // choice stays.
    m_preferredPortPending = !m_preferredPort.isEmpty();
    refreshSerialPorts();
}

QString MacroEditorDialog::selectedPortName() const
{
    if (!m_ui->portCombo || m_ui->portCombo->currentIndex() < 0)
        return QString();
    // The bare port name from the item data, not the text with description and maker.
    return m_ui->portCombo->currentData().toString();
}

void MacroEditorDialog::setRunStatus(const QString &text, bool issue)
{
    QLabel *label = m_ui->statusLabel;
    // The object name selects the rule in the style sheet, so the label cannot be found under a
    // fixed name.
    label->setObjectName(issue ? QStringLiteral("IssueStatus") : QStringLiteral("ReadyStatus"));
    label->setText(text);
    // A new object name alone does not restyle the label; taking the style off and putting it on
    // again makes the sheet's rules apply afresh.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// Rebuilds the whole title, for example "Macro editor - test.mcx*" for a changed file. It is also
// what brings a new m_currentFilePath into the title, so call it after changing the path.
void MacroEditorDialog::setEditing(bool editing)
{
    m_editing = editing;
    QString title = QCoreApplication::translate("MacroEditorDialog", "Macro editor");
    if (!m_currentFilePath.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(m_currentFilePath).fileName();
    if (editing)
        title += QLatin1Char('*');
    setWindowTitle(title);
}
