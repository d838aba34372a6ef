/*
 * Turns one overwrite question into an ExistingFileDecision: a remembered answer for the whole run
 * comes back at once, otherwise a modal box is run and the pressed button is mapped to a decision.
 */
#include "overwritequestion.h"
#include "plaintext.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

ExistingFileDecision confirmExistingMeasurementOverwrite(QWidget *parent, const QString &binPath,
                                                         ExistingFileDecision remembered)
{
    // Overwrite and Skip do not pass this test, since they hold for one file: after a plain Yes
    // the next existing file brings up the box again.
    if (remembered == ExistingFileDecision::OverwriteAll || remembered == ExistingFileDecision::SkipAll)
        return remembered;

    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                    QCoreApplication::translate("VekImport", "File\n%1\nalready exists in the project.\nDo you want to overwrite it?")
                        .arg(QDir::toNativeSeparators(binPath)),
                    QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    QPushButton *yesAll = box.addButton(QMessageBox::YesToAll);
    QPushButton *no = box.addButton(QMessageBox::No);
    QPushButton *noAll = box.addButton(QMessageBox::NoToAll);
    box.addButton(QCoreApplication::translate("VekImport", "Skip"), QMessageBox::RejectRole);
    yesAll->setText(QCoreApplication::translate("VekImport", "Yes All"));
    noAll->setText(QCoreApplication::translate("VekImport", "No All"));
    box.setDefaultButton(no);
    PlainText::apply(box);
    box.exec();

    const QAbstractButton *pressed = box.clickedButton();
    // The three answers that need their own result are picked out by pointer; whatever remains
    // falls through to Skip, which leaves the file as it is.
    if (pressed == yes)
        return ExistingFileDecision::Overwrite;
    if (pressed == yesAll)
        return ExistingFileDecision::OverwriteAll;
    if (pressed == noAll)
        return ExistingFileDecision::SkipAll;
    return ExistingFileDecision::Skip;
}
