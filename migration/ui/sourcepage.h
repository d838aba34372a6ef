#pragma once

#include <QWizardPage>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Second page: the folders holding the earlier software's data.
class SourcePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit SourcePage(QWidget *parent = nullptr);
    ~SourcePage() override;

    // Adds one existing folder, cleaned; a folder already listed (any letter case) is not added.
    void addRoot(const QString &path);

    void initializePage() override;
    bool validatePage() override;

private:
    void browse();

    QLineEdit *m_pathEdit = nullptr;
    QPushButton *m_browseButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_removeButton = nullptr;
    QLabel *m_hint = nullptr;
};
