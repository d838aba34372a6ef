#pragma once

#include <QWizardPage>

class QPlainTextEdit;
class QProgressBar;

// Sixth page: converts the chosen legacy files into project folders once, on first entry.
class MigrationProgressPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit MigrationProgressPage(QWidget *parent = nullptr);
    ~MigrationProgressPage() override;

    void initializePage() override;
    bool isComplete() const override;

    void runMigration();

private:
    QProgressBar *progressBar = nullptr;
    QPlainTextEdit *logView = nullptr;
    bool migrationDone = false;
};
