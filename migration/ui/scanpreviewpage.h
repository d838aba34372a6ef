#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWizardPage>

class QLabel;
class QTreeWidget;
class TreeColumnFit;

// Fourth page: every legacy measurement file of the chosen projects, by project, device and
// channel, each readable file with a check box.
class ScanPreviewPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ScanPreviewPage(QWidget *parent = nullptr);
    ~ScanPreviewPage() override;

    void initializePage() override;
    void runScan();
    bool validatePage() override;

private:
    // The chosen projects (folder and tick) the preview was made for.
    QList<QPair<QString, bool>> projectChoice() const;

    QLabel *m_summary = nullptr;
    QTreeWidget *m_tree = nullptr;
    TreeColumnFit *m_treeFit = nullptr;
    bool m_scanned = false;
    QList<QPair<QString, bool>> m_scannedChoice;
};
