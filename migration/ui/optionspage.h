/*
 * Declares the page whose input widgets hold the choices until validatePage() copies them into the
 * wizard.
 */
#pragma once

#include <QWizardPage>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Fifth page: the destination folder and the migration's choices.
class OptionsPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit OptionsPage(QWidget *parent = nullptr);
    ~OptionsPage() override;

    void initializePage() override;
    bool validatePage() override;

private:
    void chooseFolder();
    // Appends to the wizard's file list and leaves the entries already there untouched.
    void addBackupFiles();

    // The widgets are created in the constructor with the page as parent, so Qt deletes them with
    // it.
    QLineEdit *destinationEdit = nullptr;
    QPushButton *browseButton = nullptr;
    QCheckBox *importColorsBox = nullptr;
    QCheckBox *includeBackupsBox = nullptr;
    QRadioButton *skipRadio = nullptr;
    QRadioButton *replaceRadio = nullptr;
    QButtonGroup *m_group = nullptr;
};
