/*
 * Declares a dialog whose result is read with selectedLanguageCode once exec has returned
 * Accepted.
 */
#pragma once

#include "languageinfo.h"

#include <QDialog>
#include <QMap>
#include <QPixmap>

class QAbstractButton;
class QButtonGroup;

// "Switch language": one clickable card per language offered; it only selects.
class LanguageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LanguageDialog(QWidget *parent = nullptr);
    ~LanguageDialog() override;

    QString selectedLanguageCode() const;
    static QPixmap flagPixmap(const QString &code);
    static QString cardStyle(bool selected);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *createLanguageCard(const LanguageInfo &info, QButtonGroup *group);
    void updateSelectionStyles();

    // Both maps are keyed by LanguageInfo::code and filled together in createLanguageCard. They do
    // not own the widgets; the Qt parents delete those.
    QMap<QString, QWidget *> m_languageCards;
    QMap<QString, QAbstractButton *> m_languageButtons;
};
