#pragma once

#include "connectiontestresult.h"
#include "mailaccountsettings.h"

#include <QDialog>
#include <QFutureWatcher>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QWidget;

// Paths and the mailbox of the mail import; reads and writes the main settings store.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    enum Page { PathsPage = 0, ModemPage = 1 };

    explicit SettingsDialog(QWidget *parent = nullptr, Page page = PathsPage);
    ~SettingsDialog() override;

    void loadSettings();
    void saveSettings();
    MailAccountSettings currentMailSettings() const;

    // The connection test run on the thread pool. Checks the fields without network traffic;
    // the IMAP client fills in the connection itself (ImapSyncService::testConnection).
    static ConnectionTestResult runConnectionTest(const MailAccountSettings &settings);
    // The test run by the Test button; runConnectionTest unless a test sets another.
    using ConnectionTester = std::function<ConnectionTestResult(const MailAccountSettings &settings)>;
    void setConnectionTester(ConnectionTester tester);

Q_SIGNALS:
    void settingsApplied();
    void mailFetchRequested();

private Q_SLOTS:
    void onSaveClicked();
    void onCancelClicked();
    void onFirmwarePathSearch();
    void onMacroPathSearch();
    void onMailTestClicked();
    void onMailFetchClicked();
    void onMailConnectionTestFinished();

private:
    QWidget *buildPathsPage();
    QWidget *buildModemPage();
    QWidget *pathRow(const QString &label, QLineEdit *edit, QPushButton *browse);
    void setMailControlsEnabled(bool enabled);
    void browseInto(QLineEdit *edit, const QString &title);

    QListWidget *m_navList = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    QLineEdit *m_dataPathEdit = nullptr;
    QLineEdit *m_firmwarePathEdit = nullptr;
    QLineEdit *m_macroPathEdit = nullptr;
    QPushButton *m_firmwareBrowseButton = nullptr;
    QPushButton *m_macroBrowseButton = nullptr;
    QLineEdit *m_hostEdit = nullptr;
    QComboBox *m_securityCombo = nullptr;
    QLineEdit *m_loginEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_pollingCheck = nullptr;
    QSpinBox *m_intervalSpin = nullptr;
    QPushButton *m_testButton = nullptr;
    QPushButton *m_fetchButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QComboBox *m_portCombo = nullptr;
    QCheckBox *m_projectManagementCheck = nullptr;
    QFutureWatcher<ConnectionTestResult> m_testWatcher;
    ConnectionTester m_connectionTester = &SettingsDialog::runConnectionTest;
    bool m_testing = false;
    // vek/com as loaded; kept on saving while that port is not plugged in.
    QString m_storedPort;
};
