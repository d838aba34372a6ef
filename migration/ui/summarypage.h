#pragma once

#include <QString>
#include <QWizardPage>

class QLabel;
class QPushButton;
class QTreeWidget;
class TreeColumnFit;

// Last page: the run's results, written to a migration log in the log folder.
class SummaryPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit SummaryPage(QWidget *parent = nullptr);
    ~SummaryPage() override;

    void initializePage() override;

private:
    bool writeLog();
    void openLog();

    QLabel *summaryLabel = nullptr;
    QTreeWidget *detailsTree = nullptr;
    TreeColumnFit *detailsFit = nullptr;
    QPushButton *openLogButton = nullptr;
    QString logFilePath;
};
