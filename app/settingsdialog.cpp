/*
 * Shows the folder paths and the mail account for editing, carries two hidden settings along, and
 * writes them all back to the settings stores. The constructor creates the input widgets, hands
 * them to the page builders, connects the signals and then fills the fields. Edits stay in the
 * widgets until Save or Get data writes them; both announce it by signal, and of the two only Save
 * closes the dialog. The Test button instead passes the unsaved mail fields to a worker thread,
 * and m_testing together with the disabled controls blocks saving, fetching and a second test
 * until the result is back.
 */
#include "settingsdialog.h"

#include "appfolders.h"
#include "applogger.h"
#include "mailsettingsstore.h"
#include "mainsettings.h"
#include "projectpaths.h"
#include "projectsettings.h"
#include "serialportsettings.h"
#include "startup.h"
#include "plaintext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Limits of the polling interval in seconds, from one second to one day (24 * 3600 = 86400). The
// spin box clamps what loadSettings puts in, so a stored 0 shows as 1 and the next save passes on
// 1.
constexpr int kMinInterval = 1;
constexpr int kMaxInterval = 86400;

// Rules with a # match the object names set while the widgets are built, for instance FieldLabel
// in fieldLabel() and PollingRow in buildModemPage(). Renaming one side alone drops the styling
// without an error. The constructor reads the text as Latin-1, so characters outside that set
// would come out wrong.
const char *const kStyleSheet =
    "QDialog { background: #f3f4f6; color: #111827; }"
    "QListWidget#NavList { background: #f8fafc; border: none; border-right: 1px solid #e2e8f0; padding: 14px 10px;"
    " outline: 0; font-size: 13px; }"
    "QListWidget#NavList::item { padding: 9px 10px; border-radius: 7px; color: #374151; margin-bottom: 2px; }"
    "QListWidget#NavList::item:hover { background: #eef2f9; }"
    "QListWidget#NavList::item:selected { background: #eff6ff; color: #1d4ed8; font-weight: 600; }"
    "QStackedWidget#PageStack { background: #ffffff; }"
    "QLabel#PageHeading { font-size: 16px; font-weight: 600; color: #111827; }"
    "QLabel#SectionLabel { font-size: 11px; font-weight: 700; color: #6b7280; text-transform: uppercase;"
    " letter-spacing: 0.5px; margin-top: 4px; }"
    "QLabel#FieldLabel { color: #3b4856; font-size: 13px; }"
    "QWidget#PollingRow { background: #f8fafc; border: 1px solid #e2e8f0; border-radius: 8px; }"
    "QLineEdit, QComboBox, QSpinBox { min-height: 28px; border: 1px solid #c8d0d8; border-radius: 6px;"
    " padding: 3px 8px; background: #ffffff; color: #111827; }"
    // The frame rule above replaces the native frame, so the buttons and arrows need rules
    // of their own; without them the style draws them squeezed into the frame's corner.
    "QSpinBox { min-width: 64px; padding-right: 4px; }"
    "QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: padding; width: 22px;"
    " border-left: 1px solid #c8d0d8; background: #f8fafc; }"
    "QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 6px; }"
    "QSpinBox::down-button { subcontrol-position: bottom right; border-top: 1px solid #e2e8f0;"
    " border-bottom-right-radius: 6px; }"
    "QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: #eef2f9; }"
    "QSpinBox::up-arrow { image: url(:/icon/arrow_up.png); width: 9px; height: 9px; }"
    "QSpinBox::down-arrow { image: url(:/icon/arrow_down.png); width: 9px; height: 9px; }"
    "QComboBox { padding-right: 4px; }"
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 26px;"
    " border-left: 1px solid #c8d0d8; background: #f8fafc; border-top-right-radius: 6px;"
    " border-bottom-right-radius: 6px; }"
    "QComboBox::drop-down:hover { background: #eef2f9; }"
    "QComboBox::down-arrow { image: url(:/icon/arrow_down.png); width: 10px; height: 10px; }"
    "QLineEdit:disabled { background: #f5f6f8; color: #98a2b0; }"
    "QLineEdit:focus, QComboBox:focus, QSpinBox:focus { border: 1px solid #2563eb; }"
    "QPushButton { min-height: 30px; border: 1px solid #cbd5e1; border-radius: 6px; padding: 4px 14px;"
    " background: #ffffff; color: #374151; }"
    "QPushButton:hover { background: #f8fafc; }"
    "QPushButton:disabled { color: #98a2b0; background: #f8fafc; }"
    "QPushButton:default { background: #2563eb; border-color: #2563eb; color: #ffffff; }"
    "QPushButton:default:hover { background: #1d4ed8; }"
    "QWidget#Footer { background: #f8fafc; border-top: 1px solid #e2e8f0; }"
    "QCheckBox { color: #374151; font-size: 13px; }";

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("FieldLabel"));
    return label;
}

} // namespace

