#pragma once

#include <QWizardPage>

class QLabel;
class QTreeWidget;

// Third page: the legacy projects from the project tables and the source folders, to tick.
class ProjectSelectPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ProjectSelectPage(QWidget *parent = nullptr);
    ~ProjectSelectPage() override;

    void initializePage() override;
    bool validatePage() override;

private:
    QLabel *m_hint = nullptr;
    QTreeWidget *m_tree = nullptr;
};
