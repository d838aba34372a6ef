/*
 * Shows a fixed introductory text that lists what is migrated and what is not; the page takes no
 * input and touches no wizard data.
 */
#include "welcomepage.h"

#include <QLabel>
#include <QVBoxLayout>

WelcomePage::WelcomePage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Migration Overview"));
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("overviewLabel"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    // The nine texts are inserted in one pass: two paragraphs, a heading with three list items, a
    // heading with one, and a closing paragraph. They become part of the HTML, so a translation
    // containing < or & is read as markup. A new list item needs its own placeholder, and the
    // later ones must be renumbered.
    label->setText(
        QStringLiteral("<p>%1</p><p>%2</p><p><b>%3</b></p><ul><li>%4</li><li>%5</li><li>%6</li></ul>"
                       "<p><b>%7</b></p><ul><li>%8</li></ul><p>%9</p>")
            .arg(tr("The Migration Wizard transfers measurement data from PyxWin III into the Merovan "
                    "project structure."),
                 tr("After migration, the imported data can be opened, analyzed, plotted, and exported in "
                    "the same way as measurements created directly in Merovan."),
                 tr("The following items will be imported:"), tr("Measurement files (*.zul)"),
                 tr("Project list (PM_Table.txt)"), tr("Channel color settings (pyxchannelcolors)"),
                 tr("The following items will NOT be imported:"),
                 tr("Menlix localization files (*.tra, *.twz)"),
                 tr("Source files are opened in read-only mode. No files or settings in the PyxWin III "
                    "installation are modified during migration.")));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    // Takes up the spare height, so the text stays at the top.
    layout->addStretch();
}

WelcomePage::~WelcomePage() = default;
