/*
 * Fills the CSV export form and turns its widgets into an options value. The constructor sets the
 * default folder and ties OK to a usable time grid, onBrowse() replaces the folder, and options()
 * reads the widgets on demand, so nothing is stored besides the form itself. gridValue() serves
 * both the check and the reading, so the two agree on what counts as a number.
 */
#include "exportcsvdialog.h"

#include "ui_exportcsvdialog.h"

#include "filedialogstart.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

namespace {

// The grid as a number; 0 when the text is none or does not fit.
qint32 gridValue(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

ExportCsvDialog::ExportCsvDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui_ExportCsvDialog)
{
    m_ui->setupUi(this);
    // A path that the form already brings along wins over the default folder.
    if (m_ui->editExportPath->text().isEmpty())
        m_ui->editExportPath->setText(defaultExportFolder());
    connect(m_ui->btnSearch, &QPushButton::clicked, this, &ExportCsvDialog::onBrowse);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A grid of whole numbers from 1: anything else would give rows a millisecond apart.
    connect(m_ui->editTimeGrid, &QLineEdit::textChanged, this, [this](const QString &text) {
        // "15" and " 15 " enable OK; an empty text, "0", "-5" and "1.5" disable it.
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(gridValue(text) >= 1);
    });
}

ExportCsvDialog::~ExportCsvDialog()
{
    // The form object is no QObject child of the dialog, so it needs its own delete; the widgets
    // belong to the dialog.
    delete m_ui;
}

QString ExportCsvDialog::defaultExportFolder()
{
    return QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/merovan_exported"));
}

void ExportCsvDialog::onBrowse()
{
    // Whatever path stands in the field, typed or chosen, is passed along as a candidate for the
    // start folder.
    const QString named = QDir::fromNativeSeparators(m_ui->editExportPath->text().trimmed());
    const QString start = FileDialogStart::folder(QStringLiteral("csvExport"), {}, named);
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select export folder"), start,
                                                             QFileDialog::ShowDirsOnly);
    // A canceled chooser returns an empty path and leaves both the field and the remembered folder
    // as they were.
    if (!folder.isEmpty()) {
        FileDialogStart::remember(QStringLiteral("csvExport"), folder);
        m_ui->editExportPath->setText(QDir::toNativeSeparators(folder));
    }
}

ExportCsvDialog::Options ExportCsvDialog::options() const
{
    Options o;
    o.exportPath = QDir::fromNativeSeparators(m_ui->editExportPath->text().trimmed());
    o.timeGrid = gridValue(m_ui->editTimeGrid->text());
    const int unit = m_ui->comboTimeUnit->currentIndex();
    // Indexes 0 to 3 pass unchanged; anything else, including -1 for no selection, becomes 4.
    o.timeUnit = (unit >= 0 && unit <= 3) ? unit : 4;
    o.dstCorrection = m_ui->checkDst->isChecked();
    o.allReadouts = m_ui->radioSelected->isChecked() ? 0 : 1;
    o.sharedFile = m_ui->radioSeparate->isChecked() ? 0 : 1;
    o.decimalComma = m_ui->radioComma->isChecked() ? 1 : 0;
    return o;
}
