/*
 * Shows three limits as text fields and stores them on Ok. Each field gets a validator with the
 * range from RestrictionSettings, and each edit re-evaluates whether Ok is enabled. The texts as
 * loaded are remembered, because an untouched value may be kept even outside its range.
 */
#include "restrictionsdialog.h"
#include "ui_restrictionsdialog.h"

#include "restrictionsettings.h"

#include <QIntValidator>

RestrictionsDialog::RestrictionsDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::RestrictionsDialog)
{
    m_ui->setupUi(this);
    // The position in this list is cast to RestrictionSettings::Kind, so its order must match that
    // enum, here and in the same lists below.
    const QList<QLineEdit *> edits = {m_ui->editMaxParameterSets, m_ui->editMaxCurves,
                                      m_ui->editMaxOverlappingCurves};
    for (int i = 0; i < edits.size(); ++i) {
        const RestrictionSettings::Limit &limit = RestrictionSettings::limit(RestrictionSettings::Kind(i));
        edits[i]->setValidator(new QIntValidator(limit.bottom, limit.top, this));
        connect(edits[i], &QLineEdit::textChanged, this, &RestrictionsDialog::updateOkButton);
    }
    loadSettings();
}

RestrictionsDialog::~RestrictionsDialog()
{
    delete m_ui;
}

int RestrictionsDialog::maxParameterSets()
{
    return RestrictionSettings::maxParameterSets();
}

void RestrictionsDialog::loadSettings()
{
    const QList<QLineEdit *> edits = {m_ui->editMaxParameterSets, m_ui->editMaxCurves,
                                      m_ui->editMaxOverlappingCurves};
    // Filled completely before any field is set: setText() emits textChanged, which leads to
    // fieldAcceptable(), and that compares with these texts.
    m_loadedTexts.clear();
    for (int i = 0; i < edits.size(); ++i)
        m_loadedTexts.append(QString::number(RestrictionSettings::value(RestrictionSettings::Kind(i))));
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(m_loadedTexts.at(i));
    // Needed as well as the signal, since setting a text equal to the present one emits nothing.
    updateOkButton();
}

void RestrictionsDialog::saveSettings()
{
    const QList<QLineEdit *> edits = {m_ui->editMaxParameterSets, m_ui->editMaxCurves,
                                      m_ui->editMaxOverlappingCurves};
    // Does no checking of its own: toInt() gives 0 for a text that is no number, so the fields
    // must be acceptable beforehand.
    for (int i = 0; i < edits.size(); ++i)
        RestrictionSettings::setValue(RestrictionSettings::Kind(i), edits[i]->text().toInt(nullptr, 10));
}

// A field is acceptable when its validator accepts it, or when it still holds a positive
// value as loaded (the shipped default of the overlapping curves lies above its range).
bool RestrictionsDialog::fieldAcceptable(const QLineEdit *edit) const
{
    if (edit->hasAcceptableInput())
        return true;
    const QList<const QLineEdit *> edits = {m_ui->editMaxParameterSets, m_ui->editMaxCurves,
                                            m_ui->editMaxOverlappingCurves};
    const qsizetype index = edits.indexOf(edit);
    // If 50 was loaded and the range ends at 20, "50" still passes but "49" does not.
    if (index < 0 || index >= m_loadedTexts.size() || edit->text() != m_loadedTexts.at(index))
        return false;
    bool ok = false;
    // Even an unchanged text must be a number of at least 1, so a stored 0 or negative value is
    // not let through here.
    return edit->text().toInt(&ok, 10) >= 1 && ok;
}

bool RestrictionsDialog::allFieldsAcceptable() const
{
    return fieldAcceptable(m_ui->editMaxParameterSets) && fieldAcceptable(m_ui->editMaxCurves)
           && fieldAcceptable(m_ui->editMaxOverlappingCurves);
}

void RestrictionsDialog::updateOkButton()
{
    m_ui->btnOkRestrictions->setEnabled(allFieldsAcceptable());
}

// Connected by setupUi() through its name, on_<object>_<signal>; renaming the button or the slot
// breaks the link without a compile error.
void RestrictionsDialog::on_btnOkRestrictions_clicked()
{
    // Never store 0 or an empty value: that would refuse every channel check.
    if (!allFieldsAcceptable())
        return;
    saveSettings();
    accept();
}

void RestrictionsDialog::on_btnCancelRestrictions_clicked()
{
    reject();
}