// The order matters: input widgets first, since the page builders put them into layouts; signals
// before setCurrentRow, so that choosing the row also switches the page; loadSettings last, as it
// fills the widgets made here. Building the dialog can therefore already bring up the warning
// about a password that cannot be decrypted.
SettingsDialog::SettingsDialog(QWidget *parent, Page page)
    : QDialog(parent)
{
    setWindowTitle(tr("Settings"));
    setModal(true);
    setMinimumSize(760, 420);

    m_dataPathEdit = new QLineEdit(this);
    m_firmwarePathEdit = new QLineEdit(this);
    m_macroPathEdit = new QLineEdit(this);
    m_firmwareBrowseButton = new QPushButton(tr("Browse"), this);
    m_macroBrowseButton = new QPushButton(tr("Browse"), this);
    m_hostEdit = new QLineEdit(this);
    m_securityCombo = new QComboBox(this);
    // The position in the list is the value exchanged with the account: loadSettings sets the
    // index from securityMode and currentMailSettings hands it back, so TLS/SSL is 0 and STARTTLS
    // is 1. Reordering the entries would change the meaning of saved accounts.
    m_securityCombo->addItem(QStringLiteral("TLS/SSL"));
    m_securityCombo->addItem(QStringLiteral("STARTTLS"));
    m_loginEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_pollingCheck = new QCheckBox(tr("Enable mail polling"), this);
    m_intervalSpin = new QSpinBox(this);
    m_intervalSpin->setRange(kMinInterval, kMaxInterval);
    m_intervalSpin->setMaximumWidth(80);
    m_testButton = new QPushButton(tr("Test"), this);
    m_fetchButton = new QPushButton(tr("Get data"), this);
    m_dataPathEdit->setObjectName(QStringLiteral("dataPathEdit"));
    m_firmwarePathEdit->setObjectName(QStringLiteral("firmwarePathEdit"));
    m_macroPathEdit->setObjectName(QStringLiteral("macroPathEdit"));
    m_firmwareBrowseButton->setObjectName(QStringLiteral("firmwareBrowseButton"));
    m_macroBrowseButton->setObjectName(QStringLiteral("macroBrowseButton"));
    m_hostEdit->setObjectName(QStringLiteral("hostEdit"));
    m_securityCombo->setObjectName(QStringLiteral("securityCombo"));
    m_loginEdit->setObjectName(QStringLiteral("loginEdit"));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_pollingCheck->setObjectName(QStringLiteral("pollingCheck"));
    m_intervalSpin->setObjectName(QStringLiteral("intervalSpin"));
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_fetchButton->setObjectName(QStringLiteral("fetchButton"));

    // Kept for the settings they carry; neither is shown.
    m_portCombo = new QComboBox(this);
    m_portCombo->setObjectName(QStringLiteral("portCombo"));
    m_portCombo->hide();
    // The ports are read once, when the dialog is built. A device plugged in later is missing
    // here, and saveSettings then treats its port as not present.
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        m_portCombo->addItem(info.portName());
    m_projectManagementCheck = new QCheckBox(tr("Enable project management"), this);
    m_projectManagementCheck->hide();

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    auto *content = new QHBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    m_navList = new QListWidget(this);
    m_navList->setObjectName(QStringLiteral("NavList"));
    m_navList->setFixedWidth(160);
    m_navList->setFrameShape(QFrame::NoFrame);
    m_navList->setFocusPolicy(Qt::NoFocus);
    // Rows and stacked pages share one numbering, because currentRowChanged feeds the row straight
    // into setCurrentIndex. A new page needs the same position in both, and its Page value handled
    // where the start row is set.
    m_navList->addItem(tr("Paths"));
    m_navList->addItem(tr("Modem"));
    m_pageStack = new QStackedWidget(this);
    m_pageStack->setObjectName(QStringLiteral("PageStack"));
    m_pageStack->addWidget(buildPathsPage());
    m_pageStack->addWidget(buildModemPage());
    content->addWidget(m_navList);
    content->addWidget(m_pageStack, 1);
    mainLayout->addLayout(content, 1);

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("Footer"));
    footer->setAttribute(Qt::WA_StyledBackground);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 14, 20, 14);
    footerLayout->setSpacing(10);
    m_cancelButton = new QPushButton(tr("Cancel"), footer);
    m_saveButton = new QPushButton(tr("Save"), footer);
    m_saveButton->setDefault(true);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    footerLayout->addStretch();
    footerLayout->addWidget(m_cancelButton);
    footerLayout->addWidget(m_saveButton);
    mainLayout->addWidget(footer);

    connect(m_navList, &QListWidget::currentRowChanged, m_pageStack, &QStackedWidget::setCurrentIndex);
    connect(m_saveButton, &QPushButton::clicked, this, &SettingsDialog::onSaveClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &SettingsDialog::onCancelClicked);
    connect(m_testButton, &QPushButton::clicked, this, &SettingsDialog::onMailTestClicked);
    connect(m_fetchButton, &QPushButton::clicked, this, &SettingsDialog::onMailFetchClicked);
    connect(m_firmwareBrowseButton, &QPushButton::clicked, this, &SettingsDialog::onFirmwarePathSearch);
    connect(m_macroBrowseButton, &QPushButton::clicked, this, &SettingsDialog::onMacroPathSearch);
    connect(&m_testWatcher, &QFutureWatcher<ConnectionTestResult>::finished, this,
            &SettingsDialog::onMailConnectionTestFinished);

    // The data path is shown but not edited here. saveSettings still reads its text, so the path
    // that loadSettings resolved is what gets stored.
    m_dataPathEdit->setEnabled(false);
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    m_navList->setCurrentRow(page == ModemPage ? 1 : 0);
    loadSettings();
}

