#pragma once

#include <QDialog>

class QLineEdit;

namespace Ui {
class RestrictionsDialog;
}

// Edits the user's display limits in the settings group "restrictions".
class RestrictionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RestrictionsDialog(QWidget *parent = nullptr);
    ~RestrictionsDialog() override;

    // restrictions/maxParameterSets, 15 when unset; read on every call.
    static int maxParameterSets();

    void loadSettings();
    void saveSettings();

private Q_SLOTS:
    void on_btnOkRestrictions_clicked();
    void on_btnCancelRestrictions_clicked();

private:
    bool fieldAcceptable(const QLineEdit *edit) const;
    bool allFieldsAcceptable() const;
    void updateOkButton();

    Ui::RestrictionsDialog *m_ui = nullptr;
    QStringList m_loadedTexts;
};