SettingsDialog::~SettingsDialog() = default;

// Lays out one line of the paths page. The edit and the button arrive as children of the dialog;
// adding them to the layout makes the row their parent. A null browse gives a row without a
// button, as for the data path.
QWidget *SettingsDialog::pathRow(const QString &label, QLineEdit *edit, QPushButton *browse)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *text = fieldLabel(label, row);
    text->setMinimumWidth(110);
    layout->addWidget(text);
    layout->addWidget(edit, 1);
    if (browse) {
        browse->setMinimumWidth(90);
        layout->addWidget(browse);
    }
    return row;
}

QWidget *SettingsDialog::buildPathsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(26, 24, 26, 24);
    layout->setSpacing(16);
    auto *heading = new QLabel(tr("Paths"), page);
    heading->setObjectName(QStringLiteral("PageHeading"));
    layout->addWidget(heading);
    layout->addWidget(pathRow(tr("Data path:"), m_dataPathEdit, nullptr));
    layout->addWidget(pathRow(tr("Firmware path:"), m_firmwarePathEdit, m_firmwareBrowseButton));
    layout->addWidget(pathRow(tr("Macro path:"), m_macroPathEdit, m_macroBrowseButton));
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::buildModemPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(26, 24, 26, 24);
    layout->setSpacing(14);
    auto *heading = new QLabel(tr("Modem"), page);
    heading->setObjectName(QStringLiteral("PageHeading"));
    layout->addWidget(heading);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    grid->addWidget(fieldLabel(tr("Host"), page), 0, 0);
    grid->addWidget(m_hostEdit, 0, 1);
    grid->addWidget(fieldLabel(tr("Security"), page), 0, 2);
    grid->addWidget(m_securityCombo, 0, 3);
    grid->addWidget(fieldLabel(tr("Login"), page), 1, 0);
    grid->addWidget(m_loginEdit, 1, 1);
    grid->addWidget(fieldLabel(tr("Password"), page), 1, 2);
    grid->addWidget(m_passwordEdit, 1, 3);
    layout->addLayout(grid);

    auto *polling = new QWidget(page);
    polling->setObjectName(QStringLiteral("PollingRow"));
    polling->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(polling);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(m_pollingCheck);
    row->addStretch();
    row->addWidget(new QLabel(tr("Interval (sec)"), polling));
    row->addWidget(m_intervalSpin);
    row->addWidget(m_testButton);
    row->addWidget(m_fetchButton);
    layout->addWidget(polling);
    layout->addStretch();
    return page;
}

void SettingsDialog::loadSettings()
{
    QSettings settings = mainSettingsStore();
    QSettings second = secondSettingsStore();

    // The first path that is not blank wins: main store, second store, then the default folder.
    // Trimming makes a value of only spaces count as unset.
    QString dataPath = settings.value(QStringLiteral("paths/data")).toString().trimmed();
    if (dataPath.isEmpty())
        dataPath = second.value(QStringLiteral("paths/data")).toString().trimmed();
    if (dataPath.isEmpty())
        dataPath = AppFolders::homeDataFolder();
    // Earlier versions stored the lower-cased folder key; show and save the folder as it lies on disk.
    if (!QFileInfo::exists(dataPath)) {
        const QString real = ProjectPaths::findOnDiskIgnoringCase(dataPath);
        if (!real.isEmpty())
            dataPath = real;
    }
    m_dataPathEdit->setText(dataPath);

    // The default applies only while the key is absent. A path saved as an empty string stays
    // empty, unlike the data path above.
    m_firmwarePathEdit->setText(
        settings.value(QStringLiteral("paths/firmware"), AppFolders::defaultFirmwareFolder()).toString());
    m_macroPathEdit->setText(
        settings.value(QStringLiteral("paths/macro"), AppFolders::defaultMacroFolder()).toString());

    const SerialPortSettings storedPort = SerialPortSettings::load();
    // Without a stored port COM1 is tried. If the name is not in the list, the combo keeps its
    // current entry, at first the top one, and m_storedPort remembers the real choice, or is empty
    // if there was none.
    const int portIndex = m_portCombo->findText(storedPort.hasPort ? storedPort.port : QStringLiteral("COM1"),
                                                Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (portIndex >= 0)
        m_portCombo->setCurrentIndex(portIndex);
    m_storedPort = storedPort.hasPort ? storedPort.port : QString();

    m_projectManagementCheck->setChecked(ProjectSettings::projectManagementEnabled());

    QString error;
    const MailAccountSettings mail = MailSettingsStore::load(&error);
    m_loginEdit->setText(mail.login);
    m_hostEdit->setText(mail.host);
    m_securityCombo->setCurrentIndex(mail.securityMode);
    m_pollingCheck->setChecked(mail.autoSyncEnabled);
    m_intervalSpin->setValue(mail.autoSyncIntervalSeconds);
    m_passwordEdit->setText(mail.password);
    if (!error.isEmpty()) {
        qCWarning(logApp) << "Stored mail password could not be decrypted" << error;
        PlainText::warning(this, tr("Mail Settings"),
                           tr("Saved mail password could not be decrypted.\n%1").arg(error), QMessageBox::Ok);
    }
}

// Writes the stores in sequence, without rolling back: if the mail account fails at the end, the
// paths and the port are already stored. The failure is shown to the user but not returned, so
// onSaveClicked still closes the dialog and onMailFetchClicked still sends its signals.
void SettingsDialog::saveSettings()
{
    QSettings settings = mainSettingsStore();
    settings.setValue(QStringLiteral("paths/data"), m_dataPathEdit->text());
    settings.setValue(QStringLiteral("paths/firmware"), m_firmwarePathEdit->text());
    settings.setValue(QStringLiteral("paths/macro"), m_macroPathEdit->text());

    // A chosen port that is unplugged just now stays chosen.
    const bool storedPortPresent =
        m_portCombo->findText(m_storedPort, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    // With COM7 stored but absent from the list, COM7 is written again instead of the entry the
    // hidden combo happens to show. With COM7 listed, loadSettings has selected it, so currentText
    // gives the same name. With nothing stored, the combo's entry is written, which is empty if no
    // ports were found.
    SerialPortSettings::storePort(m_storedPort.isEmpty() || storedPortPresent ? m_portCombo->currentText()
                                                                             : m_storedPort);
    ProjectSettings::setProjectManagementEnabled(m_projectManagementCheck->isChecked());
    settings.sync();

    QString error;
    if (!MailSettingsStore::save(currentMailSettings(), &error)) {
        // The password stored before stays in place.
        qCWarning(logApp) << "Mail password could not be protected" << error;
        PlainText::warning(this, tr("Mail Settings"), tr("Mail password was not saved.\n%1").arg(error),
                           QMessageBox::Ok);
    }
}

// Snapshot of the fields as they stand, saved or not; the connection test and saveSettings both
// use it. Login and host lose surrounding spaces, while the password is taken exactly as typed,
// since spaces can belong to it.
MailAccountSettings SettingsDialog::currentMailSettings() const
{
    MailAccountSettings s;
    s.login = m_loginEdit->text().trimmed();
    s.password = m_passwordEdit->text();
    s.host = m_hostEdit->text().trimmed();
    s.setSecurityMode(m_securityCombo->currentIndex());
    s.autoSyncEnabled = m_pollingCheck->isChecked();
    s.autoSyncIntervalSeconds = m_intervalSpin->value();
    s.downloadDirectory = m_dataPathEdit->text().trimmed();
    s.lastSeenUid = 0;
    return s;
}

// Switches the account fields and the buttons that test, fetch or save. Cancel is not in the list,
// so the dialog can be closed while a test runs.
void SettingsDialog::setMailControlsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(m_hostEdit), static_cast<QWidget *>(m_securityCombo),
                       static_cast<QWidget *>(m_loginEdit), static_cast<QWidget *>(m_passwordEdit),
                       static_cast<QWidget *>(m_pollingCheck), static_cast<QWidget *>(m_intervalSpin),
                       static_cast<QWidget *>(m_testButton), static_cast<QWidget *>(m_fetchButton),
                       static_cast<QWidget *>(m_saveButton)})
        w->setEnabled(enabled);
}

// An empty function is replaced by runConnectionTest, because calling an empty std::function would
// throw. A test already running keeps the tester it was started with.
void SettingsDialog::setConnectionTester(ConnectionTester tester)
{
    m_connectionTester = tester ? std::move(tester) : ConnectionTester(&SettingsDialog::runConnectionTest);
}

void SettingsDialog::onMailTestClicked()
{
    if (m_testing)
        return;
    // Set before the run starts and cleared only in onMailConnectionTestFinished, so a second
    // click cannot replace the future being watched.
    m_testing = true;
    setMailControlsEnabled(false);
    // The fields are read here, on the dialog's thread, because widgets must not be touched from a
    // worker. The run gets its own copies of the tester and the settings, so later edits don't
    // reach it.
    m_testWatcher.setFuture(QtConcurrent::run(m_connectionTester, currentMailSettings()));
}

// Called through the watcher on the dialog's thread once the run is over, so it may use widgets,
// and result() does not have to wait. The controls are released before the message box opens,
// whether the test succeeded or not.
void SettingsDialog::onMailConnectionTestFinished()
{
    m_testing = false;
    setMailControlsEnabled(true);
    const ConnectionTestResult result = m_testWatcher.future().result();
    if (result.success) {
        PlainText::information(this, tr("Mail Settings"), tr("Connection test successful.\n%1").arg(result.message),
                               QMessageBox::Ok);
    } else {
        PlainText::warning(this, tr("Mail Settings"), tr("Connection test failed.\n%1").arg(result.message),
                           QMessageBox::Ok);
    }
}

// Saves first, so that mailFetchRequested goes out after the stores were written and after
// settingsApplied. The dialog stays open, unlike after Save.
void SettingsDialog::onMailFetchClicked()
{
    if (m_testing)
        return;
    saveSettings();
    Q_EMIT settingsApplied();
    Q_EMIT mailFetchRequested();
}

// The guard backs up the disabled button, for a call that reaches the slot another way. accept()
// comes last, so settingsApplied is emitted while the dialog is still open.
void SettingsDialog::onSaveClicked()
{
    if (m_testing)
        return;
    saveSettings();
    Q_EMIT settingsApplied();
    accept();
}

// Drops the edits in the widgets. What an earlier Get data click stored stays stored.
void SettingsDialog::onCancelClicked()
{
    reject();
}

// Opens at the folder now in the field. A cancelled picker returns an empty string, which leaves
// the field as it was; a chosen folder reaches the store only with the next save.
void SettingsDialog::browseInto(QLineEdit *edit, const QString &title)
{
    const QString dir = QFileDialog::getExistingDirectory(this, title, edit->text(), QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty())
        edit->setText(dir);
}

void SettingsDialog::onFirmwarePathSearch()
{
    browseInto(m_firmwarePathEdit, tr("Select firmware directory"));
}

void SettingsDialog::onMacroPathSearch()
{
    browseInto(m_macroPathEdit, tr("Select macro directory"));
}
